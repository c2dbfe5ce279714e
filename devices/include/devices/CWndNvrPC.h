#pragma once
// The recorder object of a PC recorder (Type 0): the HTTP interface of an embedded recorder, but
// no remote setup pages, its identity from a status request, PTZ names as repeated Name elements,
// and its live stream always to the stored address. See CWndNvrBase for the rest.

#include <devices/CWndNvrBase.h>


class VESSAMON_EXPORT CWndNvrPC : public CWndNvrBase {
public:
    static constexpr int32_t kCmdSystemSetting = 2000;
    static constexpr int32_t kCmdSystemManagement = 2001;
    static constexpr int32_t kCmdEventSetting = 2002;
    static constexpr int32_t kCmdLogViewer = 2003;

    CWndNvrPC(QWidget* parent, CEnvObj* env);
    ~CWndNvrPC() override;

    // The base's initialisation only; no language file is loaded.
    int32_t m_F_n_Init(const stDef_NvrInit& init) override;
    void m_S_ShowMenu() override;
    // The host name, then "Name;Remark" per camera; the camera document is saved as
    // "<configuration folder>PC/N%03d/Camera.xml".
    bool m_F_n_CameraSynchronization(std::vector<std::string>& out) override;
    int32_t m_F_n_RecordBackup(const stDef_RecordBackupInfo& info) override;
    void m_S_GetCameraXml(CXmlObj& out) override;
    // The texts of "/root/Camera_%d/tourset/Name" (kind 9) or ".../preset/Name" (kind 22).
    void m_S_GetPTZData(int32_t kind, int32_t camIndex, std::vector<std::string>* out) override;

    // The menu m_S_ShowMenu shows: three items whose commands do nothing; null without a QApplication.
    std::unique_ptr<QMenu> m_F_p_CreateMenu();
    void OnMenuSystemSetting() {}
    void OnMenuSystemManagement() {}
    void OnMenuEventSetting() {}
    void OnMenuLogViewer() {}

    // The replies of the last synchronisation.
    CXmlObj* m_F_p_GetSysInfoXml() { return &m_xmlSysInfo; }
    CXmlObj* m_F_p_GetCameraXml() { return &m_xmlCamera; }

private:
    // Reads the recorder's entry of system.xml, builds the URL and starts the live stream.
    void m_S_CreateNewRtsp(int32_t nvrIndex, int32_t camIndex, int32_t stream) override;

    CXmlObj m_xmlSysInfo;
    CXmlObj m_xmlSystem;   // not used by this kind
    CXmlObj m_xmlSchedule; // not used by this kind
    CXmlObj m_xmlCamera;
    CXmlObj m_xmlEMail;    // not used by this kind
};
