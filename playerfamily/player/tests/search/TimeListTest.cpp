/*
 * Tests the list of cameras whose rows each carry a bar for one day, using real mouse events and a
 * clock set by hand. A press on a bar sets an anchor, moves stretch the selected span from it, and
 * the release drops it; the list holds the span and signals each change. Zoom and the number of
 * hours in the day set the bar width, from which states get their rectangles. Drag updates are
 * limited by time, so a test must advance the clock before a move counts.
 */
#include "CTimeListCtrl.h"
#include "SearchTimes.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using MyLib::CTimeListCtrl;
using MyLib::CTimeStateBar;

// The tick source is a plain function pointer and cannot carry state, so the clock it reads is a
// global.
std::atomic<uint64_t> g_listTick {1000};
uint64_t timeListTick() { return g_listTick.load(); }

// Shows a list with three rows, CAM001 to CAM003, at the lowest zoom: 6 pixels per quarter hour,
// 576 for the day.
class TimeList : public testing::Test {
protected:
    void SetUp() override {
        CTimeListCtrl::m_S_SetTickSource(&timeListTick);
        g_listTick = 1000;
        list.resize(800, 300);
        for (int i = 0; i < 3; ++i)
            list.m_F_n_AddRow(QString("CAM%1").arg(i + 1, 3, 10, QChar('0')), uint32_t(i));
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // The tick source is static and shared by all lists, so it is taken out again for the tests
    // that follow.
    void TearDown() override { CTimeListCtrl::m_S_SetTickSource(nullptr); }
    // The first pixel whose minute is `ms` (rounded down to its minute) on `bar`.
    static int xOf(const CTimeStateBar* bar, uint64_t day, uint64_t ms) {
        const uint64_t w = uint64_t(bar->width());
        // Rounding up keeps the pixel inside the minute. At 9216 pixels a day, 9:02 lies at
        // 3468.8; pixel 3469 maps back to 9:02:01.875, while 3468 would fall into 9:01.
        return int((ms * w + day - 1) / day);
    }
    void move(CTimeStateBar* bar, int x) {
        // Moves within 100 ms of the last update are dropped, so the clock goes on by more than
        // that first.
        g_listTick += 150;
        QTest::mouseMove(bar, QPoint(x, bar->height() / 2));
    }
    CTimeListCtrl list;
};

TEST_F(TimeList, DragBackwardsAcrossAnHourSelectsWholeMinutes) {
    for (int i = 0; i < 15; ++i)
        list.m_S_Zoom(true); // 96 px per quarter hour: several pixels a minute
    ASSERT_EQ(list.m_F_n_Scale(), 96);
    CTimeStateBar* bar = list.m_F_p_Bar(1);
    ASSERT_EQ(bar->width(), 24 * 4 * 96);
    QSignalSpy spy(&list, &CTimeListCtrl::selectionChanged);
    const uint64_t day = 24 * kHour;
    // The press falls at 10:15:30, but the anchor is rounded down to 10:15:00.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(xOf(bar, day, 10 * kHour + 15 * kMin + 30000), 5));
    EXPECT_EQ(list.m_nAnchor, 10 * kHour + 15 * kMin);
    move(bar, xOf(bar, day, 9 * kHour + 2 * kMin));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(xOf(bar, day, 9 * kHour + 2 * kMin), 5));
    // Dragging backwards makes the pointer's minute the start. The anchor's minute is still
    // selected whole, so the end is 10:15:59.999 and not 10:15:00.
    EXPECT_EQ(list.m_nSelStart, 9 * kHour + 2 * kMin);
    EXPECT_EQ(list.m_nSelEnd, 10 * kHour + 15 * kMin + 59999);
    EXPECT_EQ(list.m_nAnchor, CTimeListCtrl::kNoAnchor);
    ASSERT_GE(spy.count(), 2);
    EXPECT_EQ(spy.last().at(0).toInt(), -1);
}

// A press and release without a move leaves an empty span, 0 to 0, whatever was selected before. A
// drag beyond the bar ends at the last millisecond of the day, 86399999.
TEST_F(TimeList, ClickAloneClearsAndPastTheEndStopsAtTheLastMinute) {
    CTimeStateBar* bar = list.m_F_p_Bar(0);
    list.m_nSelStart = 5;
    list.m_nSelEnd = 500;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(30, 5));
    EXPECT_EQ(list.m_nSelStart, 0u);
    EXPECT_EQ(list.m_nSelEnd, 0u);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, 5));
    move(bar, bar->width() + 400);
    EXPECT_EQ(list.m_nSelEnd, 24 * kHour - 1);
    QTest::mouseRelease(bar, Qt::LeftButton);
}

TEST_F(TimeList, DragUpdatesAtMostEvery100Ms) {
    CTimeStateBar* bar = list.m_F_p_Bar(0);
    QSignalSpy spy(&list, &CTimeListCtrl::selectionChanged);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(10, 5));
    g_listTick += 150;
    QTest::mouseMove(bar, QPoint(100, 5));
    const uint64_t first = list.m_nSelEnd;
    g_listTick += 100; // not more than 100 ms: dropped
    QTest::mouseMove(bar, QPoint(200, 5));
    EXPECT_EQ(list.m_nSelEnd, first);
    // The time counts from the last update that was taken, not from the dropped move: 100 + 1 =
    // 101 ms is enough. If dropped moves restarted it, steady fast moves would never update the
    // span.
    g_listTick += 1;
    QTest::mouseMove(bar, QPoint(200, 5));
    EXPECT_GT(list.m_nSelEnd, first);
    EXPECT_EQ(spy.count(), 3); // press, two updates
    QTest::mouseRelease(bar, Qt::LeftButton);
}

TEST_F(TimeList, StatesAreCutToTheDayAndRecordsLieInABand) {
    CTimeStateBar* bar = list.m_F_p_Bar(2);
    const uint64_t day = 24 * kHour;
    const int w = bar->width();
    const int h = bar->height();
    // A state that lies wholly past the day is still stored and returned, but with an empty
    // rectangle.
    auto* beyond = bar->m_F_p_AddState(0, {{}, day + 1, day + 5000, 0xFF0000});
    EXPECT_EQ(beyond->rect.width(), 0);
    auto* past = bar->m_F_p_AddState(0, {{}, 12 * kHour, day + kHour, 0xFF0000});
    EXPECT_EQ(past->rect.left(), w / 2);
    // QRect's right() is the last pixel inside, hence the + 1. The state runs to 01:00 of the next
    // day and is cut at the bar's end.
    EXPECT_EQ(past->rect.right() + 1, w);
    EXPECT_EQ(past->rect.height(), 5);
    EXPECT_EQ(past->rect.top(), (h - 5) / 2);
    auto* event = bar->m_F_p_AddState(1, {{}, 0, kHour + 1, 0x0000FF});
    EXPECT_EQ(event->rect.left(), 0);
    // One millisecond over the hour costs a whole pixel: at 576 pixels the hour ends at 24
    // exactly, this state at 25.
    EXPECT_EQ(event->rect.right() + 1, int(uint64_t(kHour + 1) * uint64_t(w) / day) + 1); // remainder rounds up
    EXPECT_EQ(event->rect.top(), 3);
    EXPECT_EQ(event->rect.bottom() + 1, h - 3);
    // Zoom recomputes the rectangles.
    list.m_S_Zoom(true);
    EXPECT_EQ(bar->width(), 24 * 4 * 12);
    // The state is changed in place, so the pointer from before the zoom shows the new left edge,
    // 576 of 1152.
    EXPECT_EQ(past->rect.left(), bar->width() / 2);
}

// Scale moves in steps of 6. The clicks beyond 96 are not remembered, so a single step back gives
// 90 at once.
TEST_F(TimeList, ZoomStaysBetween6And96) {
    list.m_F_p_ZoomButton(false)->click();
    EXPECT_EQ(list.m_F_n_Scale(), 6);
    for (int i = 0; i < 20; ++i)
        list.m_F_p_ZoomButton(true)->click();
    EXPECT_EQ(list.m_F_n_Scale(), 96);
    list.m_F_p_ZoomButton(false)->click();
    EXPECT_EQ(list.m_F_n_Scale(), 90);
    EXPECT_EQ(list.m_F_p_Bar(0)->width(), 24 * 4 * 90);
}

TEST_F(TimeList, TwentyFiveHourDay) {
    std::vector<unsigned> hours;
    for (unsigned h = 0; h < 24; ++h) {
        hours.push_back(h);
        if (h == 2)
            hours.push_back(2); // the repeated hour
    }
    // Hour 2 appears twice, as when clocks go back, so the day has 25 hours, 100 quarter hours and
    // a bar of 600 pixels.
    list.m_S_SetHours(&hours);
    EXPECT_EQ(list.m_nDayLength, 25 * kHour);
    EXPECT_EQ(list.m_F_p_Bar(0)->width(), 100 * 6);
    EXPECT_EQ(list.m_aHours[2], list.m_aHours[3]);
    // The header draws: grab it so its painting runs with 100 cells.
    EXPECT_FALSE(list.header()->grab().isNull());
}

TEST_F(TimeList, CheckBoxRulesAndSignals) {
    QSignalSpy state(&list, &CTimeListCtrl::stateChanged);
    list.topLevelItem(0)->setSelected(true);
    list.topLevelItem(2)->setSelected(true);
    // Ticking one selected row ticks the other selected rows too, but sends a single signal,
    // carrying the new state and the row that was ticked.
    list.topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(list.topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(list.topLevelItem(1)->checkState(0), Qt::Unchecked);
    ASSERT_EQ(state.count(), 1);
    EXPECT_EQ(state.last().at(0).toInt(), 1);
    EXPECT_EQ(state.last().at(1).toLongLong(), 0);
    // A row that is not selected: the selection goes, the other rows keep their boxes.
    list.topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(list.topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(state.last().at(1).toLongLong(), 1);
    // A click on a row tells the page which.
    QSignalSpy selection(&list, &CTimeListCtrl::selectionChanged);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(2)).topLeft() + QPoint(30, 3));
    ASSERT_EQ(selection.count(), 1);
    // A first argument of 0 means that a row was clicked, and the second is its index; changes of
    // the span send -1 instead.
    EXPECT_EQ(selection.last().at(0).toInt(), 0);
    EXPECT_EQ(selection.last().at(1).toLongLong(), 2);
}

TEST_F(TimeList, DeletedRowsRenumberTheBars) {
    // takeTopLevelItem hands the item to the caller, who must delete it. The bars behind it move
    // up by one, so CAM002 is then row 0.
    delete list.takeTopLevelItem(0);
    ASSERT_NE(list.m_F_p_Bar(1), nullptr);
    EXPECT_EQ(list.m_F_p_Bar(1)->m_F_n_Row(), 1);
    EXPECT_EQ(list.m_F_p_Bar(0)->m_F_n_Row(), 0);
    list.m_S_SetToolTips();
    EXPECT_EQ(list.m_F_p_Bar(0)->toolTip(), "CAM002");
}

} // namespace
} // namespace dud::test
