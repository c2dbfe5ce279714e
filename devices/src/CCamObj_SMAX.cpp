#include <devices/CCamObj_SMAX.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kSmaxKeys[] = {"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                                     "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression"};

void smaxStreamDefaults(ProfileWriter& w) {
    const int32_t i = w.firstFitting();
    if (i >= 0) {
        w.put("ProfileID", i);
        w.put("Resolution", w.entryText(i, "Resolution"));
        w.put("FPS", w.entryFrameRate(i));
    }
    // The second stream is motion JPEG, bounded by the camera's own limits.
    w.put("LowFPS", frameRate(w.tpl().fps, w.supportInt("/root/Support", "MinMjpgFPS"),
                              w.supportInt("/root/Support", "MaxMjpgFPS")));
    w.putBoth("RateControl", "LowRateControl", w.tpl().rateCtrl);
}

constexpr CamFamily kSmaxFamily{7, "SMAX", false, kSmaxKeys, "554", false, smaxStreamDefaults};

} // namespace

CCamObj_SMAX::CCamObj_SMAX(CWndNvrEmbedded* owner) : CCamObj_Base(kSmaxFamily, owner) {}
