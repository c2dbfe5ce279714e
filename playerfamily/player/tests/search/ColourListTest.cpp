/*
 * Drives a shown list of five coloured rows with real mouse clicks and checks the colour kept for
 * each row, the small button that opens the colour dialog, and the font scaling. A click on the
 * colour column brings up the button, the button opens the dialog modally, and accepting it stores
 * the colour in the row. Colours are numbers with red in the lowest byte, so 0x0000FF is red.
 */
#include "CMyListCtrl.h"

#include <testsupport/ModalAnswerer.h>

#include <QColorDialog>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using MyLib::CMyListCtrl;

class ColourList : public testing::Test {
protected:
    // Row i carries the number i + 1 as user data in column 0, so row 1 is found under the number
    // 2. Column 1 is the colour column.
    void SetUp() override {
        list.resize(300, 200);
        for (int i = 0; i < 5; ++i) {
            auto* item = new QTreeWidgetItem(&list, QStringList {"", QString("type %1").arg(i)});
            item->setData(0, Qt::UserRole, i + 1);
        }
        list.show();
        // The cell rectangles and clicks need a window that is laid out and on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // The point is in viewport coordinates, which is why the clicks are sent to the viewport and
    // not to the list.
    QPoint cellCentre(int row, int column) {
        return list.visualRect(list.model()->index(row, column)).center();
    }
    CMyListCtrl list;
};

TEST_F(ColourList, NewRowsAreRedAndColoursMoveWithDeletedRows) {
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list.m_F_n_GetRowColor(row), 0x0000FFu);
    for (int row = 0; row < 5; ++row)
        list.m_S_SetRowColor(row, 0x010101u * uint32_t(row + 1));
    // The colour has to go with its row. 0x030303 disappears and 0x040404 moves up from row 3 to
    // row 2.
    delete list.takeTopLevelItem(2);
    const uint32_t want[] = {0x010101, 0x020202, 0x040404, 0x050505};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(list.m_F_n_GetRowColor(row), want[row]) << row;
    // An inserted row starts red and pushes the others down without changing their colours:
    // 0x020202 moves from row 1 to row 2.
    list.insertTopLevelItem(1, new QTreeWidgetItem(QStringList {"", "new"}));
    EXPECT_EQ(list.m_F_n_GetRowColor(1), 0x0000FFu);
    EXPECT_EQ(list.m_F_n_GetRowColor(2), 0x020202u);
}

TEST_F(ColourList, ColourByItemDataTakesTheLastMatch) {
    list.m_S_SetRowColor(1, 0x00FF00);
    EXPECT_EQ(list.m_F_n_GetColorByData(2, 7), 0x00FF00u);
    // No row carries 99, so the second argument comes back as the default.
    EXPECT_EQ(list.m_F_n_GetColorByData(99, 7), 7u);
    // Rows 1 and 4 now share the number 2, and the later row's colour is returned.
    list.topLevelItem(4)->setData(0, Qt::UserRole, 2);
    list.m_S_SetRowColor(4, 0x123456);
    EXPECT_EQ(list.m_F_n_GetColorByData(2, 7), 0x123456u);
}

TEST_F(ColourList, ButtonOnlyForTheColourColumnAtTheRowsRightEdge) {
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(1, 0));
    // The button may not have been created before the first click on the colour column, so both a
    // null pointer and a hidden button are accepted.
    EXPECT_TRUE(!list.m_F_p_ColorButton() || list.m_F_p_ColorButton()->isHidden());
    EXPECT_EQ(list.m_F_n_GetChosenRow(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(2, 1));
    QPushButton* button = list.m_F_p_ColorButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), "...");
    const QRect row = list.visualRect(list.model()->index(2, 1));
    // Starting 21 pixels from the right edge with a width of 20 leaves one pixel free. The button
    // begins one pixel below the row's top and is 3 pixels lower than the row.
    EXPECT_EQ(button->geometry(), QRect(list.viewport()->width() - 21, row.top() + 1, 20, row.height() - 3));
    // A click elsewhere hides it again.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(3, 0));
    EXPECT_TRUE(button->isHidden());
}

TEST_F(ColourList, ColourDialogOkStoresCancelKeeps) {
    list.m_S_SetRowColor(2, 0x00FF00);
    {
        ModalAnswerer answer;
        answer.expectDialog("Select Color", [](QDialog* d) {
            auto* picker = qobject_cast<QColorDialog*>(d);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->currentColor(), QColor(0, 255, 0));
            d->reject();
        });
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(2, 1));
        // The click returns once the handler has closed the dialog, so the stored colour can be
        // checked straight afterwards.
        list.m_F_p_ColorButton()->click();
    }
    EXPECT_EQ(list.m_F_n_GetRowColor(2), 0x00FF00u);
    EXPECT_TRUE(list.m_F_p_ColorButton()->isHidden());
    {
        ModalAnswerer answer;
        answer.expectDialog("Select Color", [](QDialog* d) {
            qobject_cast<QColorDialog*>(d)->setCurrentColor(QColor(128, 0, 128));
            d->accept();
        });
        // The button was hidden when the first dialog closed, so the cell is clicked again to
        // bring it back.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cellCentre(2, 1));
        list.m_F_p_ColorButton()->click();
    }
    EXPECT_EQ(list.m_F_n_GetRowColor(2), 0x800080u);
    EXPECT_TRUE(list.m_F_p_ColorButton()->isHidden());
}

TEST_F(ColourList, FontScaleTruncates) {
    QFont f = list.font();
    f.setPixelSize(12);
    list.setFont(f);
    list.m_S_SetFontScale(1.4);
    // 12 times 1.4 is 16.8, which is cut to 16 and not rounded to 17. The list font stays at 12.
    EXPECT_EQ(list.font().pixelSize(), 16);
    EXPECT_EQ(list.m_F_r_ListFont().pixelSize(), 12);
}

} // namespace
} // namespace dud::test
