// The renderer under Qt's offscreen platform, where only the QPainter path exists.

#include <testsupport/RenderTestKit.h>

#include <common/CRender.h>

#include <gtest/gtest.h>

#include <QImage>

using namespace dud::test;

namespace {

struct ShowRectCase {
    RECT src, dest, expected;
    int result;
};

TEST(CRenderTest, CalShowRectKeepsTheSourceAspect) {
    const ShowRectCase cases[] = {
        {{0, 0, 1920, 1080}, {0, 0, 400, 300}, {0, 37, 400, 262}, 1},   // wide: bars top and bottom
        {{0, 0, 720, 576}, {0, 0, 640, 512}, {0, 0, 640, 512}, 0},      // same ratio 125
        {{0, 0, 352, 288}, {0, 0, 640, 480}, {27, 0, 612, 480}, 1},     // 122 against 133
        {{0, 0, 300, 600}, {10, 10, 410, 310}, {135, 10, 285, 310}, 1}, // tall: bars left and right
        {{0, 0, 100, 100}, {0, 0, 104, 100}, {0, 0, 104, 100}, 0},      // within 5
        {{0, 0, 0, 100}, {0, 0, 104, 100}, {0, 0, 104, 100}, 0},        // no width: nothing to fit
    };
    for (const ShowRectCase& c : cases) {
        RECT dest = c.dest;
        const int result = CRender::m_F_n_CalShowRect(c.src, dest);
        EXPECT_EQ(result, c.result) << c.src.right << "x" << c.src.bottom;
        EXPECT_EQ(dest, c.expected) << c.src.right << "x" << c.src.bottom;
    }
}

// Red, and the colour the converters give it.
constexpr uint8_t kY = 81, kU = 90, kV = 240;

TEST(CRenderTest, SolidPictureLetterboxedInBlackBars) {
    // 16:9 into 400 x 300 with the aspect kept: (0, 37, 400, 262).
    Yv12Picture picture(192, 108, kY, kU, kV);
    PaintTarget target;
    target.resize(400, 300);
    target.request(picture.header, picture.bits.data(), true, false);
    const QImage shot = target.grab().toImage();
    EXPECT_TRUE(target.result);
    EXPECT_EQ(CRender::vm_nCanUseDD7.load(), 0) << "no OpenGL widgets offscreen";
    const QColor red = expectedColour(kY, kU, kV);
    for (int x : {0, 200, 399}) {
        EXPECT_EQ(shot.pixelColor(x, 0), QColor(Qt::black));
        EXPECT_EQ(shot.pixelColor(x, 36), QColor(Qt::black));
        EXPECT_TRUE(near(shot.pixelColor(x, 37), red)) << shot.pixelColor(x, 37).name().toStdString();
        EXPECT_TRUE(near(shot.pixelColor(x, 150), red));
        EXPECT_TRUE(near(shot.pixelColor(x, 261), red));
        EXPECT_EQ(shot.pixelColor(x, 262), QColor(Qt::black));
        EXPECT_EQ(shot.pixelColor(x, 299), QColor(Qt::black));
    }
    // Fill stretches over the whole area.
    target.request(picture.header, picture.bits.data(), true, true);
    const QImage filled = target.grab().toImage();
    EXPECT_TRUE(near(filled.pixelColor(0, 0), red));
    EXPECT_TRUE(near(filled.pixelColor(399, 299), red));
}

TEST(CRenderTest, MarginLeavesOnePixelOnEverySide) {
    Yv12Picture picture(64, 36, kY, kU, kV);
    PaintTarget target;
    target.resize(100, 100);
    target.before = [](QPainter& p) { p.fillRect(0, 0, 100, 100, Qt::white); };
    target.request(picture.header, picture.bits.data(), false, false, 1);
    const QImage shot = target.grab().toImage();
    ASSERT_TRUE(target.result);
    // 98 x 98 inside the margin; 16:9 gives 98 x 55 from row 22.
    EXPECT_EQ(shot.pixelColor(0, 50), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(99, 50), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(50, 0), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(50, 99), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(98, 98), QColor(Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(1, 50), expectedColour(kY, kU, kV)));
    EXPECT_TRUE(near(shot.pixelColor(98, 50), expectedColour(kY, kU, kV)));
}

TEST(CRenderTest, BackgroundIsPaintedOnlyWhenTheDestinationChanges) {
    Yv12Picture picture(64, 36, kY, kU, kV);
    PaintTarget target;
    target.resize(160, 160);
    target.request(picture.header, picture.bits.data(), false, false);
    bool marker = false;
    target.before = [&marker](QPainter& p) {
        if (marker)
            p.fillRect(0, 0, 160, 10, Qt::green);
    };
    EXPECT_EQ(target.grab().toImage().pixelColor(80, 5), QColor(Qt::black));
    marker = true;
    // Same destination: the bars are left alone, so the marker stays.
    EXPECT_EQ(target.grab().toImage().pixelColor(80, 5), QColor(Qt::green));
    // A new size moves the destination: the background is painted again.
    target.resize(160, 150);
    EXPECT_EQ(target.grab().toImage().pixelColor(80, 5), QColor(Qt::black));
}

TEST(CRenderTest, PictureIsUprightAndSourceRectangleSelects) {
    // Top half white, bottom half black (Y 235 and 16, neutral chroma).
    Yv12Picture picture(64, 48, 24, 235, 128, 128, 16, 128, 128);
    PaintTarget target;
    target.resize(64, 48);
    target.request(picture.header, picture.bits.data(), false, true);
    QImage shot = target.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(32, 2), Qt::white));
    EXPECT_TRUE(near(shot.pixelColor(32, 45), Qt::black));
    // Only the bottom half, stretched over the whole widget.
    target.info.rcSrc = RECT{0, 24, 64, 48};
    shot = target.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(32, 2), Qt::black));
    // A larger picture afterwards: the conversion follows the new size.
    Yv12Picture larger(128, 96, 48, 16, 128, 128, 235, 128, 128);
    target.request(larger.header, larger.bits.data(), false, true);
    shot = target.grab().toImage();
    EXPECT_TRUE(target.result);
    EXPECT_TRUE(near(shot.pixelColor(32, 2), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(32, 45), Qt::white));
}

TEST(CRenderTest, RgbBitmapsDrawInTheirRowOrder) {
    // 32-bit B, G, R, 0 rows; positive height is bottom-up.
    BITMAPINFOHEADER header;
    header.biWidth = 4;
    header.biHeight = 2;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    const uint8_t bits[] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255,   // bottom: blue
                            0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};  // top: green
    PaintTarget target;
    target.resize(40, 20);
    target.request(header, bits, true, true);
    QImage shot = target.grab().toImage();
    EXPECT_TRUE(target.result);
    EXPECT_EQ(shot.pixelColor(20, 2), QColor(0, 255, 0));
    EXPECT_EQ(shot.pixelColor(20, 18), QColor(0, 0, 255));
    header.biHeight = -2;   // top-down
    target.request(header, bits, false, true);
    shot = target.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 2), QColor(0, 0, 255));
    EXPECT_EQ(shot.pixelColor(20, 18), QColor(0, 255, 0));
}

TEST(CRenderTest, InvalidRequestsDrawNothing) {
    Yv12Picture picture(64, 36, kY, kU, kV);
    PaintTarget target;
    target.resize(100, 100);
    auto drawWith = [&](auto change) {
        target.request(picture.header, picture.bits.data(), false, true);
        BITMAPINFOHEADER header = picture.header;
        change(target.info, header);
        target.info.pHeader = target.info.pHeader ? &header : nullptr;
        target.grab();
        return target.result;
    };
    using Info = CRender::stDef_DrawInfo;
    EXPECT_TRUE(drawWith([](Info&, BITMAPINFOHEADER&) {}));
    EXPECT_FALSE(drawWith([](Info&, BITMAPINFOHEADER& h) { h.biWidth = 0; }));
    EXPECT_FALSE(drawWith([](Info&, BITMAPINFOHEADER& h) { h.biHeight = 0; }));
    EXPECT_FALSE(drawWith([](Info&, BITMAPINFOHEADER& h) { h.biWidth = -64; }));
    EXPECT_FALSE(drawWith([](Info&, BITMAPINFOHEADER& h) { h.biWidth = 63; }));        // odd YV12
    EXPECT_FALSE(drawWith([](Info&, BITMAPINFOHEADER& h) { h.biWidth = 1 << 20; }));   // absurd
    EXPECT_FALSE(drawWith([](Info&, BITMAPINFOHEADER& h) { h.biCompression = BI_RGB; h.biBitCount = 16; }));
    EXPECT_FALSE(drawWith([](Info& i, BITMAPINFOHEADER&) { i.pBits = nullptr; }));
    EXPECT_FALSE(drawWith([](Info& i, BITMAPINFOHEADER&) { i.pHeader = nullptr; }));
    EXPECT_FALSE(drawWith([](Info& i, BITMAPINFOHEADER&) { i.rcSrc = RECT{100, 100, 200, 200}; }));
    // No widget: nothing happens at all.
    CRender render;
    Info info;
    info.pBits = picture.bits.data();
    info.pHeader = &picture.header;
    EXPECT_FALSE(render.m_F_b_DrawPicture(info));
    // An empty widget: false.
    PaintTarget empty;
    empty.resize(0, 0);
    empty.request(picture.header, picture.bits.data(), false, true);
    CRender::stDef_DrawInfo direct = empty.info;
    EXPECT_FALSE(render.m_F_b_DrawPicture(direct));
}

} // namespace

namespace {

// A picture four times the destination's size is thinned before conversion; what is shown
// still matches the picture, part by part, also for a part of the picture.
TEST(CRenderTest, LargePictureIntoSmallDestination) {
    // 640 x 360: left half white, right half black, bottom 120 rows red.
    Yv12Picture picture(640, 360, 240, 235, 128, 128, kY, kU, kV);
    uint8_t* y = picture.bits.data();
    for (int row = 0; row < 240; ++row)
        std::fill_n(y + row * 640 + 320, 320, 16);
    PaintTarget target;
    target.resize(160, 90);
    target.request(picture.header, picture.bits.data(), false, true);
    QImage shot = target.grab().toImage();
    ASSERT_TRUE(target.result);
    const QColor red = expectedColour(kY, kU, kV);
    EXPECT_TRUE(near(shot.pixelColor(10, 10), Qt::white));
    EXPECT_TRUE(near(shot.pixelColor(78, 58), Qt::white));
    EXPECT_TRUE(near(shot.pixelColor(82, 10), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(150, 58), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(10, 62), red));
    EXPECT_TRUE(near(shot.pixelColor(150, 88), red));
    // The right half's top only: all black.
    target.info.rcSrc = RECT{320, 0, 640, 200};
    shot = target.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(2, 2), Qt::black));
    EXPECT_TRUE(near(shot.pixelColor(157, 87), Qt::black));
    // The bottom-left corner: red below white.
    target.info.rcSrc = RECT{0, 200, 320, 360};
    shot = target.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(80, 5), Qt::white));
    EXPECT_TRUE(near(shot.pixelColor(80, 85), red));
}

} // namespace
