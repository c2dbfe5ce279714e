/*
 * Ties the console's main window together: four dock panes, the live view with its division
 * manager, the sound, the helper programs and the shared system record. The constructor loads
 * configuration and language and builds the panes; the division manager waits for the view's first
 * size, the services and the login for the start-up timer. Callbacks set here carry the camera of
 * an activated tile to the PTZ pane and the sound. The destructor takes the wall down first, then
 * writes the connection to system.xml, where the next start reads it.
 */
#include <console/CMainFrame.h>

#include <common/WindowPlacement.h>
#include <console/CCMSView.h>
#include <console/CDivisionView.h>
#include <console/CNVRView.h>
#include <console/CPTZView.h>
#include <console/CWndDivManager_Live.h>
#include <console/CLoginDlg.h>
#include <console/CUserManagement.h>
#include <console/SystemXml.h>

#include "ConsoleTexts.h"
#include "menus/CommandIds.h"
#include "LiveAudio.h"
#include "ProgramControl.h"
#include "menus/CommandTable.h"
#include "menus/DisplayStyle.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CLangXMLObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmWDT_DUD.h>
#include <consoleshared/ConsoleMessages.h>
#include <consoleshared/Prompts.h>

#include <emap/Marrowin.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <common/TimeZoneRecord.h>
#include <platform/Process.h>
#include <platform/Tick.h>

#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>
#include <unistd.h>

using dud::console::ConsoleTexts;
namespace internal = dud::console::internal;

namespace {

// A language key and the English text that goes with it as the default.
struct PaneText {
    const char* key;
    const char* defaultText;
};
// Entry i titles pm_pPane[i], so the order here must match the pane indexes.
constexpr std::array<PaneText, 4> kPaneTitles = {{
    {"NVRView", "NVR View"},
    {"DivisionView", "Division View"},
    {"GroupView", "Group View"},
    {"PTZView", "PTZ View"},
}};

// Started in this order by the start-up timer, from the program folder.
constexpr const char* kServices[] = {"Gallimont", "Rivenholt", "Ostrebel"};
// Close order: the watchdog first, so it restarts nothing.
constexpr const char* kServicesCloseOrder[] = {"Ostrebel", "Gallimont", "Rivenholt"};
constexpr const char* kPlayer = "Quillet";
constexpr const char* kDefaultLanguage = dud::consoleshared::kEnglishLanguageFile;

} // namespace

// An empty programFolder means the running program's own folder; the services, the player and the
// language files are looked for there. The constructor starts no service and asks for no login:
// that waits until the event loop runs the start-up timer.
CMainFrame::CMainFrame(const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent),
      pm_pEnv(&CAppEnv::s_objEnv),
      m_sProgramFolder(programFolder.empty() ? dud::platform::programFolder() : programFolder),
      m_pCommands(std::make_unique<dud::console::internal::CommandTable>()) {
    // A first start writes the empty configuration before the console and its services read it.
    dud::console::createMissingSystemXml(pm_pEnv->m_F_s_GetConfigFolder());
    // An existing file that does not parse would be replaced by the first save: keep it first.
    dud::console::keepUnreadableSystemXml(pm_pEnv->m_F_s_GetConfigFolder(), QDateTime::currentDateTime(),
                                          m_sUnreadableKept);
    pm_pXmlSys = pm_pEnv->m_F_p_GetMemSysXML();
    pm_pShmSys = pm_pEnv->m_F_p_GetShmSystem(true);
    // The console goes on without the record; the methods here that read or write its fields test
    // the pointer first.
    if (!pm_pShmSys)
        CSFunc::s_S_Debug("DUD: the shared system record cannot be opened");
    m_S_WriteSystemRecord();
    pm_pEnv->m_S_PrepareImages();

    if (pm_pEnv->m_F_p_GetShmWdt(true)) {
        CShmWDT_DUD* wdt = pm_pEnv->m_F_p_GetWdtBinding();
        if (!wdt->m_F_b_SetSlot(0, CSFunc::s_F_s_Utf8ToUnicode(dud::platform::programPath()), vs_nWatchdogTimeoutMs))
            CSFunc::s_S_Debug("DUD: the console's path does not fit the watchdog table; it is not watched");
        // The console is slot 0. It is stamped here because the heartbeat timer starts only after
        // the start-up delay.
        wdt->m_F_b_StampHeartbeat(0, dud::platform::tickCountMs());
    } else {
        CSFunc::s_S_Debug("DUD: the watchdog table cannot be opened");
    }

    // "OnCreate": the window, the view, the four panes, the start-up timer, the language.
    setWindowTitle("Keldrax DUD");
    // A hidden widget gets its resize event only when shown, so the first-size callback, which
    // creates the division manager, runs after this constructor has made the sound and opened the
    // endpoint.
    pm_pView = new CCMSView([this] { m_S_OnViewFirstSize(); }, this, [this] { m_S_OnViewResize(); });
    setCentralWidget(pm_pView);
    for (size_t i = 0; i < pm_pPane.size(); ++i) {
        QDockWidget* pane = nullptr;
        // CPTZView is used as the dock widget itself; the other views are placed inside a plain
        // one.
        if (i == vs_nPanePtz) {
            auto* ptz = new CPTZView(pm_pEnv, this);
            pm_pPTZDlg = ptz->m_F_p_GetDlg();
            pane = ptz;
        } else if (i == vs_nPaneNvr) {
            pane = new QDockWidget(this);
            pm_pNvrView = new CNVRView(this, pm_pEnv, pane);
            pm_pNvrView->setMinimumSize(200, 200);
            pane->setWidget(pm_pNvrView);
        } else if (i == vs_nPaneDivision) {
            pane = new QDockWidget(this);
            pm_pDivisionView = new CDivisionView(this, pm_pEnv, pane);
            pm_pDivisionView->setMinimumSize(200, 200);
            pane->setWidget(pm_pDivisionView);
        } else if (i == vs_nPaneGroup) {
            pane = new QDockWidget(this);
            pm_pGroupView = new CGroupView(this, pm_pEnv, pane);
            pm_pGroupView->setMinimumSize(200, 200);
            pane->setWidget(pm_pGroupView);
        } else {
            pane = new QDockWidget(this);
            auto* content = new QWidget(pane);
            content->setMinimumSize(200, 200);
            pane->setWidget(content);
        }
        pane->setObjectName(QString::number(vs_nPaneIds[i]));
        pane->setAllowedAreas(Qt::AllDockWidgetAreas);
        // DockWidgetClosable is left out: the operator can move and float a pane but not close it.
        pane->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        pm_pPane[i] = pane;
    }
    m_S_SetPaneTitles();
    setDockOptions(dockOptions() | QMainWindow::AllowTabbedDocks);
    setTabPosition(Qt::LeftDockWidgetArea, QTabWidget::North);
    addDockWidget(Qt::LeftDockWidgetArea, pm_pPane[vs_nPaneNvr]);
    // Each pane is tabbed onto the one before it, so pane 0 must already be docked when the loop
    // starts.
    for (size_t i = 1; i < pm_pPane.size(); ++i)
        tabifyDockWidget(pm_pPane[i - 1], pm_pPane[i]);
    pm_pPane[vs_nPaneNvr]->raise();
    // Wide enough for the four tab titles and the recorder names.
    resizeDocks({pm_pPane[vs_nPaneNvr]}, {360}, Qt::Horizontal);

    m_tmStartUp.setSingleShot(true);
    connect(&m_tmStartUp, &QTimer::timeout, this, [this] { OnTimer(vs_nTimerStartUp); });
    connect(&m_tmHeartbeat, &QTimer::timeout, this, [this] { OnTimer(vs_nTimerHeartbeat); });
    m_tmStartUp.start(vs_nStartUpDelayMs);
    // m_S_AutoConnect calls this with the saved number, which becomes the record key: 7 selects
    // N007. The division argument is not used for a recorder.
    m_fnConnectByNumber[vs_nConnectNvr] = [this](int id, int) {
        pm_pNvrView->m_S_SetSelectedKey(QString::asprintf("N%03d", id));
        pm_pNvrView->OnConnect();
    };
    m_S_RegisterCommands();
    m_S_AttachDivGroupPanes();
    pm_pNvrView->m_S_SetCommandHandler(dud::console::cmd::kPaneNvrManagement, [this] { OnNvrManagement(); });
    pm_pNvrView->m_S_SetCommandHandler(dud::console::cmd::kPaneNvrSetting, [this] { OnNvrSetting(); });
    // The style first, so the language's menus are built in it.
    OnDisplayStyle(dud::console::internal::storedDisplayStyle());
    // 0 applies the language stored in system.xml; a menu choice passes its command id instead.
    OnLanguage(0);

    // The sound of the activated tile.
    m_pAudio = std::make_unique<dud::console::LiveAudio>(pm_pShmSys);
    if (!m_pAudio->start())
        CSFunc::s_S_Debug("DUD: the live sound worker cannot start");

    // The endpoint must be listening before the window is shown, since m_S_OnViewFirstSize
    // publishes its id as hWndConsole for other programs.
    connect(&m_objEndpoint, &dud::platform::MessageEndpoint::messageReceived, this, &CMainFrame::m_S_OnMessage);
    if (!m_objEndpoint.listen())
        CSFunc::s_S_Debug("DUD: cannot open the console's message endpoint");
    resize(1024, 720);
    dud::common::placeOnScreen(this);
}

CMainFrame::~CMainFrame() {
    m_tmHeartbeat.stop();
    m_tmStartUp.stop();
    // The view's wall goes first: its main division saves its tile order while connected.
    if (pm_pDivManager) {
        // The environment gives up its pointer before the manager is deleted, so nobody gets a
        // dying manager from it.
        pm_pEnv->m_S_SetDivManagerLive(nullptr);
        delete pm_pDivManager;
        pm_pDivManager = nullptr;
    }
    m_pAudio->stop();
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (pm_pEnv->vm_bLiveViewConnected && pm_pShmSys) {
            const int kind = pm_pShmSys->byConnectKind;
            const int id = pm_pShmSys->byConnectNumber;
            // m_S_AutoConnect tests this value only against 0, so 2 makes the next start connect
            // again, with the type and ID under Connect and the division under Display.
            pm_pXmlSys->m_F_b_SetValue("/root/System", "AutoConnet", 2);
            pm_pXmlSys->m_F_b_SetValue("/root/System/Connect", "Type", kind);
            pm_pXmlSys->m_F_b_SetValue("/root/System/Connect", "ID", id);
            pm_pXmlSys->m_F_b_SetValue("/root/System/Display", "Type", kind);
            pm_pXmlSys->m_F_b_SetValue("/root/System/Display", "ID", id);
            pm_pXmlSys->m_F_b_SetValue("/root/System/Display", "Division", static_cast<int>(pm_pShmSys->byDivision));
        } else {
            // Only the switch is cleared; the type, ID and division of an earlier connection stay
            // in the document.
            pm_pXmlSys->m_F_b_SetValue("/root/System", "AutoConnet", 0);
        }
    }
    // The window is going away: a failure is reported without a parent.
    dud::console::saveSystemXml(nullptr);
}

void CMainFrame::m_S_WriteSystemRecord() {
    if (!pm_pShmSys)
        return;
    if (!pm_pShmSys->szProgramFolder.set(CSFunc::s_F_s_Utf8ToUnicode(m_sProgramFolder + "/")))
        CSFunc::s_S_Debug("DUD: the program folder is too long for the shared system record");

    int count = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Further screens are left out, so the index stays below vs_nMaxMonitor.
        if (count == CShareMemSystem::vs_nMaxMonitor)
            break;
        const QRect g = screen->geometry();
        RECT r;
        r.left = g.x();
        r.top = g.y();
        // Right and bottom lie one past the last pixel: a screen 1920 wide at x = 1920 gives 1920
        // to 3840, where QRect::right() would give 3839.
        r.right = g.x() + g.width();
        r.bottom = g.y() + g.height();
        pm_pShmSys->stMonitor[count++].set(r);
    }
    pm_pShmSys->byMonitorCount = static_cast<uint8_t>(count);

    dud::consoleshared::setAudioSource(*pm_pShmSys, 1);
    const TIME_ZONE_INFORMATION zone =
        dud::common::timeZoneInformation(QTimeZone::systemTimeZone(), QDate::currentDate().year());
    // The record holds the zone as raw bytes; a size that no longer matches must stop the build,
    // not overrun or cut short the copy.
    static_assert(sizeof zone == sizeof pm_pShmSys->byTimeZoneConsole);
    std::memcpy(pm_pShmSys->byTimeZoneConsole, &zone, sizeof zone);
}

void CMainFrame::m_S_OnViewFirstSize() {
    if (pm_pShmSys) {
        pm_pShmSys->hWndConsole = m_objEndpoint.id();
        pm_pShmSys->nPidConsole = static_cast<uint32_t>(getpid());
    }
    // A further call only writes the ids again; the view keeps its one manager.
    if (pm_pDivManager)
        return;
    pm_pDivManager = new CWndDivManager_Live(pm_pView);
    // Set before m_S_InitManager, so the callback is in place when the first layout is built.
    pm_pDivManager->m_fnFocusCamera = [this](int nvr, int cam) { m_S_SetFocusCamera(nvr, cam); };
    pm_pDivManager->m_S_InitManager();
    pm_pEnv->m_S_SetDivManagerLive(pm_pDivManager);
}

void CMainFrame::m_S_OnViewResize() {
    // Only the tiles are placed again: the layout and the cameras stay as the operator left them.
    // (Fitting it into the view places the cells; a reload would pick the automatic layout.)
    CWndDivCtrl_Base* main = pm_pDivManager ? pm_pDivManager->m_F_p_GetWndMainDivCtrl() : nullptr;
    // The call below asks for full screen off, so without this test a resize would end a full
    // screen the operator has chosen.
    if (!main || main->m_F_b_IsFullScreen())
        return;
    pm_pDivManager->m_S_FullScreen(CWndDivManagerBase::vs_nMainDiv, false);
}

// Called by the division manager with the activated tile's camera, or -1, -1 for none, so the PTZ
// pane and the sound follow the same one.
void CMainFrame::m_S_SetFocusCamera(int nvr, int cam) {
    if (pm_pPTZDlg)
        pm_pPTZDlg->m_S_SetCamera(nvr, cam);
    m_pAudio->setCamera(nvr, cam);
}

uint32_t CMainFrame::s_F_n_AudioThread(void* frame) { return static_cast<CMainFrame*>(frame)->m_F_n_AudioRun(); }

uint32_t CMainFrame::m_F_n_AudioRun() { return m_pAudio->step(); }

// Both timers end here: the heartbeat only stamps the watchdog slot, while the start-up branch
// does the work that needs a running event loop.
void CMainFrame::OnTimer(int id) {
    if (id == vs_nTimerHeartbeat) {
        if (CShmWDT_DUD* wdt = pm_pEnv->m_F_p_GetWdtBinding())
            wdt->m_F_b_StampHeartbeat(0, dud::platform::tickCountMs());
        return;
    }
    if (id != vs_nTimerStartUp)
        return;
    m_tmStartUp.stop();
    m_S_BuildMenus();
    // Started before the message and the login dialog below: their own event loops still serve
    // timers, so the stamps go on however long the operator takes to answer.
    m_tmHeartbeat.start(vs_nHeartbeatMs);
    for (const char* service : kServices)
        internal::startInFolder(m_sProgramFolder, service, {});

    // The constructor noted this path; the message waits until now, when the event loop runs and
    // the window can be its parent. Clearing the path keeps it from being shown twice.
    if (!m_sUnreadableKept.empty()) {
        dud::consoleshared::Prompts::show(
            this, ConsoleTexts::text("Error", "Error"),
            ConsoleTexts::text("SysXmlUnreadable", "The configuration file could not be read. It was kept as %1 "
                                                   "and the console starts with an empty configuration.")
                .arg(QString::fromStdString(m_sUnreadableKept)));
        m_sUnreadableKept.clear();
    }

    // Only an automatic login goes on to the saved connection; after the login dialog nothing is
    // connected here.
    if (CUserManagement::s_F_b_AutoLogin(this)) {
        vm_bLoggedIn = true;
        m_S_AutoConnect();
    } else {
        CLoginDlg dialog(this);
        vm_bLoggedIn = dialog.exec() == QDialog::Accepted;
    }
    // Reached after a cancelled login too, so the commands and those waiting for startUpDone also
    // learn of that outcome.
    m_S_UpdateCommands();
    emit startUpDone();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The map viewer is a window of its own: left open, it would keep the program running.
    gLib_S_CloseEMap();
    for (const char* service : kServicesCloseOrder)
        internal::endInFolder(m_sProgramFolder, service);
    QMainWindow::closeEvent(event);
}

// Reads what the destructor saved. The values are copied under the lock and the connection is made
// after its release, so the callback does not run with this lock held.
void CMainFrame::m_S_AutoConnect() {
    int kind = 0, id = 0, division = 0;
    {
        auto lock = pm_pEnv->m_F_o_LockSysXml();
        if (pm_pXmlSys->m_F_n_GetValueInt("/root/System", "AutoConnet", 0) == 0)
            return;
        kind = pm_pXmlSys->m_F_n_GetValueInt("/root/System/Connect", "Type", 0);
        id = pm_pXmlSys->m_F_n_GetValueInt("/root/System/Connect", "ID", 0);
        division = pm_pXmlSys->m_F_n_GetValueInt("/root/System/Display", "Division", 0);
    }
    // The kind comes from a file and becomes an index into m_fnConnectByNumber and names, so a
    // value outside the known kinds must stop here.
    if (kind < vs_nConnectNvr || kind > vs_nConnectDivision)
        return;
    const auto& connect = m_fnConnectByNumber[static_cast<size_t>(kind)];
    // Calling an empty std::function would throw, so a kind without a callback is logged and left.
    if (!connect) {
        static constexpr const char* names[] = {"recorder", "group", "division"};
        CSFunc::s_S_Debug("DUD: there is no %s pane yet; the saved selection %d is not connected", names[kind], id);
        return;
    }
    connect(id, division);
}

// A running player gets the command as a message; otherwise one is started with the command as its
// argument. An id left behind by a player that has ended fails the isWindowAlive test and leads to
// a new start.
void CMainFrame::m_S_SendPlayerCmd(const QString& command) {
    const dud::platform::WindowId player = pm_pShmSys ? pm_pShmSys->hWndPlayer : 0;
    if (player != 0 && dud::platform::isWindowAlive(player)) {
        // UTF-16LE with the terminator: 2 * length + 2 bytes.
        QByteArray data(reinterpret_cast<const char*>(command.utf16()), command.size() * 2);
        // A command of four characters makes 8 bytes of text and, with these two, 10 in all.
        data.append(2, '\0');
        // A living player that does not take the message is only logged; no second one is started
        // beside it.
        if (!dud::platform::sendMessage(player, dud::consoleshared::kMsgPlayerCommand, data))
            CSFunc::s_S_Debug("DUD: the console player did not take the command");
        return;
    }
    internal::startInFolder(m_sProgramFolder, kPlayer, {command.toStdString()});
}

// The message carries no data, only the request to reload, so system.xml must be saved before this
// is called.
void CMainFrame::m_S_NotifyServicesReload() {
    if (!pm_pShmSys)
        return;
    for (const dud::platform::WindowId service : {pm_pShmSys->hWndDecoder, pm_pShmSys->hWndStreaming}) {
        if (service != 0 && dud::platform::isWindowAlive(service))
            dud::platform::sendMessage(service, dud::consoleshared::kMsgReloadSystemXml, {});
    }
}

// Returns the name of the file tried last: the asked one when it opens, else the English default,
// even when that does not open either.
std::string CMainFrame::m_F_s_LoadLanguageFile(std::string name) {
    name = dud::consoleshared::languageFileName(name);
    const std::string folder = m_sProgramFolder + "/Language/";
    ConsoleTexts::setEnglish(folder + kDefaultLanguage);
    if (!pm_pEnv->m_F_p_SetLangXml(folder + name)->m_xmlLang.m_F_b_IsOpen()) {
        name = kDefaultLanguage;
        if (!pm_pEnv->m_F_p_SetLangXml(folder + name)->m_xmlLang.m_F_b_IsOpen())
            CSFunc::s_S_Debug("DUD: no language file in %s; the built-in English texts are shown", folder.c_str());
    }
    return name;
}

// Id 0 applies the stored language; 1555 to 1562 choose indexes 0 to 7, so 1557 gives index 2, and
// other ids do nothing. Both ways end by rebuilding the menus and telling the map, the PTZ pane
// and a running player.
void CMainFrame::OnLanguage(int id) {
    if (id == 0) {
        std::string name;
        {
            auto lock = pm_pEnv->m_F_o_LockSysXml();
            pm_pXmlSys = pm_pEnv->m_F_p_GetMemSysXML();
            name = pm_pXmlSys->m_F_s_GetValue("/root/System", "Language", kDefaultLanguage);
        }
        const std::u16string wide = CSFunc::s_F_s_Utf8ToUnicode(m_F_s_LoadLanguageFile(name));
        // Compared with the name m_F_s_LoadLanguageFile returned, not the stored one, so a fall
        // back to English sets the index of the English file. A name outside the table leaves
        // vm_nLanguage as it was.
        for (int i = 0; i < 8; ++i) {
            if (wide == CPreDef::s_sLanguage[i])
                pm_pEnv->vm_nLanguage = i;
        }
    } else {
        const int index = id - 1555;
        if (index < 0 || index >= 8)
            return;
        pm_pEnv->vm_nLanguage = index;
        const std::string name = CSFunc::s_F_s_UnicodeToUtf8(CPreDef::s_sLanguage[index]);
        {
            // The lock covers only the change in memory and is released before the language file
            // is loaded and system.xml is saved.
            auto lock = pm_pEnv->m_F_o_LockSysXml();
            pm_pXmlSys->m_F_b_SetValue("/root/System", "Language", name);
        }
        m_F_s_LoadLanguageFile(name);
        if (pm_pDivManager)
            pm_pDivManager->m_S_ChangeLanguage();
        dud::console::saveSystemXml(this);
    }
    m_S_BuildMenus();
    gLib_S_UpdateEMap(true);
    if (pm_pPTZDlg)
        pm_pPTZDlg->m_S_ReloadLanguage();
    const dud::platform::WindowId player = pm_pShmSys ? pm_pShmSys->hWndPlayer : 0;
    if (player != 0 && dud::platform::isWindowAlive(player))
        dud::platform::sendMessage(player, dud::consoleshared::kMsgLanguageChanged, {});
}

// Looks the titles up again on each call, so a call after a language change renames the panes; an
// entry without a pane is skipped.
void CMainFrame::m_S_SetPaneTitles() {
    for (size_t i = 0; i < pm_pPane.size(); ++i) {
        if (pm_pPane[i])
            pm_pPane[i]->setWindowTitle(ConsoleTexts::text(kPaneTitles[i].key, kPaneTitles[i].defaultText));
    }
}

// A second start of the console sends kMsgRaise to the first one and then ends; this brings the
// first window to the front. Other kinds are ignored.
void CMainFrame::m_S_OnMessage(quint32 kind, const QByteArray&) {
    if (kind != dud::consoleshared::kMsgRaise)
        return;
    // show() alone would leave a minimised window minimised, so it is restored first.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
