// The pane grid: layout texts and their cell arithmetic, showing layouts, swapping, restoring,
// full screen and the context menu.

#include "PaneFixture.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <common/CSFunc.h>

#include <gtest/gtest.h>

#include <array>

namespace dud::test {
namespace {

// Checks how layout texts become cells and rectangles, then how a live grid of sixteen panes puts
// them to use. The plain tests work on a bare layout structure: parsing must succeed first,
// because the rectangle arithmetic uses the columns, rows and cells that parsing stores. The
// PaneGrid tests take the grid, its panes and the shared record from the fixture. They act through
// layout changes, swaps, key events and command numbers, then read the outcome back from the
// panes, the per-layout order and the record.
struct LayoutCase {
    int index;
    int columns;
    int rows;
    int count;
};

class LayoutTexts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTexts, GiveColumnsRowsCountAndIdentityOrder) {
    CCMS_PB_WndCtrl::stDef_Layout layout;
    ASSERT_TRUE(CCMS_PB_WndCtrl::s_F_b_ParseLayout(CCMS_PB_WndCtrl::vs_szLayouts[GetParam().index], layout));
    EXPECT_EQ(layout.nColumns, GetParam().columns);
    EXPECT_EQ(layout.nRows, GetParam().rows);
    EXPECT_EQ(layout.nCount, GetParam().count);
    // All sixteen entries are checked even for the layout with one pane, so parsing must also fill
    // the order beyond nCount.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(layout.nOrder[size_t(j)], j);
}

INSTANTIATE_TEST_SUITE_P(Five, LayoutTexts,
                         ::testing::Values(LayoutCase {0, 1, 1, 1}, LayoutCase {1, 2, 2, 4}, LayoutCase {2, 3, 3, 6},
                                           LayoutCase {3, 3, 3, 9}, LayoutCase {4, 4, 4, 16}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                             return "Layout" + std::to_string(info.param.index);
                         });

TEST(LayoutText, BadTextsAreRefusedAndLeaveTheLayoutEmpty) {
    // Among the refused texts are zero columns, counts of 17 and 0, cell 9 in a grid whose cells
    // are 0 to 3, and a last cell that lies before its first (3_1).
    for (const char* bad : {"", "0,1,1", "2,2,17", "2,2,0", "2,2,4;0_9", "2,2,2;3_1", "x,y,z", "2,2,4;a_b"}) {
        CCMS_PB_WndCtrl::stDef_Layout layout;
        // The count starts at 9 so that a refusal that merely left the layout alone would show.
        layout.nCount = 9;
        EXPECT_FALSE(CCMS_PB_WndCtrl::s_F_b_ParseLayout(bad, layout)) << bad;
        EXPECT_EQ(layout.nCount, 0) << bad;
    }
    CCMS_PB_WndCtrl::stDef_Layout layout;
    EXPECT_FALSE(CCMS_PB_WndCtrl::s_F_b_ParseLayout(nullptr, layout));
}

TEST(LayoutText, MissingLastCellEqualsFirstAndMissingPairsSpanOwnCell) {
    CCMS_PB_WndCtrl::stDef_Layout layout;
    // Cells are numbered row by row, so 0_2 spans the left column of the 2 x 2 grid. The second
    // pane names one cell, and the third has no pair and falls back to its own index, 2. That it
    // overlaps the first pane's span is accepted.
    ASSERT_TRUE(CCMS_PB_WndCtrl::s_F_b_ParseLayout("2,2,3;0_2,1", layout));
    EXPECT_EQ(layout.nFirstCell[0], 0);
    EXPECT_EQ(layout.nLastCell[0], 2);
    EXPECT_EQ(layout.nFirstCell[1], 1);
    EXPECT_EQ(layout.nLastCell[1], 1);
    EXPECT_EQ(layout.nFirstCell[2], 2);
    EXPECT_EQ(layout.nLastCell[2], 2);
}

TEST(PaneRects, SixPaneLayoutOnThreeHundredSquare) {
    CCMS_PB_WndCtrl::stDef_Layout layout;
    ASSERT_TRUE(CCMS_PB_WndCtrl::s_F_b_ParseLayout(CCMS_PB_WndCtrl::vs_szLayouts[2], layout));
    // Each cell is 300 / 3 = 100 pixels square. Pane 0 spans two by two of them; the other five go
    // down the right side and then along the bottom row.
    CCMS_PB_WndCtrl::s_S_CalcPaneRects(layout, 300, 300);
    EXPECT_EQ(layout.rcPanes[0], (RECT {0, 0, 200, 200}));
    const std::array<RECT, 5> expected {RECT {200, 0, 300, 100}, RECT {200, 100, 300, 200}, RECT {0, 200, 100, 300},
                                        RECT {100, 200, 200, 300}, RECT {200, 200, 300, 300}};
    for (size_t j = 0; j < expected.size(); ++j)
        EXPECT_EQ(layout.rcPanes[j + 1], expected[j]) << "pane " << j + 1;
}

TEST(PaneRects, RemainderPixelsGoToTheFirstColumnsAndRows) {
    CCMS_PB_WndCtrl::stDef_Layout layout;
    ASSERT_TRUE(CCMS_PB_WndCtrl::s_F_b_ParseLayout(CCMS_PB_WndCtrl::vs_szLayouts[4], layout));
    // 302 = 4 * 75 + 2, so the first two columns get 76 pixels. 201 = 4 * 50 + 1, so the first row
    // alone gets 51.
    CCMS_PB_WndCtrl::s_S_CalcPaneRects(layout, 302, 201);
    const std::array<int, 4> widths {76, 76, 75, 75};
    const std::array<int, 4> heights {51, 50, 50, 50};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(layout.rcPanes[size_t(c)].width(), widths[size_t(c)]) << "column " << c;
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(layout.rcPanes[size_t(r * 4)].height(), heights[size_t(r)]) << "row " << r;
    // The last pane must end exactly at the given size: no pixel is lost to rounding.
    EXPECT_EQ(layout.rcPanes[15].right, 302);
    EXPECT_EQ(layout.rcPanes[15].bottom, 201);
}

using PaneGrid = PaneGridFixture;

TEST_F(PaneGrid, LayoutShowsItsPanesAtTheirCellsAndHidesTheRest) {
    EXPECT_EQ(sys->byPlayerDivision, 4);
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(pane(i)->isVisible()) << i;
        EXPECT_EQ(pane(i)->m_F_n_GetSlot(), i);
        EXPECT_EQ(pane(i)->objectName(), QString::asprintf("View%03d", i));
    }
    grid->m_S_SetLayout(1);
    EXPECT_EQ(sys->byPlayerDivision, 1);
    EXPECT_EQ(sys->byPlayerDivisionPrev, 4);
    const int w = grid->width() / 2, h = grid->height() / 2;
    // Pane 3 is measured back from the right and bottom edges because a spare pixel goes to the
    // first column or row. At a width of 641 the columns are 321 and 320, w is 320, and the pane
    // starts at 321.
    EXPECT_EQ(pane(3)->geometry(), QRect(grid->width() - w, grid->height() - h, w, h));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pane(i)->isVisible(), i < 4) << i;
        // A hidden pane gives up its slot and reports -1.
        EXPECT_EQ(pane(i)->m_F_n_GetSlot(), i < 4 ? i : -1) << i;
    }
    grid->m_S_SetLayout(5);   // beyond the top layout: nothing
    EXPECT_EQ(sys->byPlayerDivision, 1);
    // The refused call must leave the previous layout alone too, not just the current one.
    EXPECT_EQ(sys->byPlayerDivisionPrev, 4);
}

TEST_F(PaneGrid, FocusedSlotMakesItsPaneTheFocusedOne) {
    // The record's focus holds a slot number and is set before the layout is applied, since
    // applying it is what picks the pane.
    sys->nPlayerFocus = 2;
    grid->m_S_SetLayout(1);
    EXPECT_EQ(grid->m_F_p_GetFocusView(), pane(2));
}

TEST_F(PaneGrid, SwapChangesOnlyTheCurrentLayoutsOrder) {
    grid->m_S_SetLayout(1);
    fillSlot(0, 320, 240, 1000);
    fillSlot(3, 320, 240, 1000);
    pane(0)->m_S_SetChannel(0, RECT {10, 10, 100, 100});
    pane(3)->m_S_SetChannel(3, RECT {20, 20, 200, 200});
    grid->m_S_SwapView(pane(0), pane(3));
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 3);
    EXPECT_EQ(pane(3)->m_F_n_GetSlot(), 0);
    // The source rectangle travels with its slot, so a zoomed camera keeps its view in the other
    // pane.
    EXPECT_EQ(pane(0)->m_F_o_GetSrcRect(), (RECT {20, 20, 200, 200}));
    EXPECT_EQ(pane(3)->m_F_o_GetSrcRect(), (RECT {10, 10, 100, 100}));
    const auto& order = grid->m_F_o_GetLayout(1).nOrder;
    EXPECT_EQ(order[0], 3);
    EXPECT_EQ(order[3], 0);
    // Layout 1 is left out because it holds the swap; the other orders must still be the identity.
    for (int n : {0, 2, 3, 4})
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(grid->m_F_o_GetLayout(n).nOrder[size_t(j)], j) << "layout " << n;

    // Back and forth keeps the swap in layout 1.
    grid->m_S_SetLayout(4);
    // Layout 4 has its own order, so pane 0 shows slot 0 again here.
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 0);
    grid->m_S_SetLayout(1);
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 3);

    grid->m_S_ResetViewOrder();
    for (int n = 0; n < 5; ++n)
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ(grid->m_F_o_GetLayout(n).nOrder[size_t(j)], j) << "layout " << n;
    // The reset reaches the visible panes at once, without another layout call.
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 0);
    EXPECT_EQ(pane(3)->m_F_n_GetSlot(), 3);
}

TEST_F(PaneGrid, ReapplyingKeepsSourceRectanglesAndANewLayoutClearsThem) {
    fillSlot(5, 320, 240, 1000);
    pane(5)->m_S_SetChannel(5, RECT {8, 6, 312, 234});
    // -1 applies the current layout again, which must not lose a zoom.
    grid->m_S_SetLayout(-1);
    EXPECT_EQ(pane(5)->m_F_o_GetSrcRect(), (RECT {8, 6, 312, 234}));
    // Layout 3 has nine panes, so pane 5 stays visible with slot 5: its rectangle is cleared by
    // the change of layout, not by hiding.
    grid->m_S_SetLayout(3);
    // Cleared means the whole picture: the drawing thread may already have filled the empty
    // rectangle in with it.
    const RECT cleared = pane(5)->m_F_o_GetSrcRect();
    EXPECT_TRUE(cleared == RECT {} || cleared == (RECT {0, 0, 320, 240})) << cleared.right << "x" << cleared.bottom;
}

TEST_F(PaneGrid, FullScreenGoesToTheMonitorAndBackAboveTheSlider) {
    grid->m_S_SetFullScreen(true);
    EXPECT_TRUE(grid->isWindow());
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(sys->byPlayerFullScreen, 1);
    RECT screen;
    CSFunc::s_S_GetWndPlacedScreenRect(grid, screen);
    EXPECT_EQ(grid->geometry(), QRect(screen.left, screen.top, screen.width(), screen.height()));
    // QRect's bottom right corner is the last pixel inside, hence the - 1.
    EXPECT_EQ(pane(15)->geometry().bottomRight(), QPoint(grid->width() - 1, grid->height() - 1));

    // Escape on a pane leaves full screen.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane(0), &esc);
    EXPECT_FALSE(grid->isWindow());
    EXPECT_EQ(grid->parentWidget(), view.get());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(sys->byPlayerFullScreen, 0);
    // Back in the view, the grid leaves 30 pixels free at the bottom.
    EXPECT_EQ(grid->geometry(), QRect(0, 0, kViewWidth, kViewHeight - 30));
    EXPECT_EQ(pane(15)->geometry().bottomRight(), QPoint(kViewWidth - 1, kViewHeight - 31));
}

TEST_F(PaneGrid, EscapeOutsideFullScreenChangesNothing) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane(0), &esc);
    EXPECT_FALSE(grid->isWindow());
    EXPECT_EQ(sys->byPlayerFullScreen, 0);
}

// Entries without data are skipped, so submenus do not show up among a menu's own command numbers.
std::vector<int> ids(const QMenu* menu) {
    std::vector<int> out;
    for (QAction* a : menu->actions())
        if (a->data().isValid())
            out.push_back(a->data().toInt());
    return out;
}

TEST_F(PaneGrid, ContextMenuListsCamerasWithAddressLayoutsAndPaneCommands) {
    fillSlot(2, 320, 240, 1000, u"Gate");
    fillSlot(5, 320, 240, 1000, u"Yard");
    pane(2)->m_S_SetChannel(2, RECT {});
    std::unique_ptr<QMenu> menu = grid->m_F_p_BuildMenu(pane(2));
    const QList<QAction*> top = menu->actions();
    ASSERT_GE(top.size(), 2);
    QMenu* cameras = top[0]->menu();
    QMenu* layouts = top[1]->menu();
    ASSERT_NE(cameras, nullptr);
    ASSERT_NE(layouts, nullptr);
    // A camera's command number is 3000 plus its slot; slots that were not filled are not listed.
    EXPECT_EQ(ids(cameras), (std::vector<int> {3002, 3005}));
    EXPECT_TRUE(cameras->actions()[0]->isChecked());
    EXPECT_FALSE(cameras->actions()[1]->isChecked());
    EXPECT_EQ(cameras->actions()[1]->text(), QStringLiteral("Yard"));
    // A layout's command number is 2000 plus its index.
    EXPECT_EQ(ids(layouts), (std::vector<int> {2000, 2001, 2002, 2003, 2004}));
    EXPECT_EQ(layouts->actions()[4]->text(), QStringLiteral("16 Division"));
    EXPECT_EQ(ids(menu.get()), (std::vector<int> {2008, 2009, 2010, 2007, 2011, 2012}));

    // A pane without a slot offers no zoom, snapshot or full screen.
    grid->m_S_SetLayout(1);
    std::unique_ptr<QMenu> empty = grid->m_F_p_BuildMenu(pane(9));
    EXPECT_EQ(ids(empty.get()), (std::vector<int> {2007, 2011, 2012}));
}

TEST_F(PaneGrid, CommandsChooseSlotLayoutAndZoom) {
    fillSlot(5, 320, 240, 1000);
    grid->m_S_SetLayout(1);
    // 3005 puts slot 5 into pane 0 and writes that into the order of the current layout alone.
    pane(0)->m_S_OnCommand(3005);
    EXPECT_EQ(pane(0)->m_F_n_GetSlot(), 5);
    EXPECT_EQ(grid->m_F_o_GetLayout(1).nOrder[0], 5);
    EXPECT_EQ(grid->m_F_o_GetLayout(4).nOrder[0], 0);

    // The zoom switch belongs to the slot shown, so from here on it is camera 5 that changes,
    // although the command goes to pane 0.
    pane(0)->m_S_OnCommand(2008);
    EXPECT_EQ(slotCamera(5)->byZoom, 1);
    pane(0)->m_S_OnCommand(2008);
    EXPECT_EQ(slotCamera(5)->byZoom, 0);

    pane(0)->m_S_OnCommand(2002);
    EXPECT_EQ(sys->byPlayerDivision, 2);
    // 2006 would mean layout 6, but the last one is 4.
    pane(0)->m_S_OnCommand(2006);   // no such layout
    EXPECT_EQ(sys->byPlayerDivision, 2);
    pane(0)->m_S_OnCommand(2010);
    EXPECT_EQ(sys->byPlayerFullScreen, 1);
    pane(0)->m_S_OnCommand(2010);
    EXPECT_EQ(sys->byPlayerFullScreen, 0);
}

} // namespace
} // namespace dud::test
