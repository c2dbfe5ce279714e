// The player family's renderer under the offscreen platform: the painter path pixel by pixel,
// the proportion fit, and the fast path's switch driven through the test hook.

#include "RenderTestHook.h"

#include <brasko/CRender.h>
#include <brasko/ColourConversions.h>

#include <testsupport/RenderTestKit.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <random>
#include <string>
#include <vector>

namespace dud::test {
namespace {

using dud::brasko::internal::renderTestHook;

// A widget that hands its renderer one request per paint; `marker` paints first, so a
// background the renderer leaves alone keeps it.
class PlayerTarget : public QWidget {
public:
    PlayerTarget(int w, int h) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(w, h);
    }
    MyLib::CRender render;
    const uint8_t* bits = nullptr;
    const BITMAPINFOHEADER* header = nullptr;
    RECT src, dest;
    int border = 0;
    bool useGL = false;
    bool fill = false;
    QColor marker = Qt::magenta;
    bool paintMarker = true;
    std::vector<std::string> errors;

    void show(const BITMAPINFOHEADER& h, const uint8_t* b, bool gl, bool f) {
        header = &h;
        bits = b;
        src = RECT{0, 0, h.biWidth, std::abs(h.biHeight)};
        useGL = gl;
        fill = f;
    }
    // One paint into an image that starts as `marker`.
    QImage shot() {
        QImage image(size(), QImage::Format_RGB32);
        image.fill(marker);
        render_ = true;
        QWidget::render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!render_)
            return;
        errors.push_back(render.m_F_s_DrawPicture(this, border, bits, header, src, false, useGL, dest, fill));
    }

private:
    bool render_ = false;
};

// The Part's integer formula for one pixel, through the whole-picture conversion of a 8x2 block.
QColor formulaColour(uint8_t y, uint8_t u, uint8_t v) {
    std::vector<uint8_t> ys(16, y), us(4, u), vs(4, v), out(64);
    gLib_S_YV12_to_RGB32(out.data(), ys.data(), us.data(), vs.data(), 8, 2);
    return QColor(out[2], out[1], out[0]);
}

class PlayerRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        MyLib::CRender::vm_nCanUseDD7.store(1);
        renderTestHook() = {};
    }
    void TearDown() override { renderTestHook() = {}; }
};

struct FitCase {
    const char* name;
    RECT src, dest, expected;
    int changed;
};

class PlayerRenderFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PlayerRenderFit, IntegerArithmetic) {
    const FitCase c = GetParam();
    RECT dest = c.dest;
    EXPECT_EQ(MyLib::CRender::m_F_n_CalShowRect(c.src, dest), c.changed);
    EXPECT_EQ(dest, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerRenderFit,
    ::testing::Values(
        // Within 5 of the ratio x 100: unchanged.
        FitCase{"SameProportions", {0, 0, 400, 300}, {0, 0, 404, 300}, {0, 0, 404, 300}, 0},
        // 16:9 into 4:3: rs 177, new height 400 * 100 / 177 = 225, top (300 - 225) / 2.
        FitCase{"WideIntoFourThree", {0, 0, 1920, 1080}, {0, 0, 400, 300}, {0, 37, 400, 262}, 1},
        // 4:3 into 16:9: w = 360 * 133 / 100 = 478, left (640 - 478) / 2.
        FitCase{"FourThreeIntoWide", {0, 0, 640, 480}, {0, 0, 640, 360}, {81, 0, 559, 360}, 1},
        // A source drawn bottom-up (top below bottom) fits the same.
        FitCase{"BottomUpSource", {0, 1080, 1920, 0}, {0, 0, 400, 300}, {0, 37, 400, 262}, 1},
        // An empty source leaves the destination (no division by zero).
        FitCase{"EmptySource", {0, 0, 0, 100}, {0, 0, 400, 300}, {0, 0, 400, 300}, 0}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerRenderTest, LetterboxedWithBlackBandsAndTheFormulaColour) {
    Yv12Picture picture(192, 108, 81, 90, 240);   // 16:9
    PlayerTarget target(400, 300);
    target.show(picture.header, picture.bits.data(), false, false);
    const QImage shot = target.shot();
    ASSERT_EQ(target.errors, std::vector<std::string>{""});
    const QColor colour = formulaColour(81, 90, 240);
    for (int x : {0, 200, 399}) {
        EXPECT_EQ(shot.pixelColor(x, 36), QColor(Qt::black)) << x;
        EXPECT_EQ(shot.pixelColor(x, 37), colour) << x;
        EXPECT_EQ(shot.pixelColor(x, 261), colour) << x;
        EXPECT_EQ(shot.pixelColor(x, 262), QColor(Qt::black)) << x;
    }
}

TEST_F(PlayerRenderTest, BandsArePaintedOnlyWhenTheDestinationChanges) {
    Yv12Picture picture(160, 90, 81, 90, 240);
    PlayerTarget target(400, 300);
    target.show(picture.header, picture.bits.data(), false, false);
    EXPECT_EQ(target.shot().pixelColor(200, 5), QColor(Qt::black));
    // Same destination: the bands keep what was there.
    EXPECT_EQ(target.shot().pixelColor(200, 5), QColor(Qt::magenta));
    target.resize(400, 320);
    EXPECT_EQ(target.shot().pixelColor(200, 5), QColor(Qt::black));
}

TEST_F(PlayerRenderTest, FillBorderAndGivenDestination) {
    Yv12Picture picture(160, 90, 81, 90, 240);
    const QColor colour = formulaColour(81, 90, 240);
    PlayerTarget target(200, 200);
    target.border = 10;
    target.show(picture.header, picture.bits.data(), false, true);
    QImage shot = target.shot();
    EXPECT_EQ(shot.pixelColor(5, 100), QColor(Qt::magenta)) << "outside the border stays";
    EXPECT_EQ(shot.pixelColor(10, 10), colour);
    EXPECT_EQ(shot.pixelColor(189, 189), colour);
    EXPECT_EQ(shot.pixelColor(190, 100), QColor(Qt::magenta));
    // A destination given by the caller is used as it is, shrunk by the border only.
    target.dest = RECT{20, 20, 120, 60};
    target.fill = false;
    shot = target.shot();
    EXPECT_EQ(shot.pixelColor(30, 30), colour);
    EXPECT_EQ(shot.pixelColor(109, 49), colour);
    EXPECT_EQ(shot.pixelColor(110, 50), QColor(Qt::black)) << "the rest of the client area is cleared";
}

TEST_F(PlayerRenderTest, SourceRectangleDirectionMirrorsAsADibDraw) {
    // Top rows white, bottom rows black.
    Yv12Picture picture(64, 48, 24, 235, 128, 128, 16, 128, 128);
    PlayerTarget target(64, 48);
    target.show(picture.header, picture.bits.data(), false, true);
    QImage shot = target.shot();
    EXPECT_EQ(shot.pixelColor(32, 2), formulaColour(235, 128, 128)) << "(0, 0, w, h) is upright";
    EXPECT_EQ(shot.pixelColor(32, 45), formulaColour(16, 128, 128));
    target.src = RECT{0, 48, 64, 0};
    shot = target.shot();
    EXPECT_EQ(shot.pixelColor(32, 2), formulaColour(16, 128, 128)) << "(0, h, w, 0) is upside down";
    // A part: the lower half only, upright over the whole widget.
    target.src = RECT{0, 24, 64, 48};
    shot = target.shot();
    EXPECT_EQ(shot.pixelColor(32, 2), formulaColour(16, 128, 128));

    // A bottom-up 24-bit bitmap (first memory row = bottom) drawn with (0, h, w, 0) is upright.
    const int w = 8, h = 4;
    BITMAPINFOHEADER rgb;
    rgb.biWidth = w;
    rgb.biHeight = h;
    rgb.biBitCount = 24;
    rgb.biCompression = BI_RGB;
    std::vector<uint8_t> rows(size_t(w) * 3 * h, 0);
    for (int x = 0; x < w; ++x)
        rows[size_t((h - 1) * w + x) * 3 + 2] = 255;   // last memory row red: the top
    PlayerTarget bitmap(w, h);
    bitmap.show(rgb, rows.data(), false, true);
    bitmap.src = RECT{0, h, w, 0};
    shot = bitmap.shot();
    EXPECT_EQ(shot.pixelColor(3, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::black));
}

TEST_F(PlayerRenderTest, SampledConversionEqualsTheWholePictureWithItsTail) {
    // 42 wide: columns 40 and 41 lie past the last 8-pixel step.
    const int w = 42, h = 30;
    std::mt19937 rng(7);
    std::vector<uint8_t> bits(size_t(w) * h * 3 / 2);
    for (auto& b : bits)
        b = uint8_t(rng());
    BITMAPINFOHEADER header;
    header.biWidth = w;
    header.biHeight = h;
    header.biBitCount = 12;
    header.biCompression = FOURCC_YV12;
    std::vector<uint8_t> whole(size_t(w) * h * 4, 0);
    const uint8_t* v = bits.data() + w * h;
    const uint8_t* u = v + (w / 2) * (h / 2);
    gLib_S_YV12_to_RGB32(whole.data(), bits.data(), u, v, w, h);
    PlayerTarget target(w, h);
    target.show(header, bits.data(), false, true);
    const QImage shot = target.shot();
    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = whole.data() + (size_t(y) * w + x) * 4;
            mismatches += shot.pixelColor(x, y) != QColor(p[2], p[1], p[0]);
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(shot.pixelColor(40, 3), QColor(Qt::black));

    // Half size: every second column and row, from the centre of each pair.
    PlayerTarget half(w / 2, h / 2);
    half.show(header, bits.data(), false, true);
    const QImage small = half.shot();
    const uint8_t* p = whole.data() + (size_t(2 * 5 + 1) * w + (2 * 7 + 1)) * 4;
    EXPECT_EQ(small.pixelColor(7, 5), QColor(p[2], p[1], p[0]));
}

// A 64 x 48 picture of 16 x 16 blocks, each its own luma and chroma.
struct BlockPicture {
    static constexpr int kW = 64, kH = 48, kSide = 16;
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kW) * kH * 3 / 2);
    static uint8_t lumaOf(int bx, int by) { return uint8_t(30 + 50 * bx + 13 * by); }
    static uint8_t uOf(int bx, int by) { return uint8_t(60 + 40 * by + 7 * bx); }
    static uint8_t vOf(int bx, int by) { return uint8_t(200 - 30 * bx - 11 * by); }
    BlockPicture() {
        header.biWidth = kW;
        header.biHeight = kH;
        header.biBitCount = 12;
        header.biCompression = FOURCC_YV12;
        uint8_t* v = bits.data() + kW * kH;
        uint8_t* u = v + kW * kH / 4;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                bits[size_t(y) * kW + x] = lumaOf(x / kSide, y / kSide);
                if (x % 2 == 0 && y % 2 == 0) {
                    u[(y / 2) * (kW / 2) + x / 2] = uOf(x / kSide, y / kSide);
                    v[(y / 2) * (kW / 2) + x / 2] = vOf(x / kSide, y / kSide);
                }
            }
        }
    }
};

struct StretchCase {
    const char* name;
    RECT src;   // top below bottom draws upside down
    int width, height;
};

class PlayerRenderStretch : public PlayerRenderTest, public ::testing::WithParamInterface<StretchCase> {};

// Every block inside the source rectangle shows its own colour at its centre in the widget:
// scaled, placed, mirrored and converted by the integer formula.
TEST_P(PlayerRenderStretch, BlocksLandWhereTheSourceRectangleMapsThem) {
    const StretchCase& c = GetParam();
    const BlockPicture picture;
    PlayerTarget target(c.width, c.height);
    target.show(picture.header, picture.bits.data(), false, true);
    target.src = c.src;
    const QImage shot = target.shot();
    ASSERT_EQ(target.errors, std::vector<std::string>{""});
    const int top = std::min(c.src.top, c.src.bottom), bottom = std::max(c.src.top, c.src.bottom);
    const bool upsideDown = c.src.top > c.src.bottom;
    int checked = 0;
    for (int by = 0; by < BlockPicture::kH / BlockPicture::kSide; ++by) {
        for (int bx = 0; bx < BlockPicture::kW / BlockPicture::kSide; ++bx) {
            const int cx = bx * BlockPicture::kSide + BlockPicture::kSide / 2;
            const int cy = by * BlockPicture::kSide + BlockPicture::kSide / 2;
            if (cx - 4 < c.src.left || cx + 4 > c.src.right || cy - 4 < top || cy + 4 > bottom)
                continue;
            const int x = (cx - c.src.left) * c.width / (c.src.right - c.src.left);
            const int y = (upsideDown ? bottom - cy : cy - top) * c.height / (bottom - top);
            EXPECT_EQ(shot.pixelColor(x, y), formulaColour(BlockPicture::lumaOf(bx, by), BlockPicture::uOf(bx, by),
                                                           BlockPicture::vOf(bx, by)))
                << "block " << bx << "," << by << " at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GE(checked, 2);
    // Nothing of the widget is left unpainted, the odd last column and row included.
    EXPECT_NE(shot.pixelColor(c.width - 1, c.height - 1), QColor(Qt::magenta));
    EXPECT_NE(shot.pixelColor(c.width - 1, 0), QColor(Qt::magenta));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerRenderStretch,
    ::testing::Values(StretchCase{"WholeAtItsSize", {0, 0, 64, 48}, 64, 48},
                      StretchCase{"WholeShrunkToOddSides", {0, 0, 64, 48}, 37, 29},
                      StretchCase{"WholeEnlargedNotAMultipleOf16", {0, 0, 64, 48}, 150, 100},
                      StretchCase{"UpsideDown", {0, 48, 64, 0}, 50, 40},
                      StretchCase{"PartAtItsSize", {16, 16, 48, 48}, 32, 32},
                      StretchCase{"PartEnlargedUpsideDown", {16, 32, 64, 0}, 96, 70},
                      StretchCase{"PartWithOddEdges", {3, 5, 61, 43}, 58, 38}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerRenderTest, BadPicturesDrawNothing) {
    Yv12Picture picture(64, 48, 81, 90, 240);
    PlayerTarget target(64, 48);
    target.show(picture.header, picture.bits.data(), false, true);
    BITMAPINFOHEADER odd = picture.header;
    odd.biWidth = 63;
    BITMAPINFOHEADER huge = picture.header;
    huge.biWidth = 1 << 20;
    BITMAPINFOHEADER zero = picture.header;
    zero.biHeight = 0;
    for (const BITMAPINFOHEADER* h : {&odd, &huge, &zero}) {
        target.header = h;
        EXPECT_EQ(target.shot().pixelColor(32, 24), QColor(Qt::magenta));
    }
    target.header = &picture.header;
    target.bits = nullptr;
    EXPECT_EQ(target.shot().pixelColor(32, 24), QColor(Qt::magenta));
    for (const std::string& e : target.errors)
        EXPECT_EQ(e, "");
    MyLib::CRender render;
    EXPECT_EQ(render.m_F_s_DrawPicture(nullptr, 0, picture.bits.data(), &picture.header, RECT{}, false, true,
                                       RECT{}, false),
              "");
}

// Where the platform's rule picks the painter (no OpenGL here) the first picture is the painter's;
// where the fast path is wanted but lacks what it needs, that picture reports "DD7 Error." on a
// cleared destination and the painter takes the next one. Either way the switch goes off.
TEST_F(PlayerRenderTest, WithoutAUsableFastPathThePainterDraws) {
    const struct {
        const char* name;
        bool hook;             // the fast path is wanted (the in-memory one), but lacks large textures
        const char* firstError;
    } cases[] = {{"no OpenGL here", false, ""}, {"a fast path without large textures", true, "DD7 Error.\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MyLib::CRender::vm_nCanUseDD7.store(1);
        renderTestHook() = {};
        renderTestHook().active = c.hook;
        renderTestHook().caps.stretch = false;
        std::string text;
        MyLib::CRender render;
        EXPECT_FALSE(render.m_F_n_CheckDD7(text));
        EXPECT_EQ(text, c.hook ? "DD7 No DDCAPS_BLTSTRETCH.\n" : "DD7 DirectDrawCreateEx Error.\n");
        Yv12Picture picture(64, 48, 81, 90, 240);
        PlayerTarget target(64, 48);
        target.show(picture.header, picture.bits.data(), true, true);
        QImage shot = target.shot();
        EXPECT_EQ(target.errors.back(), c.firstError);
        EXPECT_EQ(shot.pixelColor(32, 24), c.hook ? QColor(Qt::black) : formulaColour(81, 90, 240));
        EXPECT_EQ(MyLib::CRender::vm_nCanUseDD7.load(), 0);
        shot = target.shot();
        EXPECT_EQ(target.errors.back(), "");
        EXPECT_EQ(shot.pixelColor(32, 24), formulaColour(81, 90, 240)) << "the painter draws";
    }
}

TEST_F(PlayerRenderTest, CheckListsEveryMissingFeature) {
    renderTestHook().active = true;
    MyLib::CRender render;
    std::string text = "before\n";
    EXPECT_TRUE(render.m_F_n_CheckDD7(text));
    EXPECT_EQ(text, "before\n");
    renderTestHook().caps.colourFill = false;
    renderTestHook().caps.stretch = false;
    EXPECT_FALSE(render.m_F_n_CheckDD7(text));
    EXPECT_EQ(text, "before\nDD7 No DDCAPS_BLTCOLORFILL.\nDD7 No DDCAPS_BLTSTRETCH.\n");
    text.clear();
    renderTestHook().caps.current = false;
    EXPECT_FALSE(render.m_F_n_CheckDD7(text));
    EXPECT_EQ(text, "DD7 SetCooperativeLevel DDSCL_NORMAL Error.\n");
}

TEST_F(PlayerRenderTest, ThirdLockFailureInARowTurnsTheFastPathOff) {
    renderTestHook().active = true;
    Yv12Picture picture(64, 48, 81, 90, 240);
    PlayerTarget target(64, 48);
    target.show(picture.header, picture.bits.data(), true, true);
    target.shot();
    ASSERT_EQ(target.errors.back(), "");
    EXPECT_EQ(renderTestHook().blits, 1);
    // fail, fail, success, fail, fail: the success resets the count, the switch stays on.
    for (bool fails : {true, true, false, true, true}) {
        renderTestHook().failLocks = fails ? 1 : 0;
        target.shot();
        EXPECT_EQ(target.errors.back(), fails ? "DD7 Lock Error.\n" : "");
        EXPECT_EQ(MyLib::CRender::vm_nCanUseDD7.load(), 1);
    }
    renderTestHook().failLocks = 1;
    target.shot();
    EXPECT_EQ(target.errors.back(), "DD7 Lock Error.\n");
    EXPECT_EQ(MyLib::CRender::vm_nCanUseDD7.load(), 0) << "the third failure in a row";
    const int blits = renderTestHook().blits;
    const QImage shot = target.shot();
    EXPECT_EQ(renderTestHook().blits, blits);
    EXPECT_EQ(shot.pixelColor(32, 24), formulaColour(81, 90, 240));
    // Another renderer of the process draws with the painter too.
    PlayerTarget other(64, 48);
    other.show(picture.header, picture.bits.data(), true, true);
    other.shot();
    EXPECT_EQ(renderTestHook().blits, blits);
}

TEST_F(PlayerRenderTest, RgbPicturesNeverTakeTheFastPath) {
    renderTestHook().active = true;
    BITMAPINFOHEADER rgb;
    rgb.biWidth = 8;
    rgb.biHeight = -2;   // top-down
    rgb.biBitCount = 32;
    rgb.biCompression = BI_RGB;
    std::vector<uint8_t> rows(8 * 2 * 4, 0);
    for (size_t i = 0; i < 16; ++i)
        rows[i * 4 + 1] = 255;   // green
    PlayerTarget target(8, 2);
    target.show(rgb, rows.data(), true, true);
    const QImage shot = target.shot();
    EXPECT_EQ(target.errors.back(), "");
    EXPECT_EQ(renderTestHook().blits, 0);
    EXPECT_EQ(shot.pixelColor(4, 1), QColor(Qt::green));
}

TEST_F(PlayerRenderTest, MovedRendererKeepsDrawing) {
    Yv12Picture picture(64, 48, 81, 90, 240);
    PlayerTarget target(64, 48);
    target.show(picture.header, picture.bits.data(), false, true);
    MyLib::CRender moved(std::move(target.render));
    target.render = std::move(moved);
    EXPECT_EQ(target.shot().pixelColor(32, 24), formulaColour(81, 90, 240));
}

} // namespace
} // namespace dud::test
