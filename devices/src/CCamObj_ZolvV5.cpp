#include <devices/CCamObj_ZolvV5.h>

#include "CamFamily.h"

namespace dud::devices {

void zolvStreamDefaults(ProfileWriter& w, bool byRateControl) {
    const int32_t defaultId = w.supportInt("/root/Support", "DefaultID");
    w.put("DefaultProfileID", defaultId);
    const int32_t rateCtrl = w.tpl().rateCtrl;
    // The bitrate key of an entry; null when none is written.
    const char* bitrateKey = "Bitrate";
    if (byRateControl)
        bitrateKey = rateCtrl == 1 ? "Bitrate" : rateCtrl == 2 ? "MaxTargetBitrate" : nullptr;

    int32_t mainMin = 0, mainMax = 0, lowMin = 0, lowMax = 0;
    bool mainChosen = false, lowChosen = false;
    const int32_t n = w.count();
    for (int32_t i = 0; i < n && !(mainChosen && lowChosen); ++i) {
        if (!mainChosen && w.fits(i)) {
            w.put("ProfileID", w.entryInt(i, "ProfileID", 0));
            if (bitrateKey)
                w.put("Bitrate", w.entryInt(i, bitrateKey, 0));
            w.put("Format", w.entryText(i, "Codec"));
            w.put("Resolution", w.entryText(i, "Resolution"));
            mainMin = w.entryInt(i, "MinFPS", 0);
            mainMax = w.entryInt(i, "MaxFPS", 0);
            mainChosen = true;
        }
        // The same entry may serve both streams.
        if (!lowChosen && w.entryInt(i, "ProfileID", 0) == defaultId) {
            if (bitrateKey)
                w.put("LowBitrate", w.entryInt(i, bitrateKey, 0));
            lowMin = w.entryInt(i, "MinFPS", 0);
            lowMax = w.entryInt(i, "MaxFPS", 0);
            lowChosen = true;
        }
    }
    if (!mainChosen)
        w.note("no resolution entry within the width limit " + std::to_string(w.tpl().widthLimit) +
               "; the entry keeps its profile and its frame rate becomes 0");
    if (!lowChosen)
        w.note("no resolution entry has the default profile " + std::to_string(defaultId) +
               "; the second stream keeps its bitrate and its frame rate becomes 0");
    w.put("FPS", frameRate(w.tpl().fps, mainMin, mainMax));
    w.put("LowFPS", frameRate(w.tpl().fps, lowMin, lowMax));
    w.putBoth("Compression", "LowCompression", w.tpl().quality);
    w.putBoth("RateControl", "LowRateControl", rateCtrl);
}

} // namespace dud::devices

namespace {

using namespace dud::devices;

constexpr CamFamily kZolvV5Family{
    0, "ZolvV5", false, kZolvStreamKeys, "", false, [](ProfileWriter& w) { zolvStreamDefaults(w, false); }};

} // namespace

CCamObj_ZolvV5::CCamObj_ZolvV5(CWndNvrEmbedded* owner) : CCamObj_Base(kZolvV5Family, owner) {}
