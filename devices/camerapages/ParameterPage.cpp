#include "ParameterPage.h"

#include "ParameterControls.h"
#include "RecorderRequest.h"
#include "SetupTexts.h"

#include <devices/CCamObj_Base.h>
#include <devices/CWndNvrEmbedded.h>

#include <consoleshared/Prompts.h>
#include <platform/Debug.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>

namespace dud::devices {

ParameterPage::ParameterPage(CCamObj_Base* camera, const char* className)
    : RecorderPage(camera ? camera->m_F_p_GetOwner() : nullptr, className), m_pCamObj(camera) {}

ParameterPage::~ParameterPage() = default;

CXmlObj* ParameterPage::cameras() const {
    return m_pNvrEmbedded ? m_pNvrEmbedded->m_F_p_GetCameraXml() : nullptr;
}

bool ParameterPage::openDocuments() {
    if (!m_pCamObj || !m_pNvrEmbedded)
        return false;
    m_xmlSupport.m_F_b_Close();
    const RecorderRequest request(*m_pNvrEmbedded);
    if (!request.getDocument(CCamObj_Base::s_F_s_SupportPath(m_pCamObj->m_F_r_GetConnectInfo()), &m_xmlSupport,
                             kSupportTimeoutMs))
        platform::debugLine(objectName().toStdString() + ": the camera's support reply could not be read");
    CXmlObj* doc = cameras();
    if (!doc || !doc->m_F_b_IsOpen() || !m_xmlSupport.m_F_b_IsOpen())
        return false;
    m_sEntry = m_pCamObj->m_F_s_GetEntryPath();
    return !m_sEntry.empty();
}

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

std::string ParameterPage::indexedPath(const char* element, int32_t index) {
    if (index < 0 || index >= kMaxListEntries)
        return {};
    char path[64];
    std::snprintf(path, sizeof path, "/root/Support/%s%03d", element, index);
    return path;
}

std::string ParameterPage::profilePath(int32_t index) {
    return indexedPath("Resolution", index);
}

int32_t ParameterPage::profileInt(int32_t index, const char* key, int32_t defaultValue) const {
    const std::string path = profilePath(index);
    return path.empty() ? defaultValue : m_xmlSupport.m_F_n_GetValueInt(path, key, defaultValue);
}

std::string ParameterPage::profileText(int32_t index, const char* key) const {
    const std::string path = profilePath(index);
    return path.empty() ? std::string() : m_xmlSupport.m_F_s_GetValue(path, key, "");
}

int32_t ParameterPage::profileCount() const {
    return boundedCount(supportInt("/root/Support/Resolution", "Count", 0), "the profile count");
}

int32_t ParameterPage::fillResolutionTexts(QComboBox* list, const std::string& stored) const {
    int32_t selected = -1;
    list->clear();
    const int32_t count = profileCount();
    for (int32_t i = 0; i < count; ++i) {
        const std::string resolution = profileText(i, "Resolution");
        list->addItem(QString::fromStdString("H264 / " + resolution), i);
        if (resolution == stored)
            selected = i;
    }
    list->setCurrentIndex(selected);
    return selected;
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

void ParameterPage::fillQualityLevels(QComboBox* list) const {
    list->clear();
    const int32_t count = boundedCount(supportInt("/root/Support/Quality", "Count", 0), "the quality level count");
    for (int32_t k = 0; k < count; ++k)
        list->addItem(QString::fromStdString(supportText(indexedPath("Quality", k).c_str(), "Name")), k);
}

int32_t ParameterPage::storedInt(const char* key, int32_t defaultValue) const {
    const CXmlObj* doc = cameras();
    return doc ? doc->m_F_n_GetValueInt(m_sEntry, key, defaultValue) : defaultValue;
}

std::string ParameterPage::storedText(const char* key) const {
    const CXmlObj* doc = cameras();
    return doc ? doc->m_F_s_GetValue(m_sEntry, key, "") : std::string();
}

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

} // namespace dud::devices
