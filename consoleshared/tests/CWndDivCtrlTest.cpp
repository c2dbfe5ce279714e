// Divisions under the offscreen platform: the seven cell tables, layouts from a system.xml on
// disk, the stored cell orders, single view and back with the system record's layout bytes, full
// screen and back, and the worker refreshing every tile.

#include <testsupport/EventPump.h>
#include <testsupport/SystemXmlScope.h>
#include <testsupport/TestDivCtrl.h>
#include <testsupport/WaitFor.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmRunTick.h>

#include <common/CXmlObj.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>

#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

using dud::test::pumpEvents;
using dud::test::settle;

// A recorder with five cameras (C002 disabled), a second recorder, a group with a stored order
// of layout 1, a division whose stored order of layout 4 is all empty cells, and a division of
// sixteen cameras.
const char* kSystemXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<root>
  <NVR>
    <N001 Type="1">
      <C000 Name="Gate" Enable="1"/>
      <C001 Name="Door" Enable="1"/>
      <C002 Name="Off" Enable="0"/>
      <C003 Name="Yard" Enable="1"/>
      <C004 Name="Hall" Enable="1"/>
    </N001>
    <N002 Type="0">
      <C000 Name="Lift" Enable="1"/>
      <C005 Name="Roof" Enable="1"/>
      <Setting Enable="1"/>
    </N002>
  </NVR>
  <Group>
    <G000 Div01="001:003,001:000,-01:-01,-01:-01,">
      <M000 NVR="2" Cam="5"/>
      <M001 NVR="1" Cam="1"/>
      <M002 NVR="3" Cam="9"/>
    </G000>
    <G001 Div01="001:004,abc,2:,-01:-01,"><M000 NVR="1" Cam="0"/></G001>
  </Group>
  <Division>
    <D000 Div04="-01:-01,-01:-01,-01:-01,">
      <M000 NVR="1" Cam="4"/>
      <M001 NVR="2" Cam="0"/>
    </D000>
    <D001 Div04="002:000,001:001,">
      <M000 NVR="1" Cam="0"/><M001 NVR="1" Cam="1"/><M002 NVR="1" Cam="3"/><M003 NVR="1" Cam="4"/>
      <M004 NVR="2" Cam="0"/><M005 NVR="2" Cam="5"/><M006 NVR="1" Cam="0"/><M007 NVR="1" Cam="1"/>
      <M008 NVR="1" Cam="3"/><M009 NVR="1" Cam="4"/><M010 NVR="2" Cam="0"/><M011 NVR="2" Cam="5"/>
      <M012 NVR="1" Cam="0"/><M013 NVR="1" Cam="1"/><M014 NVR="1" Cam="3"/><M015 NVR="1" Cam="4"/>
    </D001>
  </Division>
</root>
)";

QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}

// What the first `count` tiles of a division show.
std::vector<std::pair<int, int>> shownCameras(const CWndDivCtrl_Base& division, int count) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < count; ++i) {
        stDef_WndView_CamInfo info;
        division.m_F_p_GetViewCH(i)->m_S_GetCamInfo(info);
        out.emplace_back(info.nNvr, info.nCam);
    }
    return out;
}

int visibleTiles(const CWndDivCtrl_Base& division) {
    int visible = 0;
    for (int i = 0; i < division.m_F_n_GetViewCount(); ++i)
        visible += division.m_F_p_GetViewCH(i)->isVisibleTo(&division) ? 1 : 0;
    return visible;
}

// The console's start: system.xml on disk, the system record, the manager in its view, the
// main division fitted into it with layout 6.
class DivCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        ASSERT_NE(sys, nullptr);
        manager = startDivManager(view, QSize(720, 576));
        division = manager->mainDiv();
        ASSERT_NE(division, nullptr);
        settle();
    }
    void TearDown() override { delete manager; }

    void show(int mode, const std::string& id, int layout = -1) {
        manager->m_S_SetDisplayModeAndID(-1, mode, id);
        manager->m_S_SetQuad(-1, layout, nullptr);
    }

    dud::test::SystemXmlScope config{kSystemXml};
    QWidget view;
    TestDivManager* manager = nullptr;
    TestDivCtrl* division = nullptr;
    nsDUD::stDef_SYS_INFO* sys = nullptr;
};

TEST_F(DivCtrlTest, SevenLayoutsWithTheirCellTables) {
    ASSERT_EQ(division->m_F_n_GetViewCount(), 64);
    EXPECT_EQ(division->geometry(), QRect(0, 0, 720, 576));
    EXPECT_EQ(division->parentWidget(), &view);
    EXPECT_EQ(division->windowTitle(), QStringLiteral("WndCtrl"));
    // 720 x 576 cuts evenly into 2, 3, 4 and 8 columns and rows.
    struct Cell {
        int view;
        QRect rect;
    };
    const struct {
        int layout, count;
        std::vector<Cell> cells;
    } layouts[] = {
        {0, 1, {{0, {0, 0, 720, 576}}}},
        {1, 4, {{0, {0, 0, 360, 288}}, {3, {360, 288, 360, 288}}}},
        {2, 6, {{0, {0, 0, 480, 384}}, {1, {480, 0, 240, 192}}, {2, {480, 192, 240, 192}},
                {3, {0, 384, 240, 192}}, {4, {240, 384, 240, 192}}, {5, {480, 384, 240, 192}}}},
        {3, 9, {{4, {240, 192, 240, 192}}, {8, {480, 384, 240, 192}}}},
        {4, 16, {{5, {180, 144, 180, 144}}, {15, {540, 432, 180, 144}}}},
        {5, 32, {{0, {90, 72, 270, 216}}, {1, {360, 72, 270, 216}}, {2, {90, 288, 270, 216}},
                 {3, {360, 288, 270, 216}}, {4, {0, 0, 90, 72}}, {11, {630, 0, 90, 72}},
                 {12, {630, 72, 90, 72}}, {18, {630, 504, 90, 72}}, {25, {0, 504, 90, 72}},
                 {31, {0, 72, 90, 72}}}},
        {6, 64, {{9, {90, 72, 90, 72}}, {63, {630, 504, 90, 72}}}},
    };
    for (const auto& l : layouts) {
        manager->m_S_SetQuad(-1, l.layout, nullptr);
        EXPECT_EQ(division->m_F_n_GetQuad(), l.layout);
        EXPECT_EQ(visibleTiles(*division), l.count) << "layout " << l.layout;
        for (const Cell& c : l.cells)
            EXPECT_EQ(division->m_F_p_GetViewCH(c.view)->geometry(), c.rect) << "layout " << l.layout << " tile " << c.view;
    }
}

// At any size the cells of every layout cover the client area once, without gaps or overlaps.
TEST_F(DivCtrlTest, CellsTileTheClientAreaAtAnySize) {
    for (QSize size : {QSize(720, 576), QSize(803, 601), QSize(97, 61)}) {
        view.resize(size);
        manager->m_S_FullScreen(-1, false);
        for (int layout = 0; layout <= 6; ++layout) {
            const std::span<const RECT> cells = division->m_F_o_GetCellRects(layout);
            ASSERT_EQ(int(cells.size()), CPreDef::s_nDivWndCountArray[layout]);
            QRegion covered;
            int64_t area = 0;
            for (const RECT& cell : cells) {
                EXPECT_GT(cell.width(), 0);
                covered += toQRect(cell);
                area += int64_t(cell.width()) * cell.height();
            }
            EXPECT_EQ(area, int64_t(size.width()) * size.height()) << "layout " << layout << " at " << size.width();
            EXPECT_EQ(covered, QRegion(0, 0, size.width(), size.height())) << "layout " << layout;
        }
    }
    EXPECT_TRUE(division->m_F_o_GetCellRects(7).empty());
    EXPECT_TRUE(division->m_F_o_GetCellRects(-1).empty());
}

TEST_F(DivCtrlTest, BadLayoutsAndIndexesChangeNothing) {
    show(0, "N001", 4);
    const QRect before = division->m_F_p_GetViewCH(5)->geometry();
    const auto cameras = shownCameras(*division, 16);
    sys->byDivision = 4;
    // Above 6 is refused everywhere; the base refuses below -1 too (the bound division takes a
    // negative layout as "the smallest that holds the cameras").
    for (int layout : {7, 8, 100, -2, -100}) {
        if (layout > 6)
            manager->m_S_SetQuad(-1, layout, nullptr);
        division->CWndDivCtrl_Base::m_S_SetQuad(layout, nullptr);
        EXPECT_EQ(division->m_F_n_GetQuad(), 4) << layout;
    }
    division->m_S_OnChangeDivision(7u);
    division->m_S_OnChangeDivision(~0u);
    EXPECT_EQ(division->m_F_n_GetQuad(), 4);
    EXPECT_EQ(division->m_F_n_GetPrevQuad(), 6);
    EXPECT_EQ(sys->byDivision, 4);
    EXPECT_EQ(visibleTiles(*division), 16);
    EXPECT_EQ(division->m_F_p_GetViewCH(5)->geometry(), before);
    EXPECT_EQ(shownCameras(*division, 16), cameras);
    EXPECT_EQ(division->m_F_p_GetViewCH(64), nullptr);
    EXPECT_EQ(division->m_F_p_GetViewCH(-1), nullptr);
    EXPECT_NE(division->m_F_p_GetViewCH(63), nullptr);

    // -1 keeps the layout and places the cells again.
    division->m_F_p_GetViewCH(5)->setGeometry(1, 1, 2, 2);
    division->CWndDivCtrl_Base::m_S_SetQuad(-1, nullptr);
    EXPECT_EQ(division->m_F_n_GetQuad(), 4);
    EXPECT_EQ(division->m_F_p_GetViewCH(5)->geometry(), before);
    // The menu's layout command.
    division->m_S_OnChangeDivision(3u);
    EXPECT_EQ(division->m_F_n_GetQuad(), 3);
}

// The focus follows the focused camera into its new cell; an empty focused cell is not followed.
TEST_F(DivCtrlTest, ListsFillTheCellsAndTheFocusFollowsItsCamera) {
    const stDef_WndView_CamList first{{1, 0, "Gate"}, {1, 1, "Door"}, {1, 3, "Yard"}};
    division->CWndDivCtrl_Base::m_S_SetQuad(1, &first);
    EXPECT_EQ(shownCameras(*division, 4), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 3}, {-1, -1}}));
    stDef_WndView_CamInfo info;
    division->m_F_p_GetViewCH(3)->m_S_GetCamInfo(info);
    EXPECT_EQ(info.sName, QStringLiteral("No Camera"));
    // Tiles beyond the layout are emptied.
    division->m_F_p_GetViewCH(20)->m_S_SetCamInfo({2, 2, "x"});
    division->CWndDivCtrl_Base::m_S_SetQuad(-1, nullptr);
    division->m_F_p_GetViewCH(20)->m_S_GetCamInfo(info);
    EXPECT_EQ(info.nNvr, -1);

    manager->m_S_OnClientWndLB_Down(division->m_F_p_GetViewCH(1));   // "Door"
    const stDef_WndView_CamList reordered{{1, 3, "Yard"}, {1, 0, "Gate"}, {2, 0, "Lift"}, {1, 1, "Door"}};
    division->CWndDivCtrl_Base::m_S_SetQuad(-1, &reordered);
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), division->m_F_p_GetViewCH(3));
    EXPECT_EQ(division->m_F_p_GetViewCH(3)->m_F_n_GetFocusStat(), 1);
    EXPECT_EQ(division->m_F_p_GetViewCH(1)->m_F_n_GetFocusStat(), 0);
    manager->m_S_GetFocusCamInfo(info);
    EXPECT_EQ(info.sName, QStringLiteral("Door"));

    // A focused empty cell keeps the focus wherever the lists put the empty cells.
    division->CWndDivCtrl_Base::m_S_SetQuad(-1, &first);
    manager->m_S_OnClientWndLB_Down(division->m_F_p_GetViewCH(3));
    division->CWndDivCtrl_Base::m_S_SetQuad(-1, nullptr);
    division->CWndDivCtrl_Base::m_S_SetQuad(4, &first);
    EXPECT_EQ(manager->m_F_p_GetFocusViewCH(), division->m_F_p_GetViewCH(3));
}

TEST_F(DivCtrlTest, MenuCamerasOfRecorderGroupAndDivision) {
    const struct {
        int mode;
        const char* id;
        std::vector<std::pair<int, int>> cameras;
        std::vector<QString> names;
        int quad;
    } cases[] = {
        // C002 is disabled; "Setting" is not a camera.
        {0, "N001", {{1, 0}, {1, 1}, {1, 3}, {1, 4}}, {"Gate", "Door", "Yard", "Hall"}, 1},
        {0, "N002", {{2, 0}, {2, 5}}, {"Lift", "Roof"}, 1},
        // A member whose camera has no entry has no name.
        {1, "G000", {{2, 5}, {1, 1}, {3, 9}}, {"Roof", "Door", ""}, 1},
        {2, "D000", {{1, 4}, {2, 0}}, {"Hall", "Lift"}, 1},
        // Missing nodes, unknown modes and ids that are not one record id.
        {0, "N009", {}, {}, 6},
        {1, "G031", {}, {}, 6},
        {2, "D099", {}, {}, 6},
        {3, "N001", {}, {}, 6},
        {-1, "N001", {}, {}, 6},
        {0, "", {}, {}, 6},
        {0, "N001/C000", {}, {}, 6},
        {0, "../N001", {}, {}, 6},
    };
    for (const auto& c : cases) {
        division->m_S_SetDisplayModeAndID(c.mode, c.id);
        division->m_S_LoadMenuCam();
        std::vector<std::pair<int, int>> cameras;
        std::vector<QString> names;
        for (const stDef_WndView_CamInfo& info : division->m_F_o_GetMenuCamList()) {
            cameras.emplace_back(info.nNvr, info.nCam);
            names.push_back(info.sName);
        }
        EXPECT_EQ(cameras, c.cameras) << c.mode << " " << c.id;
        EXPECT_EQ(names, c.names) << c.mode << " " << c.id;
        EXPECT_EQ(division->m_F_n_FindQuadFromMenuCamList(), c.quad) << c.mode << " " << c.id;
    }
    // Reading creates nothing in the document.
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    const std::string xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_s_GetXML();
    for (const char* absent : {"N009", "G031", "D099"})
        EXPECT_EQ(xml.find(absent), std::string::npos) << absent;
}

TEST_F(DivCtrlTest, SmallestLayoutThatHoldsTheCameras) {
    const struct {
        int cameras, layout;
    } cases[] = {{0, 6}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {9, 3}, {10, 4}, {16, 4},
                 {17, 5}, {32, 5}, {33, 6}, {64, 6}, {65, 6}};
    CEnvObj& env = CAppEnv::s_objEnv;
    for (const auto& c : cases) {
        char id[16];
        std::snprintf(id, sizeof id, "D%03d", 200 + c.cameras);
        {
            auto lock = env.m_F_o_LockSysXml();
            CXmlObj* xml = env.m_F_p_GetMemSysXML();
            for (int m = 0; m < c.cameras; ++m) {
                char member[64];
                std::snprintf(member, sizeof member, "/root/Division/%s/M%03d", id, m);
                xml->m_F_b_SetValue(member, "NVR", 1);
                xml->m_F_b_SetValue(member, "Cam", m % 64);
            }
        }
        division->m_S_SetDisplayModeAndID(2, id);
        division->m_S_LoadMenuCam();
        ASSERT_EQ(int(division->m_F_o_GetMenuCamList().size()), c.cameras);
        EXPECT_EQ(division->m_F_n_FindQuadFromMenuCamList(), c.layout) << c.cameras << " cameras";
        if (c.cameras > 0 && c.cameras <= 64) {
            // Showing it picks that layout, and the main division reports it.
            manager->m_S_SetDisplayModeAndID(-1, 2, id);
            manager->m_S_SetQuad(-1, -1, nullptr);
            EXPECT_EQ(division->m_F_n_GetQuad(), c.layout);
            EXPECT_EQ(sys->byDivision, c.layout);
        }
    }
}

TEST_F(DivCtrlTest, StoredCellOrdersAreApplied) {
    using Cells = std::vector<std::pair<int, int>>;
    // The stored order of layout 1: cameras 3 and 0 of recorder 1, then two empty cells.
    show(1, "G000");
    EXPECT_EQ(division->m_F_n_GetQuad(), 1);
    EXPECT_EQ(shownCameras(*division, 4), (Cells{{1, 3}, {1, 0}, {-1, -1}, {-1, -1}}));
    stDef_WndView_CamInfo info;
    division->m_F_p_GetViewCH(0)->m_S_GetCamInfo(info);
    EXPECT_EQ(info.sName, QStringLiteral("Yard"));
    division->m_F_p_GetViewCH(2)->m_S_GetCamInfo(info);
    EXPECT_EQ(info.sName, QStringLiteral("No Camera"));
    // Layout 4 has nothing stored: the menu order.
    manager->m_S_SetQuad(-1, 4, nullptr);
    EXPECT_EQ(shownCameras(*division, 4), (Cells{{2, 5}, {1, 1}, {3, 9}, {-1, -1}}));

    // Damaged entries are empty cells; the rest of the order stands.
    show(1, "G001", 1);
    EXPECT_EQ(shownCameras(*division, 4), (Cells{{1, 4}, {-1, -1}, {-1, -1}, {-1, -1}}));

    // A stored order of nothing but empty cells counts as none.
    show(2, "D000", 4);
    EXPECT_EQ(shownCameras(*division, 3), (Cells{{1, 4}, {2, 0}, {-1, -1}}));

    // An order shorter than the layout fills the first cells only.
    show(2, "D001");
    EXPECT_EQ(division->m_F_n_GetQuad(), 4);
    EXPECT_EQ(shownCameras(*division, 3), (Cells{{2, 0}, {1, 1}, {-1, -1}}));
    EXPECT_EQ(division->m_F_o_GetDivCamList().size(), 2u);
}

TEST_F(DivCtrlTest, NothingShownEmptiesOrKeepsTheCells) {
    const stDef_WndView_CamList cams{{1, 0, "Gate"}};
    division->CWndDivCtrl_Base::m_S_SetQuad(1, &cams);
    // Mode -1 without an id: -1 keeps the cameras, a layout empties every cell.
    division->m_S_SetQuad(-1, nullptr);
    EXPECT_EQ(shownCameras(*division, 1), (std::vector<std::pair<int, int>>{{1, 0}}));
    division->m_S_SetQuad(3, nullptr);
    EXPECT_EQ(division->m_F_n_GetQuad(), 3);
    EXPECT_EQ(shownCameras(*division, 1), (std::vector<std::pair<int, int>>{{-1, -1}}));
    // Mode -1 with an id, or a mode without an id: nothing.
    division->m_S_SetDisplayModeAndID(-1, "N001");
    division->m_S_SetQuad(0, nullptr);
    division->m_S_SetDisplayModeAndID(0, "");
    division->m_S_SetQuad(0, nullptr);
    EXPECT_EQ(division->m_F_n_GetQuad(), 3);
}

// Double-click on the third tile of a 16-tile layout, then back, with the system record's
// layout bytes; the clicks go through the tile as the user's do.
TEST_F(DivCtrlTest, SingleViewAndBack) {
    show(2, "D001");
    ASSERT_EQ(division->m_F_n_GetQuad(), 4);
    sys->byDivisionPrev = 9;
    ASSERT_EQ(sys->byDivision, 4);
    auto doubleClick = [](CCMS_WndView_Base* tile) {
        QWidget* display = tile->m_F_p_GetDisplay();
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(display->mapToGlobal(QPoint(5, 5))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(display, &event);
    };
    doubleClick(division->m_F_p_GetViewCH(2));   // camera 3 of recorder 1 (menu order)
    EXPECT_EQ(division->m_F_n_GetQuad(), 0);
    EXPECT_EQ(visibleTiles(*division), 1);
    EXPECT_EQ(division->m_F_p_GetViewCH(0)->geometry(), QRect(0, 0, 720, 576));
    EXPECT_EQ(shownCameras(*division, 1), (std::vector<std::pair<int, int>>{{-1, -1}}))
        << "the stored order puts an empty cell third";
    EXPECT_EQ(sys->byDivision, 0);
    EXPECT_EQ(sys->byDivisionPrev, 4);

    doubleClick(division->m_F_p_GetViewCH(0));
    EXPECT_EQ(division->m_F_n_GetQuad(), 4);
    EXPECT_EQ(visibleTiles(*division), 16);
    EXPECT_EQ(shownCameras(*division, 2), (std::vector<std::pair<int, int>>{{2, 0}, {1, 1}}));
    EXPECT_EQ(sys->byDivision, 4);
    EXPECT_EQ(sys->byDivisionPrev, 0);

    // The same on a tile holding a camera, from the menu order of a recorder.
    show(0, "N001", 4);
    doubleClick(division->m_F_p_GetViewCH(2));
    EXPECT_EQ(shownCameras(*division, 1), (std::vector<std::pair<int, int>>{{1, 3}}));
    stDef_WndView_CamInfo info;
    division->m_F_p_GetViewCH(0)->m_S_GetCamInfo(info);
    EXPECT_EQ(info.sName, QStringLiteral("Yard"));
    doubleClick(division->m_F_p_GetViewCH(0));
    EXPECT_EQ(shownCameras(*division, 4), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 3}, {1, 4}}));
    // A click outside the tiles does nothing.
    division->m_S_OnClientWndLB_DbClk(64);
    division->m_S_OnClientWndLB_DbClk(-1);
    EXPECT_EQ(division->m_F_n_GetQuad(), 4);
}

// A screen division leaves the system record alone.
TEST_F(DivCtrlTest, OnlyTheMainDivisionReportsItsLayouts) {
    stShowDivOnScreen request{0};
    ASSERT_EQ(manager->m_F_n_ShowDivOnScreen(request), 1);
    TestDivCtrl* screen = manager->screenDiv(0);
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->m_F_b_GetMainWndCtrlFlag());
    EXPECT_TRUE(division->m_F_b_GetMainWndCtrlFlag());
    sys->byDivision = 6;
    sys->byDivisionPrev = 6;
    manager->m_S_SetDisplayModeAndID(0, 0, "N001");
    manager->m_S_SetQuad(0, 3, nullptr);
    screen->m_S_OnClientWndLB_DbClk(0);
    EXPECT_EQ(screen->m_F_n_GetQuad(), 0);
    EXPECT_EQ(sys->byDivision, 6);
    EXPECT_EQ(sys->byDivisionPrev, 6);
}

TEST_F(DivCtrlTest, ResetForgetsTheStoredOrderAndSavesTheFile) {
    show(1, "G000");
    ASSERT_EQ(shownCameras(*division, 2), (std::vector<std::pair<int, int>>{{1, 3}, {1, 0}}));
    division->m_S_ResetDevision();
    EXPECT_EQ(shownCameras(*division, 4), (std::vector<std::pair<int, int>>{{2, 5}, {1, 1}, {3, 9}, {-1, -1}}));
    CXmlObj saved;
    ASSERT_TRUE(saved.m_F_b_LoadXMLFile(dud::test::systemXmlPath()));
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Group/G000", "Div01", "absent"), "");
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Group/G001", "Div01", ""), "001:004,abc,2:,-01:-01,");

    // The same on a division node, with its layout's attribute only.
    show(2, "D001", 4);
    division->m_S_ResetDevision();
    ASSERT_TRUE(saved.m_F_b_LoadXMLFile(dud::test::systemXmlPath()));
    EXPECT_EQ(saved.m_F_s_GetValue("/root/Division/D001", "Div04", "absent"), "");
    EXPECT_EQ(shownCameras(*division, 3), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {1, 3}}));

    // A missing node gets no attribute and the file is not rewritten for it.
    show(0, "N007", 4);
    division->m_S_ResetDevision();
    ASSERT_TRUE(saved.m_F_b_LoadXMLFile(dud::test::systemXmlPath()));
    EXPECT_EQ(saved.m_F_s_GetXML().find("N007"), std::string::npos);
}

TEST_F(DivCtrlTest, ReviewWithoutCamerasShowsNothing) {
    show(0, "N002", 1);
    CAppEnv::s_objEnv.vm_bLiveViewConnected = true;
    manager->m_S_ClearCamera();
    EXPECT_EQ(shownCameras(*division, 2), (std::vector<std::pair<int, int>>{{2, 0}, {2, 5}}));
    EXPECT_TRUE(CAppEnv::s_objEnv.vm_bLiveViewConnected);
    {
        // The recorder is deleted from the configuration.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_RemoveNods("/root/NVR", "N002");
    }
    manager->m_S_ClearCamera();
    int mode = 5;
    std::string id = "x";
    manager->m_S_GetDisplayModeAndID(-1, mode, id);
    EXPECT_EQ(mode, -1);
    EXPECT_EQ(id, "");
    EXPECT_FALSE(CAppEnv::s_objEnv.vm_bLiveViewConnected);
    EXPECT_EQ(division->m_F_n_GetQuad(), 1);
    EXPECT_EQ(shownCameras(*division, 2), (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}}));
}

TEST_F(DivCtrlTest, FullScreenOnItsMonitorAndBack) {
    show(0, "N001", 4);   // four cameras: a reload would pick layout 1
    QScreen* screen = QGuiApplication::primaryScreen();
    manager->m_S_FullScreen(-1, true);
    EXPECT_TRUE(division->m_F_b_IsFullScreen());
    EXPECT_TRUE(division->isWindow());
    EXPECT_TRUE(division->isVisible());
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(division->geometry(), screen->geometry());
    EXPECT_EQ(division->m_F_n_GetQuad(), 4) << "full screen keeps the layout";
    const QRect all = screen->geometry();
    EXPECT_EQ(division->m_F_p_GetViewCH(15)->geometry().bottomRight(), QPoint(all.width() - 1, all.height() - 1));

    manager->m_S_FullScreen(-1, false);
    EXPECT_FALSE(division->m_F_b_IsFullScreen());
    EXPECT_FALSE(division->isWindow());
    EXPECT_EQ(division->parentWidget(), &view);
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(division->geometry(), QRect(0, 0, 720, 576));
    EXPECT_EQ(division->m_F_p_GetViewCH(15)->geometry(), QRect(540, 432, 180, 144));
    EXPECT_EQ(division->m_F_n_GetQuad(), 4);
}

TEST_F(DivCtrlTest, InitWithoutParentMakesNothing) {
    TestDivCtrl orphan(manager);
    stDivCtrlInit none{nullptr, 6};
    EXPECT_EQ(orphan.m_F_n_Init(none), 0);
    stDivCtrlInit badLayout{&view, 7};
    EXPECT_EQ(orphan.m_F_n_Init(badLayout), 0);
    EXPECT_EQ(orphan.m_F_n_GetViewCount(), 0);
    EXPECT_FALSE(orphan.m_F_b_HasWindow());
    // Another count rebuilds the tiles.
    stDivCtrlInit four{&view, 1};
    EXPECT_EQ(orphan.m_F_n_Init(four), 1);
    EXPECT_EQ(orphan.m_F_n_GetViewCount(), 4);
    EXPECT_EQ(orphan.m_F_p_GetViewCH(4), nullptr);
    EXPECT_EQ(orphan.m_F_p_GetViewCH(3)->objectName(), QStringLiteral("View003"));
}

bool hasThreadNamed(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool found = false;
    while (dirent* entry = readdir(tasks)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            found = true;
    }
    closedir(tasks);
    return found;
}

// The worker stamps the demand of every tile with a camera and has the GUI thread draw the
// state pictures; a division whose window is gone is not refreshed.
TEST_F(DivCtrlTest, WorkerRefreshesEveryTile) {
    CEnvObj& env = CAppEnv::s_objEnv;
    for (int i = 0; i < CEnvObj::vs_nStateImages; ++i) {
        env.pm_pImgConnectStat[i] = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
        env.pm_pImgConnectStat[i]->fill(QColor(10 * i, 200, 30));
    }
    // The worker names itself on its first step.
    EXPECT_TRUE(dud::test::waitFor([] { return hasThreadNamed("DivCtrlWorker"); }, 60000));
    stDef_WndView_CamList cams;
    for (int i = 0; i < 64; ++i)
        cams.push_back({i / 8, i, "c"});
    division->CWndDivCtrl_Base::m_S_SetQuad(6, &cams);
    CShmRunTick* runTick = env.m_F_p_GetRunTick();
    ASSERT_NE(runTick, nullptr);
    auto allStamped = [&] {
        for (int i = 0; i < 64; ++i) {
            if (runTick->m_F_n_GetStreamTick(CShmRunTick::s_F_n_CalcID(i / 8, i, 1)) == 0)
                return false;
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    while (!allStamped() && timer.elapsed() < 60000)
        pumpEvents(10);
    EXPECT_TRUE(allStamped());
    // No ring exists: every tile shows the closed-state picture, drawn by the GUI thread.
    auto centre = [&](int i) {
        const QImage shot = division->m_F_p_GetViewCH(i)->m_F_p_GetDisplay()->grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    };
    const QColor closed(40, 200, 30);
    timer.restart();
    while ((centre(0) != closed || centre(37) != closed || centre(63) != closed) && timer.elapsed() < 60000)
        pumpEvents(10);
    for (int i : {0, 37, 63})
        EXPECT_EQ(centre(i), closed) << "tile " << i;

    // Once the window is gone the stamps stop.
    division->m_S_DestroyWindow();
    pumpEvents(30);
    const uint32_t stamped = runTick->m_F_n_GetStreamTick(CShmRunTick::s_F_n_CalcID(0, 0, 1));
    pumpEvents(60);
    EXPECT_EQ(runTick->m_F_n_GetStreamTick(CShmRunTick::s_F_n_CalcID(0, 0, 1)), stamped);
    for (auto& image : env.pm_pImgConnectStat)
        image.reset();
}

} // namespace
