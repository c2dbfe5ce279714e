#pragma once
// What sets one camera family apart: its vendor id, the keys of its camera entry after the common
// ones, the default of "RtspPort" when an entry is copied, its kind of motion editor and its rule
// for the stream defaults. CCamObj_Base does everything else the same way for all families.

#include <cstdint>
#include <span>
#include <string>

class CXmlObj;

namespace dud::devices {

// The camera template of the owner's system document, as the stream defaults read it.
struct CamTemplate {
    int32_t widthLimit = 0; // 0: no limit
    int32_t fps = 30;       // 0: the largest the camera allows
    int32_t quality = 0;
    int32_t rateCtrl = 0;
};

// The width limit of a template "Resolution" code: 0 MAX, 1 5M, 2 3M, 3 2M, 4 1.3M, 5 VGA; any
// other code sets no limit.
int32_t widthLimit(int32_t resolutionCode);
// The frame rate for the wished rate within [minFps, maxFps]: the maximum for 0 or more than the
// maximum, else the minimum when below it, else the wish.
int32_t frameRate(int32_t wished, int32_t minFps, int32_t maxFps);
// The value within [min, max]: the maximum when above it, else the minimum when below it.
int32_t bounded(int32_t value, int32_t min, int32_t max);

// The stream defaults being written into one camera entry from a support reply.
class ProfileWriter {
public:
    ProfileWriter(CXmlObj& cameras, std::string entry, const CXmlObj& support, const CamTemplate& tpl,
                  const char* family)
        : m_rCameras(cameras), m_sEntry(std::move(entry)), m_rSupport(support), m_rTemplate(tpl), m_pFamily(family) {}

    const CamTemplate& tpl() const { return m_rTemplate; }
    const CXmlObj& support() const { return m_rSupport; }

    void put(const char* key, const std::string& text);
    void put(const char* key, int32_t value);
    // The same value for the main stream's key and the second stream's.
    void putBoth(const char* key, const char* lowKey, int32_t value);

    // An integer of the support reply (0 when absent).
    int32_t supportInt(const char* path, const char* key) const;

    // "Count" of "/root/Support/Resolution", at most the 1000 three-digit entry names.
    int32_t count() const;
    // An attribute of "/root/Support/Resolution%03d" (i).
    int32_t entryInt(int32_t i, const char* key, int32_t defaultValue) const;
    std::string entryText(int32_t i, const char* key) const;
    // The template's frame rate within entry i's "MinFPS" and "MaxFPS".
    int32_t entryFrameRate(int32_t i) const;
    // Whether entry i fits the template's width limit ("Width" 640 when absent).
    bool fits(int32_t i) const;
    // The first entry that fits; -1, with a diagnostic line saying the entry keeps its profile,
    // when none does.
    int32_t firstFitting() const;
    // A diagnostic line naming the family and the entry.
    void note(const std::string& what) const;

private:
    CXmlObj& m_rCameras;
    std::string m_sEntry;
    const CXmlObj& m_rSupport;
    const CamTemplate& m_rTemplate;
    const char* m_pFamily;
};

struct CamFamily {
    int32_t vendorId;
    const char* name;
    bool onvifAuth;                          // "OnvifAuth" follows "RtspPort"
    std::span<const char* const> streamKeys; // the keys after the common ones, in order
    const char* copyRtspDefault;             // "RtspPort" of a copied entry that has none
    bool bareMotionWnd;                      // the editor is only shown: no set-up, no save
    void (*streamDefaults)(ProfileWriter& writer);
};

// The first entry within the width limit as the profile of both streams (PIXORD and ZAVIO): its
// position as "ProfileID", its "Codec" as "Format", its "Resolution", and its frame rate as "FPS"
// and "LowFPS". Nothing when no entry fits.
void positionProfile(ProfileWriter& writer);

// The stream keys of the maker's own protocol (ZolvV5 and ZolvV6).
inline constexpr const char* kZolvStreamKeys[] = {"ProfileID", "DefaultProfileID", "ProfileName",
                                                  "DefaultProfileName", "Format", "Resolution", "FPS", "Protocol",
                                                  "RateControl", "Compression", "Bitrate", "LowFPS", "WithFPS",
                                                  "LowRateControl", "LowCompression", "LowBitrate"};

// The rule of the maker's own protocol (ZolvV5 and ZolvV6): main stream the first entry within
// the width limit, second stream the camera's default profile. The bitrates come from "Bitrate",
// or, with `byRateControl`, from "Bitrate" (CBR, 1) or "MaxTargetBitrate" (EVBR, 2) and not at
// all for another rate control.
void zolvStreamDefaults(ProfileWriter& writer, bool byRateControl);

} // namespace dud::devices
