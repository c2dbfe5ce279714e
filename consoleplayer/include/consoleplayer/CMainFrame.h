#pragma once
// The console player's main window: keeps the target the console named in the application
// object, shows it in the title, answers the console's and the playback engine's messages,
// builds the menus and tool bars in the user's language and carries out their commands.

#include <dovrakin/CPlayback.h>

#include <platform/WindowMessages.h>

#include <QMainWindow>
#include <QString>

#include <map>
#include <string>
#include <vector>

class CQuilletApp;
class CQuilletView;
class CSimpleSearchDlg;
class CStatusView;
class CWaitDlg;
class QAction;
class QMenu;
class QToolBar;

class CMainFrame : public QMainWindow, public CPlaybackOwner {
    Q_OBJECT
public:
    static constexpr int vs_nRebuildMs = 100;
    // Tool bars in the order they are made.
    static constexpr int vs_nBarIds[4] = {3000, 3001, 3003, 3002};

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Reads a command text into the application's target: the first of "nvr_id=", "group_id=",
    // "division_id=" found anywhere in the lower-cased text gives kind 0, 1 or 2 and the decimal
    // number behind it (leading blanks and a sign allowed, no digits: 0); none gives kind 3, -1.
    static void m_S_ParseCmdLine(CQuilletApp& app, const QString& text);
    // Target path and name from the in-memory system.xml, then the window title.
    void m_S_SetTitle();
    // The title the target gives: "<product>  <N003>  <name>" and its group/division forms.
    static QString m_S_sTitleOf(CQuilletApp& app);

    // Language file, menus and tool bars (again after a language change).
    void m_S_BuildMenus();
    // Carries out a menu, tool-bar, status-pane or pane command.
    void m_S_OnCommand(int id);
    // Enables, ticks and relabels the commands by the engine's state.
    void m_S_UpdateCommandUI();
    // A console message: 0 language changed, 1 a new target (UTF-16LE text).
    void m_S_OnConsoleMessage(quint32 kind, const QByteArray& data);

    // The command's action (the menu's or the tool bar's); null when not built.
    QAction* m_F_p_Action(int id) const;
    QMenu* m_F_p_PopupMenu(int index) const { return pm_pMenu[index]; }
    QToolBar* m_F_p_ToolBar(int id) const;
    CQuilletView* m_F_p_View() const { return pm_pView; }
    CStatusView* m_F_p_StatusView() const { return pm_pStatus; }
    dud::platform::WindowId m_F_n_WindowId() const { return m_objEndpoint.id(); }

    // The layout index for `channels` played cameras.
    static int m_S_LayoutForChannels(int channels);
    // What the play set-up worker works for. (The backup and export workers live in
    // RecordingJobs.cpp and take a copy of the choice instead.)
    struct stDef_WorkerContext {
        CMainFrame* frame;
        CWaitDlg* wait;
        CSimpleSearchDlg* select;
    };
    // The play set-up worker's routine (context: a stDef_WorkerContext).
    static uint32_t s_F_n_PlayInfoThread(void* context);

    // The playback engine's messages.
    void m_S_OnPlaybackText(const std::u16string& text) override;
    void m_S_OnNoRecording(int slot) override;
    void m_S_OnPlaybackMessage(int wParam, intptr_t lParam) override;
    void m_S_OnConnection(int wParam, std::unique_ptr<stDef_ConnectionNotice> notice) override;

signals:
    // Emitted after the menus and tool bars were (re)built.
    void menusBuilt();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void m_S_OnSelCommand(int id);
    void m_S_OnPlayControl(int id);
    void m_S_OnSpeed(int id);
    void m_S_OnSnapshotAll();
    void m_S_OnInfoSwitch(int id);
    void m_S_OnZoomSwitch();
    void m_S_PopupAt(QMenu* menu);
    void m_S_LeavePlayback();
    QAction* m_F_p_AddAction(QWidget* to, int id, const QString& text, int image = -1);

    dud::platform::MessageEndpoint m_objEndpoint;
    QMenu* pm_pMenu[7] = {};
    std::map<int, QAction*> m_mapActions;   // the tool bar's action where both have one
    std::map<int, QAction*> m_mapMenuActions;
    QToolBar* pm_pBars[4] = {};
    CStatusView* pm_pStatus = nullptr;
    CQuilletView* pm_pView = nullptr;
    QTimer* pm_pRebuild = nullptr;
    QTimer* pm_pCommandUI = nullptr;
    bool vm_bZoomState = true;
};
