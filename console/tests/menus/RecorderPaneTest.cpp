// The recorder pane on system.xml texts: the tree, its sorts, the selection it publishes, its
// context menu and guards, connect, disconnect and the automatic connect.

#include "MenuTestSupport.h"
#include "LiveAudio.h"

#include <console/CPTZView.h>

#include <console/CWndDivManager_Live.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/WaitFor.h>

#include <QImage>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <map>

namespace dud::test {
namespace {

using RecorderPane = MenuFrame;

// No event loop runs here, so everything read from the tree down to the second m_S_FillTree is the
// work of the CMainFrame constructor.
TEST_F(RecorderPane, BuildsTheTreeFromSystemXml) {
    installRecorders();
    CMainFrame frame(folder.bin);
    CNVRView* pane = frame.m_F_p_GetNvrView();
    ASSERT_NE(pane, nullptr);
    CTreeCtrlEx* tree = pane->m_F_p_GetTree();
    EXPECT_EQ(tree->objectName(), "1640");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "NVR List");
    EXPECT_TRUE(root->font(0).bold());
    // The root carries -1 where recorders and cameras carry a record, and s_F_p_GetRecord turns
    // that into null. Code that walks the tree has to check for null before it reads nKind.
    EXPECT_EQ(root->data(0, Qt::UserRole).toLongLong(), -1);
    EXPECT_EQ(CNVRView::s_F_p_GetRecord(root), nullptr);
    EXPECT_TRUE(root->isExpanded());
    EXPECT_FALSE(root->icon(0).isNull());

    // The ids have gaps, so a row is not a recorder number: row 1 is N002, and row 3 is N010.
    EXPECT_EQ(recorderKeys(*pane), (std::vector<std::string>{"N000", "N002", "N005", "N010"}));
    QTreeWidgetItem* pc = recorderItem(*pane, "N000");
    const stDef_TreeItem* record = CNVRView::s_F_p_GetRecord(pc);
    EXPECT_EQ(pc->text(0), "B");
    EXPECT_EQ(record->nKind, 1);
    EXPECT_EQ(record->nCount, 3);
    EXPECT_EQ(CNVRView::s_F_p_GetRecord(recorderItem(*pane, "N002"))->nKind, 2);
    // Cameras: in document order; off and without Enable in grey, on in the native colour.
    ASSERT_EQ(pc->childCount(), 3);
    const std::vector<std::pair<const char*, uint32_t>> cameras = {
        {"hall", CTreeCtrlEx::vs_nNativeColour}, {"yard", 0xC8C8C8}, {"roof", 0xC8C8C8}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pc->child(i)->text(0), cameras[size_t(i)].first);
        EXPECT_EQ(CNVRView::s_F_p_GetRecord(pc->child(i))->nKind, 3);
        EXPECT_EQ(CTreeCtrlEx::s_F_n_GetItemColor(pc->child(i)), cameras[size_t(i)].second) << i;
    }
    // The icons by kind: the recorder kinds and the camera differ from each other.
    const auto imageOf = [](QTreeWidgetItem* item) { return item->icon(0).pixmap(16, 16).toImage(); };
    // QIcon has no equality operator, so both icons are drawn at 16 by 16 and compared pixel by
    // pixel.
    EXPECT_NE(imageOf(pc), imageOf(recorderItem(*pane, "N002")));
    EXPECT_NE(imageOf(pc), imageOf(pc->child(0)));
    EXPECT_NE(imageOf(root), imageOf(pc));

    // The first recorder in sort order is selected and published.
    EXPECT_EQ(tree->currentItem(), pc);
    EXPECT_EQ(pane->m_F_s_GetSelectedKey(), "N000");
    // The group tree is built last and publishes its own pane; this pane's build publishes 0.
    EXPECT_EQ(frame.vm_nActivePane, 1);
    // Filling again by hand moves vm_nActivePane from the 1 checked above to 0, which shows that
    // this call publishes the pane. The selection falls on N000 again, a recorder of kind 1 with
    // three cameras, hence a camera but no remote setup in the flags below.
    pane->m_S_FillTree();
    EXPECT_EQ(frame.vm_nActivePane, 0);
    EXPECT_TRUE(frame.vm_bNvrSelected);
    EXPECT_TRUE(frame.vm_bNvrHasCamera);
    EXPECT_FALSE(frame.vm_bNvrRemoteSetup);
}

// One sort command with the recorder order it must give, top to bottom, and its text in the sort
// menu. The command number also names the icon resource, so 32820 belongs to :/console/32820.png.
struct SortCase {
    int command;
    std::vector<std::string> keys;
    const char* text;
};
void PrintTo(const SortCase& c, std::ostream* os) { *os << c.command; }

class RecorderSort : public RecorderPane, public ::testing::WithParamInterface<SortCase> {};

TEST_P(RecorderSort, OrdersTheRecordersAndShowsTheCommand) {
    const SortCase& c = GetParam();
    installRecorders();
    CMainFrame frame(folder.bin);
    CNVRView* pane = frame.m_F_p_GetNvrView();
    // The pointer is taken before the sort and used after it. OnSort therefore has to move the
    // existing items with their cameras; a sort that rebuilt the tree would leave this pointer
    // dangling.
    QTreeWidgetItem* n000 = recorderItem(*pane, "N000");
    pane->OnSort(c.command);
    EXPECT_EQ(pane->m_F_n_GetSortCommand(), c.command);
    EXPECT_EQ(recorderKeys(*pane), c.keys);
    EXPECT_EQ(n000->childCount(), 3) << "cameras stay under their recorder";
    EXPECT_EQ(n000->child(1)->text(0), "yard");
    EXPECT_EQ(pane->m_F_p_GetSortButton()->icon().pixmap(16, 16).toImage(),
              QIcon(QString(":/console/%1.png").arg(c.command)).pixmap(16, 16).toImage());

    // The sort menu: the six texts, the current one checked.
    QMenu* menu = pane->m_F_p_GetSortButton()->menu();
    ASSERT_NE(menu, nullptr);
    // The menu is never popped up here, so the signal QMenu sends just before showing is emitted
    // by hand. Whatever the pane connects to it has then run before the check marks are read.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 6);
    for (QAction* act : menu->actions())
        EXPECT_EQ(act->isChecked(), act->data().toInt() == c.command) << act->data().toInt();
    EXPECT_EQ(findCommand(*menu, c.command)->text(), c.text);

    // Choosing the current command again does nothing, not even a re-sort.
    QTreeWidgetItem* root = pane->m_F_p_GetTree()->topLevelItem(0);
    // Puts the last recorder first to get an order the current sort would not give: for 32820 the
    // row becomes N010, N000, N002, N005. A re-sort would restore c.keys and fail the comparison
    // below. takeChild hands the item over to the caller and insertChild gives it back to the
    // tree, so nothing leaks.
    QTreeWidgetItem* last = root->takeChild(root->childCount() - 1);
    root->insertChild(0, last);
    const std::vector<std::string> shuffled = recorderKeys(*pane);
    findCommand(*menu, c.command)->trigger();
    EXPECT_EQ(recorderKeys(*pane), shuffled);
}

// The first three commands sort upwards, and each command plus 3 gives the same rows reversed, as
// 32821 and 32824 do. Names compare by character code, which puts the capital Z before the small
// a. The key lists depend on the recorders that installRecorders writes, so a change there has to
// be carried over here.
const SortCase kSorts[] = {
    {32820, {"N000", "N002", "N005", "N010"}, "Sort By NVR ID (ASC)"},
    {32821, {"N000", "N005", "N010", "N002"}, "Sort By NVR Name (ASC)"},     // B < Z < a < b
    {32822, {"N005", "N002", "N010", "N000"}, "Sort By NVR Camera Count (ASC)"},
    {32823, {"N010", "N005", "N002", "N000"}, "Sort By NVR ID (DESC)"},      // N010 after N002: by number
    {32824, {"N002", "N010", "N005", "N000"}, "Sort By NVR Name (DESC)"},
    {32825, {"N000", "N010", "N002", "N005"}, "Sort By NVR Camera Count (DESC)"},
};
// The command number becomes the test name's suffix, so it has to be unique within the table.
INSTANTIATE_TEST_SUITE_P(Commands, RecorderSort, ::testing::ValuesIn(kSorts),
                         [](const auto& info) { return std::to_string(info.param.command); });

TEST_F(RecorderPane, AnEmptyTreePublishesNothingSelected) {
    installSystemXml("<root><NVR/></root>");
    CMainFrame frame(folder.bin);
    // Both flags are raised first, so the false values below can only come from m_S_FillTree and
    // not from a default. The root item stays even when the list is empty.
    frame.vm_bNvrSelected = true;
    frame.vm_bNvrRemoteSetup = true;
    frame.m_F_p_GetNvrView()->m_S_FillTree();
    EXPECT_EQ(frame.m_F_p_GetNvrView()->m_F_p_GetTree()->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(frame.m_F_p_GetNvrView()->m_F_s_GetSelectedKey().isEmpty());
    EXPECT_EQ(frame.vm_nActivePane, 0);
    EXPECT_FALSE(frame.vm_bNvrSelected);
    EXPECT_FALSE(frame.vm_bNvrRemoteSetup);
}

TEST_F(RecorderPane, EachRecorderTakesItsOwnCamerasWhateverItsCount) {
    // N000 claims five cameras and has one; N001 claims none and has two; N002 has a type no
    // recorder has.
    installSystemXml(R"(<root><NVR>
        <N000 Name="one" Type="0" CamCount="5"><C000 Name="a0" Enable="1"/></N000>
        <N001 Name="two" Type="1" CamCount="0"><C000 Name="b0" Enable="1"/><C001 Name="b1" Enable="1"/></N001>
        <N002 Name="odd" Type="7" CamCount="1"><C000 Name="c0" Enable="1"/></N002>
      </NVR></root>)");
    CMainFrame frame(folder.bin);
    CNVRView* pane = frame.m_F_p_GetNvrView();
    // A null item gives an empty list, so a recorder missing from the tree shows up as a failed
    // comparison and not as a crash.
    auto children = [&](const char* key) {
        std::vector<std::string> out;
        QTreeWidgetItem* item = recorderItem(*pane, key);
        for (int i = 0; item && i < item->childCount(); ++i)
            out.push_back(item->child(i)->text(0).toStdString());
        return out;
    };
    EXPECT_EQ(children("N000"), std::vector<std::string>{"a0"});
    EXPECT_EQ(children("N001"), (std::vector<std::string>{"b0", "b1"}));
    EXPECT_EQ(children("N002"), std::vector<std::string>{"c0"});
    // CamCount is still what the sort reads.
    pane->OnSort(32822);
    // By CamCount the order is N001 with 0, N002 with 1, N000 with 5. Sorting by the cameras
    // really present would put N001, which has two, last.
    EXPECT_EQ(recorderKeys(*pane), (std::vector<std::string>{"N001", "N002", "N000"}));

    // The odd type draws as a PC recorder and offers no remote setup.
    QTreeWidgetItem* odd = recorderItem(*pane, "N002");
    EXPECT_EQ(CNVRView::s_F_p_GetRecord(odd)->nKind, 1);
    EXPECT_EQ(odd->icon(0).pixmap(16, 16).toImage(), recorderItem(*pane, "N000")->icon(0).pixmap(16, 16).toImage());
    std::unique_ptr<QMenu> menu = pane->m_F_p_BuildContextMenu(odd);
    ASSERT_NE(menu, nullptr);
    // An embedded recorder's menu goes on after "NVR Setting" with three remote entries, so this
    // text in last place shows that none of them was added.
    EXPECT_EQ(entries(*menu).back(), "NVR Setting");
    EXPECT_FALSE(frame.vm_bNvrRemoteSetup);
}

TEST_F(RecorderPane, ContextMenuByItemKind) {
    installRecorders();
    CMainFrame frame(folder.bin);
    // Has to come after the frame is constructed, which writes its own count, and before the menus
    // are built, because "Multi Screen" gets one entry for each counted monitor.
    sysRecord()->byMonitorCount = 2;   // over the frame's count of this platform's one screen
    setRights("111111111");
    CNVRView* pane = frame.m_F_p_GetNvrView();

    // Building a menu also selects the item it is built for and publishes the selection. The tests
    // below use the call for that effect alone, too. The caller owns the menu that comes back.
    std::unique_ptr<QMenu> pc = pane->m_F_p_BuildContextMenu(recorderItem(*pane, "N000"));
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(entries(*pc), (std::vector<std::string>{"Connect>", "Multi Screen>", "Playback", "-", "NVR Setting"}));
    EXPECT_EQ(entries(*pc->actions()[0]->menu()), (std::vector<std::string>{"Connect", "Disconnect"}));
    EXPECT_EQ(entries(*pc->actions()[1]->menu()), (std::vector<std::string>{"Screen 1", "Screen 2"}));
    // The screen entries sit in a submenu, so findCommand has to search below the top level. Their
    // ids count up from 1650, which makes "Screen 2" 1651.
    EXPECT_EQ(findCommand(*pc, 1650)->data().toInt(), 1650);
    EXPECT_EQ(findCommand(*pc, 1651)->data().toInt(), 1651);

    std::unique_ptr<QMenu> embedded = pane->m_F_p_BuildContextMenu(recorderItem(*pane, "N002"));
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(entries(*embedded), (std::vector<std::string>{"Connect>", "Multi Screen>", "Playback", "-", "NVR Setting",
                                                            "NVR Remote UI Setting", "NVR Advanced Setting",
                                                            "Remote Setting"}));
    EXPECT_EQ(findCommand(*embedded, 1606)->text(), "Remote Setting");
    EXPECT_EQ(pane->m_F_s_GetSelectedKey(), "N002");
    EXPECT_TRUE(frame.vm_bNvrRemoteSetup);

    // A camera: selected, no menu, the selection state unchanged.
    QTreeWidgetItem* camera = recorderItem(*pane, "N010")->child(0);
    // m_F_s_GetSelectedKey names the last recorder chosen, not the current item. After a click on
    // a camera of N010 it still says N002.
    EXPECT_EQ(pane->m_F_p_BuildContextMenu(camera), nullptr);
    EXPECT_EQ(pane->m_F_p_GetTree()->currentItem(), camera);
    EXPECT_EQ(pane->m_F_s_GetSelectedKey(), "N002");
    EXPECT_TRUE(frame.vm_bNvrSelected);
    // The root: no menu, nothing selected any more.
    EXPECT_EQ(pane->m_F_p_BuildContextMenu(pane->m_F_p_GetTree()->topLevelItem(0)), nullptr);
    // With the root chosen the key keeps its old value, so only vm_bNvrSelected tells whether a
    // recorder is selected. Code that looks at the key alone would still act on N002.
    EXPECT_FALSE(frame.vm_bNvrSelected);
    EXPECT_FALSE(frame.vm_bNvrRemoteSetup);
    EXPECT_EQ(pane->m_F_s_GetSelectedKey(), "N002") << "the key stays";
    // QTreeWidget::itemAt returns null for a spot without an item, so a null argument has to give
    // no menu as well.
    EXPECT_EQ(pane->m_F_p_BuildContextMenu(nullptr), nullptr);
}

// One recorder and one rights string with the commands they must leave enabled. Each character of
// the string is one right, and '0' denies it.
struct PaneGuardCase {
    const char* name;
    const char* recorder;
    const char* rights;
    // 1600 (the recorder setting), 1601, 1602, 1603, 1604, 1605, 1606, 1650, 32782 (the recorder list)
    std::vector<bool> enabled;
};
void PrintTo(const PaneGuardCase& c, std::ostream* os) { *os << c.name; }

class RecorderPaneGuards : public RecorderPane, public ::testing::WithParamInterface<PaneGuardCase> {};

TEST_P(RecorderPaneGuards, FollowRightsAndCameras) {
    const PaneGuardCase& c = GetParam();
    installRecorders();
    CMainFrame frame(folder.bin);
    setRights(c.rights);
    CNVRView* pane = frame.m_F_p_GetNvrView();
    // Called only to select the recorder; the menu itself is destroyed at the end of the
    // statement.
    pane->m_F_p_BuildContextMenu(recorderItem(*pane, c.recorder));
    const int ids[] = {1600, 1601, 1602, 1603, 1604, 1605, 1606, 1650, 32782};
    std::vector<bool> enabled;
    for (int id : ids)
        enabled.push_back(pane->m_F_b_IsCommandEnabled(id));
    EXPECT_EQ(enabled, c.enabled);
    // The six sort commands stay enabled in every case, even with all rights denied.
    for (int sort = 32820; sort <= 32825; ++sort)
        EXPECT_TRUE(pane->m_F_b_IsCommandEnabled(sort)) << sort;

    // With handlers of the test's own, 1600 follows right 3 as 32782 does.
    int ran = 0;
    // The handlers replace the real ones, so running a command only raises the counter and opens
    // no dialog that would block the test.
    pane->m_S_SetCommandHandler(1600, [&] { ++ran; });
    pane->m_S_SetCommandHandler(32782, [&] { ++ran; });
    // A string too short to reach position 3 counts as a denied right: "11" gives false here
    // without reading past its end.
    const bool nvrSetting = std::string(c.rights).size() > 3 && c.rights[3] != '0';
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(1600), nvrSetting);
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(32782), nvrSetting);
    // A disabled command makes m_F_b_RunCommand return false and its handler is not called, so ran
    // stays 0.
    EXPECT_EQ(pane->m_F_b_RunCommand(1600), nvrSetting);
    EXPECT_EQ(ran, nvrSetting ? 1 : 0);
    const auto toolButtons = pane->m_F_p_GetToolBar()->actions();
    ASSERT_FALSE(toolButtons.isEmpty());
    EXPECT_EQ(toolButtons.back()->isEnabled(), nvrSetting) << "the tool bar's button follows at once";
}

// Position 0 governs 1603 and 1650, position 1 governs 1605, and position 3 governs 1600, 1601,
// 1602, 1606 and 32782. 1604 needs no right. A recorder without cameras loses 1603, 1605 and 1650
// even with all rights. 1606 is enabled for N000 although that recorder's menu does not list it:
// the guard looks at the right, while the menu looks at the kind of recorder.
const PaneGuardCase kPaneGuards[] = {
    {"AllRights", "N000", "111111111", {true, true, true, true, true, true, true, true, true}},
    {"NoRights", "N000", "000000000", {false, false, false, false, true, false, false, false, false}},
    {"LiveOnly", "N000", "100000000", {false, false, false, true, true, false, false, true, false}},
    {"PlaybackOnly", "N000", "010000000", {false, false, false, false, true, true, false, false, false}},
    {"SettingOnly", "N000", "000100000", {true, true, true, false, true, false, true, false, true}},
    {"NoCameras", "N005", "111111111", {true, true, true, false, true, false, true, false, true}},
    {"ShortRights", "N000", "11", {false, false, false, true, true, true, false, true, false}},
};
INSTANTIATE_TEST_SUITE_P(Cases, RecorderPaneGuards, ::testing::ValuesIn(kPaneGuards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecorderPane, ConnectDisconnectAndTheAutomaticConnect) {
    installRecorders();
    CMainFrame frame(folder.bin);
    frame.show();
    CWndDivManager_Live* wall = frame.m_F_p_GetDivManager();
    ASSERT_NE(wall, nullptr);
    setRights("111111111");
    CNVRView* pane = frame.m_F_p_GetNvrView();
    nsDUD::stDef_SYS_INFO* sys = sysRecord();
    // Both values differ from the 0 and 10 expected after the connect, so finding those shows that
    // the command wrote them.
    sys->byConnectKind = 2;
    sys->byConnectNumber = 7;

    pane->m_F_p_BuildContextMenu(recorderItem(*pane, "N010"));
    ASSERT_TRUE(pane->m_F_b_RunCommand(1603));
    int mode = -1;
    std::string key;
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(key, "N010");
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 1) << "two enabled cameras: four tiles";
    EXPECT_EQ(sys->byConnectKind, 0);
    // The number is the one in the key: N010 is stored as 10.
    EXPECT_EQ(sys->byConnectNumber, 10);
    EXPECT_TRUE(CAppEnv::s_objEnv.vm_bLiveViewConnected);

    // Gives the PTZ pane a camera and working controls. Without this the checks after the
    // disconnect would pass on a pane that had been off all along.
    frame.m_S_SetFocusCamera(10, 1);
    frame.m_F_p_GetPTZDlg()->m_S_EnableByCapability("1111111111");
    ASSERT_TRUE(frame.m_F_p_GetPTZDlg()->m_F_p_Control(CPTZ_Dlg::IDC_UP)->isEnabled());
    // The stored layout is set to 3 while the wall shows 1, so the 3 read after the disconnect
    // must come from the record and is not left over from the connect.
    sys->byDivision = 3;
    ASSERT_TRUE(pane->m_F_b_RunCommand(1604));
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(key, "");
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 3) << "the stored layout, empty";
    EXPECT_FALSE(CAppEnv::s_objEnv.vm_bLiveViewConnected);
    EXPECT_EQ(sys->byConnectKind, 0) << "kind and number stay";
    EXPECT_EQ(sys->byConnectNumber, 10);
    // The PTZ pane has no camera: every control off.
    EXPECT_TRUE(frame.m_F_p_GetPTZDlg()->m_F_s_GetCapability().empty());
    EXPECT_FALSE(frame.m_F_p_GetPTZDlg()->m_F_p_Control(CPTZ_Dlg::IDC_UP)->isEnabled());
    EXPECT_EQ(frame.m_F_p_GetAudio()->camera(), std::make_pair(-1, -1));

    // The saved selection of the last close reaches the pane's connect.
    {
        // The lock lasts until the closing brace. Without the block, m_S_AutoConnect would run
        // with the configuration still locked by this test.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        xml->m_F_b_SetValue("/root/System", "AutoConnet", 2);
        xml->m_F_b_SetValue("/root/System/Connect", "Type", 0);
        xml->m_F_b_SetValue("/root/System/Connect", "ID", 2);
    }
    // The record still says 10 from the manual connect while the XML says 2, so ending up on N002
    // shows that the saved selection decides.
    frame.m_S_AutoConnect();
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(key, "N002");
    EXPECT_EQ(sys->byConnectNumber, 2);
    EXPECT_TRUE(CAppEnv::s_objEnv.vm_bLiveViewConnected);
}

// The monitor entries of the main menu and of the pane's menu, read in a child process whose
// offscreen platform has `screens` screens.
struct ScreensCase {
    // The two strings are what the child prints for each menu: command id and text of each entry,
    // joined by "|".
    int screens;
    std::string main;
    std::string pane;
};
void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.screens; }

class MonitorEntries : public RecorderPane, public ::testing::WithParamInterface<ScreensCase> {};

// The screens belong to the platform plugin, which is loaded when the application object is made.
// The running test cannot change their number, so each case starts a process of its own.
TEST_P(MonitorEntries, OnePerScreenAndTenAtMost) {
    const ScreensCase& c = GetParam();
    installRecorders();
    const std::string config = tempDir() + "/screens.json";
    {
        // The inner block closes the file, and so flushes it, before the child starts and reads
        // it.
        std::ofstream out(config);
        out << R"({"screens": [)";
        // The screens stand side by side, each 640 wide: three of them start at x = 0, 640 and
        // 1280.
        for (int i = 0; i < c.screens; ++i)
            out << (i ? "," : "") << R"({"name": "s)" << i << R"(", "x": )" << i * 640
                << R"(, "y": 0, "width": 640, "height": 480, "logicalDpi": 96})";
        out << "]}";
    }
    ChildProcess child;
    ASSERT_TRUE(child.start(testsBinDir() + "/MenuScreensChild", {folder.bin},
                            {"QT_QPA_PLATFORM=offscreen:configfile=" + config}));
    std::map<std::string, std::string> lines;
    // Reading ends at "done", or when no further line arrives in time.
    while (auto line = child.readLine(dud::test::kHangMs)) {
        if (*line == "done")
            break;
        // A line looks like "main: 1680 Screen 1". The colon is at 4, so the name is the first
        // four characters and the value starts at 6, after the blank. Lines without a colon are
        // passed over.
        const size_t colon = line->find(':');
        if (colon != std::string::npos)
            lines[line->substr(0, colon)] = line->substr(colon + 2);
    }
    EXPECT_EQ(child.waitExit(dud::test::kHangMs), 0);
    // A line the child never printed reads as an empty string from the map and fails the
    // comparison.
    EXPECT_EQ(lines["main"], c.main);
    EXPECT_EQ(lines["pane"], c.pane);
}

// Ids run from 1680 in the main menu and from 1650 in the pane's menu. With twelve screens both
// stop at the tenth entry, 1689 and 1659.
const ScreensCase kScreens[] = {
    {1, "1680 Screen 1", "1650 Screen 1"},
    {3, "1680 Screen 1|1681 Screen 2|1682 Screen 3", "1650 Screen 1|1651 Screen 2|1652 Screen 3"},
    {12,
     "1680 Screen 1|1681 Screen 2|1682 Screen 3|1683 Screen 4|1684 Screen 5|1685 Screen 6|1686 Screen 7|"
     "1687 Screen 8|1688 Screen 9|1689 Screen 10",
     "1650 Screen 1|1651 Screen 2|1652 Screen 3|1653 Screen 4|1654 Screen 5|1655 Screen 6|1656 Screen 7|"
     "1657 Screen 8|1658 Screen 9|1659 Screen 10"},
};
INSTANTIATE_TEST_SUITE_P(Screens, MonitorEntries, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::to_string(info.param.screens); });

} // namespace
} // namespace dud::test
