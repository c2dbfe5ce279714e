/*
 * Checks a list control with striped rows, check boxes in chosen columns, sorting and per-row
 * values, together with the header that carries a box for each checkable column. The fixture
 * builds the same three columns each time and the tests differ in the number of rows. Drawing is
 * checked by pixels of the grabbed viewport, clicks by mouse events sent to that viewport, and
 * header actions by its boxes, slots and signals. The last tests cover the shortening of header
 * titles, the header's height and its colour gradient.
 */
#include <controls/CHeaderCtrlEx.h>
#include <controls/CListCtrlEx.h>

#include "TestMouse.h"
#include "TreeTexts.h"

#include <QCheckBox>
#include <QImage>
#include <QTest>

#include <testsupport/WaitFor.h>
#include <gtest/gtest.h>

namespace dud::test {
namespace {

// The colour of even rows, and also of the border around the focused row.
constexpr QRgb kStripe = qRgb(240, 254, 229);
constexpr QRgb kFocus = qRgb(191, 225, 128);
constexpr QRgb kFrame = qRgb(87, 146, 211);

// Counts the paint events of the object it filters.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int* count) : m_count(count) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++*m_count;
        return false;
    }

private:
    int* m_count;
};

// A list of three columns (column 0 and column 2 with check boxes) and `rows` rows.
class ListFixture : public ::testing::Test {
protected:
    // Column 0 gets its boxes from the extended style, column 2 from the last argument of
    // InsertColumn, and column 1 has none. The return values are checked because later tests
    // address rows and columns by these indexes.
    void fill(int rows)
    {
        list.resize(400, 300);
        list.SetExtendedStyle(CListCtrlEx::vs_nCheckBoxes);
        EXPECT_EQ(list.InsertColumn(0, "Name", 0, 100), 0);
        EXPECT_EQ(list.InsertColumn(1, "Address", 0, 120), 1);
        EXPECT_EQ(list.InsertColumn(2, "Enable", 0, 80, 2, true), 2);
        for (int i = 0; i < rows; ++i) {
            EXPECT_EQ(list.InsertItem(i, QString("row%1").arg(i)), i);
            list.SetItemText(i, 1, QString("10.0.0.%1").arg(i));
        }
    }
    // Grabs the viewport, not the whole list, so that pixel positions agree with visualRect(),
    // which is in viewport coordinates. The RGB32 format makes pixels opaque and so comparable
    // with qRgb().
    QImage shot() { return list.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect cell(int row, int column) { return list.visualRect(list.model()->index(row, column)); }
    // Column 0's check box: 4 px in from the cell's left edge, 13 px wide.
    QPoint boxPoint(int row, int dx) { return QPoint(cell(row, 0).left() + dx, cell(row, 0).center().y()); }

    CListCtrlEx list;
};

TEST_F(ListFixture, RowsAreStripedAndTheFocusedRowIsGreenWithAPaleBorder)
{
    fill(4);
    list.setCurrentItem(list.topLevelItem(2));
    const QImage image = shot();
    // Column 1 is 120 px wide and its text short, so 3 px from the right edge only the background
    // is read.
    const int x = cell(0, 1).right() - 3;   // past the text of column 1
    EXPECT_EQ(image.pixel(x, cell(0, 1).center().y()), kStripe);
    EXPECT_EQ(image.pixel(x, cell(1, 1).center().y()), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(x, cell(3, 1).center().y()), qRgb(255, 255, 255));
    // Row 2 is even and would be striped without the focus; the green shows that focus wins over
    // the stripe.
    const QRect focused = cell(2, 1);
    EXPECT_EQ(image.pixel(x, focused.center().y()), kFocus);
    EXPECT_EQ(image.pixel(x, focused.top()), kStripe);           // 1 px border on top
    EXPECT_EQ(image.pixel(x, focused.bottom()), kStripe);        // 2 px at the bottom
    EXPECT_EQ(image.pixel(x, focused.bottom() - 1), kStripe);
    EXPECT_EQ(image.pixel(x, focused.bottom() - 2), kFocus);
    EXPECT_EQ(image.pixel(0, focused.center().y()), kStripe);    // 1 px border on the left
    EXPECT_EQ(image.pixel(1, focused.center().y()), kFocus);
}

TEST_F(ListFixture, CheckBoxesAreDrawnFramedAndTickedInTheColumnsThatAskForThem)
{
    fill(2);
    ASSERT_TRUE(list.SetCheck(0, 2, true));
    const QImage image = shot();
    const QRect c0 = cell(1, 0);
    // The frame's outer columns are 4 and 16, which makes 13 px, and it keeps 2 px away from the
    // top and bottom of the row. Row 1 is used because its white ground sets off the frame.
    EXPECT_EQ(image.pixel(c0.left() + 4, c0.center().y()), kFrame);
    EXPECT_EQ(image.pixel(c0.left() + 16, c0.center().y()), kFrame);
    EXPECT_EQ(image.pixel(c0.left() + 10, c0.top() + 2), kFrame);
    EXPECT_EQ(image.pixel(c0.left() + 10, c0.bottom() - 2), kFrame);
    EXPECT_EQ(image.pixel(c0.left() + 10, c0.center().y()), qRgb(255, 255, 255));   // unticked
    EXPECT_EQ(image.pixel(c0.left() + 17, c0.center().y()), qRgb(255, 255, 255));   // row 1 is white
    // The ticked box has dark pixels inside; column 1 asked for none.
    const QRect c2 = cell(0, 2);
    // Counts dark pixels in the 11 x 11 area inside the frame and does not compare exact ones, as
    // the shape of the tick may vary at its edges. The frame colour itself has a grey value of
    // about 135, so it would not count as dark.
    int dark = 0;
    for (int y = c2.top() + 3; y < c2.top() + 14; ++y)
        for (int x = c2.left() + 5; x < c2.left() + 16; ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 5);
    EXPECT_NE(image.pixel(cell(0, 1).left() + 4, cell(0, 1).center().y()), kFrame);
}

TEST_F(ListFixture, SetCheckRepaintsAShownList)
{
    fill(2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    int paints = 0;
    PaintCounter counter(&paints);
    list.viewport()->installEventFilter(&counter);
    // Gives the paints that follow the first exposure time to finish; otherwise one of them could
    // pass for the repaint caused by SetCheck.
    QTest::qWait(50);
    paints = 0;
    ASSERT_TRUE(list.SetCheck(1, 0, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, dud::test::kHangMs));
}

TEST_F(ListFixture, AClickOnEveryPixelColumnOfTheDrawnBoxTogglesItAndOutsideDoesNot)
{
    fill(1);
    // Runs over 22 columns, from the cell's edge to beyond the box. Just the 13 columns 4 to 16
    // may toggle, the same ones that the frame is drawn on.
    for (int dx = 0; dx < 22; ++dx) {
        // Read anew each time, since a hit in the previous round has flipped the state.
        const bool before = list.GetCheck(0, 0);
        press(list.viewport(), boxPoint(0, dx));
        release(list.viewport(), boxPoint(0, dx));
        EXPECT_EQ(list.GetCheck(0, 0) != before, dx >= 4 && dx < 17) << "dx " << dx;
    }
    // Above the box (the 2 px margin) nothing toggles either.
    const bool before = list.GetCheck(0, 0);
    press(list.viewport(), QPoint(cell(0, 0).left() + 8, cell(0, 0).top() + 1));
    EXPECT_EQ(list.GetCheck(0, 0), before);
}

TEST_F(ListFixture, TheHeaderBoxChecksAndClearsItsColumnAndLaterRowsTakeItsState)
{
    fill(3);
    list.show();
    list.header()->grab();   // the header makes its boxes on its first paint
    const QList<QCheckBox*> boxes = list.header()->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 2);
    // The header names a box by 1000 plus its column, so 1002 belongs to column 2.
    auto* box2 = list.header()->findChild<QCheckBox*>("1002");
    ASSERT_NE(box2, nullptr);
    EXPECT_EQ(box2->pos(), QPoint(list.header()->sectionViewportPosition(2) + 4, 3));

    box2->click();
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(list.GetCheck(row, 2));
        EXPECT_FALSE(list.GetCheck(row, 0));
    }
    // The header box of column 2 is still checked, so the new row starts checked there.
    EXPECT_EQ(list.InsertItem(3, "late"), 3);
    EXPECT_TRUE(list.GetCheck(3, 2));

    // Takes the column index, while OnBnClickedCheckBox below takes the box id with 1000 added.
    list.m_F_p_Header()->OnCancelSelectAll(2);
    EXPECT_FALSE(box2->isChecked());
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(list.GetCheck(row, 2));
    list.m_F_p_Header()->OnBnClickedCheckBox(1001);   // no check boxes in column 1: nothing happens
    EXPECT_FALSE(list.GetCheck(0, 1));
}

// Four names in mixed case, with the texts 9, 8, 7, 6 beside them. The row values lie above 2^40,
// so a value cut to 32 bits would show.
TEST_F(ListFixture, HeaderClicksSortAscendingThenDescendingCaseSensitiveWithTheRowValues)
{
    fill(0);
    const QStringList names{"beta", "Alpha", "gamma", "alpha"};
    for (int i = 0; i < names.size(); ++i) {
        list.InsertItem(i, names[i]);
        list.SetItemText(i, 1, QString::number(9 - i));
        ASSERT_TRUE(list.SetItemData(i, (uint64_t(1) << 40) + uint64_t(i)));
    }
    // Emits the header's signal directly, which needs no shown window or click position.
    emit list.header()->sectionClicked(0);
    EXPECT_TRUE(list.m_F_b_Ascending());
    const QStringList ascending = columnTexts(list, 0);
    // Both spellings of alpha sort before beta, so beta is at 2. Which of the two comes first is
    // left open.
    EXPECT_EQ(ascending.indexOf("beta"), 2);
    EXPECT_EQ(ascending.indexOf("gamma"), 3);
    EXPECT_NE(ascending.indexOf("alpha"), ascending.indexOf("Alpha"));
    // gamma was inserted as row 2, so its value must end in 2 wherever sorting has put the row.
    EXPECT_EQ(list.GetItemData(ascending.indexOf("gamma")), (uint64_t(1) << 40) + 2);

    emit list.header()->sectionClicked(0);
    EXPECT_FALSE(list.m_F_b_Ascending());
    EXPECT_EQ(columnTexts(list, 0).first(), "gamma");

    // A new column starts ascending again, although the previous one was last sorted descending.
    emit list.header()->sectionClicked(1);
    EXPECT_TRUE(list.m_F_b_Ascending());
    EXPECT_EQ(list.m_F_n_SortColumn(), 1);
    EXPECT_EQ(columnTexts(list, 1), (QStringList{"6", "7", "8", "9"}));
}

TEST_F(ListFixture, AShownListWithHeaderBoxesFallsIdle)
{
    fill(3);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Lets the first paints pass before counting starts. The limit of 5 leaves room for a few
    // stray ones, while a header that keeps repainting itself would exceed it within 300 ms.
    QTest::qWait(100);
    int paints = 0;
    PaintCounter counter(&paints);
    list.header()->viewport()->installEventFilter(&counter);
    // Nothing changes, so the header is not painted again and again.
    QTest::qWait(300);
    EXPECT_LT(paints, 5);
}

// Bad indexes must give a plain failure value: -1 from InsertItem, 0 from GetItemData, false from
// the others. The one exception is inserting past the end, which appends and returns the real
// index, here 2.
TEST_F(ListFixture, BadRowsAndColumnsAreRefused)
{
    fill(2);
    EXPECT_EQ(list.InsertItem(-1, "x"), -1);
    EXPECT_EQ(list.InsertItem(100, "end"), 2);   // past the end: appended, its cells with it
    EXPECT_TRUE(list.SetItemData(2, 77));
    EXPECT_EQ(list.GetItemData(2), 77u);
    EXPECT_EQ(list.topLevelItem(2)->text(0), "end");

    EXPECT_FALSE(list.SetItemText(3, 0, "x"));   // row == row count
    EXPECT_FALSE(list.SetItemText(-1, 0, "x"));
    EXPECT_FALSE(list.SetItemText(0, 3, "x"));
    EXPECT_FALSE(list.SetItemData(3, 1));
    EXPECT_EQ(list.GetItemData(-1), 0u);
    EXPECT_FALSE(list.SetCheck(0, 1, true));     // no check box in that cell
    EXPECT_FALSE(list.SetCheck(0, 9, true));
    EXPECT_FALSE(list.GetCheck(9, 0));
    EXPECT_FALSE(list.DeleteItem(3));
    // This overload sets the box and the text in one call.
    EXPECT_TRUE(list.SetItemText(0, 2, true, "on"));
    EXPECT_TRUE(list.GetCheck(0, 2));

    // A row added by QTreeWidget's own calls has no cells: no value, no check boxes.
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{"plain"}));
    EXPECT_FALSE(list.SetItemData(3, 5));
    EXPECT_EQ(list.GetItemData(3), 0u);
    EXPECT_FALSE(list.SetCheck(3, 0, true));
    press(list.viewport(), boxPoint(3, 8));
    EXPECT_FALSE(list.GetCheck(3, 0));

    EXPECT_TRUE(list.DeleteItem(0));
    // Four rows less the deleted one.
    EXPECT_EQ(list.topLevelItemCount(), 3);
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

struct TitleCase {
    const char* title;
    int room;
    const char* shown;
};

class HeaderTitle : public ::testing::TestWithParam<TitleCase> {};

// One letter is allowed for every 10 px, rounded down: 94 px allow 9, so the 7 letters of Address
// stay whole and Low Bitrate Stream is cut to 9 letters plus dots. Camera just fits with 6 letters
// in 60 px. At 15 px or less the cut title is dropped altogether; 16 px still give one letter and
// dots.
TEST_P(HeaderTitle, IsCutToATenthOfItsRoom)
{
    EXPECT_EQ(dud::controls::shownHeaderTitle(GetParam().title, GetParam().room), QString(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(Rooms, HeaderTitle, ::testing::Values(
    TitleCase{"Name", 15, ""},                                   // 21 px item without a box
    TitleCase{"Name", 16, "N..."},
    TitleCase{"Address", 94, "Address"},                         // 100 px item
    TitleCase{"Low Bitrate Stream", 94, "Low Bitra..."},
    TitleCase{"Camera", 60, "Camera"}));

TEST(CHeaderCtrlEx, IsShorterAndPaintsItsGradient)
{
    CListCtrlEx list;
    list.resize(300, 200);
    list.InsertColumn(0, "Name", 0, 100);
    // A standard header on the same model gives the height to compare with, so the test does not
    // depend on font or style. The product is cut to an integer: 24 px would give 19.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(list.model());
    EXPECT_EQ(list.header()->sizeHint().height(), int(float(plain.sizeHint().height()) * 0.8f));

    const QImage image = list.header()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(image.height(), 10);
    // The only column is 100 px wide in a 300 px list, so the right end of the header shows
    // nothing but the gradient.
    const int x = image.width() - 3;   // past the titles and the lines
    EXPECT_NEAR(qRed(image.pixel(x, 0)), 255, 3);
    EXPECT_NEAR(qBlue(image.pixel(x, 0)), 240, 3);
    const QRgb low = image.pixel(x, image.height() - 1);
    // Loose bounds, because the last row need not reach the end colour exactly. Red must have
    // dropped and must stay above blue, which gives the warm tint.
    EXPECT_LT(qRed(low), 240);
    EXPECT_GT(qRed(low) - qBlue(low), 5);   // towards 0xB4B4A5
}

} // namespace
} // namespace dud::test
