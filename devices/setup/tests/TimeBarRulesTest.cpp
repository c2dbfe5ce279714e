// The time rules of the day bars: pointer positions to times, periods to rectangles, insertion,
// the neighbour rules, moves and both end drags with their clamps.
#include "TimeBarTestSupport.h"

#include <QSignalSpy>

#include <climits>

using namespace dud::devices::internal;
using dud::test::at;
using dud::test::insert;
using dud::test::periodsOf;
using dud::test::Range;

namespace {

// ---- pixels and times ------------------------------------------------------------------------

struct BarXCase {
    int x, width;
    // Affects only the upper end: when set, the result stops at 23:59, and when clear, the right
    // edge gives 24:00. A negative x gives 0 either way.
    bool clamp;
    uint64_t expected;
};

class BarXToTime : public ::testing::TestWithParam<BarXCase> {};

// The time is x * 86400000 / width, cut down to a whole minute. With width 576, x 575 gives
// 86250000 ms, which is 23:57:30 and becomes 23:57. The product needs 64 bits, and a width of 0
// must return 0 instead of dividing.
TEST_P(BarXToTime, FloorsToTheMinute) {
    const BarXCase& c = GetParam();
    EXPECT_EQ(barXToTime(c.x, c.width, c.clamp), c.expected) << "x " << c.x << " width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarXToTime,
    ::testing::Values(BarXCase{0, 576, false, 0},
                      BarXCase{1, 576, false, 120000},          // 2.5 minutes a pixel, floored
                      BarXCase{192, 576, false, at(8)},
                      BarXCase{575, 576, false, at(23, 57)},
                      BarXCase{25, 100, false, at(6)},          // 25 x 86400000 passes 2^31
                      BarXCase{50, 100, false, at(12)},         // and 2^32
                      BarXCase{4000, 4096, false, at(23, 26)},
                      BarXCase{576, 576, false, 86400000},      // the press point is not clamped
                      BarXCase{576, 576, true, 86340000},       // the band's end stops at 23:59
                      BarXCase{900, 576, true, 86340000},
                      BarXCase{-40, 576, true, 0},
                      BarXCase{-40, 576, false, 0},
                      BarXCase{100, 0, true, 0}));

struct MoveCase {
    int dx, width;
    uint64_t expected;
};

class MoveDistance : public ::testing::TestWithParam<MoveCase> {};

// The function returns a distance without direction, so the caller has to keep the sign of dx
// itself. Cases must avoid INT_MIN, whose negation does not fit an int.
TEST_P(MoveDistance, IsTheSameEitherWay) {
    const MoveCase& c = GetParam();
    EXPECT_EQ(moveDistanceToTime(c.dx, c.width), c.expected);
    EXPECT_EQ(moveDistanceToTime(-c.dx, c.width), c.expected);
}

// The result is floored to the minute and not limited to a day. For INT_MAX, 2.5 minutes a pixel
// gives 5368709117.5 minutes; the expected value halves in integers first, dropping the half
// minute, and then scales to milliseconds.
INSTANTIATE_TEST_SUITE_P(Cases, MoveDistance,
                         ::testing::Values(MoveCase{0, 576, 0}, MoveCase{1, 576, 120000}, MoveCase{6, 576, at(0, 15)},
                                           MoveCase{5000, 8000, at(15)}, MoveCase{INT_MAX, 576, uint64_t(INT_MAX) * 5 / 2 * 60000},
                                           MoveCase{10, 0, 0}));

struct ScreenCase {
    // Screen positions of the bar's two edges; their difference is the width, and equal edges give
    // 0.
    int x, left, right;
    uint64_t expected;
};

class ScreenXToTime : public ::testing::TestWithParam<ScreenCase> {};

// The pointer is measured from the left edge: 400 - 100 is 300 pixels of 576, or 750 minutes,
// hence 12:30. Positions beyond the right edge give 24:00, not 23:59, so a caller that stores the
// value must still limit it.
TEST_P(ScreenXToTime, ClampsToTheBar) {
    const ScreenCase& c = GetParam();
    EXPECT_EQ(screenXToTime(c.x, c.left, c.right), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenXToTime,
                         ::testing::Values(ScreenCase{100, 100, 676, 0}, ScreenCase{400, 100, 676, at(12, 30)},
                                           ScreenCase{676, 100, 676, 86400000}, ScreenCase{2000, 100, 676, 86400000},
                                           ScreenCase{-500, 100, 676, 0}, ScreenCase{3288, 3000, 3576, at(12)},
                                           ScreenCase{150, 100, 100, 0}));

struct RectCase {
    // Milliseconds since midnight, or kNoTime in both for no period, which yields a rectangle of
    // zero width and full height.
    uint64_t start, end;
    int width, height;
    QRect expected;
};

class PeriodRect : public ::testing::TestWithParam<RectCase> {};

// Horizontally the times scale to the bar and are floored: 08:00 to 10:00 on 576 pixels starts at
// 192 and is 48 wide. Vertically a 14-pixel strip is centred, (20 - 14) / 2 = 3, and an odd height
// of 21 also gives 3. A one-minute period would be 0.4 pixels, so the width is raised to 1 to keep
// it visible.
TEST_P(PeriodRect, PlacesTheSegment) {
    const RectCase& c = GetParam();
    EXPECT_EQ(periodRect(c.start, c.end, c.width, c.height), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PeriodRect,
    ::testing::Values(RectCase{at(8), at(10), 576, 20, QRect(192, 3, 48, 14)},
                      RectCase{0, 86340000, 576, 20, QRect(0, 3, 575, 14)},
                      RectCase{at(8), at(8), 576, 20, QRect(192, 3, 1, 14)},           // one pixel at least
                      RectCase{at(8), at(8, 1), 576, 21, QRect(192, 3, 1, 14)},
                      RectCase{at(23), 90000000, 576, 20, QRect(552, 3, 24, 14)},      // end held to 24:00
                      RectCase{kNoTime, kNoTime, 576, 20, QRect(0, 0, 0, 20)},         // no band: hidden
                      RectCase{at(12), at(13), 100000, 30, QRect(50000, 8, 4166, 14)}));

// ---- a bar and its periods ---------------------------------------------------------------------

class BarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(700, 40);
        // The bar sits 40 pixels inside its host, so bar x and screen x differ and a mix-up of the
        // two shows in the drag tests.
        ASSERT_TRUE(bar.Create(QRect(40, 10, 576, 20), &host, 0xFFFF));
        // An arbitrary row number that the signal tests expect back as the second argument of
        // stateReported.
        bar.m_nRow = 3;
    }
    // Every period must be one that insertion accepts, so none may overlap another. A failing
    // ASSERT leaves only this helper; the calling test goes on.
    void fill(const std::vector<Range>& periods) {
        for (const Range& p : periods)
            ASSERT_GE(insert(bar, p.first, p.second), 0);
    }
    // The inverse of the drag conversion: 20:00 lies 480 pixels right of the bar's left edge. The
    // product is formed in 64 bits and only the quotient becomes an int.
    int screenX(uint64_t t) const { return bar.mapToGlobal(QPoint(0, 0)).x() + int(t * 576 / 86400000); }

    // Declared before the bar, so it is destroyed after it. A QWidget deletes the children it
    // still has, and the bar is a member that must never be deleted that way.
    QWidget host;
    CTimeStateBar bar;
};

struct InsertCase {
    const char* name;
    std::vector<Range> before;
    Range added;
    // The position the new period takes in the array, or -1 when it is refused.
    int index;
    std::vector<Range> after;
};

class Insertion : public BarTest, public ::testing::WithParamInterface<InsertCase> {};

// Insertion floors both times to the minute, then refuses a period that is empty, reversed, ends
// later than 23:59 or overlaps another. Touching is allowed, so 10:00 to 12:00 may follow 08:00 to
// 10:00, and an exact duplicate is accepted and placed after the existing one.
TEST_P(Insertion, KeepsStartOrderAndRefusesOverlaps) {
    const InsertCase& c = GetParam();
    fill(c.before);
    CTimeStateBar::TIME_STATE record;
    record.nStart = c.added.first;
    record.nEnd = c.added.second;
    record.nColor = 0x535FEC;
    // Counted beforehand so that only the difference matters: other windows of this class may
    // already be children of the bar.
    const int segmentsBefore = int(bar.findChildren<CTimeStateWnd*>().size());

    EXPECT_EQ(bar.m_F_n_InsertState(record), c.index);
    EXPECT_EQ(periodsOf(bar), c.after);
    const int made = int(bar.findChildren<CTimeStateWnd*>().size()) - segmentsBefore;
    if (c.index < 0) {
        EXPECT_EQ(made, 0) << "a refused period makes no segment";
        return;
    }
    EXPECT_EQ(made, 1);
    // The record is passed by reference and filled in: afterwards it holds the new segment and the
    // floored times, not those the caller asked for.
    EXPECT_EQ(record.pStateWnd, bar.m_arrState[size_t(c.index)].pStateWnd);
    EXPECT_EQ(Range(record.nStart, record.nEnd), c.after[size_t(c.index)]);
    // An insertion in front or between shifts the later periods, so their segments must be
    // renumbered. In the Between case the period at 12:00 goes from index 1 to 2, and a stale
    // m_nIndex would make its mouse events act on the wrong record.
    for (size_t j = 0; j < bar.m_arrState.size(); ++j) {
        EXPECT_EQ(bar.m_arrState[j].pStateWnd->m_nIndex, int(j));
        EXPECT_EQ(bar.m_arrState[j].pStateWnd->m_clrState, bar.m_arrState[j].nColor);
    }
}

// Flooring comes before the range check: 86399999 becomes 86340000 and is accepted, whereas
// 86400000 is already a whole minute and is refused. Likewise 0 to 30000 floors to 0 to 0 and
// counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, Insertion,
    ::testing::Values(
        InsertCase{"TouchingAfter", {{at(8), at(10)}}, {at(10), at(12)}, 1, {{at(8), at(10)}, {at(10), at(12)}}},
        InsertCase{"TouchingBefore", {{at(10), at(12)}}, {at(8), at(10)}, 0, {{at(8), at(10)}, {at(10), at(12)}}},
        InsertCase{"Identical", {{at(8), at(10)}}, {at(8), at(10)}, 1, {{at(8), at(10)}, {at(8), at(10)}}},
        InsertCase{"Inside", {{at(8), at(10)}}, {at(9), at(9, 30)}, -1, {{at(8), at(10)}}},
        InsertCase{"Containing", {{at(9), at(10)}}, {at(8), at(12)}, -1, {{at(9), at(10)}}},
        InsertCase{"OverEnd", {{at(8), at(10)}}, {at(9), at(11)}, -1, {{at(8), at(10)}}},
        InsertCase{"OverStart", {{at(8), at(10)}}, {at(7), at(9)}, -1, {{at(8), at(10)}}},
        InsertCase{"Between",
                   {{at(8), at(9)}, {at(12), at(13)}},
                   {at(10), at(11)},
                   1,
                   {{at(8), at(9)}, {at(10), at(11)}, {at(12), at(13)}}},
        InsertCase{"FlooredToTheMinute", {}, {at(8) + 30000, at(9) + 59999}, 0, {{at(8), at(9)}}},
        InsertCase{"WholeDay", {}, {0, 86340000}, 0, {{0, 86340000}}},
        InsertCase{"LastMinuteFloored", {}, {at(23), 86399999}, 0, {{at(23), 86340000}}},
        InsertCase{"EmptyAfterFlooring", {}, {0, 30000}, -1, {}},
        InsertCase{"StartAfterEnd", {}, {at(10), at(8)}, -1, {}},
        InsertCase{"EndsAtMidnight", {}, {at(23), 86400000}, -1, {}}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.name); });

struct NeighbourCase {
    const char* name;
    int index;
    Range proposed;
    Range fitted;
};

// Two-hour periods with two-hour gaps, so each one can be widened into either neighbour; the first
// and last have a neighbour on one side only.
const std::vector<Range> kThree = {{at(8), at(10)}, {at(12), at(14)}, {at(16), at(18)}};

class Neighbours : public BarTest, public ::testing::WithParamInterface<NeighbourCase> {};

// Fitting is stricter than insertion: touching is not enough, a full minute must stay free.
// Proposing 09:30 to 16:30 for the middle period gives 10:01 to 15:59, since its neighbours end at
// 10:00 and start at 16:00.
TEST_P(Neighbours, KeepAMinuteApart) {
    const NeighbourCase& c = GetParam();
    fill(kThree);
    CTimeStateBar::TIME_STATE record = bar.m_arrState[size_t(c.index)];
    record.nStart = c.proposed.first;
    record.nEnd = c.proposed.second;
    bar.m_S_FitNeighbours(record, c.index);
    EXPECT_EQ(Range(record.nStart, record.nEnd), c.fitted);
    EXPECT_EQ(periodsOf(bar), kThree) << "fitting stores nothing";

    // Fitting changed the record in place, so the proposal is restored. This shows that
    // m_S_SetState applies the same limits by itself and then stores the result.
    record.nStart = c.proposed.first;
    record.nEnd = c.proposed.second;
    bar.m_S_SetState(c.index, record);
    EXPECT_EQ(periodsOf(bar)[size_t(c.index)], c.fitted);
}

INSTANTIATE_TEST_SUITE_P(Cases, Neighbours,
                         ::testing::Values(NeighbourCase{"Free", 1, {at(11), at(15)}, {at(11), at(15)}},
                                           NeighbourCase{"BothSides", 1, {at(9, 30), at(16, 30)}, {at(10, 1), at(15, 59)}},
                                           NeighbourCase{"TouchingNext", 0, {at(7), at(12)}, {at(7), at(11, 59)}},
                                           NeighbourCase{"TouchingPrevious", 2, {at(14), at(19)}, {at(14, 1), at(19)}},
                                           NeighbourCase{"FirstHasNoPrevious", 0, {0, at(9)}, {0, at(9)}},
                                           NeighbourCase{"LastHasNoNext", 2, {at(17), 86340000}, {at(17), 86340000}}),
                         [](const ::testing::TestParamInfo<NeighbourCase>& info) { return std::string(info.param.name); });

TEST_F(BarTest, SetStateIgnoresIndicesOutsideTheArrayAndKeepsASqueezedPeriod) {
    fill({{at(8), at(10)}, {at(10), at(10, 1)}, {at(10, 1), at(11)}});
    const std::vector<Range> before = periodsOf(bar);
    CTimeStateBar::TIME_STATE record;
    record.nStart = at(1);
    record.nEnd = at(2);
    // One below the range, the first index past the three periods, and one far outside.
    for (int index : {-1, 3, 1000})
        bar.m_S_SetState(index, record);
    EXPECT_EQ(periodsOf(bar), before);

    // Between neighbours a minute away on both sides nothing is left of it: it stays as it was.
    record = bar.m_arrState[1];
    // The limits cross here: the start would have to be at least 10:01 and the end at most 10:00.
    // Storing that would reverse the period, so the old times and the segment are kept.
    bar.m_S_SetState(1, record);
    EXPECT_EQ(periodsOf(bar), before);
    EXPECT_NE(bar.m_arrState[1].pStateWnd, nullptr);
}

// ---- moves and end drags -----------------------------------------------------------------------

enum class Drag { Move, End, Start };

struct DragCase {
    const char* name;
    std::vector<Range> periods;
    int index;
    Drag kind;
    int pixels;       // Move: the pointer's movement; End/Start: bar x of the pointer
    // The period at index after the clamps; the others are checked only for valid order and range.
    Range result;
};

class Dragging : public BarTest, public ::testing::WithParamInterface<DragCase> {};

// A move takes a pixel distance, while the end drags take the pointer's screen x, so x is used
// only for those two. A move keeps the length where there is room: 100 pixels are 4:10, which
// would put 08:00 to 10:00 at 12:10 to 14:10, and the neighbour at 12:00 pulls it back to 09:59 to
// 11:59.
TEST_P(Dragging, ClampsAndReportsTheChange) {
    const DragCase& c = GetParam();
    fill(c.periods);
    // Connected after the periods are filled in, so that only signals of the drag itself are
    // counted.
    QSignalSpy reports(&bar, &CTimeStateBar::stateReported);
    const int x = bar.mapToGlobal(QPoint(0, 0)).x() + c.pixels;
    switch (c.kind) {
    case Drag::Move: bar.m_S_OnMoveState(c.index, c.pixels); break;
    case Drag::End: bar.m_S_OnDragEnd(c.index, x); break;
    case Drag::Start: bar.m_S_OnDragStart(c.index, x); break;
    }
    EXPECT_EQ(periodsOf(bar)[size_t(c.index)], c.result);
    // The times are unsigned, so a start pushed below midnight would wrap to a huge value and fail
    // the order check.
    for (const Range& p : periodsOf(bar)) {
        EXPECT_LT(p.first, p.second);
        EXPECT_LE(p.second, 86340000u);
    }
    // One report is due for each drag, even where the clamps leave the period as it was, as in
    // MoveWholeDay.
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports[0], (QList<QVariant>{c.index, 3}));
}

const std::vector<Range> kTwo = {{at(8), at(10)}, {at(12), at(14)}};

// When both limits bind, a move shortens the period: 00:00 to 10:00 moved by 25 minutes must end
// at 09:59, and its start stays at 0 instead of going a minute below. An end dragged past its
// opposite end leaves ten minutes, cut at the day's limits: 23:50 plus ten minutes would be 24:00,
// so 23:59 is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, Dragging,
    ::testing::Values(
        // 576 pixels: 150000 ms a pixel.
        DragCase{"MoveRight", kTwo, 0, Drag::Move, 24, {at(9), at(11)}},
        DragCase{"MoveRightStopsBeforeNext", kTwo, 0, Drag::Move, 100, {at(9, 59), at(11, 59)}},
        DragCase{"MoveLeftStopsAtMidnight", kTwo, 0, Drag::Move, -400, {0, at(2)}},
        DragCase{"MoveRightStopsAt2359", kTwo, 1, Drag::Move, 400, {at(21, 59), 86340000}},
        DragCase{"MoveLeftStopsAfterPrevious", kTwo, 1, Drag::Move, -100, {at(10, 1), at(12, 1)}},
        DragCase{"MoveWholeDay", {{0, 86340000}}, 0, Drag::Move, 10, {0, 86340000}},
        DragCase{"MoveNeverWrapsBelowMidnight", {{0, at(10)}, {at(10), at(11)}}, 0, Drag::Move, 10, {0, at(9, 59)}},
        DragCase{"MoveOntoIdenticalKeepsRecord", {{0, at(1)}, {0, at(1)}}, 0, Drag::Move, 10, {0, at(1)}},
        DragCase{"EndBeforeStartGivesTenMinutes", kTwo, 0, Drag::End, 168, {at(8), at(8, 10)}},
        DragCase{"EndStopsBeforeNext", kTwo, 0, Drag::End, 312, {at(8), at(11, 59)}},
        DragCase{"EndPastTheBarIs2359", kTwo, 1, Drag::End, 700, {at(12), 86340000}},
        DragCase{"EndTenMinutesNotPast2359", {{at(23, 50), 86340000}}, 0, Drag::End, 552, {at(23, 50), 86340000}},
        DragCase{"StartAfterEndGivesTenMinutes", kTwo, 0, Drag::Start, 264, {at(9, 50), at(10)}},
        DragCase{"StartStopsAfterPrevious", kTwo, 1, Drag::Start, 216, {at(10, 1), at(14)}},
        DragCase{"StartBeforeTheBarIsMidnight", kTwo, 0, Drag::Start, -50, {0, at(10)}},
        DragCase{"StartTenMinutesNotBelowMidnight", {{0, at(0, 5)}}, 0, Drag::Start, 24, {0, at(0, 5)}}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// Pressing, moving and both end drags each have to check the index themselves, since an event
// could carry one that no longer fits the array. For two periods, 2 is the first invalid index.
TEST_F(BarTest, ReportsNothingForIndicesOutsideTheArray) {
    fill(kTwo);
    QSignalSpy reports(&bar, &CTimeStateBar::stateReported);
    for (int index : {-1, 2, 99}) {
        bar.m_S_OnStatePressed(index);
        bar.m_S_OnMoveState(index, 30);
        bar.m_S_OnDragEnd(index, screenX(at(20)));
        bar.m_S_OnDragStart(index, screenX(at(1)));
    }
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(periodsOf(bar), kTwo);
    // The counterpart with a valid index: a press alone reports, without changing a period, which
    // also proves that the spy was connected.
    bar.m_S_OnStatePressed(1);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports[0], (QList<QVariant>{1, 3}));
}

TEST(BarCreate, FailsWithoutParentAndMakesNoBand) {
    CTimeStateBar orphan;
    EXPECT_FALSE(orphan.Create(QRect(0, 0, 576, 20), nullptr, 0xFFFF));
    // The band pointer is static, so this also relies on no earlier test in the same process
    // having left a band alive.
    EXPECT_TRUE(CTimeStateBar::s_wndSelect.isNull());
    EXPECT_TRUE(orphan.findChildren<CTimeStateWnd*>().isEmpty());
}

} // namespace
