// Mouse sequences on a real week list: presses on days, bars and segments, drags on either side
// of the 5-pixel threshold, drag-select between periods and past the day's end, double-clicks,
// and the list's rows and bars.
#include "TimeBarTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>

using namespace dud::devices::internal;
using dud::test::at;
using dud::test::insert;
using dud::test::ManualTick;
using dud::test::periodsOf;
using dud::test::Range;
using dud::test::WeekListTest;

namespace {

// The arguments of daySelected in the form a signal spy records them. A press on the first segment
// of row 1 gives (0, 1), and one on a bar outside its segments gives (-1, row).
QList<QVariant> report(int index, int row) { return {index, row}; }

// The selection is static, so there is one band for the whole list, whichever bar it lies on. A
// pair of kNoTime means that there is no band.
Range band() { return {CTimeStateBar::s_stSelect.nStart, CTimeStateBar::s_stSelect.nEnd}; }

// ---- the list and its rows ---------------------------------------------------------------------

TEST_F(WeekListTest, EveryRowCarriesItsBarOverColumnOne) {
    EXPECT_EQ(list->columnWidth(0), 80);
    // This width sets the scale for the pixel arithmetic below: 86400000 ms over 576 pixels is
    // 150000 ms a pixel, so 24 pixels are an hour and 6 pixels are 15 minutes.
    EXPECT_EQ(list->columnWidth(1), 576);
    EXPECT_TRUE(list->headerItem()->text(0).isEmpty());
    EXPECT_TRUE(list->headerItem()->text(1).isEmpty());
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_EQ(list->header()->sectionResizeMode(1), QHeaderView::Fixed);

    ASSERT_EQ(list->m_arrBars.size(), 7u);
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(bar(row).m_nRow, row);
        // As a child of the viewport the bar shares its coordinates with visualRect, so the two
        // rectangles can be compared directly.
        EXPECT_EQ(bar(row).parentWidget(), list->viewport());
        EXPECT_EQ(bar(row).geometry(), list->visualRect(list->model()->index(row, 1)));
        // The object name is the same for each row, so a bar has to be told apart by its row and
        // not by its name.
        EXPECT_EQ(bar(row).objectName(), "65535");
    }
    EXPECT_GE(bar(0).height(), 16) << "the tests press above and below a 14-pixel segment";
    ASSERT_FALSE(CTimeStateBar::s_wndSelect.isNull());
    EXPECT_EQ(CTimeStateBar::s_wndSelect->parentWidget(), &bar(0));
    EXPECT_EQ(CTimeStateBar::s_wndSelect->geometry().width(), 0) << "no band yet";
}

TEST_F(WeekListTest, DeletingRowsDiscardsTheirBarsAndSegments) {
    ASSERT_EQ(insert(bar(2), at(8), at(10)), 0);
    // Row 3 before the deletion; it must move up to row 2 as the same widget and not be built
    // again.
    QPointer<CTimeStateBar> third = &bar(3);
    QPointer<CTimeStateBar> second = &bar(2);
    QPointer<CTimeStateWnd> segment = bar(2).m_arrState[0].pStateWnd;
    CTimeStateWnd::s_S_SetFocusWnd(segment);

    // takeTopLevelItem only detaches the item and leaves it to the caller, hence the delete. No
    // events are processed before the checks, so the bar and its segment must be gone at once, not
    // by a deferred delete.
    delete list->takeTopLevelItem(2);
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(segment.isNull());
    EXPECT_TRUE(CTimeStateWnd::s_pFocusWnd.isNull()) << "the highlight must not outlive its segment";
    ASSERT_EQ(list->m_arrBars.size(), 6u);
    EXPECT_EQ(&bar(2), third.data());
    // The stored row numbers must close the gap as well, because the bars report their row to the
    // list.
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(bar(row).m_nRow, row);

    // The band is a child of one of the bars, so clearing the list destroys it too. Both the
    // static pointer and the one in the selection record must then be null.
    QPointer<CTimeStateWnd> oldBand = CTimeStateBar::s_wndSelect;
    list->clear();
    EXPECT_TRUE(list->m_arrBars.empty());
    EXPECT_TRUE(third.isNull());
    EXPECT_TRUE(oldBand.isNull());
    EXPECT_TRUE(CTimeStateBar::s_wndSelect.isNull());
    EXPECT_EQ(CTimeStateBar::s_stSelect.pStateWnd, nullptr);
    CTimeStateWnd::s_S_SetFocusWnd(nullptr); // nothing left to repaint: must not touch the old one

    // The next bar made makes the band again.
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{"SUN"}));
    ASSERT_EQ(list->m_arrBars.size(), 1u);
    ASSERT_FALSE(CTimeStateBar::s_wndSelect.isNull());
    EXPECT_EQ(CTimeStateBar::s_wndSelect->parentWidget(), &bar(0));
    EXPECT_EQ(CTimeStateBar::s_stSelect.pStateWnd, CTimeStateBar::s_wndSelect.data());
}

TEST_F(WeekListTest, BarsOfRowsOutOfViewAreLaidOnTheEmptyRectangle) {
    // Room for the header and three rows of the seven, so that some rows have to lie outside the
    // view.
    list->resize(list->width(), list->header()->height() + 3 * list->visualRect(list->model()->index(0, 1)).height());
    // Lets the new size reach the layout and the scroll bar before its maximum is read.
    QApplication::processEvents();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);

    int hidden = 0;
    for (int row = 0; row < 7; ++row) {
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        // The view reports a rectangle for a scrolled-out row as well, so visibility is decided by
        // whether that rectangle meets the viewport.
        if (cell.intersects(list->viewport()->rect())) {
            EXPECT_EQ(bar(row).geometry(), cell) << row;
        } else {
            EXPECT_EQ(bar(row).geometry(), QRect(0, 0, 0, 0)) << row;
            ++hidden;
        }
    }
    // Makes sure the branch for hidden rows was taken at all; otherwise the loop could pass
    // without checking it.
    EXPECT_GT(hidden, 0);
    // An empty rectangle is not valid, so this shows that the last row, scrolled into view, has a
    // bar with a real size.
    EXPECT_TRUE(bar(6).geometry().isValid());
}

TEST_F(WeekListTest, APressOnADayNameSelectsTheDay) {
    QSignalSpy days(list.get(), &CTimeListCtrl::daySelected);
    const QRect name = list->visualRect(list->model()->index(4, 0));
    // Aimed at the viewport, since column 0 is not covered by a bar and the list itself has to
    // handle the press.
    pointer->press(list->viewport()->mapToGlobal(name.center()));
    pointer->release(list->viewport()->mapToGlobal(name.center()));
    ASSERT_EQ(days.count(), 1);
    // A press on the name reports index 0 even though this day has no period, unlike a press on a
    // bar, which reports -1.
    EXPECT_EQ(days[0], report(0, 4));
    EXPECT_EQ(list->currentIndex().row(), 4);
}

// ---- drag-select on a bar ------------------------------------------------------------------------

class DragSelect : public WeekListTest {
protected:
    // Row 2 gets two periods with a gap from 10:00 to 14:00 between them; rows 4 and 5 stay empty
    // for the tests that need a free day.
    void SetUp() override {
        WeekListTest::SetUp();
        ASSERT_EQ(insert(bar(2), at(8), at(10)), 0);
        ASSERT_EQ(insert(bar(2), at(14), at(16)), 1);
    }
    // Time moves when a test calls ManualTick::advance, so the 100 ms limit on band updates can be
    // crossed exactly and without waiting.
    ManualTick clock;
};

TEST_F(DragSelect, APressInsideAPeriodStartsNoBand) {
    QSignalSpy days(list.get(), &CTimeListCtrl::daySelected);
    QSignalSpy adds(list.get(), &CTimeListCtrl::addRequested);
    // The segment is 14 pixels high and the bar at least 16, so the first and last pixel rows
    // belong to the bar although the time there is taken.
    const int h = bar(2).height();
    // In the period's time, on the bar above and below the segment.
    for (int y : {0, h - 1}) {
        SCOPED_TRACE(y);
        days.clear();
        const QPoint press = dud::test::globalOf(&bar(2), QPoint(xOf(bar(2), at(9)), y));
        pointer->press(press);
        // 200 ms and 40 pixels pass both the time limit and the distance threshold, so a missing
        // band can only come from where the press was.
        ManualTick::advance(200);
        pointer->moveTo(press + QPoint(40, 0));
        pointer->release(press + QPoint(40, 0));
        // Delivers a queued Add request if there is one; without this the count of zero below
        // would prove nothing.
        QApplication::processEvents();

        ASSERT_EQ(days.count(), 1);
        // The day is still reported, although the press starts no selection.
        EXPECT_EQ(days[0], report(-1, 2));
        EXPECT_EQ(CTimeStateBar::s_nSelRow, -1);
        EXPECT_EQ(CTimeStateBar::s_nPressX, -1);
        EXPECT_EQ(band(), Range(kNoTime, kNoTime));
        EXPECT_EQ(periodsOf(bar(2)), (std::vector<Range>{{at(8), at(10)}, {at(14), at(16)}}));
    }
    EXPECT_EQ(adds.count(), 0);
}

TEST_F(DragSelect, TheBandStopsAMinuteFromEitherNeighbourAndAddsAfterTheRelease) {
    QSignalSpy adds(list.get(), &CTimeListCtrl::addRequested);
    pointer->press(onBar(2, at(12)));
    EXPECT_EQ(CTimeStateBar::s_nSelRow, 2);
    EXPECT_EQ(CTimeStateBar::s_nAnchor, at(12));
    // Both limits are fixed at the press, before any move. The period before ends at 10:00, which
    // gives 10:01, and the one after starts at 14:00, which gives 13:59; the moves are then held
    // between them.
    EXPECT_EQ(CTimeStateBar::s_nSelLower, at(10, 1));
    EXPECT_EQ(CTimeStateBar::s_nSelUpper, at(13, 59));
    // The single band widget is moved onto the bar that was pressed.
    EXPECT_EQ(CTimeStateBar::s_wndSelect->parentWidget(), &bar(2));

    ManualTick::advance(200);
    pointer->moveTo(onBar(2, at(20)));
    EXPECT_EQ(band(), Range(at(12), at(13, 59)));
    ManualTick::advance(200);
    pointer->moveTo(onBar(2, at(6)));
    // Left of the anchor the roles change: the anchor becomes the end of the band and the limited
    // pointer time its start.
    EXPECT_EQ(band(), Range(at(10, 1), at(12)));
    EXPECT_EQ(CTimeStateBar::s_wndSelect->geometry(),
              periodRect(at(10, 1), at(12), bar(2).width(), bar(2).height()));

    pointer->release(onBar(2, at(6)));
    EXPECT_EQ(adds.count(), 0) << "the Add request waits until the mouse handling has returned";
    QApplication::processEvents();
    EXPECT_EQ(adds.count(), 1);
    // The page reads the band and the row; both stay until the next reset.
    EXPECT_EQ(band(), Range(at(10, 1), at(12)));
    EXPECT_EQ(CTimeStateBar::s_nSelRow, 2);
    EXPECT_EQ(CTimeStateBar::s_nPressX, -1);
    // The release ends the drag by clearing the press position and the anchor, while the row and
    // the band stay readable.
    EXPECT_EQ(CTimeStateBar::s_nAnchor, kNoTime);
    EXPECT_GT(CTimeStateBar::s_wndSelect->width(), 0);

    // The reset clears the row and the times and puts the band back on the given bar with no
    // width.
    CTimeStateBar::s_S_ResetSelection(&bar(0));
    EXPECT_EQ(CTimeStateBar::s_nSelRow, -1);
    EXPECT_EQ(band(), Range(kNoTime, kNoTime));
    EXPECT_EQ(CTimeStateBar::s_wndSelect->parentWidget(), &bar(0));
    EXPECT_EQ(CTimeStateBar::s_wndSelect->width(), 0);
}

TEST_F(DragSelect, PastTheBarsRightEndTheBandStopsAt2359) {
    QSignalSpy adds(list.get(), &CTimeListCtrl::addRequested);
    pointer->press(onBar(5, at(20)));
    ManualTick::advance(200);
    const QPoint beyond = dud::test::globalOf(&bar(5), QPoint(bar(5).width() + 10, bar(5).height() / 2));
    pointer->moveTo(beyond);
    // 86340000 ms is 23 hours and 59 minutes. This day has no periods, so the limit comes from the
    // end of the day and not from a neighbour.
    EXPECT_EQ(band(), Range(at(20), 86340000));
    pointer->release(beyond);
    // The release works out the band again from the pointer's place, so it has to apply the same
    // limit as the move.
    EXPECT_EQ(band(), Range(at(20), 86340000));
    QApplication::processEvents();
    EXPECT_EQ(adds.count(), 1);
    EXPECT_EQ(CTimeStateBar::s_nSelRow, 5);
}

TEST_F(DragSelect, TheBandWaitsForMoreThanFivePixels) {
    const QPoint press = onBar(5, at(6));
    pointer->press(press);
    for (int dx : {1, 5, -5}) {
        // Enough time passes before each move that the distance alone holds the band back.
        ManualTick::advance(200);
        pointer->moveTo(press + QPoint(dx, 0));
        EXPECT_EQ(band(), Range(kNoTime, kNoTime)) << dx;
    }
    ManualTick::advance(200);
    pointer->moveTo(press + QPoint(6, 0));
    // The sixth pixel starts the band, and it covers the whole way from the press: 6 times 2.5
    // minutes gives 06:15.
    EXPECT_EQ(band(), Range(at(6), at(6, 15)));
    ManualTick::advance(200);
    pointer->moveTo(press + QPoint(-6, 0));
    // The pointer has crossed to the other side of the press, so the band is turned round and not
    // extended: 05:45 to 06:00.
    EXPECT_EQ(band(), Range(at(5, 45), at(6)));
}

TEST_F(DragSelect, TheBandFollowsAtMostEveryHundredMilliseconds) {
    const QPoint press = onBar(5, at(6));
    pointer->press(press);
    // The shortest wait that counts as more than 100 ms.
    ManualTick::advance(101);
    pointer->moveTo(press + QPoint(24, 0));
    // 24 pixels are one hour.
    EXPECT_EQ(band(), Range(at(6), at(7)));
    ManualTick::advance(100);
    pointer->moveTo(press + QPoint(48, 0));
    EXPECT_EQ(band(), Range(at(6), at(7))) << "100 ms is not more than 100 ms";
    ManualTick::advance(1);
    pointer->moveTo(press + QPoint(50, 0));
    // 50 pixels are 125 minutes. The skipped position at 48 pixels leaves no trace, because the
    // band is computed from the anchor and the current pointer.
    EXPECT_EQ(band(), Range(at(6), at(8, 5)));
    // The release takes the pointer's place at once.
    pointer->release(press + QPoint(72, 0));
    // The clock has not moved since the last update, so the release has to ignore the time limit
    // to reach 72 pixels, which is three hours.
    EXPECT_EQ(band(), Range(at(6), at(9)));
}

TEST_F(DragSelect, AClickLeavesABandOfNoLengthAndAddsNothing) {
    QSignalSpy adds(list.get(), &CTimeListCtrl::addRequested);
    pointer->press(onBar(4, at(12)));
    pointer->release(onBar(4, at(12)));
    QApplication::processEvents();
    EXPECT_EQ(adds.count(), 0);
    // The release sets both ends to the pressed time without regard to the threshold. This differs
    // from the kNoTime pair after a reset, so a band with equal ends must also be treated as
    // nothing to add.
    EXPECT_EQ(band(), Range(at(12), at(12)));
    EXPECT_EQ(CTimeStateBar::s_nSelRow, 4);
    EXPECT_EQ(CTimeStateBar::s_wndSelect->geometry(), periodRect(at(12), at(12), bar(4).width(), bar(4).height()));
}

TEST_F(DragSelect, APressOnTheBandCountsAsAPressOnItsBar) {
    pointer->press(onBar(2, at(11)));
    ManualTick::advance(200);
    pointer->moveTo(onBar(2, at(13)));
    pointer->release(onBar(2, at(13)));
    QApplication::processEvents();
    ASSERT_EQ(band(), Range(at(11), at(13)));
    const QPoint inBand = onBar(2, at(12));
    // Confirms that the band widget, and not the bar beneath it, is under the pointer; otherwise
    // the press below would not try what is meant.
    ASSERT_EQ(QApplication::widgetAt(inBand), CTimeStateBar::s_wndSelect.data());

    QSignalSpy days(list.get(), &CTimeListCtrl::daySelected);
    // Created after the first drag, so its Add request is not counted here.
    QSignalSpy adds(list.get(), &CTimeListCtrl::addRequested);
    pointer->press(inBand);
    // The old band goes at the press itself, and a new one appears once the pointer has moved far
    // enough.
    EXPECT_EQ(band(), Range(kNoTime, kNoTime));
    EXPECT_EQ(CTimeStateBar::s_nAnchor, at(12));
    EXPECT_EQ(CTimeStateBar::s_nSelRow, 2);
    ASSERT_EQ(days.count(), 1);
    EXPECT_EQ(days[0], report(-1, 2));
    // The drag goes on through the bar.
    ManualTick::advance(200);
    // Half an hour is 12 pixels, well past the threshold.
    pointer->moveTo(onBar(2, at(12, 30)));
    EXPECT_EQ(band(), Range(at(12), at(12, 30)));
    pointer->release(onBar(2, at(12, 30)));
    QApplication::processEvents();
    EXPECT_EQ(adds.count(), 1);
}

// ---- segments ----------------------------------------------------------------------------------

class Segments : public WeekListTest {
protected:
    // Row 1 gets 08:00 to 10:00 and 12:00 to 14:00, so the first segment has midnight on one side
    // and a neighbour on the other.
    void SetUp() override {
        WeekListTest::SetUp();
        ASSERT_EQ(insert(bar(1), at(8), at(10)), 0);
        ASSERT_EQ(insert(bar(1), at(12), at(14)), 1);
        segment = bar(1).m_arrState[0].pStateWnd;
    }
    // Measured from the segment's left edge at the time of the call. A drag moves that edge, so
    // the tests take the point once and then work with offsets from it.
    QPoint inSegment(int x) { return dud::test::globalOf(segment, QPoint(x, segment->height() / 2)); }
    // Read again after drags, so a move must change this same widget and not replace it with a new
    // one.
    CTimeStateWnd* segment = nullptr;
    ManualTick clock;
};

TEST_F(Segments, APressHighlightsAndReportsTheSegment) {
    QSignalSpy days(list.get(), &CTimeListCtrl::daySelected);
    const QPoint p = inSegment(segment->width() / 2);
    // Hovering comes first, because the cursor and the hit zone are set by the move before the
    // button goes down.
    pointer->moveTo(p);
    EXPECT_EQ(segment->cursor().shape(), Qt::OpenHandCursor);
    pointer->press(p);
    EXPECT_EQ(CTimeStateWnd::s_pFocusWnd.data(), segment);
    EXPECT_EQ(segment->cursor().shape(), Qt::ClosedHandCursor);
    // The press position is kept in screen coordinates, so it does not shift when the segment
    // moves under the pointer.
    EXPECT_EQ(segment->m_nPressX, p.x());
    ASSERT_EQ(days.count(), 1);
    EXPECT_EQ(days[0], report(0, 1));
    pointer->release(p);
    EXPECT_EQ(segment->m_nPressX, -1);

    // A press on the bar clears the highlight.
    pointer->press(onBar(1, at(20)));
    pointer->release(onBar(1, at(20)));
    EXPECT_TRUE(CTimeStateWnd::s_pFocusWnd.isNull());
}

TEST_F(Segments, AMoveWaitsForMoreThanFivePixelsAndKeepsTheLength) {
    QSignalSpy days(list.get(), &CTimeListCtrl::daySelected);
    const QPoint p = inSegment(segment->width() / 2);
    pointer->moveTo(p);
    pointer->press(p);
    // These tests do not advance the clock: dragging a segment depends on distance and not on the
    // 100 ms limit of the band.
    pointer->moveTo(p + QPoint(5, 0));
    pointer->moveTo(p + QPoint(-5, 0));
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(8), at(10)));
    EXPECT_EQ(days.count(), 1) << "only the press";

    pointer->moveTo(p + QPoint(6, 0)); // 6 pixels of 150000 ms
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(8, 15), at(10, 15)));
    // The widget has to follow the changed times, not just the stored period.
    EXPECT_EQ(segment->geometry().x(), xOf(bar(1), at(8, 15)));
    ASSERT_EQ(days.count(), 2);
    EXPECT_EQ(days[1], report(0, 1));
    // The report point advanced: 5 more pixels are nothing, 6 more are 15 minutes.
    pointer->moveTo(p + QPoint(11, 0));
    // The distance counts from the last accepted position, p + 6, so p + 11 is only 5 pixels
    // further and changes nothing.
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(8, 15), at(10, 15)));
    pointer->moveTo(p + QPoint(200, 0)); // stops a minute before 12:00
    // The next period starts at 12:00, so the end stops at 11:59 and the start at 09:59; the two
    // hours are kept and not squeezed.
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(9, 59), at(11, 59)));
    pointer->moveTo(p + QPoint(-500, 0)); // and at midnight
    // On the left there is no neighbour, so the start stops at 0 and the end follows to 02:00.
    EXPECT_EQ(periodsOf(bar(1))[0], Range(0, at(2)));
    pointer->release(p + QPoint(-500, 0));
}

TEST_F(Segments, TheEdgesDragTheEnds) {
    // Right edge: the end follows the pointer; dragged onto the start it leaves ten minutes.
    const QPoint right = inSegment(segment->width() - 2);
    pointer->moveTo(right);
    EXPECT_EQ(segment->m_nHitZone, CTimeStateWnd::kZoneEnd);
    EXPECT_EQ(segment->cursor().shape(), Qt::SplitHCursor);
    pointer->press(right);
    pointer->moveTo(onBar(1, at(11)));
    EXPECT_EQ(segment->cursor().shape(), Qt::SizeHorCursor);
    // The dragged end takes the time under the pointer, while the start stays where it was.
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(8), at(11)));
    pointer->moveTo(onBar(1, at(7)));
    // The pointer is an hour before the start, yet the end stops ten minutes after it, so the
    // segment keeps some width and does not turn round.
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(8), at(8, 10)));
    pointer->release(onBar(1, at(7)));

    // Left edge of the second period: stops a minute after the first.
    CTimeStateWnd* second = bar(1).m_arrState[1].pStateWnd;
    const QPoint left = dud::test::globalOf(second, QPoint(1, second->height() / 2));
    pointer->moveTo(left);
    EXPECT_EQ(second->m_nHitZone, CTimeStateWnd::kZoneStart);
    pointer->press(left);
    pointer->moveTo(left + QPoint(4, 0));
    EXPECT_EQ(periodsOf(bar(1))[1], Range(at(12), at(14))) << "not beyond 5 pixels yet";
    pointer->moveTo(onBar(1, at(6)));
    // The first period was cut to 08:00 to 08:10 above, so the limit is now 08:11; with its former
    // end at 10:00 it would have been 10:01.
    EXPECT_EQ(periodsOf(bar(1))[1], Range(at(8, 11), at(14)));
    pointer->release(onBar(1, at(6)));

    // Leaving a segment gives the arrow back.
    pointer->moveTo(inSegment(segment->width() / 2));
    pointer->moveTo(onBar(1, at(20), -bar(1).height() / 2));
    EXPECT_EQ(segment->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(segment->m_bTracking);
}

TEST_F(Segments, ADoubleClickAsksForTheSettingAfterTheMouseHandling) {
    QSignalSpy settings(list.get(), &CTimeListCtrl::settingRequested);
    const QPoint p = inSegment(segment->width() / 2);
    pointer->moveTo(p);
    pointer->doubleClick(p);
    // The request is queued and not sent from inside the mouse event, so it arrives when events
    // are next processed.
    EXPECT_EQ(settings.count(), 0);
    // The press position is already cleared, so later pointer moves cannot go on as a drag.
    EXPECT_EQ(segment->m_nPressX, -1);
    QApplication::processEvents();
    EXPECT_EQ(settings.count(), 1);
    // The highlight stays on the segment that was clicked, and its period is unchanged.
    EXPECT_EQ(CTimeStateWnd::s_pFocusWnd.data(), segment);
    EXPECT_EQ(periodsOf(bar(1))[0], Range(at(8), at(10)));
}

} // namespace
