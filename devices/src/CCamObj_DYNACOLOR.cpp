#include <devices/CCamObj_DYNACOLOR.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kDynacolorKeys[] = {"ProfileID", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                                          "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression", "LowBitrate"};

void dynacolorStreamDefaults(ProfileWriter& w) {
    const int32_t i = w.firstFitting();
    if (i >= 0)
        w.put("Resolution", w.entryText(i, "Resolution"));
    // The frame-rate bounds belong to the whole list, so the rate is written in any case.
    const char* list = "/root/Support/Resolution";
    w.putBoth("FPS", "LowFPS", frameRate(w.tpl().fps, w.supportInt(list, "MinFPS"), w.supportInt(list, "MaxFPS")));
    const int32_t q = w.tpl().quality;
    w.put("Compression",
          bounded(q, w.supportInt("/root/Support/Quality_M", "Min"), w.supportInt("/root/Support/Quality_M", "Max")));
    w.put("LowCompression",
          bounded(q, w.supportInt("/root/Support/Quality_S", "Min"), w.supportInt("/root/Support/Quality_S", "Max")));
    w.putBoth("RateControl", "LowRateControl", w.tpl().rateCtrl);
}

constexpr CamFamily kDynacolorFamily{10, "DYNACOLOR", false, kDynacolorKeys, "554", false, dynacolorStreamDefaults};

} // namespace

CCamObj_DYNACOLOR::CCamObj_DYNACOLOR(CWndNvrEmbedded* owner) : CCamObj_Base(kDynacolorFamily, owner) {}
