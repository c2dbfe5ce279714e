/*
 * Carries the data of a camera parameter page between two XML documents and its controls: the
 * camera's support reply gives the choices and ranges, and the recorder's camera document holds
 * the stored values. openDocuments has to succeed first, because it fetches the reply and sets the
 * entry path that the stored reads and writes use. The page then fills its lists through the
 * profile, support and stored readers. On OK, documentsReady and the bitrate check come before the
 * store methods, which change the document in memory.
 */
#include "ParameterPage.h"

#include "ParameterControls.h"
#include "src/RecorderRequest.h"
#include "setup/SetupTexts.h"
#include "setup/SetupWidgets.h"
#include "SupportLists.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/Prompts.h>
#include <platform/Debug.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace dud::devices {

namespace {
// The widest profile the second stream is taken from.
constexpr int32_t kLowStreamWidth = 640;

// Whether the support element holds anything: a reply without it fills every list empty, and OK
// would then write -1 and 0 over the entry.
bool carriesCapabilities(CXmlObj& reply) {
    // A missing root or Support gives a null pugixml node, on which the calls below simply find
    // nothing. One attribute or one child element is enough; an element holding only text or
    // comments counts as empty.
    const pugi::xml_node support = reply.m_F_p_GetDOC()->child("root").child("Support");
    if (support.first_attribute())
        return true;
    for (pugi::xml_node child = support.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}
} // namespace

// A null camera is accepted: the base gets a null owner, and openDocuments later returns false.
ParameterPage::ParameterPage(CCamObj_Base* camera, const char* className)
    : RecorderPage(camera ? camera->m_F_p_GetOwner() : nullptr, className), m_pCamObj(camera) {}

ParameterPage::~ParameterPage() = default;

// Asked of the recorder object on each use rather than kept, so callers must test for null every
// time.
CXmlObj* ParameterPage::cameras() const {
    return m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetCameraXml() : nullptr;
}

// The entry path is set only once both documents are open. When the support reply fails, m_sEntry
// keeps its former value, which is why documentsReady tests the reply as well as the path.
bool ParameterPage::openDocuments() {
    if (!m_pCamObj || !m_pNvrEmbedded)
        return false;
    // Drops the reply of an earlier opening, so its ranges are not taken for those of this one.
    m_xmlSupport.m_F_b_Close();
    const RecorderRequest request(*m_pNvrEmbedded);
    if (!request.getDocument(CCamObj_Base::s_F_s_SupportPath(m_pCamObj->m_F_r_GetConnectInfo()), &m_xmlSupport,
                             kSupportTimeoutMs))
        platform::debugLine(objectName().toStdString() + ": the camera's support reply could not be read");
    else if (!carriesCapabilities(m_xmlSupport)) {
        platform::debugLine(objectName().toStdString() + ": the camera's support reply lists no capability");
        // Closing it makes the open tests below and in documentsReady treat an empty reply just
        // like a failed request.
        m_xmlSupport.m_F_b_Close();
    }
    CXmlObj* doc = cameras();
    if (!doc || !doc->m_F_b_IsOpen() || !m_xmlSupport.m_F_b_IsOpen())
        return false;
    m_sEntry = m_pCamObj->m_F_s_GetEntryPath();
    return !m_sEntry.empty();
}

// Only a missing support reply brings up a message; a missing camera document or entry path
// returns false silently.
bool ParameterPage::documentsReady() {
    CXmlObj* doc = cameras();
    if (!m_xmlSupport.m_F_b_IsOpen()) {
        // Without the camera's ranges nothing can be checked; OK must not look as if it had saved.
        consoleshared::Prompts::show(this, setupText(m_pNvrEmbedded, "Error119", "Error"),
                                     setupText(m_pNvrEmbedded, "NoCameraSupport", "Camera capability could not be read."));
        return false;
    }
    return doc && doc->m_F_b_IsOpen() && !m_sEntry.empty();
}

bool ParameterPage::checkBitrate(const QLineEdit* edit, ValueRange range, int32_t* value, const QString& detail) {
    if (bitrateWithin(edit->text(), range, value))
        return true;
    consoleshared::Prompts::show(this, setupText(m_pNvrEmbedded, "Error119", "Error"),
                                 setupText(m_pNvrEmbedded, "Over", "Over Range") + detail);
    return false;
}

std::string ParameterPage::profilePath(int32_t index) {
    return supportEntryPath("Resolution", index);
}

int32_t ParameterPage::profileInt(int32_t index, const char* key, int32_t defaultValue) const {
    const std::string path = profilePath(index);
    // An index outside the range supportEntryPath accepts gives an empty path and so the default,
    // without a lookup.
    return path.empty() ? defaultValue : m_xmlSupport.m_F_n_GetValueInt(path, key, defaultValue);
}

std::string ParameterPage::profileText(int32_t index, const char* key) const {
    const std::string path = profilePath(index);
    return path.empty() ? std::string() : m_xmlSupport.m_F_s_GetValue(path, key, "");
}

int32_t ParameterPage::profileCount() const {
    // The count comes from the camera's reply, so it is bounded before the loops over profiles
    // rely on it.
    return boundedCount(supportInt("/root/Support/Resolution", "Count", 0), "the profile count");
}

int32_t ParameterPage::supportInt(const char* path, const char* key, int32_t defaultValue) const {
    return m_xmlSupport.m_F_n_GetValueInt(path, key, defaultValue);
}

std::string ParameterPage::supportText(const char* path, const char* key) const {
    return m_xmlSupport.m_F_s_GetValue(path, key, "");
}

ValueRange ParameterPage::supportMinMax(const char* path) const {
    return {supportInt(path, "Min", 0), supportInt(path, "Max", 0)};
}

int32_t ParameterPage::storedInt(const char* key, int32_t defaultValue) const {
    const CXmlObj* doc = cameras();
    return doc ? doc->m_F_n_GetValueInt(m_sEntry, key, defaultValue) : defaultValue;
}

std::string ParameterPage::storedText(const char* key) const {
    const CXmlObj* doc = cameras();
    return doc ? doc->m_F_s_GetValue(m_sEntry, key, "") : std::string();
}

// Without a camera document the value is dropped with no report, so OnApply has to pass
// documentsReady first.
void ParameterPage::store(const char* key, const std::string& value) {
    if (CXmlObj* doc = cameras())
        doc->m_F_b_SetValue(m_sEntry, key, value);
}

void ParameterPage::store(const char* key, int32_t value) {
    if (CXmlObj* doc = cameras())
        doc->m_F_b_SetValue(m_sEntry, key, value);
}

void ParameterPage::storeAudioBoxes(const QCheckBox* enable, const QCheckBox* record, const QCheckBox* twoWay) {
    store("EnableAudio", enable->isChecked() ? 1 : 0);
    store("EnableAudio_Record", record->isChecked() ? 1 : 0);
    store("EnableTwoWayAudio", twoWay->isChecked() ? 1 : 0);
}

void ParameterPage::showAudioBoxes(ParameterControls& controls) const {
    controls.setAudioBoxes(storedInt("EnableAudio", 0), storedInt("EnableAudio_Record", 0),
                           storedInt("EnableTwoWayAudio", 0));
}

// Profiles are added in order from 0 with none skipped, so a row number is also the profile index,
// and applyResolutionStream relies on that. For example, with 1280x720 stored and profiles
// 1280x720, 640x480, 1280x720, the result is 2. Sorting or filtering the list would break the
// match.
int32_t ParameterPage::fillResolutionProfiles(QComboBox* list, bool withCodec) const {
    const std::string stored = storedText("Resolution");
    int32_t selected = -1;
    list->clear();
    const int32_t count = profileCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::string resolution = profileText(i, "Resolution");
        const QString codec = withCodec ? QString::fromStdString(profileText(i, "Codec")).toUpper() : QStringLiteral("H264");
        list->addItem(codec + QStringLiteral(" / ") + QString::fromStdString(resolution), i);
        // A later equal entry replaces an earlier one.
        if (resolution == stored)
            selected = i;
    }
    return selected;
}

// Takes the first match, not the widest: widths 1920, 320, 640 give index 1. A profile without a
// Width reads as 0 and therefore matches.
int32_t ParameterPage::firstNarrowProfile() const {
    const int32_t count = profileCount();
    for (int32_t i = 0; i < count; ++i)
        if (profileInt(i, "Width", 0) <= kLowStreamWidth)
            return i;
    return -1;
}

void ParameterPage::storeResolutionProfile(int32_t selected) {
    if (selected < 0)
        return;
    store("ProfileID", selected);
    store("Resolution", profileText(selected, "Resolution"));
}

// Both checks can refuse, so they stand before the first store; otherwise a rejected bitrate would
// leave the entry half changed.
bool ParameterPage::applyResolutionStream(const MainStreamControls& c, ValueRange range) {
    if (!documentsReady())
        return false;
    int32_t bitrate = 0;
    if (!checkBitrate(c.bitrate, range, &bitrate))
        return false;
    // The row serves as the profile index; with no selection Qt gives -1, and
    // storeResolutionProfile then leaves the stored keys alone.
    storeResolutionProfile(c.profile->currentIndex());
    storeMainStream(c, bitrate);
    return true;
}

void ParameterPage::storeMainStream(const MainStreamControls& c, int32_t bitrate) {
    store("FPS", comboSelectedData(c.fps));
    store("Protocol", comboSelectedData(c.protocol));
    // Null for control sets built without a rate control row; the entry's stored RateControl then
    // stays as it was.
    if (c.rateControl)
        store("RateControl", comboSelectedData(c.rateControl));
    // The Quality list is kept under the key Compression, and the second stream's under
    // LowCompression.
    store("Compression", comboSelectedData(c.quality));
    store("Bitrate", bitrate);
}

// Both bitrates must already have passed checkBitrate, since nothing is tested here. Values of
// disabled controls are written too, so a locked second stream is stored as it is shown. ProfileID
// and Resolution are not among these keys; the page stores them separately.
void ParameterPage::storeStreamsByItemData(const ParameterControls& c, int32_t bitrate, int32_t lowBitrate) {
    storeMainStream(c, bitrate);
    store("WithFPS", c.withFps->isChecked() ? 1 : 0);
    store("LowFPS", comboSelectedData(c.lowFps));
    store("LowRateControl", comboSelectedData(c.lowRateControl));
    store("LowCompression", comboSelectedData(c.lowQuality));
    store("LowBitrate", lowBitrate);
    storeAudioBoxes(c.enableAudio, c.audioRecord, c.twoWayAudio);
    store("InputGain", comboSelectedData(c.inputGain));
    store("OutputGain", comboSelectedData(c.outputGain));
}

} // namespace dud::devices
