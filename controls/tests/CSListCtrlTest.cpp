/*
 * Checks that clicks on the header of CSListCtrl sort rows as text, turn the direction on a
 * repeated click and start ascending on a new column.
 */
#include <controls/CSListCtrl.h>

#include "TreeTexts.h"

#include <QHeaderView>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

TEST(CSListCtrl, HeaderClicksSortAscendingThenDescendingAndTextsAsText)
{
    CSListCtrl list;
    list.setColumnCount(2);
    for (const auto& [a, b] : {std::pair{"9", "b"}, std::pair{"10", "c"}, std::pair{"2", "a"}, std::pair{"10", "a"}})
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{a, b}));

    // Emitting the signal replaces a real mouse click, so the list need not be shown.
    emit list.header()->sectionClicked(0);
    EXPECT_TRUE(list.m_F_b_Ascending());
    EXPECT_EQ(columnTexts(list, 0), (QStringList{"10", "10", "2", "9"}));
    EXPECT_EQ(columnTexts(list, 1), (QStringList{"c", "a", "a", "b"}));   // equal texts keep their order

    emit list.header()->sectionClicked(0);
    EXPECT_FALSE(list.m_F_b_Ascending());
    EXPECT_EQ(columnTexts(list, 0), (QStringList{"9", "2", "10", "10"}));

    emit list.header()->sectionClicked(1);
    EXPECT_TRUE(list.m_F_b_Ascending());
    EXPECT_EQ(list.m_F_n_SortColumn(), 1);
    EXPECT_EQ(columnTexts(list, 1), (QStringList{"a", "a", "b", "c"}));

    // The numbers are current rows: column 1 now reads a, a, b, c, so row 0 precedes row 2.
    EXPECT_LT(CSListCtrl::s_S_CompareFunc(0, 2, &list), 0);
    EXPECT_EQ(CSListCtrl::s_S_CompareFunc(0, 0, &list), 0);
}

} // namespace
} // namespace dud::test
