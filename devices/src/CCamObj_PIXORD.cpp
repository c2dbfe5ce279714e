#include <devices/CCamObj_PIXORD.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kPixordKeys[] = {"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                                       "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression", "LowBitrate"};

void pixordStreamDefaults(ProfileWriter& w) {
    // One frame rate for both streams; quality and bitrate are left to the parameter page.
    positionProfile(w);
    w.putBoth("RateControl", "LowRateControl", w.tpl().rateCtrl);
}

constexpr CamFamily kPixordFamily{9, "PIXORD", false, kPixordKeys, "554", false, pixordStreamDefaults};

} // namespace

CCamObj_PIXORD::CCamObj_PIXORD(CWndNvrEmbedded* owner) : CCamObj_Base(kPixordFamily, owner) {}
