#include <devices/CCamObj_PIXORD.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kKeys[] = {"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                                 "Bitrate", "LowFPS", "WithFPS", "LowRateControl", "LowCompression", "LowBitrate"};

void streamDefaults(ProfileWriter& w) {
    // One frame rate for both streams; quality and bitrate are left to the parameter page.
    positionProfile(w);
    w.putBoth("RateControl", "LowRateControl", w.tpl().rateCtrl);
}

constexpr CamFamily kFamily{9, "PIXORD", false, kKeys, "554", false, streamDefaults};

} // namespace

CCamObj_PIXORD::CCamObj_PIXORD(CWndNvrEmbedded* owner) : CCamObj_Base(kFamily, owner) {}
