/*
 * Checks a host widget that holds a calendar and moves it behind scroll bars when there is too
 * little room. The calendar's natural size depends on font and style, so it is measured first and
 * the host sizes are given relative to it. After each scroll command the stored scroll position,
 * the calendar's offset and the bar's value must agree. The other tests cover the signals, the
 * selected date, and how bold days are passed as bit masks for the months that the grid touches.
 */
#include "TestMouse.h"

#include <controls/CMyMonthCalCtrl.h>

#include <QCalendarWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

QSize calendarSize()
{
    QCalendarWidget probe;
    return probe.minimumSizeHint();
}

// Bar 0 is horizontal and bar 1 vertical. The maximum is the part of the calendar that does not
// fit, plus 16 px if the other bar also takes room. For Both, 40 px and 10 px are missing, which
// gives 56 and 26. In OnlyNarrower the 30 px of spare height hold the horizontal bar, so no
// vertical one appears and the maximum stays 40.
struct BarCase {
    const char* name;
    int dw;   // host size minus the calendar's
    int dh;
    bool hShown;
    int hMax;
    bool vShown;
    int vMax;
};

void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }

class CMyMonthCalCtrlBars : public ::testing::TestWithParam<BarCase> {};

TEST_P(CMyMonthCalCtrlBars, BarsWhenTheCalendarDoesNotFit)
{
    const BarCase c = GetParam();
    const QSize cal = calendarSize();
    QWidget parent;
    CMyMonthCalCtrl host;
    host.m_S_Init(QRect(QPoint(0, 0), cal + QSize(c.dw, c.dh)), &parent, 77);
    EXPECT_EQ(host.m_F_p_Calendar()->size(), cal);
    EXPECT_EQ(host.m_F_p_Bar(0)->isVisibleTo(&host), c.hShown);
    EXPECT_EQ(host.m_F_p_Bar(1)->isVisibleTo(&host), c.vShown);
    // The maximum is compared only for a bar that is shown; the page size of 16 holds in every
    // case.
    if (c.hShown) {
        EXPECT_EQ(host.m_F_o_ScrollInfo(0).nMax, c.hMax);
    }
    if (c.vShown) {
        EXPECT_EQ(host.m_F_o_ScrollInfo(1).nMax, c.vMax);
    }
    EXPECT_EQ(host.m_F_o_ScrollInfo(0).nPage, 16);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CMyMonthCalCtrlBars,
                         ::testing::Values(BarCase{"Larger", 20, 20, false, 0, false, 0},
                                           BarCase{"Both", -40, -10, true, 56, true, 26},
                                           BarCase{"OnlyNarrower", -40, 30, true, 40, false, 0},
                                           BarCase{"OnlyLower", 30, -10, false, 0, true, 10}));

// A step is 16. A new position above maximum minus step, here 56 - 16 = 40, snaps to 56. That also
// applies to a thumb position: 45 becomes 56, while 5 is kept. Going up from 5 would give -11 and
// stops at 0. The unknown code 99 changes nothing.
TEST(CMyMonthCalCtrl, LineStepNearTheEndGoesToTheMaximum)
{
    const QSize cal = calendarSize();
    QWidget parent;
    CMyMonthCalCtrl host;
    host.m_S_Init(QRect(QPoint(0, 0), cal - QSize(40, 10)), &parent, 1);   // horizontal max 56
    struct Step {
        unsigned code;
        unsigned thumb;
        int pos;
    };
    for (const Step& s : {Step{CMyMonthCalCtrl::SB_LINEDOWN, 0, 16}, Step{CMyMonthCalCtrl::SB_PAGEDOWN, 0, 32},
                          Step{CMyMonthCalCtrl::SB_LINEDOWN, 0, 56},   // 48 > 56 - 16: to the maximum
                          Step{CMyMonthCalCtrl::SB_LINEDOWN, 0, 56}, Step{CMyMonthCalCtrl::SB_THUMBTRACK, 5, 5},
                          Step{CMyMonthCalCtrl::SB_LINEUP, 0, 0}, Step{CMyMonthCalCtrl::SB_THUMBPOSITION, 45, 56},
                          Step{99, 0, 56}}) {
        host.m_S_CalPos(s.code, s.thumb, 0);
        EXPECT_EQ(host.m_F_o_ScrollInfo(0).nPos, s.pos) << s.code;
        EXPECT_EQ(host.m_F_p_Calendar()->x(), -s.pos);
        EXPECT_EQ(host.m_F_p_Bar(0)->value(), s.pos);
    }
    // The bar's own arrow takes the same rule.
    host.m_S_CalPos(CMyMonthCalCtrl::SB_THUMBTRACK, 30, 0);
    host.m_F_p_Bar(0)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(host.m_F_o_ScrollInfo(0).nPos, 56);
    EXPECT_EQ(host.m_F_p_Calendar()->x(), -56);
}

TEST(CMyMonthCalCtrl, NotificationsCarryTheHostIdAndCurSelHasNoTime)
{
    QWidget parent;
    CMyMonthCalCtrl host;
    host.m_S_Init(QRect(0, 0, 400, 300), &parent, 1234);
    // The spies are attached after m_S_Init, so they see only what the test itself triggers.
    QSignalSpy sel(&host, &CMyMonthCalCtrl::m_sig_SelChange);
    QSignalSpy view(&host, &CMyMonthCalCtrl::m_sig_ViewChange);
    host.m_F_p_Calendar()->setSelectedDate(QDate(2024, 2, 29));
    ASSERT_EQ(sel.count(), 1);
    EXPECT_EQ(sel.at(0).at(0).toUInt(), 1234u);
    EXPECT_EQ(sel.at(0).at(1).toDate(), QDate(2024, 2, 29));
    host.m_F_p_Calendar()->setCurrentPage(2024, 5);
    // Selecting a date may already have turned the page, so more than one signal is allowed and
    // the last one is read.
    ASSERT_GE(view.count(), 1);
    EXPECT_EQ(view.last().at(0).toUInt(), 1234u);
    EXPECT_EQ(view.last().at(2).toInt(), 5);

    QDateTime when;
    ASSERT_TRUE(host.GetCurSel(when));
    EXPECT_EQ(when.date(), QDate(2024, 2, 29));
    EXPECT_EQ(when.time(), QTime(0, 0, 0, 0));
}

TEST(CMyMonthCalCtrl, DayStatesShowBoldDaysOfTheGridMonths)
{
    QWidget parent;
    CMyMonthCalCtrl host;
    host.m_S_Init(QRect(0, 0, 400, 300), &parent, 1);
    QCalendarWidget* cal = host.m_F_p_Calendar();
    // Fixes the start of the week, which otherwise follows the locale and would shift the grid.
    cal->setFirstDayOfWeek(Qt::Monday);
    cal->setCurrentPage(2024, 4);   // April 2024 starts on a Monday: a whole week of March shows
    QDate first;
    QDate last;
    // The result is the number of months touched. The grid has 42 cells: 7 days of March, 30 of
    // April and 5 of May. The visible range below leaves out the days of neighbouring months.
    EXPECT_EQ(host.GetMonthRange(first, last, CMyMonthCalCtrl::GMR_DAYSTATE), 3);
    EXPECT_EQ(first, QDate(2024, 3, 25));
    EXPECT_EQ(last, QDate(2024, 5, 5));
    EXPECT_EQ(host.GetMonthRange(first, last, CMyMonthCalCtrl::GMR_VISIBLE), 1);
    EXPECT_EQ(first, QDate(2024, 4, 1));
    EXPECT_EQ(last, QDate(2024, 4, 30));

    // One mask per month in grid order, with bit 0 for day 1, so bit 30 is the 31st.
    const uint32_t states[3] = {1u << 30, (1u << 0) | (1u << 14), 1u << 4};   // Mar 31, Apr 1 and 15, May 5
    ASSERT_TRUE(host.SetDayState(3, states));
    const auto bold = [cal](QDate d) { return cal->dateTextFormat(d).fontWeight() == QFont::Bold; };
    EXPECT_TRUE(bold(QDate(2024, 3, 31)));
    EXPECT_TRUE(bold(QDate(2024, 4, 1)));
    EXPECT_TRUE(bold(QDate(2024, 4, 15)));
    EXPECT_TRUE(bold(QDate(2024, 5, 5)));
    EXPECT_FALSE(bold(QDate(2024, 4, 2)));
    const uint32_t none[1] = {0};
    // A new call replaces the earlier marks: April 15 loses its bold type although only one mask
    // is passed. A count of 0 is refused.
    ASSERT_TRUE(host.SetDayState(1, none));
    EXPECT_FALSE(bold(QDate(2024, 4, 15)));
    EXPECT_FALSE(host.SetDayState(0, none));
}

} // namespace
} // namespace dud::test
