#include <devices/CCamObj_ZAVIO.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kZavioKeys[] = {"ProfileID", "DefaultProfileID", "Format", "Resolution", "FPS", "Protocol",
                                      "RateControl", "Compression", "Bitrate", "LowFPS", "WithFPS", "LowRateControl",
                                      "LowCompression", "LowBitrate"};

void zavioStreamDefaults(ProfileWriter& w) {
    positionProfile(w);
    w.putBoth("Compression", "LowCompression",
              bounded(w.tpl().quality, w.supportInt("/root/Support/Quality", "Min"),
                      w.supportInt("/root/Support/Quality", "Max")));
    w.putBoth("RateControl", "LowRateControl", w.tpl().rateCtrl);
}

constexpr CamFamily kZavioFamily{6, "ZAVIO", false, kZavioKeys, "554", false, zavioStreamDefaults};

} // namespace

CCamObj_ZAVIO::CCamObj_ZAVIO(CWndNvrEmbedded* owner) : CCamObj_Base(kZavioFamily, owner) {}
