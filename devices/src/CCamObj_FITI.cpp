#include <devices/CCamObj_FITI.h>

#include "CamFamily.h"

namespace {

using namespace dud::devices;

constexpr const char* kFitiKeys[] = {"ProfileID", "Format", "Resolution", "FPS", "Protocol", "RateControl", "Compression",
                                     "Bitrate"};

void fitiStreamDefaults(ProfileWriter& w) {
    // Main stream only; the profile is the entry's own "ResolutionID".
    const int32_t i = w.firstFitting();
    if (i >= 0) {
        w.put("ProfileID", w.entryText(i, "ResolutionID"));
        w.put("Resolution", w.entryText(i, "Resolution"));
        w.put("FPS", w.entryFrameRate(i));
    }
    w.put("RateControl", w.tpl().rateCtrl);
}

constexpr CamFamily kFitiFamily{8, "FITI", false, kFitiKeys, "554", false, fitiStreamDefaults};

} // namespace

CCamObj_FITI::CCamObj_FITI(CWndNvrEmbedded* owner) : CCamObj_Base(kFitiFamily, owner) {}
