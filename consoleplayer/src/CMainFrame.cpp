/*
 * Drives the player's main window: it builds menus and tool bars, turns their command ids into
 * calls on the play engine, the pane grid and the shared records, and answers messages from the
 * console. Menu, bar and status pane commands all meet in one dispatcher, which ends by refreshing
 * the enabled and checked states; a timer repeats that refresh, because the engine and other
 * programs change the same state. The language file must be loaded before the menu texts are read,
 * so a rebuild does both in that order. Playback setup, backup and AVI export run on worker
 * threads behind a wait dialog.
 */
#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CAboutDlg.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CSimpleSearchDlg.h>
#include <consoleplayer/CStatusView.h>
#include <consoleplayer/CWaitDlg.h>

#include "CommandIds.h"
#include "CopyField.h"
#include <panes/CCMS_PB_WndCtrl.h>
#include "PlayerTexts.h"
#include "PlayerZone.h"
#include "RecordingJobs.h"
#include "ToolImages.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CLangXMLObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/ConsoleMessages.h>
#include <consoleshared/DisplayStyles.h>
#include <consoleshared/Prompts.h>

#include <common/CSFunc.h>
#include <common/CStdThread.h>
#include <common/CXmlObj.h>
#include <common/WindowPlacement.h>

#include <pennisk/Pennisk.h>

#include <platform/CancelToken.h>
#include <platform/LeadingNumber.h>
#include <platform/Process.h>
#include <platform/SettingsStore.h>
#include <platform/Tick.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <consoleshared/ChannelLimits.h>

namespace cmd = dud::consoleplayer::internal::cmd;
using dud::consoleplayer::PlayEngine;
using dud::consoleplayer::internal::copyField;
using dud::consoleplayer::internal::JobChoice;
using dud::consoleplayer::internal::JobReport;
using dud::consoleplayer::internal::runAviExport;
using dud::consoleplayer::internal::runBackup;
using dud::consoleplayer::internal::text;

namespace {

// One row ties a command line key to its target kind, its node in system.xml and its title letter.
// With "nvr_id=7" the first row gives the path /root/NVR/N007 and the title mark N007. Keys must
// be written in lower case, because they are searched for in lowered text.
struct TargetKey {
    const char* key;
    int kind;
    const char* pathFormat;
    char letter;
};
// Tried in this order: a text holding several keys takes the first one listed here.
constexpr TargetKey kKeys[] = {
    {"nvr_id=", CQuilletApp::Recorder, "/root/NVR/N%03d", 'N'},
    {"group_id=", CQuilletApp::Group, "/root/Group/G%03d", 'G'},
    {"division_id=", CQuilletApp::Division, "/root/Division/D%03d", 'D'},
};

// 215-218 take the console's palettes; the older looks 210-214 have no colours of their own here
// and show the current Qt style's standard palette.
void applyLook(int id) {
    if (dud::consoleshared::applyDisplayStyle(id))
        return;
    // Palette and style belong to QApplication, so nothing is set when the running application
    // object is not one.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setPalette(QApplication::style()->standardPalette());
}

// atoi's reading from `from` on: blanks, a sign, digits up to the first other character; no
// digits give 0, values past the int range stop at its ends.
int leadingNumber(const QString& text, qsizetype from) {
    return dud::platform::leadingInt(text.mid(from).toStdString());
}

// The system record in shared memory; callers here check it for null before they use it.
nsDUD::stDef_SYS_INFO* sysRecord() { return CAppEnv::s_objEnv.m_F_p_GetShmSystem(true); }

void setAudioSource(uint8_t source) {
    if (nsDUD::stDef_SYS_INFO* sys = sysRecord())
        dud::consoleshared::setAudioSource(*sys, source);
}

} // namespace

// The order matters here: bars, menus, status pane and view exist before the engine gets its owner
// and before the timers can call methods that use them. The bar names given here are placeholders
// until m_S_BuildMenus sets the translated titles.
CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setAudioSource(2);   // the player's playback sound
    setObjectName(QStringLiteral("QuilletFrame"));
    resize(1280, 800);

    // Program folder and the player's time zone for the engine and the other programs.
    if (nsDUD::stDef_SYS_INFO* sys = sysRecord()) {
        // The slash at the end is part of the stored value: m_S_BuildMenus appends "Language/" to
        // it directly.
        if (!sys->szProgramFolder.set(CSFunc::s_F_s_Utf8ToUnicode(dud::platform::programFolder() + "/")))
            CSFunc::s_S_Debug("Quillet: the program folder is too long for the shared system record");
    }
    dud::consoleplayer::internal::writePlayerZone();

    if (CQuilletApp* app = theApp()) {
        const int look = dud::platform::SettingsStore(app->m_sTitle)
                             .value(QString(), QStringLiteral("ApplicationLook"), cmd::kStyleDefault)
                             .toInt();
        // A stored look outside kStyleFirst to kStyleLast is replaced by the default before it is
        // applied or shown as checked.
        app->vm_nLook = look >= cmd::kStyleFirst && look <= cmd::kStyleLast ? look : cmd::kStyleDefault;
        applyLook(app->vm_nLook);
    }
    setMenuBar(new QMenuBar(this));
    const char* const barNames[4] = {"Division", "Play Tools", "Function", "PlaySpeed"};
    for (int i = 0; i < 4; ++i) {
        pm_pBars[i] = new QToolBar(QString::fromLatin1(barNames[i]), this);
        pm_pBars[i]->setObjectName(QString::number(vs_nBarIds[i]));
        pm_pBars[i]->setIconSize(QSize(24, 24));
        if (i == 3)
            addToolBarBreak(Qt::TopToolBarArea);   // the speeds get a row of their own
        addToolBar(Qt::TopToolBarArea, pm_pBars[i]);
    }
    // The menus are made once and only emptied and refilled later, so these pointers stay good
    // across language changes.
    for (QMenu*& menu : pm_pMenu)
        menu = new QMenu(this);

    // The status pane sends its command ids into the same dispatcher as the menus and bars.
    pm_pStatus = new CStatusView(text("Status", "Status"), [this](int id) { m_S_OnCommand(id); }, this);
    pm_pStatus->setObjectName(QStringLiteral("133"));
    addDockWidget(Qt::LeftDockWidgetArea, pm_pStatus);
    pm_pStatus->resize(200, 200);

    pm_pView = new CQuilletView(this);
    setCentralWidget(pm_pView);

    if (CQuilletApp* app = theApp()) {
        // The first argument is the program's own path; it is left out so that only the real
        // arguments are searched for a target key.
        m_S_ParseCmdLine(*app, QCoreApplication::arguments().mid(1).join(u' '));
        // The engine reports to this frame from here on, until m_S_LeavePlayback takes the owner
        // away again.
        if (PlayEngine* e = app->m_F_p_Engine())
            e->setOwner(this, this);
    }

    // Connected before listen(), so that a message arriving right after it already finds its
    // receiver.
    connect(&m_objEndpoint, &dud::platform::MessageEndpoint::messageReceived, this,
            &CMainFrame::m_S_OnConsoleMessage);
    if (!m_objEndpoint.listen())
        CSFunc::s_S_Debug("Quillet: no message endpoint; the console cannot reach the player");

    // Starting a running timer begins its wait anew, so several language messages in quick
    // succession end in a single rebuild. The first menus are built through this timer too, which
    // means the id maps are still empty when the constructor returns.
    pm_pRebuild = new QTimer(this);
    pm_pRebuild->setSingleShot(true);
    connect(pm_pRebuild, &QTimer::timeout, this, [this] {
        m_S_BuildMenus();
        m_S_SetTitle();
    });
    pm_pRebuild->start(vs_nRebuildMs);

    // The framework's idle refresh of the command states.
    pm_pCommandUI = new QTimer(this);
    connect(pm_pCommandUI, &QTimer::timeout, this, &CMainFrame::m_S_UpdateCommandUI);
    // Five refreshes a second: a change made by the engine or in shared memory shows up in the
    // buttons without any command being given.
    pm_pCommandUI->start(200);
    dud::common::placeOnScreen(this);
}

CMainFrame::~CMainFrame() {
    m_S_LeavePlayback();
}

// Runs on closing and again from the destructor, so each step must bear repeating. The owner is
// taken away because the engine outlives the frame: CQuilletApp's destructor deletes the frame
// first, and a later report would otherwise reach a deleted window.
void CMainFrame::m_S_LeavePlayback() {
    if (PlayEngine* e = theEngine()) {
        // A play time of 0 means there is nothing to pause, the same test that m_S_OnPlayControl
        // and m_S_OnSpeed make.
        if (e->playTime() != 0)
            e->setControl(dud::consoleplayer::kPause, nullptr);
        e->setOwner(nullptr, nullptr);
    }
    setAudioSource(1);   // the console's live sound again
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    m_S_LeavePlayback();
    QMainWindow::closeEvent(event);
}

// ---- target and title

void CMainFrame::m_S_ParseCmdLine(CQuilletApp& app, const QString& text) {
    // Lowering the text lets the keys match in any letter case and leaves the digits behind them
    // as they are.
    const QString lower = text.toLower();
    for (const TargetKey& key : kKeys) {
        const qsizetype at = lower.indexOf(QLatin1String(key.key));
        if (at < 0)
            continue;
        app.vm_nTargetKind = key.kind;
        // Reading starts just behind the key: "group_id=12 x" gives 12, and "group_id=" with
        // nothing after it gives 0.
        app.vm_nTargetId = leadingNumber(lower, at + qsizetype(std::strlen(key.key)));
        return;
    }
    // A text without a key clears the former target, also when it comes as a later message from
    // the console.
    app.vm_nTargetKind = CQuilletApp::None;
    app.vm_nTargetId = -1;
}

// Besides returning the title this stores the target's path and name in the application object.
// For kind Group, id 12 and the name Gate the path becomes /root/Group/G012 and the title ends in
// "<G012>  <Gate>".
QString CMainFrame::m_S_sTitleOf(CQuilletApp& app) {
    for (const TargetKey& key : kKeys) {
        if (key.kind != app.vm_nTargetKind)
            continue;
        app.m_sTargetPath = QString::asprintf(key.pathFormat, app.vm_nTargetId);
        {
            // Held only while the name is read, since m_S_OnConsoleMessage closes the same
            // document under this lock.
            auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
            CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
            app.m_sTargetName = QString::fromStdString(
                xml ? xml->m_F_s_GetValue(app.m_sTargetPath.toStdString(), "Name", "") : std::string());
        }
        return app.m_sTitle + QString::asprintf("  <%c%03d>  <", key.letter, app.vm_nTargetId) +
               app.m_sTargetName + u'>';
    }
    // No target kind matched: path and name of an earlier target must not linger beside the empty
    // title marks.
    app.m_sTargetPath.clear();
    app.m_sTargetName.clear();
    return app.m_sTitle + QStringLiteral("  <>  <>");
}

void CMainFrame::m_S_SetTitle() {
    if (CQuilletApp* app = theApp())
        setWindowTitle(m_S_sTitleOf(*app));
}

// ---- messages

void CMainFrame::m_S_OnConsoleMessage(quint32 kind, const QByteArray& data) {
    // CQuilletApp::m_F_n_TakeInstance posts this when the player is started a second time.
    // showNormal() comes first because raising alone does not bring back a minimised window.
    if (kind == dud::consoleshared::kMsgRaise) {
        showNormal();
        raise();
        activateWindow();
        return;
    }
    // Goes through closeEvent, so playback is paused and the sound source handed back as with a
    // close by the user.
    if (kind == dud::consoleshared::kMsgClose) {
        close();
        return;
    }
    // Other kinds leave before system.xml is closed, so they cost no reload.
    if (kind != dud::consoleshared::kMsgLanguageChanged && kind != dud::consoleshared::kMsgPlayerCommand)
        return;
    {
        // The next read loads system.xml again: the console changed it.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
    }
    if (kind == dud::consoleshared::kMsgLanguageChanged) {
        // Only the rebuild is scheduled; its timer also sets the title, so nothing more is needed
        // here.
        pm_pRebuild->start(vs_nRebuildMs);
        return;
    }
    // UTF-16LE up to the terminator or the message's end, whichever comes first.
    std::u16string command;
    // Two bytes make one unit, low byte first: 6E 00 gives 0x006E, the letter n. An odd byte at
    // the end is left out. The casts to uint8_t keep bytes from 0x80 up from turning negative and
    // spoiling the other half.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit = char16_t(uint8_t(data[i]) | (uint8_t(data[i + 1]) << 8));
        if (unit == 0)
            break;
        command.push_back(unit);
    }
    // The message carries the same text as the command line, so the same parser picks the new
    // target.
    if (CQuilletApp* app = theApp())
        m_S_ParseCmdLine(*app, QString::fromStdU16String(command));
    m_S_SetTitle();
}

void CMainFrame::m_S_OnPlaybackText(const std::u16string& message) {
    dud::consoleshared::Prompts::show(this, QApplication::applicationName(), QString::fromStdU16String(message));
}

// A slot of -1 stands for the whole selection and gets the bare text. Other slots count from 0 but
// are shown from 1: slot 4 reads "C005 Select Time Over Range".
void CMainFrame::m_S_OnNoRecording(int slot) {
    const QString over = text("SelTimeOverRange", "Select Time Over Range");
    dud::consoleshared::Prompts::show(this, QApplication::applicationName(),
                                      slot == -1 ? over : QString::asprintf("C%03d %s", slot + 1, qUtf8Printable(over)));
}

// Both values are ignored; the frame does nothing on these messages.
void CMainFrame::m_S_OnPlaybackMessage(int, intptr_t) {}

// Owns the notice, which is freed on return. Code 1 (closed) and code 2 (failed) are only written
// to the debug log, and other codes pass without a trace.
void CMainFrame::m_S_OnConnection(int wParam, std::unique_ptr<stDef_ConnectionNotice> notice) {
    if (!notice)
        return;
    if (wParam == 1)
        CSFunc::s_S_Debug("WM_CONNECTION_CLOSE %d;", notice->nSocket);
    else if (wParam == 2)
        CSFunc::s_S_Debug("WM_CONNECT_FAIL %d;", notice->nSocket);
}

// ---- menus and tool bars

QAction* CMainFrame::m_F_p_AddAction(QWidget* to, int id, const QString& label, int image) {
    // Creates an action that sends its id to m_S_OnCommand, and files it by the kind of widget:
    // tool bar actions in one map, menu actions in the other. An image number below 0 means no
    // icon.
    auto* action = new QAction(label, to);
    action->setData(id);
    if (image >= 0)
        action->setIcon(dud::consoleplayer::internal::toolImage(image));
    // triggered comes from the user's click and not from setChecked(), so the timed refresh can
    // set check marks without starting commands.
    connect(action, &QAction::triggered, this, [this, id] { m_S_OnCommand(id); });
    to->addAction(action);
    (qobject_cast<QToolBar*>(to) ? m_mapActions : m_mapMenuActions)[id] = action;
    return action;
}

// Tool bar actions win over menu actions with the same id. The result is null for an id in neither
// map, as for every id before the first m_S_BuildMenus.
QAction* CMainFrame::m_F_p_Action(int id) const {
    if (auto it = m_mapActions.find(id); it != m_mapActions.end())
        return it->second;
    auto it = m_mapMenuActions.find(id);
    return it == m_mapMenuActions.end() ? nullptr : it->second;
}

QToolBar* CMainFrame::m_F_p_ToolBar(int id) const {
    // vs_nBarIds and pm_pBars share their index, and the constructor uses the same ids as object
    // names.
    for (int i = 0; i < 4; ++i)
        if (vs_nBarIds[i] == id)
            return pm_pBars[i];
    return nullptr;
}

// Loads the language file first, since each text() below looks its words up there and falls back
// to its second argument. It then refills menus and bars, sets their states and announces the
// result through menusBuilt.
void CMainFrame::m_S_BuildMenus() {
    // Language file named in system.xml, else English.
    std::string folder;
    if (nsDUD::stDef_SYS_INFO* sys = sysRecord())
        folder = CSFunc::s_F_s_UnicodeToUtf8(sys->szProgramFolder.get());
    // Without the record the files are still the program's own, not the working folder's.
    if (folder.empty())
        folder = dud::platform::programFolder() + "/";
    const std::string english = dud::consoleshared::kEnglishLanguageFile;
    std::string language;
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        language = CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetValue("/root/System", "Language", english);
    }
    language = dud::consoleshared::languageFileName(language);
    // The second half runs only if the named file did not open, so English is loaded as a
    // replacement and not on top. If neither opens, building goes on with the built-in texts.
    if (!CAppEnv::s_objEnv.m_F_p_SetLangXml(folder + "Language/" + language)->m_xmlLang.m_F_b_IsOpen() &&
        !CAppEnv::s_objEnv.m_F_p_SetLangXml(folder + "Language/" + english)->m_xmlLang.m_F_b_IsOpen())
        CSFunc::s_S_Debug("Quillet: no language file in %sLanguage/; the built-in English texts are shown",
                          folder.c_str());

    pm_pStatus->setWindowTitle(text("Status", "Status"));
    // Clearing a menu deletes the actions it owns. The id maps are emptied along with it, or an id
    // that is not added again would keep a dead pointer for the next refresh.
    for (QMenu* menu : pm_pMenu)
        menu->clear();
    m_mapActions.clear();
    m_mapMenuActions.clear();

    QMenu* division = pm_pMenu[0];
    const QString divisionText = text("Division", "Division");
    const char* const counts[5] = {"1", "4", "6", "9", "16"};
    // The ampersand makes the character after it the entry's access key, so "&4" answers to 4. The
    // ids run on from kLayoutFirst in the order of counts.
    for (int i = 0; i < 5; ++i)
        m_F_p_AddAction(division, cmd::kLayoutFirst + i, divisionText + QStringLiteral(" &") + counts[i]);
    division->addSeparator();
    m_F_p_AddAction(division, cmd::kFullScreen, text("FullScreen", "FullScreen"));

    QMenu* audio = pm_pMenu[1];
    m_F_p_AddAction(audio, cmd::kMute, text("Mute", "Mute"))->setCheckable(true);
    m_F_p_AddAction(audio, cmd::kLiveAudio, text("LiveAudio", "Live Audio"))->setCheckable(true);
    m_F_p_AddAction(audio, cmd::kPlaybackAudio, text("PlaybackAudio", "Playback Audio"))->setCheckable(true);

    QMenu* info = pm_pMenu[2];
    m_F_p_AddAction(info, cmd::kShowDate, text("ShowDate", "Show Date"))->setCheckable(true);
    m_F_p_AddAction(info, cmd::kShowDate + 1, text("ShowTime", "Show Time"))->setCheckable(true);
    m_F_p_AddAction(info, cmd::kShowDate + 2, text("ShowCameraName", "Show Camera Name"))->setCheckable(true);

    QMenu* function = pm_pMenu[3];
    m_F_p_AddAction(function, cmd::kSearch, text("Search", "Search"));
    m_F_p_AddAction(function, cmd::kBackup, text("Backup", "Backup"));
    m_F_p_AddAction(function, cmd::kConvertAvi, text("ConvertToAvi", "Convert To Avi"));
    function->addSeparator();
    // This menu has two uses: as a submenu here and as a popup under the bar's audio button. The
    // information menu is shared in the same way.
    audio->setTitle(text("Audio", "Audio"));
    function->addMenu(audio);
    m_F_p_AddAction(function, cmd::kSnapshot, text("Snapshot", "Snapshot"));
    info->setTitle(text("InfoSet", "Information Setting"));
    function->addMenu(info);

    QMenu* style = pm_pMenu[4];
    const std::pair<const char*, const char*> styles[4] = {{"Blue", "Blue"}, {"Black", "Black"}, {"Silver", "Silver"}, {"Aqua", "Aqua"}};
    // The ids 215 to 218 follow the order of the table, and applyLook and the check marks in
    // m_S_UpdateCommandUI use the same numbers. Reordering the table would attach the names to
    // other looks.
    for (int i = 0; i < 4; ++i)
        m_F_p_AddAction(style, 215 + i, text(styles[i].first, styles[i].second))->setCheckable(true);

    QMenu* view = pm_pMenu[5];
    // This action belongs to the dock widget, so clearing the menu only takes it out, and the same
    // one is added again on each rebuild.
    QAction* pane = pm_pStatus->toggleViewAction();
    pane->setText(QStringLiteral("Pane"));
    view->addAction(pane);

    QMenu* maintenance = pm_pMenu[6];
    style->setTitle(text("Display_Style", "Display Style"));
    maintenance->addMenu(style);
    view->setTitle(text("View", "View"));
    maintenance->addMenu(view);
    const QString title = theApp() ? theApp()->m_sTitle : QString();
    m_F_p_AddAction(maintenance, cmd::kAbout, text("About", "About") + u' ' + title);
    m_F_p_AddAction(maintenance, cmd::kExit, text("Exit", "Exit"));

    // Only the entries go; the frame owns the menus themselves, which are put back under their new
    // titles.
    menuBar()->clear();
    division->setTitle(divisionText);
    function->setTitle(text("Function", "Function"));
    maintenance->setTitle(text("Maintenance", "Maintenance"));
    menuBar()->addMenu(division);
    menuBar()->addMenu(function);
    menuBar()->addMenu(maintenance);

    for (QToolBar* bar : pm_pBars)
        bar->clear();
    QToolBar* bar = pm_pBars[0];
    bar->setWindowTitle(divisionText);
    for (int i = 0; i < 5; ++i)
        m_F_p_AddAction(bar, cmd::kBarLayoutFirst + i, divisionText + u' ' + counts[i], i);
    bar->addSeparator();
    m_F_p_AddAction(bar, cmd::kBarFullScreen, text("FullScreen", "FullScreen"), 6);

    bar = pm_pBars[1];
    bar->setWindowTitle(text("PlayTools", "Play Tools"));
    const char* const playTips[6] = {"Pre", "Back", "Stop", "Pause", "Play", "Next"};
    // Relies on six consecutive ids from kPre to kNext in the order of playTips; their images are
    // 7 to 12. The buttons have no label, so the tool tip carries the name.
    for (int i = 0; i < 6; ++i) {
        QAction* a = m_F_p_AddAction(bar, cmd::kPre + i, QString(), 7 + i);
        a->setToolTip(text(playTips[i], playTips[i]));
        // Only the two running directions show a pressed state; the other four buttons are single
        // actions.
        if (cmd::kPre + i == cmd::kBack || cmd::kPre + i == cmd::kPlay)
            a->setCheckable(true);
    }

    bar = pm_pBars[2];
    bar->setWindowTitle(text("Function", "Function"));
    m_F_p_AddAction(bar, cmd::kBarSearch, text("Search", "Search"), 13);
    m_F_p_AddAction(bar, cmd::kBarBackup, text("Backup", "Backup"), 14);
    m_F_p_AddAction(bar, cmd::kBarConvertAvi, text("ConvertToAvi", "Convert To Avi"), 15);
    bar->addSeparator();
    m_F_p_AddAction(bar, cmd::kBarAudio, text("Audio", "Audio"), 16);
    m_F_p_AddAction(bar, cmd::kBarSnapshot, text("Snapshot", "Snapshot"), 17);
    m_F_p_AddAction(bar, cmd::kBarInfo, text("InfoSet", "Information Setting"), 28);
    m_F_p_AddAction(bar, cmd::kBarZoom, text("DigitalZoom", "Digital Zoom"), 26);
    // Matches the icon and text just given to the zoom button. m_S_UpdateCommandUI changes the
    // button only when the state differs from this flag, so a leftover false would keep the wrong
    // picture after a rebuild.
    vm_bZoomState = true;
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    pm_pBars[0]->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    bar = pm_pBars[3];
    bar->setWindowTitle(text("PlaySpeed", "PlaySpeed"));
    const char* const speeds[8] = {"x1/4", "x1/2", "x1", "x2", "x4", "x8", "x16", "x32"};
    // The position in this list is the speed index kept in vm_nSpeed, which picks the factor from
    // CQuilletApp::vs_dSpeeds, so both lists must keep the same order. The images are 18 to 25.
    for (int i = 0; i < 8; ++i)
        m_F_p_AddAction(bar, cmd::kSpeedFirst + i, QString::fromLatin1(speeds[i]), 18 + i)->setCheckable(true);

    m_S_UpdateCommandUI();
    emit menusBuilt();
}

// Reads the engine, the shared record and the slot records anew each time and copies what it finds
// into the actions. It is called from the timer, after each command and before a popup. A missing
// engine counts as stopped with nothing loaded.
void CMainFrame::m_S_UpdateCommandUI() {
    CQuilletApp* app = theApp();
    PlayEngine* e = theEngine();
    const int state = e ? e->curState() : dud::consoleplayer::kStop;
    const bool playing = e && e->playing();
    const bool times = e && e->loaded();
    // Looks in both maps because an id may belong to a bar or to a menu, and passes over ids that
    // have no action.
    const auto set = [this](int id, bool enabled, bool checked) {
        for (auto* map : {&m_mapActions, &m_mapMenuActions}) {
            auto it = map->find(id);
            if (it == map->end())
                continue;
            it->second->setEnabled(enabled);
            if (it->second->isCheckable())
                it->second->setChecked(checked);
        }
    };
    // Selecting anew, backup and export are blocked while the engine plays; the user has to pause
    // or stop first.
    for (int id : {cmd::kSearch, cmd::kBackup, cmd::kConvertAvi, cmd::kBarSearch, cmd::kBarBackup, cmd::kBarConvertAvi})
        set(id, !playing, false);
    const nsDUD::stDef_SYS_INFO* sys = sysRecord();
    // The source number is also the offset from kMute: 0 mute, 1 live, 2 playback. Without the
    // shared record the 0 shows as mute.
    const int audio = sys ? dud::consoleshared::audioSource(*sys) : 0;
    for (int i = 0; i < 3; ++i)
        set(cmd::kMute + i, true, audio == i);
    // Slot 0 speaks for all slots, because m_S_OnInfoSwitch writes one common value to each of
    // them.
    const auto* slot0 = app ? app->m_objCamInfo[0].m_F_p_GetData() : nullptr;
    const uint8_t flags[4] = {slot0 ? slot0->byShowDate : uint8_t(0), slot0 ? slot0->byShowTime : uint8_t(0),
                              slot0 ? slot0->byShowCamera : uint8_t(0), slot0 ? slot0->byShowText : uint8_t(0)};
    for (int i = 0; i < 4; ++i)
        set(cmd::kShowDate + i, true, flags[i] != 0);
    set(cmd::kPre, times && !playing, false);
    set(cmd::kNext, times && !playing, false);
    set(cmd::kBack, times && !playing, times && state == dud::consoleplayer::kBack);
    set(cmd::kPlay, times && !playing, times && state == dud::consoleplayer::kPlay);
    set(cmd::kStop, times, false);
    set(cmd::kPause, times, false);
    // Speeds stay enabled during playback, since m_S_OnSpeed restarts the engine with the new
    // factor by itself.
    for (int i = 0; i < 8; ++i)
        set(cmd::kSpeedFirst + i, true, app && app->vm_nSpeed == i);
    for (int id = 215; id <= 218; ++id)
        set(id, true, app && app->vm_nLook == id);

    // Digital zoom follows the focused slot's zoom byte.
    bool zoom = false;
    // The focus comes from shared memory, so it is checked against the slot count before it serves
    // as an index.
    const int focus = sys ? dud::consoleshared::playerFocus(*sys) : -1;
    if (app && focus >= 0 && focus < CQuilletApp::vs_nSlots)
        if (const auto* info = app->m_objCamInfo[focus].m_F_p_GetData())
            zoom = info->byZoom != 0;
    // Icon and text are touched only when the state turns, not on every timer tick. Zoom on shows
    // image 26, zoom off shows image 27 with the text for switching windows.
    if (QAction* a = m_F_p_Action(cmd::kBarZoom); a && zoom != vm_bZoomState) {
        vm_bZoomState = zoom;
        a->setIcon(dud::consoleplayer::internal::toolImage(zoom ? 26 : 27));
        a->setText(zoom ? text("DigitalZoom", "Digital Zoom") : text("Switch_Wnd", "Switch Windows"));
    }
}

// ---- commands

void CMainFrame::m_S_OnCommand(int id) {
    // A command in both a menu and a tool bar has two ids, so most branches test a pair or two
    // ranges. An id that no branch knows only causes the refresh at the end.
    CQuilletApp* app = theApp();
    nsDUD::stDef_SYS_INFO* sys = sysRecord();
    if ((id >= cmd::kLayoutFirst && id <= cmd::kLayoutFirst + 4) || (id >= cmd::kBarLayoutFirst && id <= cmd::kBarLayoutFirst + 4)) {
        // Dropping the thousands turns menu and bar ids into the same layout number, so both
        // constants must keep that number in their last three digits.
        if (CCMS_PB_WndCtrl* grid = pm_pView->m_F_p_Grid())
            grid->m_S_SetLayout(id % 1000);
    } else if (id == cmd::kFullScreen || id == cmd::kBarFullScreen) {
        if (CCMS_PB_WndCtrl* grid = pm_pView->m_F_p_Grid())
            grid->m_S_SetFullScreen(true);
    } else if (id == cmd::kSearch || id == cmd::kBackup || id == cmd::kConvertAvi || id == cmd::kBarSearch ||
               id == cmd::kBarBackup || id == cmd::kBarConvertAvi) {
        m_S_OnSelCommand(id);
    } else if (id >= cmd::kPre && id <= cmd::kNext) {
        m_S_OnPlayControl(id);
    } else if (id >= cmd::kSpeedFirst && id <= cmd::kSpeedLast) {
        m_S_OnSpeed(id);
    } else if (id == cmd::kSnapshot || id == cmd::kBarSnapshot) {
        m_S_OnSnapshotAll();
    } else if (id == cmd::kBarAudio) {
        // The refresh comes first so that the menu opens with current check marks.
        m_S_UpdateCommandUI();
        m_S_PopupAt(pm_pMenu[1]);
    } else if (id >= cmd::kMute && id <= cmd::kPlaybackAudio) {
        // The distance from kMute is the stored source number, the reverse of the comparison in
        // m_S_UpdateCommandUI.
        if (sys)
            dud::consoleshared::setAudioSource(*sys, uint8_t(id - cmd::kMute));
    } else if (id == cmd::kBarInfo) {
        m_S_UpdateCommandUI();
        m_S_PopupAt(pm_pMenu[2]);
    } else if (id >= cmd::kShowDate && id <= cmd::kShowText) {
        m_S_OnInfoSwitch(id);
    } else if (id == cmd::kBarZoom) {
        m_S_OnZoomSwitch();
    } else if (id >= cmd::kStyleFirst && id <= cmd::kStyleLast) {
        if (app) {
            app->vm_nLook = id;
            applyLook(id);
            // Saved at once under the key that the constructor reads at the next start.
            dud::platform::SettingsStore(app->m_sTitle).setValue(QString(), QStringLiteral("ApplicationLook"), id);
        }
    } else if (id == cmd::kAbout) {
        CAboutDlg about(this);
        about.exec();
    } else if (id == cmd::kExit) {
        close();
    }
    // Qt flips a checkable action on the click itself. This refresh sets the mark back to the real
    // state, for example when the chosen speed was already active.
    m_S_UpdateCommandUI();
}

void CMainFrame::m_S_PopupAt(QMenu* menu) {
    // popup() returns at once; the chosen entry arrives later as a command of its own.
    menu->popup(QCursor::pos());
}

void CMainFrame::m_S_OnPlayControl(int id) {
    PlayEngine* e = theEngine();
    if (!e || e->playTime() == 0)
        return;
    using namespace dud::consoleplayer;
    // Points at the application's own vm_dSpeed, brought up to date by this call, so it stays
    // valid after this method returns.
    double* speed = theApp()->m_F_p_Speed();
    switch (id) {
    case cmd::kPre:
    case cmd::kNext:
        // A running playback is paused before the step to the previous or next picture position is
        // requested.
        if (e->playing())
            e->setControl(kPause, nullptr);
        e->setControl(id == cmd::kPre ? kPre : kNext, nullptr);
        break;
    case cmd::kBack: e->setControl(kBack, speed); break;
    case cmd::kPause: e->setControl(kPause, nullptr); break;
    case cmd::kPlay: e->setControl(kPlay, speed); break;
    // Only kStop is left here, as m_S_OnCommand passes nothing outside kPre to kNext.
    default: e->setControl(kStop, nullptr); break;
    }
}

void CMainFrame::m_S_OnSpeed(int id) {
    CQuilletApp* app = theApp();
    // Choosing the active speed again does nothing, which spares a running playback the pause and
    // restart below.
    if (!app || app->vm_nSpeed == id - cmd::kSpeedFirst)
        return;
    app->vm_nSpeed = id - cmd::kSpeedFirst;
    PlayEngine* e = theEngine();
    if (e && e->playing() && e->playTime() != 0) {
        // The direction has to be read before the pause, which replaces the state. The engine then
        // starts again the same way with the new factor; a state other than kPlay is taken as
        // backwards.
        const int state = e->curState();
        e->setControl(dud::consoleplayer::kPause, nullptr);
        e->setControl(state == dud::consoleplayer::kPlay ? dud::consoleplayer::kPlay : dud::consoleplayer::kBack,
                      app->m_F_p_Speed());
    }
}

void CMainFrame::m_S_OnInfoSwitch(int id) {
    CQuilletApp* app = theApp();
    const auto* slot0 = app ? app->m_objCamInfo[0].m_F_p_GetData() : nullptr;
    if (!slot0)
        return;
    // The show flags must lie in the record in the order of their command ids. The third switch
    // has offset 2 and so reaches byte 3.
    const int offset = id - cmd::kShowDate;   // bytes 1-4 of the record
    // Slot 0 decides the new value and the loop writes it to every slot that has a record. That
    // brings slots with differing flags into line instead of flipping each one.
    const uint8_t value = reinterpret_cast<const uint8_t*>(slot0)[1 + offset] ? 0 : 1;
    for (auto& info : app->m_objCamInfo)
        if (auto* record = info.m_F_p_GetData())
            reinterpret_cast<uint8_t*>(record)[1 + offset] = value;
}

void CMainFrame::m_S_OnZoomSwitch() {
    CQuilletApp* app = theApp();
    const nsDUD::stDef_SYS_INFO* sys = sysRecord();
    const int focus = sys ? dud::consoleshared::playerFocus(*sys) : -1;
    if (!app || focus < 0 || focus >= CQuilletApp::vs_nSlots)
        return;
    // Only the focused slot changes; the button follows in the refresh at the end of
    // m_S_OnCommand.
    if (auto* info = app->m_objCamInfo[focus].m_F_p_GetData())
        info->byZoom = info->byZoom ? 0 : 1;
}

void CMainFrame::m_S_OnSnapshotAll() {
    CQuilletApp* app = theApp();
    if (!app)
        return;
    // Gathers the pictures of all slots into one bundle, which is handed over by move at the end.
    stDef_SnapshotAll all;
    all.pLang = CAppEnv::s_objEnv.m_F_p_GetLangXml();
    const nsDUD::stDef_SYS_INFO* sys = sysRecord();
    all.pTimeZone = sys ? sys->byTimeZonePlayer : nullptr;
    all.nCount = 0;
    for (int slot = 0; slot < CQuilletApp::vs_nSlots; ++slot) {
        const auto* info = app->m_objCamInfo[slot].m_F_p_GetData();
        auto* video = app->m_objCamVideo[slot].m_F_p_GetData();
        if (!info || !video)
            continue;
        // A copy of one whole picture: the engine rewrites the record while the report is up. A
        // picture rewritten during every try is saved as none, and says so.
        dud::common::PictureCopy picture;
        if (dud::common::copyPicture(CShmDecVideo::s_F_o_Live(video, CShmPlaybackCamVideo::vs_nPictureBytes),
                                     picture) == dud::common::PictureRead::NoPicture)
            continue;
        // Entries are packed without gaps: pictures in slots 0, 2 and 5 become entries 0, 1 and 2.
        // The camera number and name are therefore stored beside each picture.
        all.oPicture[size_t(all.nCount)] = std::move(picture);
        all.nCamIdx[size_t(all.nCount)] = info->nCamera;
        all.sCamName[size_t(all.nCount)] = CSFunc::s_F_s_UnicodeToUtf8(info->szCamName.get());
        ++all.nCount;
    }
    // The call is made even when no slot had a picture, then with a count of 0.
    gLib_S_SnapshotAll(std::move(all));
}

// ---- selection commands

int CMainFrame::m_S_LayoutForChannels(int channels) {
    // Picks the smallest of the layouts with 1, 4, 6, 9 and 16 panes that holds the channels: 5
    // channels give layout 2 with six panes, 7 give layout 3 with nine. No channels give the
    // single pane.
    if (channels >= 10)
        return 4;
    if (channels >= 7)
        return 3;
    if (channels >= 5)
        return 2;
    if (channels >= 2)
        return 1;
    return 0;
}

// Runs on the worker that m_S_OnSelCommand starts for playback. The context points to locals of
// that method, which waits in wait.exec() meanwhile. It clears the old pictures, fills the slot
// records from the selection and passes both to the engine.
uint32_t CMainFrame::s_F_n_PlayInfoThread(void* context) {
    dud::platform::setThreadName("PlaySetup");
    auto* ctx = static_cast<stDef_WorkerContext*>(context);
    CQuilletApp* app = theApp();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the wait dialog comes up
    CPlayback::stDef_SetPlayInfo info;
    if (app) {
        for (auto& video : app->m_objCamVideo) {
            if (auto* record = video.m_F_p_GetData()) {
                // The panes' draw thread reads the record meanwhile.
                // Cleared: no time and no size, which readers tell from a picture being rewritten.
                CShmDecVideo::s_S_BeginPicture(*record);
                // Starts from the header already written, so only the size fields change and the
                // rest goes back as it was.
                BITMAPINFOHEADER header = CShmDecVideo::s_F_st_WrittenHeader(*record);
                header.biWidth = 0;
                header.biHeight = 0;
                header.biSizeImage = 0;
                CShmDecVideo::s_S_WriteHeader(*record, header);
            }
        }
        int channel = 0;
        for (const CSimpleSearchDlg::stCamInfo& cam : ctx->select->m_lstCam) {
            // Cameras beyond the number of slots are left out without a message.
            if (channel >= CQuilletApp::vs_nSlots)
                break;
            // The slot is the camera's position in the selection, while its own number goes to
            // nCamera. A missing record is passed on as null, but the slot still counts as a
            // channel.
            auto* record = app->m_objCamInfo[channel].m_F_p_GetData();
            info.pInfo[channel] = record;
            info.pVideo[channel] = app->m_objCamVideo[channel].m_F_p_GetData();
            info.pText[channel] = app->m_objCamText[channel].m_F_p_GetData();
            if (record) {
                record->byLowBitRate = ctx->select->vm_byLowBitRate;
                record->nCamera = cam.Cam;
                copyField(record->szUser, cam.UID);
                copyField(record->szPassword, cam.PWD);
                copyField(record->szAddress, cam.IP);
                record->nPort = cam.port;
            }
            ++channel;
        }
        info.nChannel = channel;
        info.pAudio = app->m_objAudio.m_F_p_GetData();
        info.nStartTime = ctx->select->vm_nStart;
        info.nEndTime = ctx->select->vm_nEnd;
        info.pRecordMask = ctx->select->m_szRecordMask;
        // Hands the wait dialog's token along, so a cancel there can be seen by the engine during
        // setup.
        info.pCancel = ctx->wait->m_F_p_CancelToken();
        if (PlayEngine* e = app->m_F_p_Engine())
            e->setPlayInfo(info);
    }
    // Sent on every path, even without an application or engine, because the wait dialog is what
    // m_S_OnSelCommand is blocked on.
    ctx->wait->m_S_PostOK();
    return 0;
}

void CMainFrame::m_S_OnSelCommand(int id) {
    // Mode 0 is playback, 1 backup and 2 AVI export. The search ids need no branch of their own
    // because they keep the starting values.
    int mode = 0;
    QString title = text("Playback", "Playback");
    if (id == cmd::kBackup || id == cmd::kBarBackup) {
        mode = 1;
        title = text("Backup", "Backup");
    } else if (id == cmd::kConvertAvi || id == cmd::kBarConvertAvi) {
        mode = 2;
        title = text("ConvertToAvi", "Convert To Avi");
    }
    CSimpleSearchDlg select(mode, title, this);
    CWaitDlg wait(this);
    wait.setObjectName(QStringLiteral("WaitDlg"));
    if (select.exec() != QDialog::Accepted)
        return;
    // Playback writes no files, so only the other two modes need a folder.
    if (mode != 0 && select.m_sFolder.isEmpty()) {
        dud::consoleshared::Prompts::show(this, QString(), text("NoSavePath", "No availble record space!"));
        return;
    }
    // Stays null for playback and backup; only the AVI export supplies a counter below.
    wait.pm_pPercent = nullptr;
    wait.vm_nStartTick = dud::platform::tickCountMs();
    if (mode == 0) {
        stDef_WorkerContext context{this, &wait, &select};
        CStdThread worker;
        wait.m_sText = text("Wait", "Please Wait!");
        worker.m_F_n_CreaetThreadByCount(1, &CMainFrame::s_F_n_PlayInfoThread, &context);
        wait.exec();
        // The channel count is read after the wait, because the worker sets the new selection in
        // the engine during it.
        PlayEngine* e = theEngine();
        if (CCMS_PB_WndCtrl* grid = pm_pView->m_F_p_Grid())
            grid->m_S_SetLayout(m_S_LayoutForChannels(e ? e->channelCount() : 0));
        // The thread is closed before returning, since its context and both dialogs live in this
        // call.
        worker.m_F_n_CloseThread(3000);
        return;
    }
    // The worker gets its own copy of the choice: nothing of the selection dialog or the
    // application is read off this thread.
    std::atomic<int32_t> percent {0};
    if (mode == 2)
        wait.pm_pPercent = &percent;
    wait.m_sText = mode == 1 ? text("Backuping", "Backuping, Please wait.") : text("Converting", "Converting. Please wait");
    JobReport done;
    // The choice and the engine pointer are captured here, on the window's thread, before the
    // worker runs. The lambda is mutable because it moves its copy of the choice on into the job.
    std::thread worker([&done, &wait, &percent, mode, e = theEngine(), choice = JobChoice::of(select, theApp())]() mutable {
        done = mode == 1 ? runBackup(std::move(choice), wait) : runAviExport(std::move(choice), e, wait, percent);
    });
    wait.exec();
    // done is written by the worker and read only after this join, so it needs no lock. percent is
    // atomic because it is shared while the job still runs.
    worker.join();
    // Say which cameras did not make it, so a partial result is not taken for a whole one.
    QString report;
    // Two failed cameras and one not started give five lines: a heading, two names, a heading and
    // one name. With both lists empty no prompt appears.
    if (!done.failed.isEmpty())
        report += text("BackupFailedCams", "Not completed:") + u'\n' + done.failed.join(u'\n');
    if (!done.notStarted.isEmpty())
        report += (report.isEmpty() ? QString() : QStringLiteral("\n")) +
                  text("BackupNotStartedCams", "Not started after the cancel:") + u'\n' + done.notStarted.join(u'\n');
    if (!report.isEmpty())
        dud::consoleshared::Prompts::show(this, title, report);
}
