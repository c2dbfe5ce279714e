// The Schedule tab inside the real "System Setting" sheet over the fixture documents: opening,
// day and period choice by mouse and keyboard, segment drags, Add (with and without a band),
// Delete, Setting and Copy, the period dialog's refusals and start order, the sheet's camera
// operations and the upload after OK.
#include "SetupPageFixture.h"
#include "TimeBarTestSupport.h"

#include "setup/CDlgSetupPageSystemSetting_Schedule.h"

#include <testsupport/WaitFor.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>

#include <algorithm>

namespace dud::test {
namespace {

constexpr int kScheduleTab = 1;
// Add and Setting refuse a period with one of these two texts. The first is for an end at or
// before the start, the second for a clash with another period of the day. The AddCase rows point
// at these objects, and a null pointer there means the period is accepted.
const QString kTimeOrder = QStringLiteral("Start Time More Then End Time!");
const QString kRangeError = QStringLiteral("Time Range Is Incorrect!");
// Attribute order of a period written by Add. The vectors are compared element by element, so a
// changed order fails the test even when all values are right.
const std::vector<std::string> kWrittenOrder = {"SHour", "SMin", "EHour", "EMin", "Pre", "Post",
                                                "EventForceRecord", "Mode", "DICam", "DIID", "DIMode"};
// Attribute order Copy gives each target day. All eleven names appear even when the source period
// holds fewer.
const std::vector<std::string> kCopiedOrder = {"DIID", "SHour", "Mode", "EventForceRecord", "EHour", "DICam",
                                               "DIMode", "EMin", "Post", "SMin", "Pre"};

// Builds the path of one period with zero-padded numbers: camera 1, "MON" and set 2 give
// /root/Main/SCH/C001/MON/Set002. Sets count from 0, so the last one of a day is SetCount - 1.
std::string period(int camera, const char* day, int set) {
    char path[64];
    std::snprintf(path, sizeof path, "/root/Main/SCH/C%03d/%s/Set%03d", camera, day, set);
    return path;
}
// Path of the day's node, the parent of its SetNNN nodes and the place where SetCount is kept.
std::string dayOf(int camera, const char* day) {
    char path[64];
    std::snprintf(path, sizeof path, "/root/Main/SCH/C%03d/%s", camera, day);
    return path;
}

class SchedulePage : public SetupPageTest {
protected:
    // The band selection and the highlighted segment are static members of the bar classes, so
    // they outlive a test. Clearing them here keeps one test's choice from showing up in the next.
    void SetUp() override {
        SetupPageTest::SetUp();
        CTimeStateBar::s_S_ResetSelection(nullptr);
        CTimeStateWnd::s_S_SetFocusWnd(nullptr);
    }
    using SetupPageTest::open;
    // Opens the sheet directly on this tab. Declaring it would hide the inherited open(int), hence
    // the using line above. The pointer is built only after the window is exposed, since mouse
    // positions depend on a window that is really on screen.
    void open() {
        open(kScheduleTab);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        pointer = std::make_unique<Pointer>(sheet.get());
    }
    CXmlObj& sx() { return *embedded()->m_F_p_GetScheduleXml(); }
    // A missing node or attribute reads as -99. The default has to differ from -1, which is a real
    // stored value of DICam and DIID, so that "absent" and "set to -1" can be told apart.
    int value(const std::string& path, const char* attr) { return sx().m_F_n_GetValueInt(path, attr, -99); }
    std::vector<std::string> attrs(const std::string& path) { return attributeOrder(sx(), path.c_str()); }
    QTreeWidget* tree() { return child<QTreeWidget>("1168"); }
    CTimeListCtrl* week() { return child<CTimeListCtrl>("1174"); }
    QTreeWidget* periods() { return child<QTreeWidget>("1169"); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    // Days count from 0 for Sunday to 6 for Saturday, and at() throws for a number outside the
    // bars.
    CTimeStateBar& bar(int day) { return *week()->m_arrBars.at(size_t(day)); }
    // Flattens the period list to one string per row, "start|end|record type", so that a whole day
    // is compared at once. A period whose mode is unknown leaves the last part empty, as in
    // "12:00|13:00|".
    QStringList rows() {
        QStringList out;
        for (int i = 0; i < periods()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = periods()->topLevelItem(i);
            out << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
        }
        return out;
    }
    // Gives -1 when nothing is selected, which the delete cases use as an expected result.
    int selectedRow() {
        const auto selected = periods()->selectedItems();
        return selected.isEmpty() ? -1 : periods()->indexOfTopLevelItem(selected.front());
    }
    // Clicks the item through the viewport, because visualItemRect() answers in viewport
    // coordinates. The page thus gets the choice by the same route as from an operator, not by a
    // call to its own handlers.
    void clickCamera(int index) {
        QTreeWidgetItem* item = tree()->topLevelItem(index);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
    }
    // A press on the day's name, beside its bar.
    void clickDay(int day) {
        const QRect row = week()->visualRect(week()->model()->index(day, 0));
        QTest::mouseClick(week()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
    }
    void selectRow(int row) {
        QTreeWidgetItem* item = periods()->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(periods()->viewport(), Qt::LeftButton, {}, periods()->visualItemRect(item).center());
    }
    // Turns milliseconds of the day into hours and minutes and drops the seconds: 36090000 is
    // 10:01:30 and gives 10:01. The input must stay below 86400000, since hour 24 makes an invalid
    // QTime.
    static QTime timeOf(uint64_t ms) { return QTime(int(ms / 3600000), int(ms / 60000 % 60)); }
    template <class W>
    static W* in(QDialog* dialog, const char* name) {
        // A missing widget is reported under its object name, but the null is still returned
        // because EXPECT does not stop the caller.
        W* w = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Presses the dialog's button once the answerer's step has returned, so that a box it brings
    // up is answered by the next step.
    static void pressLater(QDialog* dialog, const char* name) {
        QMetaObject::invokeMethod(in<QPushButton>(dialog, name), &QPushButton::click, Qt::QueuedConnection);
    }
    static void setTimes(QDialog* dialog, QTime start, QTime end) {
        in<QTimeEdit>(dialog, "1512")->setTime(start);
        in<QTimeEdit>(dialog, "1513")->setTime(end);
    }
    // The next period dialog gets `start`-`end` and OK.
    void answerPeriod(QTime start, QTime end) {
        // Must be called before the click that brings the dialog up, as it only queues the answer.
        // The times are captured by value because the step runs after this function has returned.
        answerer.expectDialog("Setting", [start, end](QDialog* d) {
            setTimes(d, start, end);
            pressLater(d, "1");
        });
    }

    // Empty until open() without arguments has run; tests that open another tab have no pointer.
    std::unique_ptr<Pointer> pointer;
};

TEST_F(SchedulePage, OpensOnTheFirstCameraWithSundayAndItsFirstPeriodChosen) {
    open();
    ASSERT_EQ(tree()->topLevelItemCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tree()->topLevelItem(i)->data(0, Qt::UserRole).toInt(), i);
    EXPECT_EQ(tree()->topLevelItem(2)->text(0), "Car park");
    EXPECT_TRUE(tree()->topLevelItem(0)->isSelected());

    ASSERT_EQ(week()->topLevelItemCount(), 7);
    EXPECT_EQ(week()->topLevelItem(0)->text(0), "Sunday");
    EXPECT_EQ(week()->topLevelItem(6)->text(0), "Saturday");
    EXPECT_EQ(periods()->headerItem()->text(0), "Start Time");
    EXPECT_EQ(periods()->headerItem()->text(2), "Record Type");
    EXPECT_EQ(periods()->columnWidth(1), 220);
    EXPECT_EQ(rows(), (QStringList{"00:00|06:00|Round The Clock", "06:30|09:00|Motion Detection",
                                   "09:30|17:00|Event Detection", "18:00|23:59|DI Detection Local False"}));
    EXPECT_EQ(periodsOf(bar(0)), (std::vector<Range>{{at(0), at(6)}, {at(6, 30), at(9)}, {at(9, 30), at(17)},
                                                     {at(18), at(23, 59)}}));
    // The colours follow the mode numbers, not the rows. Row 2 is Event Detection and takes entry
    // 3, while row 3 is DI Detection and takes entry 2.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bar(0).m_arrState[size_t(i)].nColor, kModeColors[i == 2 ? 3 : i == 3 ? 2 : i]) << i;
    EXPECT_EQ(bar(1).m_arrState.size(), 2u);
    EXPECT_EQ(bar(3).m_arrState.size(), 3u);
    EXPECT_TRUE(bar(2).m_arrState.empty());

    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(week()->topLevelItem(0)->isSelected());
    // The list and the bar share one choice: the selected row's segment is also the static focus
    // window.
    EXPECT_EQ(CTimeStateWnd::s_pFocusWnd.data(), bar(0).m_arrState[0].pStateWnd);
    for (const char* id : {"1170", "1171", "1172", "1173"})
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_EQ(child<QWidget>("1520")->property("title").toString(), "Camera");
    EXPECT_EQ(child<QPushButton>("1173")->text(), "Copy");
}

TEST_F(SchedulePage, WithoutItsDocumentsThePageStaysEmptyAndDoesNothing) {
    // The document has to be closed before open(), because the page fills its lists while it is
    // being shown.
    embedded()->m_F_p_GetScheduleXml()->m_F_b_Close();
    open();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_EQ(week()->topLevelItemCount(), 0);
    for (const char* id : {"1170", "1171", "1172", "1173"})
        EXPECT_FALSE(enabled(id)) << id;
    // Adding a camera rebuilds a filled page, so this checks that the rebuild also stops when
    // there is no schedule document.
    sheet->m_S_AddCamera(3);
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(answerer.seen().size() <= 1u); // the sheet itself at most
}

TEST_F(SchedulePage, KeyboardChoicesBecomeThePagesCameraAndHighlightTheSegment) {
    open();
    periods()->setFocus();
    // Row 0 is chosen on opening, so one Down reaches row 1. The keyboard has to move the
    // highlighted segment just as a click does.
    QTest::keyClick(periods(), Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_EQ(CTimeStateWnd::s_pFocusWnd.data(), bar(0).m_arrState[1].pStateWnd);

    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Down);
    EXPECT_TRUE(tree()->topLevelItem(1)->isSelected());
    EXPECT_EQ(rows(), QStringList{"00:00|23:59|Motion Detection"}) << "the week of Gate is shown";
    ASSERT_TRUE(enabled("1171"));
    // Delete has no camera argument to check, so the document shows which camera the page holds:
    // camera 1 must drop to 0 periods and camera 0 must keep its 4.
    click(child<QPushButton>("1171"));
    EXPECT_EQ(value(dayOf(1, "SUN"), "SetCount"), 0) << "the shown camera loses the period";
    EXPECT_EQ(value(dayOf(0, "SUN"), "SetCount"), 4);
}

TEST_F(SchedulePage, PeriodsTheBarRefusesAreListedAndSegmentsWriteTheirOwnPeriod) {
    open();
    clickCamera(1);
    clickDay(1);
    // The list shows every stored period, but the bar accepts no overlap. 09:00-11:00 cuts into
    // 08:00-10:00 and gets no segment, so from there on row and segment numbers differ: row 2
    // belongs to segment 1.
    EXPECT_EQ(rows(), (QStringList{"08:00|10:00|Round The Clock", "09:00|11:00|Motion Detection", "12:00|13:00|"}));
    ASSERT_EQ(periodsOf(bar(1)), (std::vector<Range>{{at(8), at(10)}, {at(12), at(13)}}));
    EXPECT_EQ(bar(1).m_arrState[1].nColor, 0xC0C0C0u) << "an unknown mode is grey";

    // Row 1 has no segment, so there is nothing to highlight, and Delete and Setting are off while
    // it is selected.
    selectRow(1);
    EXPECT_FALSE(enabled("1171"));
    EXPECT_FALSE(enabled("1172"));
    EXPECT_TRUE(CTimeStateWnd::s_pFocusWnd.isNull());
    selectRow(2);
    EXPECT_TRUE(enabled("1172"));
    EXPECT_EQ(CTimeStateWnd::s_pFocusWnd.data(), bar(1).m_arrState[1].pStateWnd);

    // Moving the 12:00 segment later rewrites its own period, never the overlapping one.
    CTimeStateWnd* segment = bar(1).m_arrState[1].pStateWnd;
    // Taking the segment by its middle moves it as a whole. The check below relies on this: the
    // start grows while the length stays one hour.
    const QPoint middle = globalOf(segment, QPoint(segment->width() / 2, segment->height() / 2));
    pointer->moveTo(middle);
    pointer->press(middle);
    pointer->moveTo(middle + QPoint(40, 0));
    pointer->release(middle + QPoint(40, 0));
    const Range moved = periodsOf(bar(1))[1];
    ASSERT_GT(moved.first, at(12));
    EXPECT_EQ(moved.second - moved.first, at(1));
    // The segment has index 1 in the bar but must write to Set002. Using the bar index as the
    // period number would overwrite the 09:00-11:00 period, which the next checks guard. Exact
    // equality also means that the moved times fall on whole minutes.
    EXPECT_EQ(value(period(1, "MON", 2), "SHour") * 3600000ull + value(period(1, "MON", 2), "SMin") * 60000ull, moved.first);
    EXPECT_EQ(value(period(1, "MON", 2), "EHour") * 3600000ull + value(period(1, "MON", 2), "EMin") * 60000ull, moved.second);
    EXPECT_EQ(value(period(1, "MON", 1), "SHour"), 9);
    EXPECT_EQ(value(period(1, "MON", 1), "EHour"), 11);
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(SchedulePage, UnknownModeAndAlarmTimesAreKeptUnlessTheOperatorConfirms) {
    open();
    clickCamera(1);
    clickDay(1);
    selectRow(2);
    answerer.expectDialog("Setting", [](QDialog* d) {
        EXPECT_EQ(in<QTimeEdit>(d, "1512")->time(), QTime(12, 0));
        // The stored seconds lie outside 0-59 and are clamped for display: 75 becomes 59 and -2
        // becomes 0.
        EXPECT_EQ(in<QTimeEdit>(d, "1514")->time().second(), 59) << "75 is shown as 59";
        EXPECT_EQ(in<QTimeEdit>(d, "1515")->time().second(), 0) << "-2 is shown as 0";
        // Mode 7 matches none of the four record types, so no button may be preselected; a default
        // here would silently change the mode on OK.
        for (const char* id : {"1501", "1502", "1503", "1504"})
            EXPECT_FALSE(in<QRadioButton>(d, id)->isChecked()) << id;
        pressLater(d, "1");
    });
    click(child<QPushButton>("1172"));
    EXPECT_EQ(answerer.pending(), 0u);
    // OK without a choice of type leaves the unknown mode at 7, while the alarm times are written
    // back as they were shown.
    EXPECT_EQ(value(period(1, "MON", 2), "Mode"), 7);
    EXPECT_EQ(value(period(1, "MON", 2), "Pre"), 59);
    EXPECT_EQ(value(period(1, "MON", 2), "Post"), 0);
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(SchedulePage, AddWithoutABandOpensTheCurrentDayWithItsDefaultsAndWritesInOrder) {
    open();
    clickDay(4);
    // Add takes the day from the current row when no band is drawn, so the click must have made
    // Thursday current.
    ASSERT_EQ(week()->currentIndex().row(), 4);
    answerer.expectDialog("Setting", [](QDialog* d) {
        EXPECT_EQ(in<QTimeEdit>(d, "1512")->time(), QTime(0, 0));
        EXPECT_EQ(in<QTimeEdit>(d, "1513")->time(), QTime(23, 59));
        EXPECT_EQ(in<QTimeEdit>(d, "1514")->displayFormat(), "ss");
        EXPECT_EQ(in<QTimeEdit>(d, "1514")->time().second(), 3);
        EXPECT_EQ(in<QTimeEdit>(d, "1515")->time().second(), 3);
        EXPECT_FALSE(in<QCheckBox>(d, "1500")->isChecked());
        EXPECT_TRUE(in<QRadioButton>(d, "1501")->isChecked());
        auto* di = in<QComboBox>(d, "1518");
        QStringList entries;
        for (int i = 0; i < di->count(); ++i)
            entries << di->itemText(i);
        // The camera's own input comes first, followed by the four local ones.
        EXPECT_EQ(entries, (QStringList{"DI_0", "Local DI_0", "Local DI_1", "Local DI_2", "Local DI_3"}));
        EXPECT_EQ(di->currentIndex(), 0);
        EXPECT_FALSE(di->isEnabled());
        EXPECT_TRUE(in<QRadioButton>(d, "1506")->isChecked());
        EXPECT_EQ(in<QPushButton>(d, "1")->text(), QStringLiteral("確定"));
        EXPECT_EQ(in<QPushButton>(d, "2")->text(), QStringLiteral("取消"));

        // The record type rules.
        in<QRadioButton>(d, "1504")->click();
        // Type 1504 ticks the force box and locks it. Going on to 1503 unlocks the box but leaves
        // the tick, and 1502 then only turns the input choice off. That is why the stored period
        // ends up with Mode 2 and EventForceRecord 1.
        EXPECT_TRUE(in<QCheckBox>(d, "1500")->isChecked());
        EXPECT_FALSE(in<QCheckBox>(d, "1500")->isEnabled());
        in<QRadioButton>(d, "1503")->click();
        EXPECT_TRUE(in<QCheckBox>(d, "1500")->isEnabled());
        EXPECT_TRUE(in<QCheckBox>(d, "1500")->isChecked());
        EXPECT_TRUE(di->isEnabled());
        EXPECT_TRUE(in<QRadioButton>(d, "1505")->isEnabled());
        in<QRadioButton>(d, "1502")->click();
        EXPECT_FALSE(di->isEnabled());
        pressLater(d, "1");
    });
    click(child<QPushButton>("1170"));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(value(dayOf(0, "THU"), "SetCount"), 1);
    EXPECT_EQ(attrs(period(0, "THU", 0)), kWrittenOrder);
    EXPECT_EQ(value(period(0, "THU", 0), "EHour"), 23);
    EXPECT_EQ(value(period(0, "THU", 0), "Mode"), 2);
    EXPECT_EQ(value(period(0, "THU", 0), "EventForceRecord"), 1);
    EXPECT_EQ(value(period(0, "THU", 0), "DICam"), 0);
    EXPECT_EQ(rows(), QStringList{"00:00|23:59|Motion Detection"});
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(periodsOf(bar(4)), (std::vector<Range>{{at(0), at(23, 59)}}));
}

TEST_F(SchedulePage, ADragSelectAddsOnTheBandsDayWithTheBandsRange) {
    // Time for the drag is advanced by hand, so the gesture does not depend on how fast the test
    // runs.
    ManualTick tick;
    open();
    CTimeStateBar& tuesday = bar(2);
    // Pixel of 10:00 on the bar, rounded down, plus one. With a width of 480 this is 36000000 *
    // 480 / 86400000 = 200, then 201. The product is far beyond 32 bits, so it is taken in 64 bits
    // before the division.
    const int x0 = int(at(10) * uint64_t(tuesday.width()) / 86400000) + 1;
    const int x1 = int(at(12) * uint64_t(tuesday.width()) / 86400000) + 1;
    // A pixel seldom falls on a whole hour, so the expected range is worked out from the very
    // pixels the drag will use instead of from 10:00 and 12:00.
    const uint64_t from = devices::internal::barXToTime(x0, tuesday.width(), true);
    const uint64_t to = devices::internal::barXToTime(x1, tuesday.width(), true);
    answerer.expectDialog("Setting", [from, to](QDialog* d) {
        EXPECT_EQ(in<QTimeEdit>(d, "1512")->time(), timeOf(from));
        EXPECT_EQ(in<QTimeEdit>(d, "1513")->time(), timeOf(to));
        in<QRadioButton>(d, "1503")->click();
        auto* di = in<QComboBox>(d, "1518");
        di->setCurrentIndex(di->findText("Local DI_2"));
        in<QRadioButton>(d, "1505")->click();
        pressLater(d, "1");
    });
    const QPoint y(0, tuesday.height() / 2);
    pointer->moveTo(globalOf(&tuesday, QPoint(x0, 0) + y));
    pointer->press(globalOf(&tuesday, QPoint(x0, 0) + y));
    // Puts 500 ticks between press and move without any real waiting.
    ManualTick::advance(500);
    pointer->moveTo(globalOf(&tuesday, QPoint(x1, 0) + y));
    pointer->release(globalOf(&tuesday, QPoint(x1, 0) + y));
    // Waits for both conditions: the dialog has been answered, and the page has selected the new
    // period, which comes after the document and the list were updated.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.pending() == 0 && selectedRow() == 0; }, dud::test::kHangMs));
    EXPECT_EQ(value(dayOf(0, "TUE"), "SetCount"), 1);
    EXPECT_EQ(value(period(0, "TUE", 0), "Mode"), 3);
    // A local input is stored as DICam -1 with its own number in DIID, so "Local DI_2" gives -1
    // and 2. Button 1505 gives DIMode 0, shown as "False" in the list.
    EXPECT_EQ(value(period(0, "TUE", 0), "DICam"), -1);
    EXPECT_EQ(value(period(0, "TUE", 0), "DIID"), 2);
    EXPECT_EQ(value(period(0, "TUE", 0), "DIMode"), 0);
    EXPECT_EQ(rows().value(0).section('|', 2), "DI Detection Local False");
    EXPECT_EQ(CTimeStateBar::s_stSelect.nStart, CTimeStateBar::s_stSelect.nEnd) << "the band is cleared";
}

TEST_F(SchedulePage, AnEmptyDiListRefusesDiDetectionAndOtherTypesStoreNoInput) {
    // With no local inputs and a camera without its own, the input list is empty. The value must
    // be set before the dialog fills that list.
    systemInfo().m_F_b_SetValue("/root/Local", "DINum", 0);
    open();
    clickCamera(1); // Gate has no inputs of its own
    clickDay(5);
    // The refusal does not end the Add. After the error box the "Setting" dialog is answered once
    // more, now with a type that needs no input, and the period is stored.
    answerer
        .expectDialog("Setting",
                      [](QDialog* d) {
                          EXPECT_EQ(in<QComboBox>(d, "1518")->count(), 0);
                          in<QRadioButton>(d, "1503")->click();
                          pressLater(d, "1");
                      })
        .expectBox("Error", "There Is No DI To Detect.")
        .expectDialog(
            "Setting",
            [](QDialog* d) {
                in<QRadioButton>(d, "1501")->click();
                pressLater(d, "1");
            },
            true);
    click(child<QPushButton>("1170"));
    EXPECT_EQ(answerer.pending(), 0u);
    EXPECT_EQ(value(period(1, "FRI", 0), "Mode"), 1);
    EXPECT_EQ(value(period(1, "FRI", 0), "DICam"), 0);
    EXPECT_EQ(value(period(1, "FRI", 0), "DIID"), -1);
}

// One row per tried period. Refused rows carry number 0, but the test returns before reading it.
struct AddCase {
    const char* name;
    QTime start, end;
    const QString* refusal; // null: accepted
    int number;             // the period's number once the day is in start order
};

class SchedulePeriodAdd : public SchedulePage, public ::testing::WithParamInterface<AddCase> {};

// Wednesday of the first camera holds 01:00-05:00, 07:15-12:45 and 20:00-22:00.
TEST_P(SchedulePeriodAdd, RefusesBadTimesAndKeepsTheDayInStartOrder) {
    const AddCase& c = GetParam();
    open();
    clickDay(3);
    // The whole document is kept as text, so a refusal that changed something on another day or
    // camera would show as well.
    const std::string before = sx().m_F_s_GetXML();
    if (c.refusal) {
        answerPeriod(c.start, c.end);
        // After the box the dialog is left with Cancel, so the only change the document could get
        // is one made before or during the refusal.
        answerer.expectBox("Error", *c.refusal)
            .expectDialog("Setting", [](QDialog* d) { pressLater(d, "2"); }, true);
    } else {
        answerPeriod(c.start, c.end);
    }
    click(child<QPushButton>("1170"));
    EXPECT_EQ(answerer.pending(), 0u);
    if (c.refusal) {
        EXPECT_EQ(sx().m_F_s_GetXML(), before);
        return;
    }
    ASSERT_EQ(value(dayOf(0, "WED"), "SetCount"), 4);
    EXPECT_EQ(value(period(0, "WED", c.number), "SHour"), c.start.hour());
    EXPECT_EQ(value(period(0, "WED", c.number), "EMin"), c.end.minute());
    // Starts below midnight's 0 so that a first period at 00:00 passes the strict comparison. Two
    // equal starts would fail it.
    int previous = -1;
    for (int k = 0; k < 4; ++k) {
        const int start = value(period(0, "WED", k), "SHour") * 60 + value(period(0, "WED", k), "SMin");
        EXPECT_GT(start, previous) << k;
        previous = start;
    }
    EXPECT_EQ(selectedRow(), c.number);
    // Moving periods into order must leave no node or attribute with "Temp" in its name behind.
    EXPECT_FALSE(sx().m_F_s_GetXML().find("Temp") != std::string::npos);
}

// Periods include both end minutes. 12:45 is already the end of a period, so starting there is
// refused and 12:46 is accepted; likewise an end at 07:14 fits before 07:15. In "AroundAll"
// neither end lies inside a stored period, so testing the two ends alone would miss that clash.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulePeriodAdd,
    ::testing::Values(AddCase{"EqualTimes", QTime(8, 0), QTime(8, 0), &kTimeOrder, 0},
                      AddCase{"EndBeforeStart", QTime(9, 0), QTime(8, 0), &kTimeOrder, 0},
                      AddCase{"SharedEndMinute", QTime(12, 45), QTime(14, 0), &kRangeError, 0},
                      AddCase{"SharedStartMinute", QTime(6, 0), QTime(7, 15), &kRangeError, 0},
                      AddCase{"Inside", QTime(8, 0), QTime(9, 0), &kRangeError, 0},
                      AddCase{"AroundAll", QTime(0, 0), QTime(23, 59), &kRangeError, 0},
                      AddCase{"FirstOfTheDay", QTime(0, 0), QTime(0, 59), nullptr, 0},
                      AddCase{"BetweenTheFirstTwo", QTime(6, 0), QTime(7, 14), nullptr, 1},
                      AddCase{"AMinuteAfter", QTime(12, 46), QTime(14, 0), nullptr, 2},
                      AddCase{"LastOfTheDay", QTime(23, 0), QTime(23, 59), nullptr, 3}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// set is the period's row before the edit and number its row afterwards.
struct EditCase {
    const char* name;
    int set;
    QTime start, end;
    int number;
};

class SchedulePeriodEdit : public SchedulePage, public ::testing::WithParamInterface<EditCase> {};

TEST_P(SchedulePeriodEdit, AnEditedPeriodMovesToItsPlaceAndStaysSelected) {
    const EditCase& c = GetParam();
    open();
    clickDay(3);
    selectRow(c.set);
    // The mode is noted before the edit and looked for at the new place, which shows that the
    // period's other data moved with its times.
    const std::string moved = sx().m_F_s_GetValue(period(0, "WED", c.set), "Mode", "");
    answerPeriod(c.start, c.end);
    click(child<QPushButton>("1172"));
    EXPECT_EQ(answerer.pending(), 0u);
    // Still three: an edit replaces the period and adds none.
    EXPECT_EQ(value(dayOf(0, "WED"), "SetCount"), 3);
    EXPECT_EQ(value(period(0, "WED", c.number), "SHour"), c.start.hour());
    EXPECT_EQ(sx().m_F_s_GetValue(period(0, "WED", c.number), "Mode", ""), moved);
    EXPECT_EQ(selectedRow(), c.number);
    EXPECT_EQ(rows().value(c.number).left(5), c.start.toString("HH:mm"));
}

// The new place is counted without the old one. 13:00-19:00 follows only 07:15-12:45 once
// 01:00-05:00 is gone, so it becomes number 1, not 2. In the last row 07:00-12:45 overlaps only
// the period's own former times, which must not count as a clash.
INSTANTIATE_TEST_SUITE_P(
    Table, SchedulePeriodEdit,
    ::testing::Values(EditCase{"LastBecomesFirst", 2, QTime(0, 0), QTime(0, 30), 0},
                      EditCase{"FirstMovesBetween", 0, QTime(13, 0), QTime(19, 0), 1},
                      EditCase{"OwnTimesAreNoConflict", 1, QTime(7, 0), QTime(12, 45), 1}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// Sunday's periods start at hours 0, 6, 9 and 18. Removing row 2 leaves 0, 6 and 18 and selects
// row 1; removing row 0 leaves no earlier row, so selected is -1.
struct DeleteCase {
    const char* name;
    int row;
    std::vector<int> startHours; // of Set000 .. Set002 afterwards
    int selected;
};

class SchedulePeriodDelete : public SchedulePage, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(SchedulePeriodDelete, RenumbersTheLaterPeriodsAndSelectsThePreviousOne) {
    const DeleteCase& c = GetParam();
    open();
    selectRow(c.row);
    click(child<QPushButton>("1171"));
    EXPECT_EQ(value(dayOf(0, "SUN"), "SetCount"), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(value(period(0, "SUN", k), "SHour"), c.startHours[size_t(k)]) << k;
    // The numbers must stay without gaps. After the later periods have moved down one place, the
    // former last node has to be removed as well.
    EXPECT_EQ(value(period(0, "SUN", 3), "SHour"), -99) << "Set003 is gone";
    EXPECT_EQ(selectedRow(), c.selected);
    EXPECT_EQ(bar(0).m_arrState.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, SchedulePeriodDelete,
                         ::testing::Values(DeleteCase{"First", 0, {6, 9, 18}, -1},
                                           DeleteCase{"Third", 2, {0, 6, 18}, 1},
                                           DeleteCase{"Last", 3, {0, 6, 9}, 2}),
                         [](const ::testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

TEST_F(SchedulePage, CopyAsksAndMakesEveryOtherDayAnExactCopy) {
    open();
    clickDay(1);
    const std::string before = sx().m_F_s_GetXML();
    // Answering No must leave the document exactly as it was.
    answerer.expectBox("Warning", "All Week Schedule Will The Same With Selected.", QMessageBox::No);
    click(child<QPushButton>("1173"));
    EXPECT_EQ(sx().m_F_s_GetXML(), before);

    answerer.expectBox("Warning", "All Week Schedule Will The Same With Selected.", QMessageBox::Yes);
    click(child<QPushButton>("1173"));
    EXPECT_EQ(answerer.pending(), 0u);
    for (const char* day : {"SUN", "TUE", "WED", "THU", "FRI", "SAT"}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(value(dayOf(0, day), "SetCount"), 2);
        // The source period has only six attributes, as checked below, but the copies get all
        // eleven in their own order.
        EXPECT_EQ(attrs(period(0, day, 0)), kCopiedOrder);
        EXPECT_EQ(value(period(0, day, 1), "SMin"), 1);
        // The default "x" would come back if the attribute were absent. An empty result therefore
        // proves that it exists with an empty value.
        EXPECT_EQ(sx().m_F_s_GetValue(period(0, day, 1), "Pre", "x"), "") << "missing in the source: empty";
        EXPECT_EQ(value(period(0, day, 2), "SHour"), -99) << "the day's extra periods are gone";
    }
    // The source day itself must not be rewritten by the copy.
    EXPECT_EQ(attrs(period(0, "MON", 0)), (std::vector<std::string>{"SHour", "SMin", "EHour", "EMin", "Mode", "DIMode"}));
    EXPECT_EQ(week()->currentIndex().row(), 1);
    EXPECT_EQ(bar(0).m_arrState.size(), 2u);
}

TEST_F(SchedulePage, CameraOperationsFollowTheCameraListAndRebuildThePage) {
    open();
    CXmlObj& cx = *embedded()->m_F_p_GetCameraXml();
    // The camera document is changed first, since the page takes the number and names of cameras
    // from there when the sheet announces the operation.
    cx.m_F_b_SetValue("/root/Camera", "count", 4);
    cx.m_F_b_SetValue("/root/Camera/Cam003", "Name", "Dock");
    sheet->m_S_AddCamera(3);
    ASSERT_EQ(tree()->topLevelItemCount(), 4);
    EXPECT_EQ(tree()->topLevelItem(3)->text(0), "Dock");
    for (const char* day : {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"}) {
        SCOPED_TRACE(day);
        EXPECT_EQ(value(dayOf(3, day), "SetCount"), 1);
        // A new camera's periods use a third order: DIID stands before DICam, unlike in a period
        // written by Add.
        EXPECT_EQ(attrs(period(3, day, 0)), (std::vector<std::string>{"SHour", "SMin", "EHour", "EMin", "Pre", "Post",
                                                                      "EventForceRecord", "Mode", "DIID", "DICam",
                                                                      "DIMode"}));
        // The default period points at the new camera itself, so DICam equals its index.
        EXPECT_EQ(value(period(3, day, 0), "DICam"), 3);
        EXPECT_EQ(value(period(3, day, 0), "EMin"), 59);
    }

    cx.m_F_b_SetValue("/root/Camera/Cam001", "Name", "Side gate");
    sheet->m_S_UpdateCamera(1, true);
    EXPECT_EQ(tree()->topLevelItem(1)->text(0), "Side gate");

    // Source first, then target. Days without periods are copied too, so Saturday ends with
    // SetCount 0 instead of keeping what camera 2 had.
    sheet->m_S_CopyCamera(0, 2);
    EXPECT_EQ(value(dayOf(2, "SUN"), "SetCount"), 4);
    EXPECT_EQ(value(dayOf(2, "SAT"), "SetCount"), 0);
    // -1 stands for a local input and must survive the copy rather than become the target camera's
    // number.
    EXPECT_EQ(value(period(2, "SUN", 3), "DICam"), -1);

    sheet->m_S_SwitchCamera(0, 1);
    EXPECT_EQ(value(dayOf(0, "MON"), "SetCount"), 3) << "Gate's week is now camera 0's";
    EXPECT_EQ(value(dayOf(1, "SUN"), "SetCount"), 4);
    // No name with "Switch" in it may remain in the document after the exchange.
    EXPECT_EQ(sx().m_F_s_GetXML().find("Switch"), std::string::npos);

    // Camera 1 of 4 goes: C002 and C003 move down.
    cx.m_F_b_SetValue("/root/Camera", "count", 3);
    // At this point C000 holds Gate's week, C001 and C002 both hold the first camera's, and C003
    // is Dock's. Removing index 1 moves C002 to C001 and C003 to C002. The moved Dock week is
    // recognised by its DICam, still 3, and C003 must be gone.
    sheet->m_S_RemoveCamera(1, 3);
    EXPECT_EQ(value(dayOf(1, "SUN"), "SetCount"), 4) << "the copy of camera 0";
    EXPECT_EQ(value(period(2, "SAT", 0), "DICam"), 3);
    EXPECT_EQ(value(dayOf(3, "SUN"), "SetCount"), -99);
    EXPECT_EQ(tree()->topLevelItemCount(), 3);
    EXPECT_EQ(week()->currentIndex().row(), 0);

    // Index -1 removes the schedules of all cameras; the search text matches the opening tag of
    // any node from C000 to C009.
    sheet->m_S_RemoveCamera(-1, 3);
    EXPECT_EQ(sx().m_F_s_GetXML().find("<C00"), std::string::npos);
}

TEST_F(SchedulePage, BeforeTheTabIsShownCameraOperationsChangeOnlyTheDocument) {
    // Opens the sheet on another tab, so the schedule page exists but has not built its controls.
    open(0);
    auto* page = sheet->m_pPageSchedule;
    ASSERT_FALSE(page->m_bInited);
    // The exchange must reach the document without touching the lists, which do not exist yet.
    // Camera 2 then has the first camera's four Sunday periods, and the page still has no camera
    // tree.
    sheet->m_S_SwitchCamera(0, 2);
    EXPECT_EQ(value(dayOf(2, "SUN"), "SetCount"), 4);
    EXPECT_EQ(page->findChild<QTreeWidget*>("1168"), nullptr);
}

TEST_F(SchedulePage, TheUploadAfterOkCarriesTheChanges) {
    // Only requests made after this point are searched, so earlier traffic cannot satisfy the
    // test.
    const size_t from = fake.requests().size();
    // The steps are queued first because they run while the menu call below has the sheet open. An
    // ASSERT in the step ends only the step, not the test.
    expectSheetOnTab(kScheduleTab, [](CDlgSetupPageSystemSetting* s, QWidget* page) {
        auto* list = page->findChild<QTreeWidget*>("1169");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 4);
        // Removes the 06:30 period, so the 09:30 one moves from Set002 to Set001. The posted
        // document must show that as three periods with hour 9 at number 1.
        list->setCurrentItem(list->topLevelItem(1));
        page->findChild<QPushButton*>("1171")->click();
        s->accept();
    }).expectBox("Information", "Upload Setting Now. Please Waiting About 60 Seconds.");
    embedded()->OnMenuSystemSetting();
    EXPECT_EQ(answerer.pending(), 0u);
    bool found = false;
    const auto requests = fake.requests();
    for (size_t i = from; i < requests.size(); ++i) {
        const std::string& raw = requests[i];
        const DecodedRequest r = decodeRequest(raw);
        // The count() test comes before at(), which would throw for a request without an action.
        if (r.method == "POST" && r.query.count("action") && r.query.at("action") == "UpdateSchedule") {
            found = true;
            CXmlObj posted = postedDocument(raw);
            EXPECT_EQ(posted.m_F_n_GetValueInt(dayOf(0, "SUN"), "SetCount", -1), 3);
            EXPECT_EQ(posted.m_F_n_GetValueInt(period(0, "SUN", 1), "SHour", -1), 9);
        }
    }
    // Without this the test would also pass if no schedule had been posted, since the checks in
    // the loop would never run.
    EXPECT_TRUE(found);
}

} // namespace
} // namespace dud::test
