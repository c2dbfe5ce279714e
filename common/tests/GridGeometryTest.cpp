// The grids' shared arithmetic: layout texts under both fault rules, pane rectangles with the
// remainder rule, and the digital zoom under each window's step rule.

#include <common/GridGeometry.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>

inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace dud::test {
namespace {

using namespace dud::common;

// The windows' layout rules: the player grid repairs up to 64 x 64 cells, the console player's
// panes refuse anything but 1 to 16 panes on at most 16 x 16 cells.
constexpr LayoutRules kGridRules{LayoutFaults::Repair, 64, 64 * 64};
constexpr LayoutRules kPaneRules{LayoutFaults::Refuse, 16, 16};

// The layouts both players offer.
constexpr const char* kOne = "1,1,1";
constexpr const char* kFour = "2,2,4";
constexpr const char* kSix = "3,3,6;0_4,2_2,5_5,6_6,7_7,8_8";
constexpr const char* kSixteen = "4,4,16";

std::string readable(std::string name) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

struct LayoutCase {
    const char* name;
    const char* text;
    LayoutRules rules;
    bool parsed;
    int columns, rows;
    std::vector<std::pair<int, int>> spans;
};

class LayoutParse : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutParse, ReadsColumnsRowsAndSpansOrRefuses) {
    const LayoutCase& c = GetParam();
    const std::optional<GridLayout> layout = parseLayout(c.text, c.rules);
    ASSERT_EQ(layout.has_value(), c.parsed) << c.text;
    if (!layout)
        return;
    EXPECT_EQ(layout->columns, c.columns);
    EXPECT_EQ(layout->rows, c.rows);
    ASSERT_EQ(layout->spans.size(), c.spans.size());
    for (size_t i = 0; i < c.spans.size(); ++i) {
        EXPECT_EQ(layout->spans[i].first, c.spans[i].first) << "pane " << i;
        EXPECT_EQ(layout->spans[i].last, c.spans[i].second) << "pane " << i;
    }
}

std::vector<std::pair<int, int>> ownCells(int count) {
    std::vector<std::pair<int, int>> spans;
    for (int j = 0; j < count; ++j)
        spans.emplace_back(j, j);
    return spans;
}

INSTANTIATE_TEST_SUITE_P(
    Repair, LayoutParse,
    ::testing::Values(LayoutCase{"one", kOne, kGridRules, true, 1, 1, {{0, 0}}},
                      LayoutCase{"four", kFour, kGridRules, true, 2, 2, ownCells(4)},
                      LayoutCase{"six", kSix, kGridRules, true, 3, 3, {{0, 4}, {2, 2}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
                      LayoutCase{"sixteen", kSixteen, kGridRules, true, 4, 4, ownCells(16)},
                      // A span that does not parse takes the pane's cell; a missing last cell the first.
                      LayoutCase{"unreadable span", "3,3,4;x_y,4,1_8", kGridRules, true, 3, 3,
                                 {{0, 0}, {4, 4}, {1, 8}, {3, 3}}},
                      // Spans out of the cell grid stay inside it; garbage gives one empty cell.
                      LayoutCase{"spans clamped", "2,2,2;0_99,-7_1", kGridRules, true, 2, 2, {{0, 3}, {1, 1}}},
                      LayoutCase{"nonsense", "nonsense", kGridRules, true, 1, 1, {}},
                      LayoutCase{"sizes clamped", "0,99,2", kGridRules, true, 1, 64, {{0, 0}, {1, 1}}},
                      // A number past the int range is unreadable, not wrapped into one that fits.
                      LayoutCase{"head past the int range", "4294967298,1,1", kGridRules, true, 1, 1, {}},
                      LayoutCase{"span past the int range", "2,2,2;4294967297,4294967296_1", kGridRules, true, 2, 2,
                                 {{0, 0}, {1, 1}}},
                      // A last cell after '_' that does not fit or is no number takes the first.
                      LayoutCase{"last past the int range", "2,2,2;0_4294967297,1_-4294967297", kGridRules, true,
                                 2, 2, {{0, 0}, {1, 1}}},
                      LayoutCase{"last no number", "3,1,3;0_x,1_,2_ 1", kGridRules, true, 3, 1,
                                 {{0, 0}, {1, 1}, {2, 2}}}),
    [](const auto& info) { return readable(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refuse, LayoutParse,
    ::testing::Values(LayoutCase{"one", kOne, kPaneRules, true, 1, 1, {{0, 0}}},
                      LayoutCase{"six", kSix, kPaneRules, true, 3, 3, {{0, 4}, {2, 2}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
                      LayoutCase{"sixteen", kSixteen, kPaneRules, true, 4, 4, ownCells(16)},
                      // A missing last cell equals the first; panes past the list span their own cell.
                      LayoutCase{"short list", "2,2,3;0_2,1", kPaneRules, true, 2, 2, {{0, 2}, {1, 1}, {2, 2}}},
                      LayoutCase{"empty", "", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"no columns", "0,1,1", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"too many panes", "2,2,17", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"no panes", "2,2,0", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"span past the grid", "2,2,4;0_9", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"span backwards", "2,2,2;3_1", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"negative first", "2,2,2;0_0,-1_1", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"own cell past the grid", "2,2,5", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"letters", "x,y,z", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"letter span", "2,2,4;a_b", kPaneRules, false, 0, 0, {}},
                      // Blanks and a sign before each number, as the C library's "%d" takes them.
                      LayoutCase{"blanks and signs", " 2, +3,4; +1_ 2", kPaneRules, true, 2, 3,
                                 {{1, 2}, {1, 1}, {2, 2}, {3, 3}}},
                      LayoutCase{"blank before a comma", "2 ,3,4", kPaneRules, false, 0, 0, {}},
                      // Columns, rows and panes 1..max or nothing: a number past the int range is
                      // refused, never read as what it wraps to ("4294967298" as 2).
                      LayoutCase{"columns past the int range", "4294967298,1,1", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"rows below the int range", "1,-4294967295,1", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"panes past the int range", "2,2,4294967300", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"span past the int range", "2,2,1;4294967296_4294967297", kPaneRules, false, 0, 0,
                                 {}},
                      // A span of one number covers its cell alone only without its '_': a last cell
                      // that is there but does not fit, or is no number, is a bad layout, never a
                      // span of one cell.
                      LayoutCase{"span of one number", "2,1,2;1,0", kPaneRules, true, 2, 1, {{1, 1}, {0, 0}}},
                      LayoutCase{"last past the int range", "2,1,1;0_4294967297", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"last far past the int range", "2,1,1;0_99999999999", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"last below the int range", "2,1,1;0_-4294967297", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"last no number", "2,1,1;0_x", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"last missing", "2,1,1;0_", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"last missing before the next span", "2,1,2;0_,1_1", kPaneRules, false, 0, 0, {}},
                      LayoutCase{"last missing in a later span", "3,1,3;0_0,1_1,2_y", kPaneRules, false, 0, 0,
                                 {}}),
    [](const auto& info) { return readable(info.param.name); });

GridLayout layoutOf(const char* text) {
    const std::optional<GridLayout> layout = parseLayout(text, kGridRules);
    return layout ? *layout : GridLayout{};
}

TEST(PaneRects, RemainderPixelsGoToTheFirstColumnsAndRows) {
    const auto rects = paneRects(layoutOf(kSixteen), 1003, 602);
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

TEST(PaneRects, BigPaneCoversTopLeftBlockAndTheOthersFollowInReadingOrder) {
    const auto rects = paneRects(layoutOf(kSix), 301, 300);
    ASSERT_EQ(rects.size(), 6u);
    EXPECT_EQ(rects[0], (RECT{0, 0, 201, 200}));
    EXPECT_EQ(rects[1], (RECT{201, 0, 301, 100}));    // top right
    EXPECT_EQ(rects[2], (RECT{201, 100, 301, 200}));  // middle right
    EXPECT_EQ(rects[3], (RECT{0, 200, 101, 300}));    // bottom left
    EXPECT_EQ(rects[4], (RECT{101, 200, 201, 300}));  // bottom middle
    EXPECT_EQ(rects[5], (RECT{201, 200, 301, 300}));  // bottom right
}

TEST(PaneRects, SpansOutsideTheGridAndEmptyClientsGiveEmptyPanes) {
    GridLayout layout;
    layout.columns = 2;
    layout.rows = 2;
    layout.spans = {{0, 3}, {2, 9}, {3, 1}};
    const auto rects = paneRects(layout, 100, 80);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (RECT{0, 0, 100, 80}));
    EXPECT_EQ(rects[1], RECT{});
    EXPECT_EQ(rects[2], RECT{});
    for (const RECT& r : paneRects(layout, -5, 80))
        EXPECT_EQ(r.width(), 0);
}

// ---------------------------------------------------------------------------- zoom

struct ZoomCase {
    const char* name;
    ZoomStep step;
    int clientWidth, clientHeight;
    bool in;
    RECT before;
    int x, y;
    bool changed;
    RECT after;
};

class Zoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(Zoom, StepsStopsAndHoldsInside) {
    const ZoomCase& c = GetParam();
    const ZoomFrame frame{640, 480, c.clientWidth, c.clientHeight, c.step};
    RECT src = c.before;
    const bool changed = c.in ? zoomIn(src, frame, c.x, c.y) : zoomOut(src, frame);
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(src, c.after) << c.name;
}

constexpr ZoomStep kPicture = ZoomStep::PictureFortieth;
constexpr ZoomStep kClient = ZoomStep::ClientTenth;

// The console wall, the player grid with a stretched picture and the console player's panes:
// picture-sized steps.
INSTANTIATE_TEST_SUITE_P(
    PictureFortieth, Zoom,
    ::testing::Values(
        ZoomCase{"stretch in at centre", kPicture, 320, 240, true, {0, 0, 640, 480}, 160, 120, true, {16, 12, 624, 468}},
        // Towards the top-left corner the rectangle is held inside the picture.
        ZoomCase{"stretch in at corner", kPicture, 320, 240, true, {0, 0, 640, 480}, 0, 0, true, {0, 0, 608, 456}},
        ZoomCase{"stretch stops at H/20", kPicture, 320, 240, true, {0, 0, 640, 24}, 160, 120, false, {0, 0, 640, 24}},
        ZoomCase{"stretch stops at W/20", kPicture, 320, 240, true, {0, 0, 32, 480}, 160, 120, false, {0, 0, 32, 480}},
        // Deep in, the step is still a fortieth of the picture.
        ZoomCase{"stretch in small", kPicture, 320, 240, true, {100, 100, 180, 160}, 160, 120, true, {116, 112, 164, 148}},
        ZoomCase{"stretch out", kPicture, 320, 240, false, {16, 12, 624, 468}, 0, 0, true, {0, 0, 640, 480}},
        ZoomCase{"stretch out of whole", kPicture, 320, 240, false, {0, 0, 640, 480}, 0, 0, false, {0, 0, 640, 480}},
        // Growing past the picture leaves the left edge at W minus the width.
        ZoomCase{"stretch out overgrows", kPicture, 320, 240, false, {0, 0, 630, 480}, 0, 0, true, {-22, -24, 640, 480}},
        ZoomCase{"no client", kPicture, 0, 240, true, {0, 0, 640, 480}, 0, 0, false, {0, 0, 640, 480}}),
    [](const auto& info) { return readable(info.param.name); });

// The player grid keeping proportions: a tenth of the rectangle, in the client's proportions.
INSTANTIATE_TEST_SUITE_P(
    ClientTenth, Zoom,
    ::testing::Values(
        ZoomCase{"scale in from whole", kClient, 400, 200, true, {0, 0, 640, 480}, 200, 100, true, {64, 32, 576, 288}},
        ZoomCase{"scale stops at a tenth", kClient, 400, 200, true, {0, 0, 40, 100}, 200, 100, false, {0, 0, 40, 100}},
        ZoomCase{"scale out", kClient, 400, 200, false, {64, 32, 576, 288}, 0, 0, true, {13, 7, 627, 314}},
        ZoomCase{"scale out full width", kClient, 400, 200, false, {0, 0, 640, 320}, 0, 0, false, {0, 0, 640, 480}}),
    [](const auto& info) { return readable(info.param.name); });

// Zoomed in as far as it goes and out again, the zoom ends, for large pictures and for a sub
// stream's small one (steps of the rectangle's own size once stalled below 40 pixels there).
TEST(ZoomSteps, AsFarInAsItGoesAndOutAgainEndsTheZoom) {
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{320, 180}, std::pair{1920, 1080}}) {
        const ZoomFrame frame{w, h, 320, 240, kPicture};
        RECT r{0, 0, w, h};
        int in = 0;
        while (zoomIn(r, frame, 160, 120) && in < 1000)
            ++in;
        EXPECT_LT(in, 1000) << w << "x" << h << ": zoom in stops";
        EXPECT_LE(r.width(), w / 20 + w / 20) << w << "x" << h << ": stops near 1/20 of the picture";
        int out = 0;
        while (zoomOut(r, frame) && out < 1000)
            ++out;
        EXPECT_LT(out, 1000) << w << "x" << h << ": zoom out ends";
        EXPECT_GE(r.width(), w);
        EXPECT_GE(r.height(), h);
    }
}

TEST(HoldInside, MovesWithoutResizing) {
    RECT a{-10, -5, 90, 95};
    holdInside(a, 640, 480);
    EXPECT_EQ(a, (RECT{0, 0, 100, 100}));
    RECT b{600, 450, 700, 550};
    holdInside(b, 640, 480);
    EXPECT_EQ(b, (RECT{540, 380, 640, 480}));
    RECT wide{-5, 0, 700, 480};
    holdInside(wide, 640, 480);
    EXPECT_EQ(wide, (RECT{-65, 0, 640, 480}));
}

TEST(Dragged, MovesAgainstThePointerInPicturePixels) {
    const ZoomFrame frame{640, 480, 640, 480, kPicture};
    // Pointer from (500, 500) to (480, 490): the picture follows, the rectangle moves back.
    EXPECT_EQ(dragged({100, 100, 420, 340}, -20, -10, frame), (RECT{110, 105, 430, 345}));
    const RECT edge = dragged({100, 100, 420, 340}, -2000, -2000, frame);
    EXPECT_EQ(edge.right, 640);
    EXPECT_EQ(edge.bottom, 480);
    // On a pane half the picture's size, 32 client pixels are 24 picture pixels of a 240-wide rectangle.
    const ZoomFrame pane{320, 240, 320, 240, kPicture};
    EXPECT_EQ(dragged({40, 30, 280, 210}, -32, 0, pane), (RECT{64, 30, 304, 210}));
    EXPECT_EQ(dragged({40, 30, 280, 210}, 10, 10, ZoomFrame{320, 240, 0, 0, kPicture}), (RECT{40, 30, 280, 210}));
}

} // namespace
} // namespace dud::test
