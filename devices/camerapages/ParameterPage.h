#pragma once
// What every camera parameter page shares: the camera object whose entry "/root/Camera/Cam%03d"
// of the recorder object's camera document it edits, the camerasupport reply fetched afresh each
// time the page opens (off the GUI thread, 60000 ms), the low-stream profile index, reading both
// documents with their defaults, and the frame of OnApply (documents present, bitrate checks).
// The page edits the camera document in memory only. GUI thread only.

#include "ParameterBlocks.h"
#include "setup/RecorderPage.h"

#include <common/CXmlObj.h>

#include <cstdint>
#include <string>

class CCamObj_Base;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace dud::devices {

struct MainStreamControls;
struct ParameterControls;

class VESSAMON_EXPORT ParameterPage : public RecorderPage {
public:
    // The camera's time-out of the camerasupport request.
    static constexpr int32_t kSupportTimeoutMs = 60000;

    // The camera object and its owner are not owned; the page's object name is `className`.
    ParameterPage(CCamObj_Base* camera, const char* className);
    ~ParameterPage() override;

    CCamObj_Base* camera() const { return m_pCamObj; }
    // The support entry of the second stream; -1 until the page finds one.
    int32_t lowProfileIndex() const { return m_nLowProfile; }
    const CXmlObj& support() const { return m_xmlSupport; }

protected:
    // The common opening: fetches the support reply and forms the entry path; false when the
    // camera document or the support reply is not loaded (nothing is filled then). A reply whose
    // "/root/Support" holds no attribute and no element counts as not loaded.
    bool openDocuments();
    // The start of OnApply: true when both documents are loaded. Otherwise false, and when the
    // support reply is the one missing the operator is told (the sheet stays open).
    bool documentsReady();
    // The bitrate of the edit when it lies within the range; otherwise "Over Range", followed by
    // `detail` when given, is shown and the result is false.
    bool checkBitrate(const QLineEdit* edit, ValueRange range, int32_t* value, const QString& detail = {});

    // The profile entry "/root/Support/Resolution%03d" (supportEntryPath: empty for an index
    // outside 0 .. 999, which then reads as the defaults).
    static std::string profilePath(int32_t index);
    int32_t profileInt(int32_t index, const char* key, int32_t defaultValue) const;
    std::string profileText(int32_t index, const char* key) const;
    // "Count" of "/root/Support/Resolution", at most kMaxListEntries.
    int32_t profileCount() const;
    // An attribute of the support reply.
    int32_t supportInt(const char* path, const char* key, int32_t defaultValue) const;
    std::string supportText(const char* path, const char* key) const;
    // "Min" to "Max" of a support element (0 when missing).
    ValueRange supportMinMax(const char* path) const;

    // The camera entry's values.
    int32_t storedInt(const char* key, int32_t defaultValue) const;
    std::string storedText(const char* key) const;
    void store(const char* key, const std::string& value);
    void store(const char* key, int32_t value);
    // "EnableAudio", "EnableAudio_Record" and "EnableTwoWayAudio": 1 checked, 0 not.
    void storeAudioBoxes(const QCheckBox* enable, const QCheckBox* record, const QCheckBox* twoWay);
    // The same three keys as the stored values of the audio boxes.
    void showAudioBoxes(ParameterControls& controls) const;

    // The Profile list of the families that match profiles by resolution text: per profile its
    // "Codec" upper-cased (or "H264" without `withCodec`), " / " and its "Resolution", item data the
    // index. Returns the last profile whose "Resolution" equals the entry's exactly (case and
    // blanks count); -1 when none does. The selection is left to the page.
    int32_t fillResolutionProfiles(QComboBox* list, bool withCodec) const;
    // The first profile whose "Width" is 640 or less (the second stream's); -1 when none is.
    int32_t firstNarrowProfile() const;
    // "ProfileID" (the index) and "Resolution" of the chosen profile; without one (-1) the stored
    // keys stay rather than empty ones.
    void storeResolutionProfile(int32_t selected);
    // OnApply's start on the pages with one bitrate range and profiles by resolution text: both
    // documents loaded and the bitrate within `range` (checked before anything is written, so a
    // refused OK leaves the entry whole), then the chosen profile's keys and the main stream's.
    // False, nothing written, otherwise.
    bool applyResolutionStream(const MainStreamControls& controls, ValueRange range);
    // "FPS", "Protocol", "RateControl" (only with that list), "Compression" as the lists' selected
    // item data, and "Bitrate" as the checked number.
    void storeMainStream(const MainStreamControls& controls, int32_t bitrate);
    // OnApply's keys from "FPS" to "OutputGain" in the shared control set's order, every list as
    // its selected item data and both bitrates as the checked numbers.
    void storeStreamsByItemData(const ParameterControls& controls, int32_t bitrate, int32_t lowBitrate);

    int32_t m_nLowProfile = -1;

private:
    CXmlObj* cameras() const;

    CCamObj_Base* m_pCamObj = nullptr; // not owned
    CXmlObj m_xmlSupport;
    std::string m_sEntry;
};

} // namespace dud::devices
