/*
 * Checks that looking up a palette by id and applying a style by id accept the same ids. A refused
 * id must leave both the caller's palette and the application's alone, while an accepted one must
 * put its own palette on the application. Style and palette belong to the whole application, so
 * each test compares against that shared state.
 */
#include <consoleshared/DisplayStyles.h>

#include <QApplication>
#include <QStyle>

#include <vector>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using dud::consoleshared::applyDisplayStyle;
using dud::consoleshared::displayStylePalette;

class DisplayStyleIds : public ::testing::TestWithParam<int> {};

// Ids next to the coloured range (the player's older looks among them) have no palette and leave
// the application as it is.
TEST_P(DisplayStyleIds, OutsideTheColouredRangeNothingChanges) {
    const QColor before = QApplication::palette().color(QPalette::Window);
    QPalette out;
    // A marker colour set beforehand makes a write by the refused lookup visible.
    out.setColor(QPalette::Window, Qt::magenta);
    EXPECT_FALSE(displayStylePalette(GetParam(), out));
    EXPECT_EQ(out.color(QPalette::Window), QColor(Qt::magenta)) << "the palette given is left alone";
    EXPECT_FALSE(applyDisplayStyle(GetParam()));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), before);
}

INSTANTIATE_TEST_SUITE_P(Refused, DisplayStyleIds, ::testing::Values(-1, 0, 210, 214, 219, 300));

TEST(DisplayStyles, EachColouredStyleSetsFusionWithItsOwnPalette) {
    // Window colours of the ids already visited; each new one is compared with them, so two styles
    // sharing a window colour fail.
    std::vector<QRgb> windows;
    for (int id = dud::consoleshared::kFirstPaletteStyle; id <= dud::consoleshared::kLastPaletteStyle; ++id) {
        QPalette expected;
        ASSERT_TRUE(displayStylePalette(id, expected)) << id;
        ASSERT_TRUE(applyDisplayStyle(id)) << id;
        EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), expected.color(QPalette::Window)) << id;
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), expected.color(QPalette::Highlight)) << id;
        for (QRgb seen : windows)
            EXPECT_NE(seen, expected.color(QPalette::Window).rgb()) << id;
        windows.push_back(expected.color(QPalette::Window).rgb());
    }
}

} // namespace
} // namespace dud::test
