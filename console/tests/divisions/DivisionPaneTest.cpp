// The division and group panes on the fixture configuration: tree shape and pictures, sorts,
// the selection they publish, guards by right, connect, monitors, playback and the reconnect.

#include "DivisionTestSupport.h"

#include <console/CWndDivManager_Live.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <QDockWidget>
#include <QImage>
#include <QToolBar>
#include <QToolButton>

namespace dud::test {
namespace {

using DivisionPane = MenuFrame;

// The configuration is installed before the frame is built. No fill is called here, so the test
// reads the trees as construction leaves them.
TEST_F(DivisionPane, BuildsBothTreesWithTheirPictures) {
    installDivisions();
    CMainFrame frame(folder.bin);
    CDivisionView* division = frame.m_F_p_GetDivisionView();
    CGroupView* group = frame.m_F_p_GetGroupView();
    ASSERT_NE(division, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(frame.m_F_p_GetPane(CMainFrame::vs_nPaneDivision)->widget(), division);
    EXPECT_EQ(frame.m_F_p_GetPane(CMainFrame::vs_nPaneGroup)->widget(), group);

    // One row per pane, so the same checks run on both. listCommand is the number stored as data
    // in the tool bar's list action.
    struct Expect {
        CDivGroupView* pane;
        const char* tree;
        const char* toolBar;
        const char* rootText;
        const char* sortTip;
        const char* listTip;
        int listCommand;
    };
    for (const Expect& e : {Expect{division, "2140", "353", "Division List", "Division Sort", "Division Management", 32774},
                            Expect{group, "1840", "313", "Group List", "Group Sort", "Group Management", 32772}}) {
        SCOPED_TRACE(e.tree);
        CTreeCtrlEx* tree = e.pane->m_F_p_GetTree();
        EXPECT_EQ(tree->objectName(), e.tree);
        EXPECT_EQ(e.pane->m_F_p_GetToolBar()->objectName(), e.toolBar);
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        EXPECT_EQ(root->text(0), e.rootText);
        EXPECT_TRUE(root->font(0).bold());
        // toLongLong() gives 0 when no data is set, so -1 shows that the root really carries the
        // value.
        EXPECT_EQ(root->data(0, Qt::UserRole).toLongLong(), -1);
        EXPECT_TRUE(root->isExpanded());
        EXPECT_EQ(e.pane->m_F_p_GetSortButton()->toolTip(), e.sortTip);
        // The action is looked up by its command number because its text is empty, as checked
        // below.
        QAction* list = nullptr;
        for (QAction* act : e.pane->m_F_p_GetToolBar()->actions())
            if (act->data().toInt() == e.listCommand)
                list = act;
        // The assertion leaves the test here on null, before the pointer is used.
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->toolTip(), e.listTip);
        EXPECT_TRUE(list->text().isEmpty());
        EXPECT_FALSE(list->icon().isNull());
    }

    // Divisions by number; each lists its own members, whatever its Count says.
    EXPECT_EQ(topKeys(*division), (std::vector<std::string>{"D000", "D001", "D003", "D010"}));
    EXPECT_EQ(topItem(*division, "D003")->text(0), "beta");
    EXPECT_EQ(memberNames(*division, "D003"), (std::vector<std::string>{"hall", "gate"}));
    EXPECT_EQ(memberNames(*division, "D000"), std::vector<std::string>{"door"});
    EXPECT_EQ(memberNames(*division, "D001"), std::vector<std::string>{"roof"});
    EXPECT_TRUE(memberNames(*division, "D010").empty());
    // D001 lists one member but its record keeps the stored Count of 5: the number is carried
    // along and does not limit or pad the tree.
    EXPECT_EQ(CTreePane::s_F_p_GetRecord(topItem(*division, "D001"))->nCount, 5);
    // The kind is the layout plus one and also picks the picture. D003 has layout 3, so kind 4 and
    // picture 4; D001 has no DivType, which counts as 0, so kind 1 and picture 1.
    EXPECT_EQ(CTreePane::s_F_p_GetRecord(topItem(*division, "D003"))->nKind, 4);
    EXPECT_EQ(CTreePane::s_F_p_GetRecord(topItem(*division, "D001"))->nKind, 1) << "DivType absent counts as 0";

    // Pictures: the root, one per layout, the member camera; none for a layout the wall does not know.
    const char* strip = ":/console/354.png";
    EXPECT_EQ(iconImage(division->m_F_p_GetTree()->topLevelItem(0)), stripPicture(strip, 0));
    EXPECT_EQ(iconImage(topItem(*division, "D000")), stripPicture(strip, 2));
    EXPECT_EQ(iconImage(topItem(*division, "D001")), stripPicture(strip, 1));
    EXPECT_EQ(iconImage(topItem(*division, "D003")), stripPicture(strip, 4));
    EXPECT_EQ(iconImage(topItem(*division, "D003")->child(0)), stripPicture(strip, 8));
    EXPECT_TRUE(topItem(*division, "D010")->icon(0).isNull());
    // All nine pictures are compared in pairs. If two were alike, the checks above could pass with
    // the wrong index.
    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            EXPECT_NE(stripPicture(strip, a), stripPicture(strip, b)) << a << " " << b;

    EXPECT_EQ(topKeys(*group), (std::vector<std::string>{"G000", "G001"}));
    EXPECT_EQ(memberNames(*group, "G001"), (std::vector<std::string>{"hall", "roof"}));
    EXPECT_EQ(iconImage(topItem(*group, "G001")), stripPicture(":/console/317.png", 1));
    EXPECT_EQ(iconImage(topItem(*group, "G001")->child(1)), stripPicture(":/console/317.png", 2));
    EXPECT_NE(stripPicture(":/console/317.png", 1), stripPicture(":/console/317.png", 2));

    // Both first items are selected; the group pane, built last, is the active one.
    EXPECT_EQ(division->m_F_s_GetSelectedKey(), "D000");
    // Each pane keeps its own selected key, while vm_nActivePane is shared by them: 2 stands for
    // the division pane, 1 for the group pane.
    EXPECT_EQ(group->m_F_s_GetSelectedKey(), "G000");
    EXPECT_EQ(frame.vm_nActivePane, 1);
    EXPECT_TRUE(frame.vm_bDivisionSelected);
    EXPECT_TRUE(frame.vm_bGroupSelected);
}

TEST_F(DivisionPane, WithoutElementsOnlyTheRootAndNothingSelected) {
    installSystemXml("<root><NVR/></root>");
    CMainFrame frame(folder.bin);
    // The flag is set by hand first, so finding it false at the end proves that the fill clears
    // it.
    frame.vm_bDivisionSelected = true;
    CDivisionView* division = frame.m_F_p_GetDivisionView();
    division->m_S_FillTree();
    EXPECT_EQ(division->m_F_p_GetTree()->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(division->m_F_s_GetSelectedKey().isEmpty());
    // Filling the division pane makes it the active one even when only the root is left.
    EXPECT_EQ(frame.vm_nActivePane, 2);
    EXPECT_FALSE(frame.vm_bDivisionSelected);
}

TEST_F(DivisionPane, NamesAreWholeAndAnUnreadableConfigurationLeavesTheRoots) {
    // The camera name has 80 characters and the division name 81. The extra "x" keeps them apart,
    // so a name cut short or taken from the wrong element would show.
    const std::string longName(80, 'n');
    installSystemXml("<root><NVR><N000 Name=\"r\"><C000 Name=\"" + longName + "\" Enable=\"1\"/></N000></NVR>"
                     "<Division><D000 Name=\"" + longName + "x\" DivType=\"2\"><C000 NVR=\"0\" Cam=\"0\"/></D000></Division></root>");
    CMainFrame frame(folder.bin);
    frame.show();
    setRights("111111111");
    CDivisionView* division = frame.m_F_p_GetDivisionView();
    EXPECT_EQ(topItem(*division, "D000")->text(0).toStdString(), longName + "x");
    EXPECT_EQ(memberNames(*division, "D000"), std::vector<std::string>{longName});

    // A configuration that no longer parses: only the roots, nothing selected.
    installSystemXml("<root>");
    // The division tree held D000 until now. A child count of 0 after the refill shows that old
    // elements are dropped even when the new text yields none.
    division->m_S_FillTree();
    frame.m_F_p_GetGroupView()->m_S_FillTree();
    EXPECT_EQ(division->m_F_p_GetTree()->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(frame.m_F_p_GetGroupView()->m_F_p_GetTree()->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(division->m_F_s_GetSelectedKey().isEmpty());
    EXPECT_FALSE(frame.vm_bGroupSelected);
}

// keys is the expected tree order from top to bottom. command is passed to OnSort and is also the
// name of the picture the sort button must show.
struct SortCase {
    bool division;
    int command;
    std::vector<std::string> keys;
    const char* text;   // null: the recorder pane's text of the same command (a shared key)
};
// GoogleTest finds this overload through the namespace of SortCase, so it has to stay beside the
// struct. A failing case then prints as "division 32821" instead of raw bytes.
void PrintTo(const SortCase& c, std::ostream* os) { *os << (c.division ? "division " : "group ") << c.command; }

class DivisionSort : public DivisionPane, public ::testing::WithParamInterface<SortCase> {};

TEST_P(DivisionSort, OrdersTheElementsAndShowsTheCommand) {
    const SortCase& c = GetParam();
    installDivisions();
    CMainFrame frame(folder.bin);
    // Both branches are cast to the base class because a conditional expression finds no common
    // type for pointers to two different derived classes.
    CDivGroupView* pane = c.division ? static_cast<CDivGroupView*>(frame.m_F_p_GetDivisionView())
                                     : static_cast<CDivGroupView*>(frame.m_F_p_GetGroupView());
    pane->OnSort(c.command);
    EXPECT_EQ(pane->m_F_n_GetSortCommand(), c.command);
    EXPECT_EQ(topKeys(*pane), c.keys);
    // QIcon has no equality operator, so both icons are rendered at 16 x 16 and compared as
    // images. Command 32820, for example, must show 32820.png.
    EXPECT_EQ(pane->m_F_p_GetSortButton()->icon().pixmap(16, 16).toImage(),
              QIcon(QString(":/console/%1.png").arg(c.command)).pixmap(16, 16).toImage());
    QMenu* menu = pane->m_F_p_GetSortButton()->menu();
    // The menu is never opened in this test, so the signal is emitted by hand. Whatever the menu
    // updates on opening is then done before its entries are read.
    emit menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 6);
    // The comparison covers both directions: the command in force must be checked and the other
    // five must not be.
    for (QAction* act : menu->actions())
        EXPECT_EQ(act->isChecked(), act->data().toInt() == c.command) << act->data().toInt();
    if (c.text) {
        EXPECT_EQ(findCommand(*menu, c.command)->text(), c.text);
    } else {
        // With a null text the wording is taken from the recorder pane's menu, which needs the
        // same signal before it is read.
        QMenu* recorders = frame.m_F_p_GetNvrView()->m_F_p_GetSortButton()->menu();
        emit recorders->aboutToShow();
        EXPECT_EQ(findCommand(*menu, c.command)->text(), findCommand(*recorders, c.command)->text());
    }
}

// Adding 3 to a command reverses its order: 32821 gives D000, D003, D001, D010 and 32824 the same
// list backwards. 32822 puts D001 behind D003 although D001 lists one member and D003 two, so that
// order does not come from the members shown; the stored Count of D001 is 5.
const SortCase kSorts[] = {
    {true, 32820, {"D000", "D001", "D003", "D010"}, "Sort By Division ID (ASC)"},
    {true, 32821, {"D000", "D003", "D001", "D010"}, "Sort By Division Name (ASC)"},
    {true, 32822, {"D010", "D000", "D003", "D001"}, nullptr},
    {true, 32823, {"D010", "D003", "D001", "D000"}, "Sort By Division ID (DESC)"},
    {true, 32824, {"D010", "D001", "D003", "D000"}, "Sort By Division Name (DESC)"},
    {true, 32825, {"D001", "D003", "D000", "D010"}, nullptr},
    {false, 32821, {"G000", "G001"}, "Sort By Group Name (ASC)"},       // "G-zero" < "g-one"
    {false, 32822, {"G000", "G001"}, nullptr},
    {false, 32823, {"G001", "G000"}, "Sort By Group ID (DESC)"},
    {false, 32824, {"G001", "G000"}, "Sort By Group Name (DESC)"},
    {false, 32825, {"G001", "G000"}, nullptr},
};
// The suffix must be unique within the suite and made of letters and digits. 32821 is in the table
// for both panes, so the number alone would clash; the names are Division32821 and Group32821.
INSTANTIATE_TEST_SUITE_P(Commands, DivisionSort, ::testing::ValuesIn(kSorts), [](const auto& info) {
    return std::string(info.param.division ? "Division" : "Group") + std::to_string(info.param.command);
});

TEST_F(DivisionPane, SelectionPublishesAndMembersChangeNothing) {
    installDivisions();
    CMainFrame frame(folder.bin);
    // The count is set before the menu is built, because the Multi Screen entries follow it: 2
    // gives Screen 1 and Screen 2.
    sysRecord()->byMonitorCount = 2;
    setRights("111111111");
    CDivisionView* division = frame.m_F_p_GetDivisionView();
    CGroupView* group = frame.m_F_p_GetGroupView();

    // Building the context menu also selects the item, as a right click would. The key, the active
    // pane and the flags checked below are results of this call.
    std::unique_ptr<QMenu> menu = division->m_F_p_BuildContextMenu(topItem(*division, "D003"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"Connect>", "Multi Screen>", "Playback", "-", "Division Setting"}));
    EXPECT_EQ(entries(*menu->actions()[0]->menu()), (std::vector<std::string>{"Connect", "Disconnect"}));
    EXPECT_EQ(entries(*menu->actions()[1]->menu()), (std::vector<std::string>{"Screen 1", "Screen 2"}));
    // 2100 opens the setting, 2101 connects, 2102 disconnects, 2103 starts playback, and the
    // screens count up from 2150. The group pane uses the same offsets from 1800.
    for (int id : {2101, 2102, 2103, 2100, 2150, 2151})
        EXPECT_NE(findCommand(*menu, id), nullptr) << id;
    EXPECT_EQ(division->m_F_s_GetSelectedKey(), "D003");
    EXPECT_EQ(frame.vm_nActivePane, 2);
    EXPECT_TRUE(frame.vm_bDivisionSelected);
    EXPECT_TRUE(frame.vm_bDivisionHasCamera);

    // A member: selected in the tree, no menu, nothing else changes.
    QTreeWidgetItem* member = topItem(*division, "D000")->child(0);
    // The active pane would still be 2 from the step before. Setting it to 0 makes any write
    // caused by the member visible.
    frame.vm_nActivePane = 0;
    EXPECT_EQ(division->m_F_p_BuildContextMenu(member), nullptr);
    EXPECT_EQ(division->m_F_p_GetTree()->currentItem(), member);
    // The member sits under D000, yet the published key stays D003: the tree's current item and
    // the selected element can differ.
    EXPECT_EQ(division->m_F_s_GetSelectedKey(), "D003");
    EXPECT_EQ(frame.vm_nActivePane, 0);

    // The root: no menu, the selected flag cleared, key and members kept.
    EXPECT_EQ(division->m_F_p_BuildContextMenu(division->m_F_p_GetTree()->topLevelItem(0)), nullptr);
    // The root does make its pane active, unlike a member: the value goes from 0 back to 2.
    EXPECT_EQ(frame.vm_nActivePane, 2);
    EXPECT_FALSE(frame.vm_bDivisionSelected);
    EXPECT_EQ(division->m_F_s_GetSelectedKey(), "D003");
    EXPECT_TRUE(division->m_F_b_HasMembers());

    // An element without members: selected, but nothing to connect.
    std::unique_ptr<QMenu> empty = division->m_F_p_BuildContextMenu(topItem(*division, "D010"));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(frame.vm_bDivisionHasCamera);
    // All rights are granted here, so the missing members alone disable Connect. The pane's answer
    // and the entry in the menu must agree.
    EXPECT_FALSE(division->m_F_b_IsCommandEnabled(2101));
    EXPECT_FALSE(findCommand(*empty, 2101)->isEnabled());

    std::unique_ptr<QMenu> groupMenu = group->m_F_p_BuildContextMenu(topItem(*group, "G001"));
    ASSERT_NE(groupMenu, nullptr);
    EXPECT_EQ(entries(*groupMenu), (std::vector<std::string>{"Connect>", "Multi Screen>", "Playback", "-", "Group Setting"}));
    for (int id : {1801, 1802, 1803, 1800, 1850, 1851})
        EXPECT_NE(findCommand(*groupMenu, id), nullptr) << id;
    EXPECT_EQ(frame.vm_nActivePane, 1);
    EXPECT_TRUE(frame.vm_bGroupSelected);
    EXPECT_TRUE(frame.vm_bGroupHasCamera);
}

// rights is a string of nine digits, and the other fields say which commands it must open for the
// given pane.
struct GuardCase {
    const char* rights;
    bool division;
    bool management;   // list button and setting entry
    bool live;         // connect and monitors
    bool playback;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.rights << (c.division ? " division" : " group"); }

class DivisionGuards : public DivisionPane, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(DivisionGuards, FollowTheRightsAndTheMembers) {
    const GuardCase& c = GetParam();
    installDivisions();
    CMainFrame frame(folder.bin);
    sysRecord()->byMonitorCount = 1;
    setRights(c.rights);
    CDivGroupView* pane = c.division ? static_cast<CDivGroupView*>(frame.m_F_p_GetDivisionView())
                                     : static_cast<CDivGroupView*>(frame.m_F_p_GetGroupView());
    // The pane's commands are offsets from base: 0 setting, 1 connect, 2 disconnect, 3 playback,
    // and 50 the first screen. For a division that gives 2100 to 2103 and 2150.
    const int base = c.division ? 2100 : 1800;
    const int list = c.division ? 32774 : 32772;
    const int screen = c.division ? 2150 : 1850;
    // An element with members is selected first. Without members Connect stays disabled whatever
    // the rights are, and the rights could not be told apart.
    pane->m_F_p_BuildContextMenu(topItem(*pane, c.division ? "D003" : "G001"));
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(list), c.management);
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(base), c.management);
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(base + 1), c.live);
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(screen), c.live);
    // Disconnect needs no right: it stays enabled even with "000000000".
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(base + 2), true);
    EXPECT_EQ(pane->m_F_b_IsCommandEnabled(base + 3), c.playback);
    for (int id = 32820; id <= 32825; ++id)
        EXPECT_TRUE(pane->m_F_b_IsCommandEnabled(id));
    // The main frame's menu commands of this pane follow the same state.
    EXPECT_EQ(frame.m_F_b_IsCommandEnabled(c.division ? 1671 : 1672), c.live);
    EXPECT_EQ(frame.m_F_b_IsCommandEnabled(c.division ? 1696 : 1697), c.playback);
    EXPECT_EQ(frame.m_F_b_IsCommandEnabled(c.division ? 1706 : 1711), c.management);
    // 1680 is one number for both panes. It follows the active pane, which the context menu above
    // has set.
    EXPECT_EQ(frame.m_F_b_IsCommandEnabled(1680), c.live);
}

// The rows with a single 1 show which digit counts: the first opens connect and monitors, the
// second playback, the fifth division management and the sixth group management. So "000010000"
// opens management for a division but not for a group.
const GuardCase kGuards[] = {
    {"111111111", true, true, true, true},   {"000000000", true, false, false, false},
    {"100000000", true, false, true, false}, {"010000000", true, false, false, true},
    {"000010000", true, true, false, false}, {"000001000", true, false, false, false},
    {"111111111", false, true, true, true},  {"000001000", false, true, false, false},
    {"000010000", false, false, false, false}, {"110000000", false, false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Rights, DivisionGuards, ::testing::ValuesIn(kGuards), [](const auto& info) {
    return std::string(info.param.division ? "Division" : "Group") + info.param.rights;
});

// The connect values as another process sees them.
std::pair<int, int> connectedAs() {
    // A second object attaches to the shared memory, so the values are read from there and not
    // from the frame's own members. If attaching fails, the pair -1, -1 matches none of the
    // expected values.
    CShareMemSystem other;
    if (other.m_F_n_Init(false) != 1)
        return {-1, -1};
    return {other.m_F_p_GetData()->byConnectKind, other.m_F_p_GetData()->byConnectNumber};
}

TEST_F(DivisionPane, ConnectShowOnAMonitorAndPlayback) {
    installDivisions();
    CMainFrame frame(folder.bin);
    frame.show();
    CWndDivManager_Live* wall = frame.m_F_p_GetDivManager();
    ASSERT_NE(wall, nullptr);
    setRights("111111111");
    sysRecord()->byMonitorCount = 1;
    CDivisionView* division = frame.m_F_p_GetDivisionView();
    CGroupView* group = frame.m_F_p_GetGroupView();
    // Both are filled by m_S_GetDisplayModeAndID and reused throughout. Its first argument picks
    // the display: -1 the main wall, 0 the first monitor.
    int mode = -1;
    std::string key;

    // A division connects in its own layout whatever its camera count.
    division->m_F_p_BuildContextMenu(topItem(*division, "D003"));
    ASSERT_TRUE(division->m_F_b_RunCommand(2101));
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(key, "D003");
    // D003 has two cameras but opens in its own layout 3. The group below, also with two, gets
    // layout 1.
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 3);
    // The kind 2 means a division and 1 a group; the number comes from the key, so "D003" is
    // published as 3.
    EXPECT_EQ(connectedAs(), std::make_pair(2, 3));
    EXPECT_TRUE(CAppEnv::s_objEnv.vm_bLiveViewConnected);

    // Disconnect is the recorder pane's.
    ASSERT_TRUE(division->m_F_b_RunCommand(2102));
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, -1);
    EXPECT_FALSE(CAppEnv::s_objEnv.vm_bLiveViewConnected);

    // A group lets the wall choose by camera count: two cameras, four tiles.
    group->m_F_p_BuildContextMenu(topItem(*group, "G001"));
    // This goes through the main frame's command and not the pane's 1801, so it also covers the
    // frame passing the command on.
    ASSERT_TRUE(frame.m_F_b_RunCommand(1672));
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(key, "G001");
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 1);
    EXPECT_EQ(connectedAs(), std::make_pair(1, 1));

    // The start-up reconnect with a saved layout, used once.
    {
        // The inner block ends the lock before m_S_AutoConnect runs, so the test does not hold the
        // XML while the frame works on it.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        xml->m_F_b_SetValue("/root/System", "AutoConnet", 2);
        xml->m_F_b_SetValue("/root/System/Connect", "Type", 1);
        xml->m_F_b_SetValue("/root/System/Connect", "ID", 1);
        xml->m_F_b_SetValue("/root/System/Display", "Division", 5);
    }
    frame.m_S_AutoConnect();
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 5);
    // -1 means that no layout is requested. The saved 5 is used up by the reconnect, so the next
    // connect falls back to 1, the choice by camera count.
    EXPECT_EQ(group->m_F_n_GetRequestLayout(), -1);
    ASSERT_TRUE(group->m_F_b_RunCommand(1801));
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 1);

    // The division reconnect by number, and a layout the wall does not know: the wall chooses.
    {
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
        xml->m_F_b_SetValue("/root/System/Connect", "Type", 2);
        xml->m_F_b_SetValue("/root/System/Connect", "ID", 0);
    }
    frame.m_S_AutoConnect();
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(key, "D000");
    EXPECT_EQ(wall->m_F_p_GetWndMainDivCtrl()->m_F_n_GetQuad(), 1);
    EXPECT_EQ(connectedAs(), std::make_pair(2, 0));
    // The number becomes a key of three digits, 10 giving "D010". This call connects a division
    // without members, although the pane's Connect command is disabled for it.
    division->m_S_ConnectByNumber(10);
    wall->m_S_GetDisplayModeAndID(-1, mode, key);
    EXPECT_EQ(key, "D010");
    EXPECT_EQ(connectedAs(), std::make_pair(2, 10));

    // The first monitor.
    division->m_F_p_BuildContextMenu(topItem(*division, "D003"));
    ASSERT_TRUE(frame.m_F_b_RunCommand(1680));
    wall->m_S_GetDisplayModeAndID(0, mode, key);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(key, "D003");

    // Playback: the key's digits to the console player.
    ASSERT_TRUE(frame.m_F_b_RunCommand(1696));
    // The player's start line may arrive late. The wait also guarantees that the list indexed next
    // is not empty.
    ASSERT_TRUE(folder.waitForLines("start Quillet", 1));
    // The player gets the key without its letter but with its leading zeros: "D003" becomes 003.
    EXPECT_EQ(ProgramFolder::startOf(folder.lines("start Quillet")[0]),
              "start Quillet cwd=" + folder.bin + " args=Division_ID=003");
}

} // namespace
} // namespace dud::test
