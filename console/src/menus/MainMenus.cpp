// The main frame's menus, tool bar and command table: every QAction carries its command id and
// asks the table whether it is enabled and checked.

#include <console/CMainFrame.h>

#include <console/CLoginDlg.h>
#include <console/CNVRView.h>
#include <console/CPTZView.h>
#include <console/CUserManagement.h>
#include <console/CWndDivManager_Live.h>

#include "../ConsoleResources.h"
#include "../ConsoleTexts.h"
#include "../LiveAudio.h"
#include "CAboutDlg.h"
#include "CommandIds.h"
#include "CommandTable.h"
#include "DisplayStyle.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>
#include <devices/CDlgENVR_UI_Ctrl.h>
#include <emap/Marrowin.h>

#include <common/CSFunc.h>

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using dud::console::ConsoleTexts;
namespace cmd = dud::console::cmd;

namespace {

// The fixed names of the languages, in the order of their commands.
constexpr const char* kLanguageNames[] = {"繁體中文", "English", "Česko", "Deutsch",
                                          "Español", "Polski", "Português", "Slovenská"};

QString text(const char* key, const char* defaultText) { return ConsoleTexts::text(key, defaultText); }
// The key doubles as the default text, which suits keys that already read as words; "FullScreen"
// needs the other form.
QString text(const char* key) { return ConsoleTexts::text(key, key); }

// Indexes the count array without a range check, so callers must pass a layout of 0-6.
QString layoutText(int layout) {
    return QString("%1 %2").arg(CPreDef::s_nDivWndCountArray[layout]).arg(text("Division"));
}

} // namespace

// Each right is one character of the shared rights text: '0' denies, any other character grants,
// and a text too short denies the rest. With "101", rights 0 and 2 are granted, while 1 and
// everything from 3 up are denied.
bool CMainFrame::m_F_b_HasRight(int n) const {
    if (!pm_pShmSys || n < 0 || n >= CUserManagement::vs_nRights)
        return false;
    const std::u16string rights = pm_pShmSys->szRights.get();
    return static_cast<size_t>(n) < rights.size() && rights[static_cast<size_t>(n)] != u'0';
}

// Gives -1 when there is no wall manager; the id that comes with the mode is dropped.
int CMainFrame::m_F_n_DisplayMode() const {
    int mode = -1;
    std::string id;
    if (pm_pDivManager)
        pm_pDivManager->m_S_GetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, mode, id);
    return mode;
}

// Fills the command table. This has to run before the menus and tool bar are built, because an
// action becomes checkable only if its checked guard exists when it is made. The guards read the
// frame's flags when asked, so code that changes such a flag must call m_S_UpdateCommands() for
// the actions to follow.
void CMainFrame::m_S_RegisterCommands() {
    using Guard = dud::console::internal::CommandTable::Guard;
    using Handler = dud::console::internal::CommandTable::Handler;
    auto& table = *m_pCommands;
    auto right = [this](int n) -> Guard { return [this, n](int) { return m_F_b_HasRight(n); }; };
    // Display mode 2 locks the layout whatever the account's rights are.
    auto layoutAllowed = [this](int) { return m_F_n_DisplayMode() != 2 && m_F_b_HasRight(cmd::kRightDivisionSwitch); };
    // The menu and the tool bar number the same layouts from different bases: 1513 - 1510 and
    // 32796 - 32793 both give layout 3. The refresh afterwards moves the check mark in the
    // Division menu.
    auto setLayout = [this](int base) {
        return [this, base](int id) {
            if (pm_pDivManager)
                pm_pDivManager->m_S_SetQuad(CWndDivManagerBase::vs_nMainDiv, id - base, nullptr);
            m_S_UpdateCommands();
        };
    };
    auto fullScreen = [this](int) {
        if (pm_pDivManager)
            pm_pDivManager->m_S_FullScreen(CWndDivManagerBase::vs_nMainDiv, true);
    };
    auto nvrReady = [this](int n) -> Guard {
        return [this, n](int) { return vm_bNvrSelected && vm_bNvrHasCamera && m_F_b_HasRight(n); };
    };
    // Copies the pane pointer at registration, so the recorder pane must exist by then and outlive
    // these handlers. The key is tested again at run time, and with nothing selected the command
    // does nothing.
    auto withNvrKey = [pane = pm_pNvrView](void (CNVRView::*command)()) -> Handler {
        return [pane, command](int) {
            if (!pane->m_F_s_GetSelectedKey().isEmpty())
                (pane->*command)();
        };
    };

    // The check mark follows the main wall's actual layout rather than the last command, so
    // layouts set elsewhere show correctly after a refresh. The tool bar range below has no
    // checked guard, so its buttons never look pressed.
    table.set(cmd::kDivisionFirst, cmd::kDivisionLast, setLayout(cmd::kDivisionFirst), layoutAllowed, [this](int id) {
        CWndDivCtrl_Base* main = pm_pDivManager ? pm_pDivManager->m_F_p_GetWndMainDivCtrl() : nullptr;
        return main && main->m_F_n_GetQuad() == id - cmd::kDivisionFirst;
    });
    table.set(cmd::kFullScreen, cmd::kFullScreen, fullScreen, right(cmd::kRightLive));
    table.set(cmd::kToolLayoutFirst, cmd::kToolLayoutLast, setLayout(cmd::kToolLayoutFirst), layoutAllowed);
    table.set(cmd::kToolFullScreen, cmd::kToolFullScreen, fullScreen, right(cmd::kRightLive));
    table.set(cmd::kToolSnapshot, cmd::kToolSnapshot, [this](int) {
        if (pm_pDivManager)
            pm_pDivManager->m_S_SnapshotAll();
    }, right(cmd::kRightLive));

    table.set(cmd::kConnectNvr, cmd::kConnectNvr, withNvrKey(&CNVRView::OnConnect), nvrReady(cmd::kRightLive));
    // An empty handler keeps the command disabled whatever its guard says, until
    // m_S_SetCommandHandler() supplies one. The guard given here then applies unchanged.
    table.set(cmd::kConnectDivision, cmd::kConnectDivision, {},
              [this](int) { return vm_bDivisionSelected && vm_bDivisionHasCamera && m_F_b_HasRight(cmd::kRightLive); });
    table.set(cmd::kConnectGroup, cmd::kConnectGroup, {},
              [this](int) { return vm_bGroupSelected && vm_bGroupHasCamera && m_F_b_HasRight(cmd::kRightLive); });
    // Has no guard, so disconnecting is possible without any right.
    table.set(cmd::kDisconnect, cmd::kDisconnect, [this](int) { m_S_DisconnectWall(); });
    // The active pane's show-on-screen: the recorder pane's here, the others' once they exist.
    table.set(cmd::kScreenFirst, cmd::kScreenLast,
              [this](int id) {
                  // The recorder pane expects its own command ids, 30 lower: 1682 becomes 1652.
                  // The other panes get a monitor number from 0, so 1682 becomes 2. The % 3 keeps
                  // the index within 0-2.
                  if (vm_nActivePane == vs_nPaneNvr)
                      pm_pNvrView->OnShowOnScreen(id - 30);
                  else if (const auto& show = m_fnShowOnScreen[static_cast<size_t>(vm_nActivePane) % 3])
                      show(id - cmd::kScreenFirst);
              },
              [this](int) {
                  // The range has a handler from the start, so the table cannot disable it for a
                  // pane that has not supplied its function yet. Cases 1 and 2 therefore test that
                  // function themselves before looking at the selection and the right.
                  switch (vm_nActivePane) {
                  case 0: return vm_bNvrSelected && vm_bNvrHasCamera && m_F_b_HasRight(cmd::kRightLive);
                  case 1: return m_fnShowOnScreen[1] && vm_bGroupSelected && vm_bGroupHasCamera && m_F_b_HasRight(cmd::kRightLive);
                  case 2:
                      return m_fnShowOnScreen[2] && vm_bDivisionSelected && vm_bDivisionHasCamera &&
                             m_F_b_HasRight(cmd::kRightLive);
                  default: return false;
                  }
              });
    table.set(cmd::kPlaybackNvr, cmd::kPlaybackNvr, withNvrKey(&CNVRView::OnPlayback), nvrReady(cmd::kRightPlayback));
    table.set(cmd::kPlaybackDivision, cmd::kPlaybackDivision, {},
              [this](int) { return vm_bDivisionSelected && vm_bDivisionHasCamera && m_F_b_HasRight(cmd::kRightPlayback); });
    table.set(cmd::kPlaybackGroup, cmd::kPlaybackGroup, {},
              [this](int) { return vm_bGroupSelected && vm_bGroupHasCamera && m_F_b_HasRight(cmd::kRightPlayback); });

    table.set(cmd::kNvrManagement, cmd::kNvrManagement, [this](int) { OnNvrManagement(); },
              right(cmd::kRightNvrSetting));
    // Needs only a selected recorder, not one with cameras, unlike connect and playback.
    table.set(cmd::kNvrSetting, cmd::kNvrSetting, [this](int) { OnNvrSetting(); },
              [this](int) { return vm_bNvrSelected && m_F_b_HasRight(cmd::kRightNvrSetting); });
    table.set(cmd::kNvrRemoteUI, cmd::kNvrRemoteUI,
              [this](int) {
                  // The local string keeps the characters behind c_str() alive for the whole call.
                  const std::string key = pm_pNvrView->m_F_s_GetSelectedKey().toStdString();
                  gLib_S_RemoteUICtrl(key.c_str(), pm_pEnv);
              },
              [this](int) { return vm_bNvrRemoteSetup && m_F_b_HasRight(cmd::kRightNvrSetting); });
    table.set(cmd::kNvrAdvanced, cmd::kNvrAdvanced, withNvrKey(&CNVRView::OnAdvancedSetting),
              [this](int) { return vm_bNvrRemoteSetup && m_F_b_HasRight(cmd::kRightNvrSetting); });
    table.set(cmd::kDivisionManagement, cmd::kDivisionManagement, {}, right(cmd::kRightDivisionSetting));
    table.set(cmd::kDivisionSetting, cmd::kDivisionSetting, {},
              [this](int) { return vm_bDivisionSelected && m_F_b_HasRight(cmd::kRightDivisionSetting); });
    table.set(cmd::kGroupManagement, cmd::kGroupManagement, {}, right(cmd::kRightGroupSetting));
    table.set(cmd::kGroupSetting, cmd::kGroupSetting, {},
              [this](int) { return vm_bGroupSelected && m_F_b_HasRight(cmd::kRightGroupSetting); });
    table.set(cmd::kEMap, cmd::kEMap, [this](int) { gLib_S_OpenEMap(pm_pEnv); }, right(cmd::kRightEMap));
    table.set(cmd::kEMapSetting, cmd::kEMapSetting, [this](int) { gLib_S_EMap_Setting(pm_pEnv); },
              right(cmd::kRightEMapSetting));
    table.set(cmd::kUserManagement, cmd::kUserManagement, [this](int) { OnUserManagement(); },
              right(cmd::kRightSystemSetting));
    table.set(cmd::kSystemBackup, cmd::kSystemBackup, [this](int) { OnSystemBackup(); }, right(cmd::kRightSystemSetting));
    table.set(cmd::kSystemRestore, cmd::kSystemRestore, [this](int) { OnSystemRestore(); },
              right(cmd::kRightSystemSetting));

    table.set(cmd::kLogin, cmd::kLogin, [this](int) { m_S_OnLogin(); });
    // Asked on every refresh, so the entry switches between Login and Logout without the menus
    // being rebuilt.
    table.setText(cmd::kLogin, cmd::kLogin, [this](int) { return vm_bLoggedIn ? text("Logout") : text("Login"); });
    // The id's offset is the language index: 1557 stands for language 2. The same offset picks the
    // entry's name when the menu is built.
    table.set(cmd::kLanguageFirst, cmd::kLanguageLast, [this](int id) { OnLanguage(id); }, {},
              [this](int id) { return id - cmd::kLanguageFirst == pm_pEnv->vm_nLanguage; });
    // The handler does nothing but must exist, as an entry without one would be disabled.
    table.set(cmd::kView, cmd::kView, [](int) {});
    table.set(cmd::kStyleFirst, cmd::kStyleLast, [this](int id) { OnDisplayStyle(id); }, {},
              [this](int id) { return id == vm_nDisplayStyle; });
    table.set(cmd::kAbout, cmd::kAbout, [this](int) { m_S_OnAbout(); });
    table.set(cmd::kExit, cmd::kExit, [this](int) { close(); });
}

bool CMainFrame::m_F_b_RunCommand(int id) { return m_pCommands->run(id); }

bool CMainFrame::m_F_b_IsCommandEnabled(int id) const { return m_pCommands->enabled(id); }

bool CMainFrame::m_F_b_IsCommandChecked(int id) const { return m_pCommands->checked(id); }

// Replaces the handler only in ranges lying wholly within first..last, so the bounds must cover a
// registered range completely: 1680-1684 would leave the screen range 1680-1690 untouched. The
// refresh enables the waiting actions at once if their guards agree.
void CMainFrame::m_S_SetCommandHandler(int first, int last, std::function<void(int)> handler) {
    m_pCommands->setHandler(first, last, std::move(handler));
    m_S_UpdateCommands();
}

void CMainFrame::m_S_UpdateCommands() { m_pCommands->refreshAll(); }

// Resets the main wall to mode -1 with no id, which also lifts the layout lock of mode 2. The
// layout goes back to the one in the shared record, or to 6 without that record.
void CMainFrame::m_S_DisconnectWall() {
    if (pm_pDivManager) {
        pm_pDivManager->m_S_SetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, -1, "");
        pm_pDivManager->m_S_SetQuad(CWndDivManagerBase::vs_nMainDiv, pm_pShmSys ? pm_pShmSys->byDivision : 6, nullptr);
    }
    pm_pEnv->vm_bLiveViewConnected = false;
    m_S_SetFocusCamera(-1, -1);
    m_S_UpdateCommands();
}

// One command serves both directions, chosen by vm_bLoggedIn. Logging in only runs the dialog and
// refreshes, also after a cancel; logging out clears the wall, the rights and the focused camera.
void CMainFrame::m_S_OnLogin() {
    if (!vm_bLoggedIn) {
        CLoginDlg dialog(this);
        vm_bLoggedIn = dialog.exec() == QDialog::Accepted;
        m_S_UpdateCommands();
        return;
    }
    vm_bLoggedIn = false;
    if (pm_pDivManager) {
        pm_pDivManager->m_S_SetDisplayModeAndID(CWndDivManagerBase::vs_nMainDiv, -1, "");
        // Uses the fixed initial layout here, whereas a plain disconnect returns to the stored
        // one.
        pm_pDivManager->m_S_SetQuad(CWndDivManagerBase::vs_nMainDiv, CWndDivManager_Live::vs_nInitLayout, nullptr);
        // Nothing of the last account stays open: the monitors' walls and the map viewer close.
        pm_pDivManager->m_S_CloseWnd();
    }
    CUserManagement::s_F_b_WriteNoRights();
    m_S_SetFocusCamera(-1, -1);
    gLib_S_CloseEMap();
    // Comes last because the guards read the login flag, the display mode and the rights at this
    // moment; an earlier refresh would leave the actions showing the state before the logout.
    m_S_UpdateCommands();
}

void CMainFrame::m_S_OnAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}

// Applies the style before recording it, so an id outside 215-218 returns with nothing changed or
// stored. If storing fails, the style still holds for this run and only a debug line is written.
void CMainFrame::OnDisplayStyle(int id) {
    if (!dud::console::internal::applyDisplayStyle(id))
        return;
    vm_nDisplayStyle = id;
    update();
    if (!dud::console::internal::storeDisplayStyle(id))
        CSFunc::s_S_Debug("DUD: the display style cannot be stored");
    m_S_UpdateCommands();
}

// Replaces Qt's context menu of bars and panes with one listing the tool bars only. findChildren()
// also searches nested widgets, so the parent test leaves out bars that sit inside panes. The
// caller owns the returned menu.
QMenu* CMainFrame::createPopupMenu() {
    auto* menu = new QMenu(this);
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        if (bar->parentWidget() == this)
            menu->addAction(bar->toggleViewAction());
    }
    return menu;
}

// Creates the bar on the first call and afterwards only swaps its actions, so a language change
// keeps the bar's place and visibility.
void CMainFrame::m_S_BuildToolBar() {
    if (!pm_pToolBar) {
        pm_pToolBar = new QToolBar(this);
        // QMainWindow recognises a bar by this name when it saves and restores its state, so it
        // must stay the same.
        pm_pToolBar->setObjectName("ToolBar");
        pm_pToolBar->setIconSize(QSize(16, 16));
        addToolBar(Qt::TopToolBarArea, pm_pToolBar);
    }
    for (QAction* old : pm_pToolBar->actions()) {
        pm_pToolBar->removeAction(old);
        // Removing an action does not delete it. Deletion waits for the event loop because the
        // rebuild may have been started from an action's own signal; the table drops the dead
        // pointer at a later refreshAll().
        old->deleteLater();
    }
    pm_pToolBar->setWindowTitle(text("ToolBar", "Tool Bar"));
    auto button = [this](int id, const QString& label) {
        QAction* act = m_pCommands->action(pm_pToolBar, id, label);
        // The picture is found by command id, such as ":/console/32800.png", so changing an id
        // means renaming its picture.
        act->setIcon(QIcon(QString(":/console/%1.png").arg(id)));
        act->setToolTip(label);
        pm_pToolBar->addAction(act);
    };
    for (int layout = 0; layout < 7; ++layout)
        button(cmd::kToolLayoutFirst + layout, layoutText(layout));
    pm_pToolBar->addSeparator();
    button(cmd::kToolFullScreen, text("FullScreen", "Full Screen"));
    pm_pToolBar->addSeparator();
    button(cmd::kToolSnapshot, text("Snapshot"));
}

// Builds every menu anew in the current language and can be called repeatedly. Sub-menus are made
// first and hung into their parents later, and the trees and pane titles follow at the end so that
// they change language too.
void CMainFrame::m_S_BuildMenus() {
    dud::console::initConsoleResources();
    auto& table = *m_pCommands;
    // The old menus may be the ones whose command runs this (a language): they go once it ends.
    for (QMenu* old : m_vMenus)
        old->deleteLater();
    // Forgets the old menus at once, though their deletion is still pending, so the list holds
    // just the current set.
    m_vMenus.clear();
    auto newMenu = [this](const QString& title) {
        auto* menu = new QMenu(title, this);
        // Refreshes the menu just before it opens, so state changed without an update call still
        // shows. The refresh descends into sub-menus, so opening Function also covers Connect and
        // Playback.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { m_pCommands->refresh(menu); });
        m_vMenus.push_back(menu);
        return menu;
    };

    // 1. Tool bar.
    m_S_BuildToolBar();

    // 2. Division menu.
    QMenu* division = newMenu(text("Division"));
    for (int layout = 0; layout < 7; ++layout)
        table.add(division, cmd::kDivisionFirst + layout, layoutText(layout));
    division->addSeparator();
    table.add(division, cmd::kFullScreen, text("FullScreen", "Full Screen"));

    // 3. Connect: the recorder's literal carries its blank; the others run together.
    QMenu* connectMenu = newMenu(text("Connect"));
    table.add(connectMenu, cmd::kConnectNvr, "NVR " + text("Connect"));
    table.add(connectMenu, cmd::kConnectDivision, text("Division") + text("Connect"));
    table.add(connectMenu, cmd::kConnectGroup, text("Group") + text("Connect"));
    connectMenu->addSeparator();
    table.add(connectMenu, cmd::kDisconnect, text("Disconnect"));

    // 4. MultiScreen: one entry per stored monitor, at most 10.
    QMenu* screens = newMenu(text("MultiScreen"));
    // The count is read only while building, so a changed monitor count appears after the next
    // rebuild. Without the shared record the menu stays empty.
    const int monitors = pm_pShmSys ? std::min<int>(pm_pShmSys->byMonitorCount, CWndDivManagerBase::vs_nMaxScreen) : 0;
    for (int i = 0; i < monitors; ++i)
        table.add(screens, cmd::kScreenFirst + i, QString("%1 %2").arg(text("Screen")).arg(i + 1));

    // 5. Playback.
    QMenu* playback = newMenu(text("Playback"));
    table.add(playback, cmd::kPlaybackNvr, "NVR " + text("Playback"));
    table.add(playback, cmd::kPlaybackDivision, text("Division") + text("Playback"));
    table.add(playback, cmd::kPlaybackGroup, text("Group") + text("Playback"));

    // 6-9. Function menus.
    QMenu* nvrFunctions = newMenu("NVR " + text("Function"));
    table.add(nvrFunctions, cmd::kNvrManagement, text("NVRManagement", "NVR Management"));
    table.add(nvrFunctions, cmd::kNvrSetting, text("NVRSetting", "NVR Setting"));
    table.add(nvrFunctions, cmd::kNvrRemoteUI, text("NVRRemoteUISetting", "NVR Remote UI Setting"));
    table.add(nvrFunctions, cmd::kNvrAdvanced, text("NVRAdvancedSetting", "NVR Advanced Setting"));
    QMenu* divisionFunctions = newMenu(text("Division") + text("Function"));
    table.add(divisionFunctions, cmd::kDivisionManagement, text("DivisionManagement", "Division Management"));
    table.add(divisionFunctions, cmd::kDivisionSetting, text("DivisionSetting", "Division Setting"));
    QMenu* groupFunctions = newMenu(text("Group") + text("Function"));
    table.add(groupFunctions, cmd::kGroupManagement, text("GroupManagement", "Group Management"));
    table.add(groupFunctions, cmd::kGroupSetting, text("GroupSetting", "Group Setting"));
    QMenu* emap = newMenu(text("EMap", "e-Map"));
    table.add(emap, cmd::kEMap, text("EMap", "e-Map"));
    table.add(emap, cmd::kEMapSetting, text("EMapSetting", "e-Map Setting"));

    // 10. Function menu.
    QMenu* function = newMenu(text("Function"));
    // addMenu() does not take ownership: the frame remains the parent of the sub-menus, which is
    // why a rebuild deletes them through m_vMenus.
    function->addMenu(connectMenu);
    function->addMenu(screens);
    function->addMenu(playback);
    function->addSeparator();
    function->addMenu(nvrFunctions);
    function->addMenu(divisionFunctions);
    function->addMenu(groupFunctions);
    function->addSeparator();
    function->addMenu(emap);
    table.add(function, cmd::kUserManagement, text("UserManagement", "User Management"));

    // 11-12. Language and Options.
    QMenu* language = newMenu(text("Language"));
    // The count must match both kLanguageNames and the id range 1555-1562. The names are not
    // looked up as texts, so they read the same in every language.
    for (int i = 0; i < 8; ++i)
        table.add(language, cmd::kLanguageFirst + i, QString::fromUtf8(kLanguageNames[i]));
    QMenu* options = newMenu(text("Options"));
    options->addMenu(language);
    options->addSeparator();
    table.add(options, cmd::kSystemBackup, text("SystemBackup", "System Backup"));
    table.add(options, cmd::kSystemRestore, text("SystemRestore", "System Restore"));

    // 13. View: the bars and panes, listed when it opens.
    QMenu* view = newMenu(text("View"));
    // Fills the menu until its first opening, when the slot below clears it and this action is
    // deleted with it.
    table.add(view, cmd::kView, QString());
    connect(view, &QMenu::aboutToShow, this, [this, view] {
        view->clear();
        // The explicit QMainWindow:: bypasses this class's override, which would leave out the
        // panes. The temporary menu is deleted at the end of the slot, but the toggle actions
        // belong to their bars and panes and stay valid in the view menu. Qt returns null when
        // there is nothing to list.
        std::unique_ptr<QMenu> list(QMainWindow::createPopupMenu());
        if (list) {
            for (QAction* act : list->actions())
                view->addAction(act);
        }
    });

    // 14. Display Style.
    QMenu* style = newMenu(text("DisplayStyle", "Display Style"));
    // The four entries follow the palette order of ids 215-218; swapping them would put a name on
    // the wrong palette.
    table.add(style, cmd::kStyleFirst, text("Blue", "Blue Style"));
    table.add(style, cmd::kStyleFirst + 1, text("Black", "Black Style"));
    table.add(style, cmd::kStyleFirst + 2, text("Silver", "Silver Style"));
    table.add(style, cmd::kStyleFirst + 3, text("Aqua", "Aqua Style"));

    // 15. Maintenance.
    QMenu* maintenance = newMenu(text("Maintenance"));
    // This is only a starting text: the refresh on creation already replaces it with Logout when
    // someone is logged in.
    table.add(maintenance, cmd::kLogin, text("Login"));
    maintenance->addMenu(options);
    maintenance->addMenu(view);
    maintenance->addMenu(style);
    table.add(maintenance, cmd::kAbout, text("About") + " Keldrax DUD");
    table.add(maintenance, cmd::kExit, text("Exit"));

    // 16. Menu bar.
    QMenuBar* bar = menuBar();
    // Takes the old menus off the bar before the new ones go on, as they still exist until the
    // event loop deletes them.
    bar->clear();
    bar->setWindowTitle(text("MenuTool", "Menu Tool"));
    bar->addMenu(division);
    bar->addMenu(function);
    bar->addMenu(maintenance);

    // 17. Trees, then the pane titles.
    if (pm_pNvrView) {
        pm_pNvrView->m_S_ReloadTexts();
        pm_pNvrView->m_S_FillTree();
    }
    // Panes that have not supplied a fill function are skipped.
    for (const auto& fill : m_fnFillTrees) {
        if (fill)
            fill();
    }
    m_S_SetPaneTitles();
    // Each action was refreshed when made; this pass repeats it after the trees are refilled, so
    // the guards see the state left by that.
    m_S_UpdateCommands();
}
