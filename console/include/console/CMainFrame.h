#pragma once
// The console's main window: four docked panes on the left around the view, the start-up timer
// (services, login), the heartbeat to the watchdog, the end of the services at close, the saved
// selection at destruction, and the messages to the console player and the services.
// GUI thread only.
//
// Its members are defined in five files, each beside the work of its group (console/src/):
//   CMainFrame.cpp               construction and close, panes and view, start-up and heartbeat
//                                timers, messages, OnLanguage, the auto-connect, the player
//                                command, the services' reload, the focus camera, the sound worker
//   menus/MainMenus.cpp          menus, tool bar and command table (m_S_BuildMenus,
//                                m_S_BuildToolBar, m_S_RegisterCommands, m_F_b_RunCommand,
//                                m_F_b_IsCommand*, m_S_SetCommandHandler, m_S_UpdateCommands,
//                                m_F_b_HasRight, m_F_n_DisplayMode, createPopupMenu), the display
//                                style, login, About and m_S_DisconnectWall
//   backup/SystemBackup.cpp      OnSystemBackup, OnSystemRestore, OnUserManagement
//   recorders/RecorderApply.cpp  OnNvrManagement, OnNvrSetting, m_S_ApplyRecorderChange
//   tree/DivGroupPanes.cpp       m_S_AttachDivGroupPanes (the division and group panes' entry points)

#include <platform/WindowMessages.h>

#include <QMainWindow>
#include <QMenuBar>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCMSView;
class CDivisionView;
class CGroupView;
class CNVRView;
class CPTZ_Dlg;
class CWndDivManager_Live;
namespace dud::console {
class LiveAudio;
}
namespace dud::console::internal {
class CommandTable;
}
class QMenu;
class QToolBar;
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
    // The language of a menu command 1555-1562 (saved in system.xml), or of system.xml (id 0:
    // start-up and restore), then the steps every language change takes: menus, trees and pane
    // titles, the e-map's texts, the PTZ pane's texts, the console player told.
    void OnLanguage(int id);
    // Display style 215-218 (blue, black, silver, aqua): the application's palette, stored as
    // "ApplicationLook"; other ids change nothing.
    void OnDisplayStyle(int id);
    int m_F_n_GetDisplayStyle() const { return vm_nDisplayStyle; }

    // Rebuilds the tool bar, the menus and the menu bar in the current language, then the trees
    // and the pane titles.
    void m_S_BuildMenus();
    // Runs a command of the menus and tool bar through its guard; false when it is disabled.
    bool m_F_b_RunCommand(int id);
    bool m_F_b_IsCommandEnabled(int id) const;
    bool m_F_b_IsCommandChecked(int id) const;
    // Supplies the handler of a command whose window comes later (recorder dialogs, panes, e-map
    // setting, user management, backup): until then the command is shown disabled.
    void m_S_SetCommandHandler(int first, int last, std::function<void(int)> handler);
    // Refreshes the enabled and checked state of every command (after a change of rights,
    // selection or display mode).
    void m_S_UpdateCommands();
    // Right `n` (0-8) of the logged-in account: its character is there and not '0'.
    bool m_F_b_HasRight(int n) const;
    // Empties the main wall in its stored layout, clears the connected flag, gives the PTZ pane
    // and the sound no camera; the saved connect kind and id stay.
    void m_S_DisconnectWall();

    // The bars' context menu: the tool bars only (the View menu lists the panes too).
    QMenu* createPopupMenu() override;
    QMenuBar* m_F_p_GetMenuBar() const { return menuBar(); }
    QToolBar* m_F_p_GetToolBar() const { return pm_pToolBar; }
    CNVRView* m_F_p_GetNvrView() const { return pm_pNvrView; }
    CDivisionView* m_F_p_GetDivisionView() const { return pm_pDivisionView; }
    CGroupView* m_F_p_GetGroupView() const { return pm_pGroupView; }
    // The show-on-screen commands of the division (1) and group (2) panes, by pane kind: (screen).
    std::array<std::function<void(int)>, 3> m_fnShowOnScreen;
    // Tree builds of the division and group panes, run after the recorder tree's.
    std::vector<std::function<void()>> m_fnFillTrees;

    dud::platform::WindowId m_F_n_GetWindowId() const { return m_objEndpoint.id(); }
    QDockWidget* m_F_p_GetPane(int index) const { return pm_pPane.at(static_cast<size_t>(index)); }
    CCMSView* m_F_p_GetView() const { return pm_pView; }
    const std::string& m_F_s_GetProgramFolder() const { return m_sProgramFolder; }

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
    // "NVR Management": the recorder list on a copy of the configuration; OK takes the copy over
    // and runs the recorder apply sequence.
    void OnNvrManagement();
    // "NVR Setting": the setting dialog of the recorder selected in the recorder pane, likewise.
    void OnNvrSetting();
    // After a recorder dialog's OK: its document becomes the configuration, which is saved and
    // repaired (map included), then the panes, the wall and the services follow.
    void m_S_ApplyRecorderChange(CXmlObj& dialogDocument);
    // "System Backup": the configuration folder packed into a chosen ".pck" file (7-Zip).
    void OnSystemBackup();
    // "System Restore": a chosen backup checked and unpacked beside the configuration folder;
    // then the wall, the player and the map viewer close, the folder's content is replaced and
    // the configuration, the language and the services' copies are loaded again.
    void OnSystemRestore();
    // "User Management": the user dialog on a copy of the configuration; OK takes the copy over.
    void OnUserManagement();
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
    void m_S_RegisterCommands();
    // The division and group panes' entry points: reconnect, monitors, trees, menu commands.
    void m_S_AttachDivGroupPanes();
    void m_S_BuildToolBar();
    // The language file `name` of the program's "Language" folder through the file-name check;
    // English when it is not a plain name or does not open. The name actually loaded.
    std::string m_F_s_LoadLanguageFile(std::string name);
    void m_S_OnLogin();
    void m_S_OnAbout();
    int m_F_n_DisplayMode() const;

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
    CNVRView* pm_pNvrView = nullptr;
    CDivisionView* pm_pDivisionView = nullptr;
    CGroupView* pm_pGroupView = nullptr;
    QToolBar* pm_pToolBar = nullptr;
    std::vector<QMenu*> m_vMenus;       // rebuilt with every language
    std::unique_ptr<dud::console::internal::CommandTable> m_pCommands;
    int vm_nDisplayStyle = 217;
    QTimer m_tmStartUp;
    QTimer m_tmHeartbeat;
    dud::platform::MessageEndpoint m_objEndpoint;
};
