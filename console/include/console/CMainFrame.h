#pragma once
// The console's main window: four docked panes on the left around the view, the start-up timer
// (services, login), the heartbeat to the watchdog, the end of the services at close, the saved
// selection at destruction, and the messages to the console player and the services.
// GUI thread only.

#include <platform/WindowMessages.h>

#include <QMainWindow>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCMSView;
class CPTZ_Dlg;
class CWndDivManager_Live;
namespace dud::console {
class LiveAudio;
}
class CXmlObj;
class CEnvObj;
class QDockWidget;
namespace nsDUD {
struct stDef_SYS_INFO;
}

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int vs_nTimerStartUp = 1124;
    static constexpr int vs_nStartUpDelayMs = 100;
    static constexpr int vs_nTimerHeartbeat = 1125;
    static constexpr int vs_nHeartbeatMs = 1000;
    static constexpr uint32_t vs_nWatchdogTimeoutMs = 10000;
    // Pane ids (object names of the docks), in tab order: recorders, divisions, groups, PTZ.
    static constexpr std::array<int, 4> vs_nPaneIds = {1662, 1663, 1664, 1665};
    enum { vs_nPaneNvr = 0, vs_nPaneDivision = 1, vs_nPaneGroup = 2, vs_nPanePtz = 3 };
    // Saved connect kinds (/root/System/Connect Type).
    enum { vs_nConnectNvr = 0, vs_nConnectGroup = 1, vs_nConnectDivision = 2 };

    // `programFolder` (no trailing slash) is where the services, the player and "Language/" are;
    // "" means the console's own folder.
    explicit CMainFrame(const std::string& programFolder = {}, QWidget* parent = nullptr);
    // Saves the connected selection (or that none was connected) and system.xml.
    ~CMainFrame() override;

    // Reconnects the selection saved at the last close ("AutoConnet" not 0) through the pane of its
    // kind; a pane that does not exist yet is skipped with a diagnostic line.
    void m_S_AutoConnect();
    // Hands a command text to the console player: a message to its live window, else "Quillet"
    // started with the text as its one argument.
    void m_S_SendPlayerCmd(const QString& command);
    // Tells the decoder service, then the streaming service, to reload system.xml (each only when
    // its window is alive).
    void m_S_NotifyServicesReload();
    // The language of system.xml (id 0: start-up and restore) and the steps every language change
    // takes: menus, pane titles, the console player told.
    void OnLanguage(int id);

    dud::platform::WindowId m_F_n_GetWindowId() const { return m_objEndpoint.id(); }
    QDockWidget* m_F_p_GetPane(int index) const { return pm_pPane.at(static_cast<size_t>(index)); }
    CCMSView* m_F_p_GetView() const { return pm_pView; }
    const std::string& m_F_s_GetProgramFolder() const { return m_sProgramFolder; }

    // Builds the menus, the tool bar and the pane contents' texts; filled in by the menus.
    std::function<void()> m_fnBuildMenus;
    // The panes' connect entry points for a saved selection, by connect kind: (record number,
    // layout index of "/root/System/Display" Division). Empty until the pane exists.
    std::array<std::function<void(int, int)>, 3> m_fnConnectByNumber;

    bool vm_bLoggedIn = false;
    int vm_nActivePane = 0;                 // 0 recorder, 1 group, 2 division pane
    bool vm_bNvrSelected = false;
    bool vm_bNvrHasCamera = false;
    bool vm_bNvrRemoteSetup = true;
    bool vm_bDivisionSelected = false;
    bool vm_bDivisionHasCamera = false;
    bool vm_bGroupSelected = false;
    bool vm_bGroupHasCamera = false;

    // The live wall (made at the view's first resize), the PTZ pane's dialog and the sound of the
    // activated tile.
    CWndDivManager_Live* m_F_p_GetDivManager() const { return pm_pDivManager; }
    CPTZ_Dlg* m_F_p_GetPTZDlg() const { return pm_pPTZDlg; }
    dud::console::LiveAudio* m_F_p_GetAudio() const { return m_pAudio.get(); }
    // The activated tile's camera (-1, -1 none) to the PTZ pane and the sound.
    void m_S_SetFocusCamera(int nvr, int cam);
    // The sound worker's step function and its step (the milliseconds to the next).
    static uint32_t s_F_n_AudioThread(void* frame);
    uint32_t m_F_n_AudioRun();

signals:
    // The start-up timer has run (services started, login done or dialog closed).
    void startUpDone();

protected:
    void OnTimer(int id);
    void closeEvent(QCloseEvent* event) override;

private:
    void m_S_WriteSystemRecord();
    void m_S_OnViewFirstSize();
    void m_S_OnViewResize();
    void m_S_OnMessage(quint32 kind, const QByteArray& data);
    void m_S_SetPaneTitles();
    void m_S_BuildMenus();

    CEnvObj* pm_pEnv;
    CXmlObj* pm_pXmlSys;
    nsDUD::stDef_SYS_INFO* pm_pShmSys;
    std::string m_sProgramFolder;
    std::string m_sUnreadableKept;       // a copy of an unreadable system.xml, told once
    CCMSView* pm_pView;
    CWndDivManager_Live* pm_pDivManager = nullptr;
    CPTZ_Dlg* pm_pPTZDlg = nullptr;
    std::unique_ptr<dud::console::LiveAudio> m_pAudio;
    std::array<QDockWidget*, 4> pm_pPane{};
    QTimer m_tmStartUp;
    QTimer m_tmHeartbeat;
    dud::platform::MessageEndpoint m_objEndpoint;
};
