// The main frame's command table, menus and tool bar: guards over rights, selection and display
// mode, the check marks, the menu texts with and without a language file, login and logout,
// the language and display-style commands, the About box.

#include "MenuTestSupport.h"
#include "LiveAudio.h"
#include "menus/DisplayStyle.h"

#include <console/CPTZView.h>
#include <console/CWndDivManager_Live.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <platform/SettingsStore.h>
#include <platform/WindowMessages.h>
#include <testsupport/ModalAnswerer.h>

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <set>
#include <testsupport/WaitFor.h>

using dud::test::kHangMs;

namespace dud::test {
namespace {

using Commands = MenuFrame;

// What a command needs from the selection, apart from its right and the display mode. needMet
// turns each value into a yes or no. The values ending in Cam ask for the selected item and for a
// camera in it.
enum Need { kAlways, kNvr, kNvrCam, kRemote, kDiv, kDivCam, kGroup, kGroupCam, kActiveCam };

// The expectation for one command id. It is enabled only if all parts agree: handled, the right
// granted, the need met, and no division shown when layout is set. The right is an index into the
// nine-character rights text, so 8 reads its last character.
struct Row {
    int id;
    int right;        // -1: none
    Need need;
    bool layout;      // disabled while a division is shown
    bool handled;     // false: its window comes later
};

// Every command of the menus and the tool bar (with one monitor).
const Row kRows[] = {
    {1510, 8, kAlways, true, true}, {1511, 8, kAlways, true, true}, {1512, 8, kAlways, true, true},
    {1513, 8, kAlways, true, true}, {1514, 8, kAlways, true, true}, {1515, 8, kAlways, true, true},
    {1516, 8, kAlways, true, true}, {1530, 0, kAlways, false, true},
    {1670, 0, kNvrCam, false, true}, {1671, 0, kDivCam, false, true}, {1672, 0, kGroupCam, false, true},
    {1673, -1, kAlways, false, true}, {1680, 0, kActiveCam, false, true},
    {1695, 1, kNvrCam, false, true}, {1696, 1, kDivCam, false, true}, {1697, 1, kGroupCam, false, true},
    {1700, 3, kAlways, false, true}, {1701, 3, kNvr, false, true}, {1702, 3, kRemote, false, true},
    {1703, 3, kRemote, false, true}, {1705, 4, kAlways, false, true}, {1706, 4, kDiv, false, true},
    {1710, 5, kAlways, false, true}, {1711, 5, kGroup, false, true}, {1715, 2, kAlways, false, true},
    {1716, 7, kAlways, false, true}, {1538, 6, kAlways, false, true}, {1536, 6, kAlways, false, true},
    {1537, 6, kAlways, false, true}, {1535, -1, kAlways, false, true}, {1539, -1, kAlways, false, true},
    {1555, -1, kAlways, false, true}, {1556, -1, kAlways, false, true}, {1557, -1, kAlways, false, true},
    {1558, -1, kAlways, false, true}, {1559, -1, kAlways, false, true}, {1560, -1, kAlways, false, true},
    {1561, -1, kAlways, false, true}, {1562, -1, kAlways, false, true}, {215, -1, kAlways, false, true},
    {216, -1, kAlways, false, true}, {217, -1, kAlways, false, true}, {218, -1, kAlways, false, true},
    {2710, -1, kAlways, false, true}, {1540, -1, kAlways, false, true},
    {32793, 8, kAlways, true, true}, {32794, 8, kAlways, true, true}, {32795, 8, kAlways, true, true},
    {32796, 8, kAlways, true, true}, {32797, 8, kAlways, true, true}, {32798, 8, kAlways, true, true},
    {32799, 8, kAlways, true, true}, {32800, 0, kAlways, false, true}, {32801, 0, kAlways, false, true},
};

// One state of the panes, copied field by field into the frame's vm_ members. The test can thus
// set up combinations without clicking through the trees.
struct Selection {
    const char* name;
    int activePane;
    bool nvr, nvrCam, remote, div, divCam, group, groupCam;
};

// The cases keep flags set for panes that are not active. In the fifth, the recorder and the group
// both have cameras but the division pane is active without one, so a command that looked at the
// wrong pane would come out enabled.
const Selection kSelections[] = {
    {"nothing", 0, false, false, false, false, false, false, false},
    {"pc recorder with cameras", 0, true, true, false, false, false, false, false},
    {"embedded recorder without cameras", 0, true, false, true, false, false, false, false},
    {"group pane active, all selected", 1, true, true, true, true, true, true, true},
    {"division pane active, a division without cameras", 2, true, true, true, true, false, true, true},
    {"division pane active, a division with cameras", 2, false, false, false, true, true, false, false},
};

bool needMet(Need need, const Selection& s) {
    switch (need) {
    case kAlways: return true;
    case kNvr: return s.nvr;
    case kNvrCam: return s.nvr && s.nvrCam;
    case kRemote: return s.remote;
    case kDiv: return s.div;
    case kDivCam: return s.div && s.divCam;
    case kGroup: return s.group;
    case kGroupCam: return s.group && s.groupCam;
    // The active pane's show-on-screen.
    case kActiveCam:
        // Pane 0 is judged by the recorder, 1 by the group and any other by the division. With
        // activePane 2, div true and divCam false the answer is false, whatever the recorder and
        // group flags say.
        return s.activePane == 0 ? s.nvr && s.nvrCam : s.activePane == 1 ? s.group && s.groupCam : s.div && s.divCam;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return false;
}

// Every action of the menu bar's menus and of the tool bar with a command id.
std::vector<QAction*> allActions(CMainFrame& frame) {
    // Collects the leaf entries depth first, menu bar before tool bar. Entries that open a
    // sub-menu are walked instead of listed, and those without a command id, such as separators,
    // are left out.
    std::vector<QAction*> out;
    // A std::function, not auto, because the lambda calls itself by name and needs a declared type
    // for that. It captures by reference, so it must not outlive this call.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* act : menu->actions()) {
            if (act->menu())
                walk(act->menu());
            else if (act->data().isValid())
                out.push_back(act);
        }
    };
    for (QAction* top : frame.m_F_p_GetMenuBar()->actions())
        if (top->menu())
            walk(top->menu());
    for (QAction* act : frame.m_F_p_GetToolBar()->actions())
        if (act->data().isValid())
            out.push_back(act);
    return out;
}

// Picks by position because the titles change with the language: 0 is Division, 1 Function, 2
// Maintenance. The index must exist, as at() does no fallback.
QMenu* topMenu(CMainFrame& frame, int index) { return frame.m_F_p_GetMenuBar()->actions().at(index)->menu(); }

// Looks one level deep and needs the exact text, so it fits only while the wanted title is not
// translated. The result is null when nothing matches.
QMenu* subMenu(QMenu* menu, const QString& title) {
    for (QAction* act : menu->actions())
        if (act->menu() && act->text() == title)
            return act->menu();
    return nullptr;
}

// Runs each row of kRows through 11 rights texts, 6 selections and 2 display modes, which makes
// 132 states. The expected value is worked out here from the row, independently of the frame's own
// table.
TEST_F(Commands, EveryCommandFollowsRightsSelectionAndDisplayMode) {
    installRecorders();
    CMainFrame frame(folder.bin);
    frame.show();
    // The count has to be set before the menus are rebuilt. kRows holds a single monitor entry,
    // 1680, and entries for further monitors would break the comparison of ids below.
    sysRecord()->byMonitorCount = 1;
    frame.m_S_BuildMenus();
    CWndDivManager_Live* wall = frame.m_F_p_GetDivManager();
    ASSERT_NE(wall, nullptr);

    // All rights, none, and then each right alone. The single ones show a command tied to the
    // wrong right: "000100000" must enable 1700, whose right is 3, and leave 1705, whose right is
    // 4, disabled.
    std::vector<std::string> rightsCases = {"111111111", "000000000"};
    for (int n = 0; n < 9; ++n) {
        std::string one(9, '0');
        one[size_t(n)] = '1';
        rightsCases.push_back(one);
    }
    // Every id of the menus and tool bar is in the table, and the table's ids are all there.
    std::set<int> shown;
    for (QAction* act : allActions(frame))
        shown.insert(act->data().toInt());
    std::set<int> rows;
    for (const Row& row : kRows)
        rows.insert(row.id);
    // Comparing whole sets fails in both directions, for an entry missing from kRows and for a row
    // no menu shows. An id that appears twice counts once.
    EXPECT_EQ(shown, rows);

    for (const std::string& rights : rightsCases) {
        for (const Selection& s : kSelections) {
            for (int mode : {-1, 2}) {
                SCOPED_TRACE(rights + ", " + s.name + ", display mode " + std::to_string(mode));
                setRights(rights);
                frame.vm_nActivePane = s.activePane;
                frame.vm_bNvrSelected = s.nvr;
                frame.vm_bNvrHasCamera = s.nvrCam;
                frame.vm_bNvrRemoteSetup = s.remote;
                frame.vm_bDivisionSelected = s.div;
                frame.vm_bDivisionHasCamera = s.divCam;
                frame.vm_bGroupSelected = s.group;
                frame.vm_bGroupHasCamera = s.groupCam;
                wall->m_S_SetDisplayModeAndID(-1, mode, mode == 2 ? "D000" : "");
                // Comes after the rights, the selection fields and the display mode, because the
                // checks below expect the actions to reflect all of them. The fields are plain
                // members here, so assigning them updates no action.
                frame.m_S_UpdateCommands();
                for (const Row& row : kRows) {
                    // The test for a negative right comes first, so -1 is never used as an index.
                    // For 1512 with rights "000000001" the right and the need are met: the result
                    // is true in mode -1 and false in mode 2, because layout is set.
                    const bool expected = row.handled && (row.right < 0 || rights[size_t(row.right)] != '0') &&
                                          needMet(row.need, s) && !(row.layout && mode == 2);
                    EXPECT_EQ(frame.m_F_b_IsCommandEnabled(row.id), expected) << row.id;
                }
                // The loop above asks the frame; this one looks at the actions the user sees. Both
                // have to agree, or an entry could look enabled while its command is not.
                for (QAction* act : allActions(frame))
                    EXPECT_EQ(act->isEnabled(), frame.m_F_b_IsCommandEnabled(act->data().toInt())) << act->data().toInt();
            }
        }
    }

    // A change of rights alone reaches a menu when it opens.
    setRights("111111111");
    // The loops end in mode 2, which disables layout commands by itself. Going back to -1 with all
    // rights makes 1512 enabled first, so that its later disabling can only come from the changed
    // rights.
    wall->m_S_SetDisplayModeAndID(-1, -1, "");
    frame.m_S_UpdateCommands();
    setRights("000000000");
    QMenu* division = topMenu(frame, 0);
    // The signal is emitted by hand, which runs the refresh on opening without a popup on the
    // screen. m_S_UpdateCommands is deliberately not called after the rights change.
    emit division->aboutToShow();
    EXPECT_FALSE(findCommand(*division, 1512)->isEnabled());
}

TEST_F(Commands, CheckMarksFollowLayoutLanguageAndStyle) {
    installRecorders();
    CMainFrame frame(folder.bin);
    frame.show();
    setRights("111111111");
    ASSERT_TRUE(frame.m_F_b_RunCommand(1513));
    // The layout value is the distance from the first id: 1513 - 1510 = 3. The tool bar counts
    // from 32793 in the same way, so 32794 below gives 1 and moves the mark to 1511.
    EXPECT_EQ(frame.m_F_p_GetDivManager()->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 3);
    for (int id = 1510; id <= 1516; ++id)
        EXPECT_EQ(frame.m_F_b_IsCommandChecked(id), id == 1513) << id;
    ASSERT_TRUE(frame.m_F_b_RunCommand(32794));
    EXPECT_EQ(frame.m_F_p_GetDivManager()->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 1);
    EXPECT_TRUE(frame.m_F_b_IsCommandChecked(1511));
    EXPECT_FALSE(frame.m_F_b_IsCommandChecked(32794)) << "the tool bar shows no check mark";
    for (int id = 1555; id <= 1562; ++id)
        EXPECT_EQ(frame.m_F_b_IsCommandChecked(id), id == 1556) << id;
    for (int id = 215; id <= 218; ++id)
        EXPECT_EQ(frame.m_F_b_IsCommandChecked(id), id == frame.m_F_n_GetDisplayStyle()) << id;
    QMenu* division = topMenu(frame, 0);
    // The marks asked for above come from the frame; the actions in the menu are brought up to
    // date when it opens.
    emit division->aboutToShow();
    EXPECT_TRUE(findCommand(*division, 1511)->isChecked());
    EXPECT_FALSE(findCommand(*division, 1513)->isChecked());
}

// The expected texts of one run, written in the notation of entries(): "-" is a separator and a
// trailing ">" a sub-menu. The order counts, since whole vectors are compared.
struct TextCase {
    const char* name;
    bool languageFile;
    std::vector<std::string> menuBar, toolBar, function, connect, playback, nvrFunctions, maintenance, options,
        language, styles, division;
    const char* rootText;
};
// GoogleTest finds this through the argument's namespace, so it has to stay beside TextCase.
// Failures then show the case name instead of the bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class MenuTexts : public Commands, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MenuTexts, AreBuiltInOrder) {
    const TextCase& c = GetParam();
    namespace fs = std::filesystem;
    // Removed first so that the case without a file really gets the built-in texts. The folder
    // must be in its final state before the frame is constructed, because the texts are read right
    // after that.
    fs::remove_all(folder.bin + "/Language");
    if (c.languageFile) {
        fs::create_directories(folder.bin + "/Language");
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything loads it. It holds only eight texts on purpose: entries it lacks must
        // keep their English default.
        std::ofstream(folder.bin + "/Language/lang_eng.xml")
            << R"(<?xml version="1.0" encoding="UTF-8"?><root><Connect str="Verbinden"/><Division str="Teilung"/>)"
               R"(<Function str="Funktion"/><Group str="Gruppe"/><Playback str="Wiedergabe"/><NVRList str="Rekorder"/>)"
               R"(<About str="Über"/><Blue str="Blau"/></root>)";
    }
    installRecorders();
    CMainFrame frame(folder.bin);

    std::vector<std::string> bar;
    for (QAction* act : frame.m_F_p_GetMenuBar()->actions())
        bar.push_back(act->text().toStdString());
    EXPECT_EQ(bar, c.menuBar);
    std::vector<std::string> tools;
    for (QAction* act : frame.m_F_p_GetToolBar()->actions())
        tools.push_back(act->isSeparator() ? "-" : act->text().toStdString());
    EXPECT_EQ(tools, c.toolBar);
    EXPECT_EQ(frame.m_F_p_GetToolBar()->windowTitle(), "Tool Bar");
    EXPECT_EQ(frame.m_F_p_GetMenuBar()->windowTitle(), "Menu Tool");

    QMenu* division = topMenu(frame, 0);
    QMenu* function = topMenu(frame, 1);
    QMenu* maintenance = topMenu(frame, 2);
    EXPECT_EQ(entries(*division), c.division);
    EXPECT_EQ(entries(*function), c.function);
    // Sub-menus are reached by position, and separators count. In the Function menu, 0 is Connect,
    // 2 Playback and, after the separator at 3, 4 the NVR functions. A new entry in front shifts
    // these numbers.
    EXPECT_EQ(entries(*function->actions()[0]->menu()), c.connect);
    EXPECT_EQ(entries(*function->actions()[2]->menu()), c.playback);
    EXPECT_EQ(entries(*function->actions()[4]->menu()), c.nvrFunctions);
    EXPECT_EQ(entries(*maintenance), c.maintenance);
    QMenu* options = maintenance->actions()[1]->menu();
    EXPECT_EQ(entries(*options), c.options);
    EXPECT_EQ(entries(*options->actions()[0]->menu()), c.language);
    EXPECT_EQ(entries(*maintenance->actions()[3]->menu()), c.styles);
    EXPECT_EQ(frame.m_F_p_GetNvrView()->m_F_p_GetTree()->topLevelItem(0)->text(0).toStdString(), c.rootText);

    // Nine tool-bar buttons with nine different pictures.
    std::vector<QImage> pictures;
    for (QAction* act : frame.m_F_p_GetToolBar()->actions())
        if (!act->isSeparator())
            pictures.push_back(act->icon().pixmap(16, 16).toImage());
    // Seven divisions, full screen and snapshot make nine. The loops compare each pair once, 36 in
    // all, pixel by pixel at 16 by 16.
    ASSERT_EQ(pictures.size(), 9u);
    for (size_t a = 0; a < pictures.size(); ++a) {
        EXPECT_FALSE(pictures[a].isNull()) << a;
        for (size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << a << " " << b;
    }
}

// Each language is named in itself, so the list is the same in both cases. Its order follows the
// command ids from 1555: "Deutsch" is at index 3 and is chosen by 1558.
const std::vector<std::string> kLanguages = {"繁體中文", "English", "Česko", "Deutsch", "Español", "Polski", "Português", "Slovenská"};
const std::vector<std::string> kOptions = {"Language>", "-", "System Backup", "System Restore"};
const std::vector<std::string> kNvrFunctions = {"NVR Management", "NVR Setting", "NVR Remote UI Setting", "NVR Advanced Setting"};

// The second case shows how texts are put together from parts: "TeilungVerbinden" joins the words
// for Division and Connect without a space, and "NVR Funktion" keeps its fixed prefix.
// "Maintenance" stays English, as the test's file has no text for it.
const TextCase kTexts[] = {
    {"EnglishDefaults", false,
     {"Division", "Function", "Maintenance"},
     {"1 Division", "4 Division", "6 Division", "9 Division", "16 Division", "32 Division", "64 Division", "-",
      "Full Screen", "-", "Snapshot"},
     {"Connect>", "MultiScreen>", "Playback>", "-", "NVR Function>", "DivisionFunction>", "GroupFunction>", "-",
      "e-Map>", "User Management"},
     {"NVR Connect", "DivisionConnect", "GroupConnect", "-", "Disconnect"},
     {"NVR Playback", "DivisionPlayback", "GroupPlayback"},
     kNvrFunctions,
     {"Login", "Options>", "View>", "Display Style>", "About Keldrax DUD", "Exit"},
     kOptions, kLanguages,
     {"Blue Style", "Black Style", "Silver Style", "Aqua Style"},
     {"1 Division", "4 Division", "6 Division", "9 Division", "16 Division", "32 Division", "64 Division", "-",
      "Full Screen"},
     "NVR List"},
    {"LanguageFile", true,
     {"Teilung", "Funktion", "Maintenance"},
     {"1 Teilung", "4 Teilung", "6 Teilung", "9 Teilung", "16 Teilung", "32 Teilung", "64 Teilung", "-",
      "Full Screen", "-", "Snapshot"},
     {"Verbinden>", "MultiScreen>", "Wiedergabe>", "-", "NVR Funktion>", "TeilungFunktion>", "GruppeFunktion>", "-",
      "e-Map>", "User Management"},
     {"NVR Verbinden", "TeilungVerbinden", "GruppeVerbinden", "-", "Disconnect"},
     {"NVR Wiedergabe", "TeilungWiedergabe", "GruppeWiedergabe"},
     kNvrFunctions,
     {"Login", "Options>", "View>", "Display Style>", "Über Keldrax DUD", "Exit"},
     kOptions, kLanguages,
     {"Blau", "Black Style", "Silver Style", "Aqua Style"},
     {"1 Teilung", "4 Teilung", "6 Teilung", "9 Teilung", "16 Teilung", "32 Teilung", "64 Teilung", "-",
      "Full Screen"},
     "Rekorder"},
};
// The case name becomes part of the test name, so it must be unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(Files, MenuTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, ViewListsBarsAndPanesAndTheBarMenuOnlyBars) {
    installRecorders();
    CMainFrame frame(folder.bin);
    QMenu* view = subMenu(topMenu(frame, 2), "View");
    ASSERT_NE(view, nullptr);
    emit view->aboutToShow();
    std::vector<std::string> listed = entries(*view);
    // Sorted because only the set of entries matters here, not the order in which the frame lists
    // its bars and panes.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Division View", "Group View", "NVR View", "PTZ View", "Tool Bar"}));
    emit view->aboutToShow();
    EXPECT_EQ(entries(*view).size(), 5u) << "opened again, listed once";
    // createPopupMenu hands the menu over to its caller, hence the unique_ptr.
    std::unique_ptr<QMenu> bars(frame.createPopupMenu());
    EXPECT_EQ(entries(*bars), std::vector<std::string>{"Tool Bar"});
    // The PTZ pane's dialog is the pane's content, not a window of its own.
    EXPECT_FALSE(frame.m_F_p_GetPTZDlg()->isWindow());
    EXPECT_EQ(frame.m_F_p_GetPane(CMainFrame::vs_nPanePtz)->widget(), frame.m_F_p_GetPTZDlg());
}

// Opens a screen, an e-map viewer and the PTZ controls, each asserted as present first. Without
// that, the checks after logout would also pass if nothing had ever been open.
TEST_F(Commands, LogoutLeavesNothingOpenAndLoginShowsTheDialog) {
    installRecorders();
    CMainFrame frame(folder.bin);
    // Created before show() so that the signal cannot slip by. The wait below runs the event loop
    // in which the start-up and its automatic login finish.
    QSignalSpy started(&frame, &CMainFrame::startUpDone);
    frame.show();
    ASSERT_TRUE(started.wait(kHangMs));
    ASSERT_TRUE(frame.vm_bLoggedIn) << "logged in automatically";
    EXPECT_EQ(recordRights(sysRecord()), "111111111");
    EXPECT_EQ(findCommand(*topMenu(frame, 2), 1535)->text(), "Logout");

    CNVRView* pane = frame.m_F_p_GetNvrView();
    ASSERT_TRUE(frame.m_F_b_RunCommand(1670));
    ASSERT_TRUE(pane->m_F_b_RunCommand(1650));
    // Logging out may hide the window or delete it. A QPointer turns null on deletion, so the
    // check further down accepts both without touching a dead object.
    QPointer<QWidget> screen = frame.m_F_p_GetDivManager()->m_F_p_GetDivContainer(0);
    ASSERT_TRUE(screen && screen->isVisible());
    ASSERT_TRUE(frame.m_F_b_RunCommand(1715));
    QPointer<QWidget> viewer;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowTitle() == "e-Map" && w->isVisible())
            viewer = w;
    ASSERT_TRUE(viewer);
    frame.m_S_SetFocusCamera(0, 0);
    frame.m_F_p_GetPTZDlg()->m_S_EnableByCapability("1111111111");
    ASSERT_TRUE(frame.m_F_p_GetPTZDlg()->m_F_p_Control(CPTZ_Dlg::IDC_UP)->isEnabled());

    ASSERT_TRUE(frame.m_F_b_RunCommand(1535));
    EXPECT_FALSE(frame.vm_bLoggedIn);
    EXPECT_EQ(recordRights(sysRecord()), "000000000");
    // Starts at 0, so the -1 expected below has to be written by the call and cannot be a
    // leftover.
    int mode = 0;
    std::string key;
    frame.m_F_p_GetDivManager()->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(key, "");
    EXPECT_EQ(frame.m_F_p_GetDivManager()->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 6);
    // The PTZ pane has no camera: every control off.
    EXPECT_TRUE(frame.m_F_p_GetPTZDlg()->m_F_s_GetCapability().empty());
    EXPECT_FALSE(frame.m_F_p_GetPTZDlg()->m_F_p_Control(CPTZ_Dlg::IDC_UP)->isEnabled());
    EXPECT_EQ(frame.m_F_p_GetAudio()->camera(), std::make_pair(-1, -1));
    EXPECT_TRUE(!screen || !screen->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer || !viewer->isVisible(); }, kHangMs));
    EXPECT_EQ(findCommand(*topMenu(frame, 2), 1535)->text(), "Login");
    // These ids all name a right in kRows, and logout has cleared the nine rights. The ids of the
    // next loop have right -1 and no selection need, so they stay usable when nobody is logged in.
    for (int id : {1530, 1670, 1695, 1702, 1715, 32801})
        EXPECT_FALSE(frame.m_F_b_IsCommandEnabled(id)) << id;
    for (int id : {1535, 1673, 1556, 215, 1539, 2710, 1540})
        EXPECT_TRUE(frame.m_F_b_IsCommandEnabled(id)) << id;

    // Logged out: the command shows the login dialog; cancelled, the console stays logged out.
    {
        ModalAnswerer answerer;
        // The answer is registered before the command runs, because the dialog has to be dealt
        // with while the command is still busy. The checks after it rely on the dialog being gone.
        answerer.expectDialog("Login", [](QDialog* dialog) { dialog->reject(); });
        ASSERT_TRUE(frame.m_F_b_RunCommand(1535));
    }
    EXPECT_FALSE(frame.vm_bLoggedIn);
    EXPECT_EQ(findCommand(*topMenu(frame, 2), 1535)->text(), "Login");
}

TEST_F(Commands, ClosingTheFrameClosesTheMapViewer) {
    installRecorders();
    CMainFrame frame(folder.bin);
    setRights("111111111");
    ASSERT_TRUE(frame.m_F_b_RunCommand(1715));
    auto viewer = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "e-Map" && w->isVisible())
                return w;
        // The cast gives both return statements the type QWidget*, which the deduced return type
        // of the lambda requires.
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_NE(viewer(), nullptr);
    frame.m_F_b_RunCommand(1715);
    int viewers = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        viewers += w->windowTitle() == "e-Map" && w->isVisible();
    EXPECT_EQ(viewers, 1) << "a second e-map command opens no second viewer";
    ASSERT_TRUE(frame.m_F_b_RunCommand(1540));
    // The viewer may need a few turns of the event loop to close, so this polls up to the limit
    // instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewer() == nullptr; }, kHangMs));
}

TEST_F(Commands, LanguageChangeSavesReloadsAndTellsThePlayer) {
    installRecorders();
    CMainFrame frame(folder.bin);
    setRights("111111111");
    // The player starts with the selected recorder's text, then takes commands as messages.
    ASSERT_TRUE(frame.m_F_b_RunCommand(1695));
    ASSERT_TRUE(folder.waitForLines("start Quillet", 1));
    EXPECT_EQ(ProgramFolder::startOf(folder.lines("start Quillet")[0]),
              "start Quillet cwd=" + folder.bin + " args=NVR_ID=000");
    // Seeing the start line is not enough: the window handle must be live in the shared record
    // before the language command, which is expected to reach the player as a message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dud::platform::isWindowAlive(sysRecord()->hWndPlayer); }, kHangMs));

    ASSERT_TRUE(frame.m_F_b_RunCommand(1558));
    EXPECT_EQ(CAppEnv::s_objEnv.vm_nLanguage, 3);
    EXPECT_TRUE(frame.m_F_b_IsCommandChecked(1558));
    EXPECT_FALSE(frame.m_F_b_IsCommandChecked(1556));
    EXPECT_EQ(savedXml().m_F_s_GetValue("/root/System", "Language", ""), "lang_de.xml");
    EXPECT_EQ(frame.m_F_p_GetMenuBar()->actions()[0]->text(), "Teilung");
    EXPECT_EQ(frame.m_F_p_GetNvrView()->m_F_p_GetTree()->topLevelItem(0)->text(0), "NVR-Liste");
    EXPECT_EQ(frame.m_F_p_GetPane(0)->windowTitle(), "NVR-Ansicht");
    // The language change arrives as message 0 without content. The next 1695 must then add
    // message 1 and no second start, since the player is already running.
    EXPECT_EQ(folder.lines("msg Quillet"), std::vector<std::string>{"msg Quillet 0 "});

    ASSERT_TRUE(frame.m_F_b_RunCommand(1695));
    const QString text = "NVR_ID=000";
    // The message carries UTF-16 in the machine's byte order with a closing zero unit.
    // "NVR_ID=000" has 10 units, so 20 bytes plus 2 give 22, logged as 44 hex digits.
    QByteArray expected(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    expected.append(2, '\0');
    EXPECT_EQ(folder.lines("msg Quillet"),
              (std::vector<std::string>{"msg Quillet 0 ", "msg Quillet 1 " + expected.toHex().toStdString()}));
}

TEST_F(Commands, DisplayStylesDifferAreCheckedAndStored) {
    installRecorders();
    {
        // The block ends this frame's life before the second one is built, so that one can take
        // the style only from the settings.
        CMainFrame frame(folder.bin);
        EXPECT_EQ(frame.m_F_n_GetDisplayStyle(), 217) << "silver by default";
        std::vector<QColor> windows;
        for (int id = 215; id <= 218; ++id) {
            ASSERT_TRUE(frame.m_F_b_RunCommand(id));
            EXPECT_EQ(frame.m_F_n_GetDisplayStyle(), id);
            for (int other = 215; other <= 218; ++other)
                EXPECT_EQ(frame.m_F_b_IsCommandChecked(other), other == id);
            QPalette expected;
            ASSERT_TRUE(dud::console::internal::displayStylePalette(id, expected));
            EXPECT_EQ(QApplication::palette().color(QPalette::Window), expected.color(QPalette::Window));
            EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
            windows.push_back(QApplication::palette().color(QPalette::Window));
        }
        // Clearly different: every pair of window colours apart by more than a shade.
        for (size_t a = 0; a < windows.size(); ++a)
            for (size_t b = a + 1; b < windows.size(); ++b) {
                // The sum of the differences in red, green and blue. Two greys 13 apart in each
                // channel give 39 and fail; 14 apart gives 42 and passes the limit of 40.
                const int distance = std::abs(windows[a].red() - windows[b].red()) +
                                     std::abs(windows[a].green() - windows[b].green()) +
                                     std::abs(windows[a].blue() - windows[b].blue());
                EXPECT_GT(distance, 40) << a << " " << b;
            }
        ASSERT_TRUE(frame.m_F_b_RunCommand(216));
        // The handler is called directly with an id outside 215 to 218. Style 216 was set just
        // before, so both the current style and the stored value must still be 216.
        frame.OnDisplayStyle(300);
        EXPECT_EQ(frame.m_F_n_GetDisplayStyle(), 216) << "an unknown style changes nothing";
        EXPECT_EQ(dud::platform::SettingsStore("Keldrax DUD").value("", "ApplicationLook").toInt(), 216);
    }
    // The next start applies the stored style.
    CMainFrame again(folder.bin);
    EXPECT_EQ(again.m_F_n_GetDisplayStyle(), 216);
}

TEST_F(Commands, AboutShowsTheProductAndItsVersion) {
    installRecorders();
    CMainFrame frame(folder.bin);
    QString line;
    QString okText;
    ModalAnswerer answerer;
    answerer.expectDialog("About Keldrax DUD", [&](QDialog* dialog) {
        // Controls are found by object name, which is the control number as text. The texts are
        // copied into locals because the dialog is finished once the command returns.
        line = dialog->findChild<QLabel*>("1293")->text();
        okText = dialog->findChild<QPushButton*>("1")->text();
        dialog->accept();
    });
    ASSERT_TRUE(frame.m_F_b_RunCommand(2710));
    // The version macro has to be a string literal, as it is joined to the text by the compiler.
    EXPECT_EQ(line, "Keldrax DUD , Ver." DUD_TEST_VERSION);
    EXPECT_EQ(okText, "OK");
}

} // namespace
} // namespace dud::test
