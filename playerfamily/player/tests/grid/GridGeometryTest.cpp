// The grid's arithmetic: layout strings, pane rectangles with the remainder rule, and the digital
// zoom of a source rectangle in both display modes.

#include "CPBWndCtrl.h"
#include "GridGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest uses this to print rectangles in failure messages; without it they would appear as
// raw bytes. It stands outside the namespaces so that it can be found through RECT.
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace dud::test {
namespace {

using namespace dud::player::internal;

// Each span is the first and last cell of a pane, both included, with cells numbered from 0 along
// the rows. In a 3 by 3 grid {0, 4} is the block of cells 0, 1, 3 and 4.
struct LayoutCase {
    const char* text;
    unsigned columns, rows, panes;
    std::vector<std::pair<int, int>> spans;
};

class LayoutParse : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutParse, ReadsColumnsRowsPanesAndSpans) {
    const LayoutCase& c = GetParam();
    const GridLayout layout = parseLayout(c.text);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.rows, c.rows);
    EXPECT_EQ(layout.panes, c.panes);
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(layout.spans.size(), c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
        EXPECT_EQ(layout.spans[i].first, c.spans[i].first) << "pane " << i;
        EXPECT_EQ(layout.spans[i].last, c.spans[i].second) << "pane " << i;
    }
}

// In "3,3,4;x_y,4,1_8" pane 0 falls back to cell 0, and pane 3, which has no entry, to cell 3. In
// "2,2,2;0_99,-7_1" the 99 is cut to 3, the last of four cells, while the negative start becomes
// pane 1's own cell, giving {1, 1} and not {0, 1}.
INSTANTIATE_TEST_SUITE_P(
    Table, LayoutParse,
    ::testing::Values(LayoutCase{MyLib::CPBWndCtrl::vs_aLayouts[0], 1, 1, 1, {{0, 0}}},
                      LayoutCase{MyLib::CPBWndCtrl::vs_aLayouts[1], 2, 2, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                      LayoutCase{MyLib::CPBWndCtrl::vs_aLayouts[2], 3, 3, 6,
                                 {{0, 4}, {2, 2}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
                      LayoutCase{MyLib::CPBWndCtrl::vs_aLayouts[4], 4, 4, 16,
                                 {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9},
                                  {10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 15}}},
                      // A span that does not parse takes the pane's cell; a missing last cell the first.
                      LayoutCase{"3,3,4;x_y,4,1_8", 3, 3, 4, {{0, 0}, {4, 4}, {1, 8}, {3, 3}}},
                      // Spans out of the cell grid stay inside it; garbage gives one empty cell.
                      LayoutCase{"2,2,2;0_99,-7_1", 2, 2, 2, {{0, 3}, {1, 1}}},
                      LayoutCase{"nonsense", 1, 1, 0, {}}));

// 1003 / 4 is 250 with 3 left over, so the first three columns get 251 pixels; 602 / 4 is 150 with
// 2 left over, so the first two rows get 151. Right and bottom are exclusive, so the last pane
// ends exactly at the client size, with no gap or overlap.
TEST(PaneRects, RemainderPixelsGoToTheFirstColumnsAndRows) {
    const auto rects = paneRects(parseLayout(MyLib::CPBWndCtrl::vs_aLayouts[4]), 1003, 602);
    ASSERT_EQ(rects.size(), 16u);
    const int widths[4] = {251, 251, 251, 250};
    const int heights[4] = {151, 151, 150, 150};
    int x = 0;
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(rects[size_t(c)].left, x);
        EXPECT_EQ(rects[size_t(c)].width(), widths[c]) << "column " << c;
        EXPECT_EQ(rects[size_t(c * 4)].height(), heights[c]) << "row " << c;
        x += widths[c];
    }
    EXPECT_EQ(rects[15], (RECT{753, 452, 1003, 602}));
}

// 301 / 3 leaves one pixel, which widens the first column to 101. The big pane spans two columns
// and two rows, hence 101 + 100 = 201 wide and 200 high.
TEST(PaneRects, BigPaneCoversTopLeftBlockAndTheOthersFollowInReadingOrder) {
    const auto rects = paneRects(parseLayout(MyLib::CPBWndCtrl::vs_aLayouts[2]), 301, 300);
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[0], (RECT{0, 0, 201, 200}));
    EXPECT_EQ(rects[1], (RECT{201, 0, 301, 100}));    // top right
    EXPECT_EQ(rects[2], (RECT{201, 100, 301, 200}));  // middle right
    EXPECT_EQ(rects[3], (RECT{0, 200, 101, 300}));    // bottom left
    EXPECT_EQ(rects[4], (RECT{101, 200, 201, 300}));  // bottom middle
    EXPECT_EQ(rects[5], (RECT{201, 200, 301, 300}));  // bottom right
}

// `x` and `y` are the point in the client area to zoom towards; zooming out takes no point, so
// those cases leave them at 0. `changed` is the expected return value.
struct ZoomCase {
    const char* name;
    bool byScale;
    bool in;
    RECT before;
    int x, y;
    bool changed;
    RECT after;
};

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, StepsStopsAndClamps) {
    const ZoomCase& c = GetParam();
    ZoomFrame frame;
    frame.pictureWidth = 640;
    frame.pictureHeight = 480;
    // The stretch client has the picture's 4:3 shape. The scale client is 2:1, so there the source
    // rectangle has to take on a shape different from the picture's.
    frame.clientWidth = c.byScale ? 400 : 320;
    frame.clientHeight = c.byScale ? 200 : 240;
    frame.byScale = c.byScale;
    RECT src = c.before;
    const bool changed = c.in ? zoomIn(src, frame, c.x, c.y) : zoomOut(src, frame);
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(src, c.after) << c.name;
}

// A stretch step is a twentieth of the picture, 32 by 24. Growing {0, 0, 630, 480} gives 662 by
// 504, so left is 640 - 662 = -22 and top is 480 - 504 = -24. Scaling in from the whole picture
// takes the width from 640 to 512 and derives the height from the client, 512 * 200 / 400 = 256.
// Scaling out at full width returns false, yet still sets the rectangle to the whole picture.
INSTANTIATE_TEST_SUITE_P(
    Table, Zoom,
    ::testing::Values(
        ZoomCase{"stretch in at centre", false, true, {0, 0, 640, 480}, 160, 120, true, {16, 12, 624, 468}},
        // Towards the top-left corner the clamp keeps the rectangle inside the picture.
        ZoomCase{"stretch in at corner", false, true, {0, 0, 640, 480}, 0, 0, true, {0, 0, 608, 456}},
        ZoomCase{"stretch stops at H/20", false, true, {0, 0, 640, 24}, 160, 120, false, {0, 0, 640, 24}},
        ZoomCase{"stretch stops at W/20", false, true, {0, 0, 32, 480}, 160, 120, false, {0, 0, 32, 480}},
        ZoomCase{"stretch out", false, false, {16, 12, 624, 468}, 0, 0, true, {0, 0, 640, 480}},
        ZoomCase{"stretch out of whole", false, false, {0, 0, 640, 480}, 0, 0, false, {0, 0, 640, 480}},
        // Growing past the picture: the clamp leaves the left edge at W minus the width.
        ZoomCase{"stretch out overgrows", false, false, {0, 0, 630, 480}, 0, 0, true, {-22, -24, 640, 480}},
        ZoomCase{"scale in from whole", true, true, {0, 0, 640, 480}, 200, 100, true, {64, 32, 576, 288}},
        ZoomCase{"scale stops at a tenth", true, true, {0, 0, 40, 100}, 200, 100, false, {0, 0, 40, 100}},
        ZoomCase{"scale out", true, false, {64, 32, 576, 288}, 0, 0, true, {13, 7, 627, 314}},
        ZoomCase{"scale out full width", true, false, {0, 0, 640, 320}, 0, 0, false, {0, 0, 640, 480}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "stretch
        // stops at H/20" becomes "stretch_stops_at_H_20". The results must also stay unique within
        // the table.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace dud::test
