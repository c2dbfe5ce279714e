#pragma once
// The recorder object of an embedded recorder (Type 1): its language file, the remote setup menu
// with the exchange of the recorder's setting documents around the setup sheets, camera
// synchronisation into a cache file, PTZ tour and preset names. GUI-thread use for the menu and
// the setting exchange; see CWndNvrBase for the rest.

#include <devices/CWndNvrBase.h>


class VESSAMON_EXPORT CWndNvrEmbedded : public CWndNvrBase {
public:
    // Menu commands.
    static constexpr int32_t kCmdSystemSetting = 2000;
    static constexpr int32_t kCmdSystemManagement = 2001;
    static constexpr int32_t kCmdEventSetting = 2002;
    static constexpr int32_t kCmdLogViewer = 2003;

    CWndNvrEmbedded(QWidget* parent, CEnvObj* env);
    ~CWndNvrEmbedded() override;

    // Loads the language file of the console's language, then the base's initialisation.
    int32_t m_F_n_Init(const stDef_NvrInit& init) override;
    void m_S_ShowMenu() override;
    // MAC, Model and DefaultModel of the recorder, then "Name;Remark" per camera; the camera
    // document is saved as "<configuration folder>Embedded/N%03d/Camera.xml".
    bool m_F_n_CameraSynchronization(std::vector<std::string>& out) override;
    int32_t m_F_n_RecordBackup(const stDef_RecordBackupInfo& info) override;
    void m_S_GetCameraXml(CXmlObj& out) override;
    // Name000... of "/root/Cam%03d/tourset" (kind 9) or ".../preset" (kind 22), `count` of them.
    void m_S_GetPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out) override;

    // The remote setup menu m_S_ShowMenu shows (items 2000-2002); null without a QApplication.
    std::unique_ptr<QMenu> m_F_p_CreateMenu();
    // Downloads the five setting documents, runs the system setting sheet and, after OK, uploads
    // four of them and waits behind a wait dialog while the recorder restarts; uploads the
    // recorder did not take (no reply, a status other than 200) are told by name after the wait.
    // Every request runs off the GUI thread behind a busy state.
    void OnMenuSystemSetting();
    void OnMenuSystemManagement();
    void OnMenuEventSetting() {}
    void OnMenuLogViewer() {}

    // The setting documents, kept between uses; the setup sheets read and edit them in place.
    CXmlObj* m_F_p_GetSysInfoXml() { return &m_xmlSysInfo; }
    CXmlObj* m_F_p_GetSystemXml() { return &m_xmlSystem; }
    CXmlObj* m_F_p_GetScheduleXml() { return &m_xmlSchedule; }
    CXmlObj* m_F_p_GetCameraXml() { return &m_xmlCamera; }
    CXmlObj* m_F_p_GetEMailXml() { return &m_xmlEMail; }

    // How long the wait after an upload lasts while the recorder restarts (60000 ms).
    void m_S_SetRestartWaitMs(int32_t waitMs) { m_nRestartWaitMs = waitMs; }

private:
    // Reads the recorder's entry of system.xml, builds the URL and starts the live stream.
    void m_S_CreateNewRtsp(int32_t nvrIndex, int32_t camIndex, int32_t stream) override;

    void m_S_UploadSettings();

    CXmlObj m_xmlSysInfo;
    CXmlObj m_xmlSystem;
    CXmlObj m_xmlSchedule;
    CXmlObj m_xmlCamera;
    CXmlObj m_xmlEMail;
    int32_t m_nRestartWaitMs = 60000;
};
