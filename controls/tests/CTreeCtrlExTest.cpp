/*
 * Checks the item colours of CTreeCtrlEx both as stored values and as drawn pixels. The fixture
 * shows a small tree with fixed style, palette and font, and textColours() collects the colours
 * that stand out from a row's background. Tests set or clear colours and look for the exact text
 * colour in that set, also under selection.
 */
#include <controls/CTreeCtrlEx.h>

#include <QApplication>
#include <QImage>
#include <QStyleFactory>

#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// The colours of the text pixels of an item's row: pixels that differ clearly from the row's
// background.
std::set<QRgb> textColours(CTreeCtrlEx& tree, QTreeWidgetItem* item) {
    // The background is sampled near the right end of the row, beyond the short texts. A grey
    // difference above 40 skips faint edge pixels: red 200 has grey 68 against 255 for white, so
    // it counts.
    const QRect row = tree.visualItemRect(item);
    const QImage shot = tree.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = shot.pixel(row.right() - 1, row.center().y());
    std::set<QRgb> out;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x < row.right(); ++x) {
            // The alpha byte is forced to opaque on insertion so that entries equal the values
            // made by qRgb().
            const QRgb p = shot.pixel(x, y);
            if (std::abs(qGray(p) - qGray(background)) > 40)
                out.insert(p | 0xFF000000u);
        }
    return out;
}

class TreeColours : public ::testing::Test {
protected:
    TreeColours() {
        tree.setStyle(style.get());
        QPalette palette = tree.palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Highlight, QColor(0, 0, 160));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        tree.setPalette(palette);
        tree.setHeaderHidden(true);
        tree.resize(200, 120);
        // Larger glyphs have strokes with pixels of the pure text colour, not just smoothed edges.
        QFont big = tree.font();
        big.setPixelSize(16);
        tree.setFont(big);
        for (const char* text : {"WWWW", "MMMM", "HHHH"})
            items.push_back(new QTreeWidgetItem(&tree, QStringList{text}));
        tree.show();
    }
    // setStyle() does not take ownership. Declared before the tree, the style is destroyed after
    // it.
    std::unique_ptr<QStyle> style{QStyleFactory::create("Fusion")};
    CTreeCtrlEx tree;
    std::vector<QTreeWidgetItem*> items;
};

TEST_F(TreeColours, AColouredItemIsDrawnInItsColourAndTheOthersNatively) {
    // COLORREF order: red in the low byte.
    tree.m_S_SetItemColor(items[0], 0x0000C8);
    tree.m_S_SetItemColor(items[1], CTreeCtrlEx::vs_nNativeColour);
    EXPECT_EQ(CTreeCtrlEx::s_F_n_GetItemColor(items[0]), 0x0000C8u);
    EXPECT_EQ(CTreeCtrlEx::s_F_n_GetItemColor(items[1]), CTreeCtrlEx::vs_nNativeColour);

    const std::set<QRgb> red = textColours(tree, items[0]);
    ASSERT_FALSE(red.empty());
    EXPECT_TRUE(red.count(qRgb(200, 0, 0))) << "the full-strength glyph pixels are the item's colour";
    // Smoothed edges fade from red to white, so blue may reach red but not exceed it.
    for (QRgb p : red)
        EXPECT_GE(qRed(p), qBlue(p)) << std::hex << p;
    EXPECT_TRUE(textColours(tree, items[1]).count(qRgb(0, 0, 0)));
    EXPECT_FALSE(textColours(tree, items[2]).count(qRgb(200, 0, 0)));
}

TEST_F(TreeColours, ASelectedColouredItemKeepsTheSelectionLook) {
    tree.m_S_SetItemColor(items[0], 0x0000C8);
    tree.setCurrentItem(items[0]);
    const std::set<QRgb> selected = textColours(tree, items[0]);
    EXPECT_FALSE(selected.count(qRgb(200, 0, 0)));
    EXPECT_TRUE(selected.count(qRgb(255, 255, 255)) || selected.count(qRgb(0, 0, 160)));
}

TEST_F(TreeColours, ClearingRemovesEveryColourWithoutTouchingTheItems) {
    // A nested item checks that clearing goes below the top level.
    QTreeWidgetItem* child = new QTreeWidgetItem(items[2], QStringList{"child"});
    tree.m_S_SetItemColor(items[0], 0x0000C8);
    tree.m_S_SetItemColor(child, 0x0000C8);
    tree.m_S_ClearColorFont();
    EXPECT_EQ(CTreeCtrlEx::s_F_n_GetItemColor(items[0]), CTreeCtrlEx::vs_nNativeColour);
    EXPECT_EQ(CTreeCtrlEx::s_F_n_GetItemColor(child), CTreeCtrlEx::vs_nNativeColour);
    EXPECT_EQ(tree.topLevelItemCount(), 3);
    const std::set<QRgb> native = textColours(tree, items[0]);
    EXPECT_FALSE(native.count(qRgb(200, 0, 0)));
    EXPECT_TRUE(native.count(qRgb(0, 0, 0)));
    tree.m_S_SetItemColor(nullptr, 0xC8C8C8); // nothing to colour, no harm
}

} // namespace
} // namespace dud::test
