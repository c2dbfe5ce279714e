// What the bars, segments, band and ruler paint, read back from grabs.
#include "TimeBarTestSupport.h"

#include <QHeaderView>
#include <QImage>
#include <QPalette>

using namespace dud::devices::internal;
using dud::test::at;
using dud::test::insert;
using dud::test::kModeColors;
using dud::test::ManualTick;
using dud::test::WeekListTest;

namespace {

// Checks painting by rendering a widget to an image and comparing single pixels with expected
// colours. The tests insert periods or drag the pointer, take positions from segment geometry or
// from the 96-cell grid, and sample there. Each quarter-hour cell is 6 pixels wide, so an hour is
// 24 pixels and a minute 0.4. The highlight and the drag band are static and shared between bars,
// so their tests reach them through the classes and not through one bar.
QImage grabOf(QWidget* w) { return w->grab().toImage(); }

// Forces alpha to 255, as qRgb() does, so that the comparison depends on red, green and blue only,
// whatever the image format holds in its top byte.
QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kGrid = qRgb(200, 200, 200);

TEST_F(WeekListTest, AnEmptyBarIsWhiteWithA96CellGrid) {
    CTimeStateBar& b = bar(0);
    const QImage image = grabOf(&b);
    const int cell = b.width() / 96;
    ASSERT_EQ(cell, 6);
    const int h = b.height();
    // The first cell, one inside and the last one, so that a grid drifting by a pixel per cell
    // would show at 95. Both sides of a cell are painted, so neighbours meet in a line two pixels
    // wide: x 5 closes cell 0 and x 6 opens cell 1.
    for (int i : {0, 10, 95}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixel(image, i * cell, h / 2), kGrid);             // left side of the cell
        EXPECT_EQ(pixel(image, i * cell + cell - 1, h / 2), kGrid);  // right side
        EXPECT_EQ(pixel(image, i * cell + 2, 0), kGrid);             // top
        EXPECT_EQ(pixel(image, i * cell + 2, h - 1), kGrid);         // bottom
        EXPECT_EQ(pixel(image, i * cell + 2, h / 2), kWhite);        // inside
    }
}

TEST_F(WeekListTest, SegmentsTakeTheirRecordModesColours) {
    CTimeStateBar& b = bar(3);
    // Two-hour periods at 2, 7, 12 and 17 o'clock. They go in by rising start, so the index
    // returned equals the mode.
    for (int mode = 0; mode < 4; ++mode)
        ASSERT_EQ(insert(b, at(2 + 5 * mode), at(4 + 5 * mode), kModeColors[mode]), mode);
    const QImage image = grabOf(&b);
    // COLORREF is 0x00BBGGRR.
    const QRgb expected[4] = {qRgb(0x78, 0xA8, 0xD8), qRgb(0x6B, 0xC5, 0x69), qRgb(0xAF, 0x7D, 0xD9),
                              qRgb(0xEC, 0x5F, 0x53)};
    for (int mode = 0; mode < 4; ++mode) {
        const QRect r = b.m_arrState[size_t(mode)].pStateWnd->geometry();
        EXPECT_EQ(r, periodRect(at(2 + 5 * mode), at(4 + 5 * mode), b.width(), b.height()));
        EXPECT_EQ(pixel(image, r.center().x(), r.center().y()), expected[mode]) << mode;
        EXPECT_EQ(r.height(), 14);
        // One pixel left of the centre, because the centre column lies on the grid: 02:00 to 04:00
        // covers x 48 to 95, its centre is 71, the right side of cell 11, while 70 is inside that
        // cell and white.
        EXPECT_EQ(pixel(image, r.center().x() - 1, r.top() - 1), kWhite) << "nothing above the segment";
        EXPECT_EQ(pixel(image, r.center().x() - 1, r.bottom() + 1), kWhite) << "nor below";
    }
}

TEST_F(WeekListTest, OnlySegmentsWiderThanEightPixelsGetTheFrame) {
    CTimeStateBar& b = bar(0);
    ASSERT_EQ(insert(b, at(1), at(1, 23), kModeColors[0]), 0); // 9 pixels
    ASSERT_EQ(insert(b, at(3), at(3, 20), kModeColors[0]), 1); // 8 pixels
    CTimeStateWnd* wide = b.m_arrState[0].pStateWnd;
    CTimeStateWnd* narrow = b.m_arrState[1].pStateWnd;
    ASSERT_EQ(wide->width(), 9);
    ASSERT_EQ(narrow->width(), 8);
    const QRgb fill = colorFromColorRef(kModeColors[0]).rgb();

    const QImage w = grabOf(wide);
    // The frame is white along the top and left, black along the right and bottom. The black lines
    // own the shared corners: (8,0) and (0,13) are black, and white ends at (7,0) and (0,12).
    EXPECT_EQ(pixel(w, 0, 0), kWhite);
    EXPECT_EQ(pixel(w, 7, 0), kWhite);
    EXPECT_EQ(pixel(w, 0, 12), kWhite);
    EXPECT_EQ(pixel(w, 8, 0), kBlack);
    EXPECT_EQ(pixel(w, 8, 13), kBlack);
    EXPECT_EQ(pixel(w, 0, 13), kBlack);
    EXPECT_EQ(pixel(w, 4, 7), fill);

    const QImage n = grabOf(narrow);
    for (QPoint p : {QPoint(0, 0), QPoint(7, 0), QPoint(0, 13), QPoint(7, 13), QPoint(4, 7)})
        EXPECT_EQ(pixel(n, p.x(), p.y()), fill) << p.x() << "," << p.y();
}

TEST_F(WeekListTest, TheHighlightedSegmentShowsADottedRectangleInside) {
    CTimeStateBar& b = bar(0);
    ASSERT_EQ(insert(b, at(8), at(10), kModeColors[1]), 0);
    CTimeStateWnd* segment = b.m_arrState[0].pStateWnd;
    const QRgb fill = colorFromColorRef(kModeColors[1]).rgb();
    const int w = segment->width(), h = segment->height();
    // Counts white pixels on row 2 from x 2 to w - 3, the top side of the inner rectangle. That is
    // w - 4 pixels, 44 for this 48-pixel segment. The white frame line on row 0 is not counted.
    auto whiteOnInnerTop = [&](const QImage& image) {
        int count = 0;
        for (int x = 2; x <= w - 3; ++x)
            count += pixel(image, x, 2) == kWhite;
        return count;
    };

    // The baseline without highlight must be 0, otherwise the count below would prove nothing
    // about the dots.
    const QImage plain = grabOf(segment);
    EXPECT_EQ(whiteOnInnerTop(plain), 0);

    CTimeStateWnd::s_S_SetFocusWnd(segment);
    const QImage lit = grabOf(segment);
    const int dots = whiteOnInnerTop(lit);
    EXPECT_GT(dots, 0);
    EXPECT_LT(dots, w - 4) << "dotted, not solid";
    EXPECT_EQ(pixel(lit, 1, 1), fill) << "2 pixels inside the edges";
    EXPECT_EQ(pixel(lit, w - 2, h - 2), fill);
    EXPECT_EQ(pixel(lit, w / 2, h / 2), fill);

    CTimeStateWnd::s_S_SetFocusWnd(nullptr);
    EXPECT_EQ(whiteOnInnerTop(grabOf(segment)), 0);
}

TEST_F(WeekListTest, TheBandTakesThePalettesShadowColour) {
    ManualTick clock;
    pointer->press(onBar(6, at(6)));
    ManualTick::advance(200);
    pointer->moveTo(onBar(6, at(9)));
    pointer->release(onBar(6, at(9)));
    CTimeStateWnd* band = CTimeStateBar::s_wndSelect.data();
    ASSERT_NE(band, nullptr);
    // The band is one static window, so its parent tells which bar it is lying on.
    ASSERT_EQ(band->parentWidget(), &bar(6));
    const QRect r = band->geometry();
    EXPECT_EQ(r, periodRect(at(6), at(9), bar(6).width(), bar(6).height()));
    const QImage image = grabOf(&bar(6));
    EXPECT_EQ(pixel(image, r.center().x(), r.center().y()), bar(6).palette().color(QPalette::Dark).rgb());
    // The selection keeps its colour as a COLORREF, with red in the low byte, so the palette
    // colour is converted before comparing.
    EXPECT_EQ(CTimeStateBar::s_stSelect.nColor, colorRefFromColor(bar(6).palette().color(QPalette::Dark)));
}

TEST_F(WeekListTest, TheHeaderOfTheBarColumnCarriesTheRuler) {
    QHeaderView* header = list->header();
    const QImage image = grabOf(header);
    const int left = header->sectionViewportPosition(1);
    const int h = header->height();
    const int step = 576 / 96;
    // Ticks are drawn in the header's own text colour, so the test reads it from the palette and
    // holds under any style.
    const QRgb pen = header->palette().color(QPalette::ButtonText).rgb();
    // A quarter-hour tick is h/4 high, an hour tick h/2.
    const int quarter = left + 3 * step, hour = left + 4 * step;
    // Rows 0 to h/4 - 1 must all be pen. Row h/4 itself is left unchecked, and h/4 + 1 must be
    // clear, so the tick may end a pixel later through rounding.
    for (int y = 0; y < h / 4; ++y)
        EXPECT_EQ(pixel(image, quarter, y), pen) << y;
    EXPECT_NE(pixel(image, quarter, h / 4 + 1), pen);
    for (int y = 0; y < h / 2; ++y)
        EXPECT_EQ(pixel(image, hour, y), pen) << y;
    EXPECT_NE(pixel(image, hour, h / 2 + 1), pen);
    // The hour's number is written to the right of its tick.
    int ink = 0;
    for (int x = hour + 1; x < hour + 4 * step; ++x)
        for (int y = h / 8; y < h; ++y)
            ink += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0);
}

} // namespace
