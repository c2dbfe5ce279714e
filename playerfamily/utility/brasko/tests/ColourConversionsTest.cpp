/*
 * Checks the conversions between planar YV12 and packed RGB24, RGB32, YUY2 and UYVY against
 * integer formulas worked out here one pixel at a time. Sources are seeded random bytes or single
 * colours. In the size-driven tests the outputs start filled with a marker byte, so one pass over
 * the picture proves both the converted area and the columns and rows left alone. Fixed colours
 * pin the formulas to known numbers, and a last test covers arguments for which nothing may be
 * written.
 */
#include <brasko/ColourConversions.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

namespace dud::test {
namespace {

// The formulas, pixel by pixel, as plainly as they can be written.
int clamp255(int v) { return std::clamp(v, 0, 255); }
// Flooring shift written as a division, to stay independent of the code under test.
int floorShift(int v, int bits) {
    // Integer division truncates towards zero, so negative values are rounded up in magnitude
    // first. With 10 bits, -38760 gives -(39783 / 1024) = -38, where a plain division would give
    // -37.
    const int d = 1 << bits;
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}
// Results come in memory order: blue, green, red. The factors are scaled by 64, hence the shift by
// 6, and clamping comes last because strong colours leave 0..255 on either side.
std::array<int, 3> refBgr(int y, int u, int v) {
    const int yy = (y - 16) * 74, uu = u - 128, vv = v - 128;
    return {clamp255(floorShift(yy + 129 * uu, 6)), clamp255(floorShift(yy - 25 * uu - 52 * vv, 6)),
            clamp255(floorShift(yy + 102 * vv, 6))};
}

struct Yv12 {
    int w, h;
    std::vector<uint8_t> y, u, v;
    Yv12(int width, int height, uint32_t seed) : w(width), h(height) {
        // The generator's sequence is fixed by the standard, so a failing size fails again with
        // the same bytes.
        std::mt19937 rng(seed);
        y.resize(size_t(w) * h);
        // Chroma rows are w / 2 samples apart, rounded down: 6 for a width of 13. The extra
        // element keeps the plane from being empty.
        u.resize(size_t(w / 2) * (h / 2) + 1);
        v.resize(u.size());
        for (auto* p : {&y, &u, &v})
            for (auto& b : *p)
                b = uint8_t(rng());
    }
    int Y(int x, int r) const { return y[size_t(r) * w + x]; }
    // Takes luma coordinates and halves them, so each 2 x 2 block of pixels shares one sample.
    int U(int x, int r) const { return u[size_t(r / 2) * (w / 2) + x / 2]; }
    int V(int x, int r) const { return v[size_t(r / 2) * (w / 2) + x / 2]; }
};

// Not zero, so that a stray zero written into the tail, or a fourth byte never written, shows.
constexpr uint8_t kUntouched = 0xA5;

// (width, height) with odd sizes, non-multiples of the step, and both signs of height.
class YvToPacked : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(YvToPacked, EveryLayoutMatchesTheReferenceAndLeavesTheTail) {
    const auto [w, hs] = GetParam();
    const int h = std::abs(hs);
    const bool flip = hs < 0;
    const Yv12 pic(w, h, uint32_t(w * 131 + h));
    // Whole groups of 8 columns and whole pairs of rows are converted: 13 x 5 gives 8 x 4, and 2 x
    // 2 gives no columns at all, so its entire output must keep the marker.
    const int cols = w / 8 * 8, rows = h / 2 * 2;
    // A negative height turns the picture upside down: output row 0 then comes from the last luma
    // row.
    auto srcRow = [&](int r) { return flip ? h - 1 - r : r; };
    // Chroma is flipped by its own rows, and the result doubled because U() and V() halve it
    // again. For a height of -4, output rows 0 and 1 give 2, which is chroma row 1.
    auto chromaRow = [&](int r) { return flip ? (h / 2 - 1 - r / 2) * 2 : r; };

    for (int bytes : {3, 4}) {
        std::vector<uint8_t> out(size_t(w) * h * bytes, kUntouched);
        (bytes == 3 ? gLib_S_YV12_to_RGB24 : gLib_S_YV12_to_RGB32)(out.data(), pic.y.data(), pic.u.data(),
                                                                  pic.v.data(), w, hs);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = &out[(size_t(r) * w + x) * bytes];
                if (x >= cols || r >= rows) {
                    ASSERT_EQ(px[0], kUntouched) << x << "," << r;
                    continue;
                }
                const auto bgr = refBgr(pic.Y(x, srcRow(r)), pic.U(x, chromaRow(r)), pic.V(x, chromaRow(r)));
                ASSERT_EQ(px[0], bgr[0]) << bytes << " " << x << "," << r;
                ASSERT_EQ(px[1], bgr[1]) << bytes << " " << x << "," << r;
                ASSERT_EQ(px[2], bgr[2]) << bytes << " " << x << "," << r;
                if (bytes == 4) {
                    // The fourth byte has to be written as zero, not skipped.
                    ASSERT_EQ(px[3], 0);
                }
            }
    }
    for (bool uyvy : {false, true}) {
        std::vector<uint8_t> out(size_t(w) * h * 2, kUntouched);
        (uyvy ? gLib_S_YV12_to_UYVY : gLib_S_YV12_to_YUY2)(out.data(), pic.y.data(), pic.u.data(), pic.v.data(),
                                                          w, hs);
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; x += 2) {
                // Two pixels share four bytes; x is even here, so x * 2 is the start of a pair.
                const uint8_t* px = &out[(size_t(r) * w + x) * 2];
                if (x >= cols || r >= rows) {
                    ASSERT_EQ(px[0], kUntouched);
                    continue;
                }
                const int y0 = pic.Y(x, srcRow(r)), y1 = pic.Y(x + 1, srcRow(r));
                const int u = pic.U(x, chromaRow(r)), v = pic.V(x, chromaRow(r));
                // Both layouts carry the same four samples; UYVY puts chroma in the even bytes,
                // YUY2 luma.
                const std::array<int, 4> want = uyvy ? std::array{u, y0, v, y1} : std::array{y0, u, y1, v};
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(px[k], want[k]) << uyvy << " " << x << "," << r;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, YvToPacked,
                         ::testing::Values(std::tuple{16, 4}, std::tuple{32, 6}, std::tuple{24, 6}, std::tuple{13, 5},
                                           std::tuple{22, 7}, std::tuple{16, -4}, std::tuple{20, -6},
                                           std::tuple{64, 64}, std::tuple{2, 2}));

TEST(ColourConversions, SingleColoursOfTheFormulas) {
    // White: (235 - 16) * 74 = 16206, and over 64 that is 253. Red: its green sum is 4810 + 950 -
    // 5772 = -12, which floors to -1 and clamps to 0.
    struct Case { int y, u, v, b, g, r; };
    // Black; video-range white gives 253, not 255; mid grey; a saturated red and blue.
    for (const Case c : {Case{16, 128, 128, 0, 0, 0}, Case{235, 128, 128, 253, 253, 253},
                         Case{126, 128, 128, 127, 127, 127}, Case{81, 90, 239, 0, 0, 252},
                         Case{41, 240, 110, 254, 0, 0}}) {
        std::vector<uint8_t> y(16 * 2, uint8_t(c.y)), u(8, uint8_t(c.u)), v(8, uint8_t(c.v));
        std::vector<uint8_t> rgb(16 * 2 * 3);
        gLib_S_YV12_to_RGB24(rgb.data(), y.data(), u.data(), v.data(), 16, 2);
        EXPECT_EQ(rgb[0], c.b) << c.y;
        EXPECT_EQ(rgb[1], c.g) << c.y;
        EXPECT_EQ(rgb[2], c.r) << c.y;
        // The last byte is the red of the last pixel, so the conversion must have reached the end
        // of the picture.
        EXPECT_EQ(rgb.back(), c.r);
    }
}

TEST(ColourConversions, RgbToYv12OfWhiteAndRedAndBack) {
    // Red's luma is 66 * 255 = 16830, over 256 is 65, plus 16 is 81. White's weights add up to
    // 220, giving 219 + 16 = 235.
    struct Case { uint8_t b, g, r; int y, u, v; };
    for (const Case c : {Case{255, 255, 255, 235, 128, 128}, Case{0, 0, 255, 81, 90, 239},
                         Case{0, 0, 0, 16, 128, 128}}) {
        for (int bytes : {3, 4}) {
            std::vector<uint8_t> src(2 * 2 * bytes, 0x77); // fourth byte ignored
            for (int k = 0; k < 4; ++k) {
                src[k * bytes] = c.b;
                src[k * bytes + 1] = c.g;
                src[k * bytes + 2] = c.r;
            }
            // A 2 x 2 picture has exactly one U and one V sample, so single bytes serve as planes.
            uint8_t y[4] = {}, u = 0, v = 0;
            (bytes == 3 ? gLib_S_RGB24_to_YV12 : gLib_S_RGB32_to_YV12)(y, &u, &v, src.data(), 2, 2);
            for (uint8_t yy : y)
                EXPECT_EQ(yy, c.y);
            EXPECT_EQ(u, c.u);
            EXPECT_EQ(v, c.v);
        }
    }
}

// Random bottom-up RGB pictures against the formulas, with odd sizes leaving tails.
class RgbToYv : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(RgbToYv, MatchesTheReference) {
    const auto [w, h, bytes] = GetParam();
    std::mt19937 rng(uint32_t(w * 7 + h + bytes));
    std::vector<uint8_t> src(size_t(w) * h * bytes);
    for (auto& b : src)
        b = uint8_t(rng());
    std::vector<uint8_t> y(size_t(w) * h, kUntouched), u(size_t(w / 2) * (h / 2) + 1, kUntouched),
        v(u.size(), kUntouched);
    (bytes == 3 ? gLib_S_RGB24_to_YV12 : gLib_S_RGB32_to_YV12)(y.data(), u.data(), v.data(), src.data(), w, h);
    // Luma row 0 is read from the last source row; c is 0 for blue, 1 for green and 2 for red.
    auto px = [&](int x, int r, int c) { return int(src[(size_t(h - 1 - r) * w + x) * bytes + c]); };
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const uint8_t got = y[size_t(r) * w + x];
            // This direction works in steps of 2, not 8, so only an odd last column or row stays
            // untouched: 7 x 5 converts 6 x 4.
            if (x >= w / 2 * 2 || r >= h / 2 * 2) {
                ASSERT_EQ(got, kUntouched);
                continue;
            }
            ASSERT_EQ(got, floorShift(66 * px(x, r, 2) + 129 * px(x, r, 1) + 25 * px(x, r, 0), 8) + 16);
        }
    for (int r = 0; r + 1 < h; r += 2)
        for (int x = 0; x + 1 < w; x += 2) {
            int s[3] = {};
            for (int c = 0; c < 3; ++c)
                s[c] = px(x, r, c) + px(x + 1, r, c) + px(x, r + 1, c) + px(x + 1, r + 1, c);
            const size_t i = size_t(r / 2) * (w / 2) + x / 2;
            // The shift is 8 bits for the factors plus 2 for the sum of four pixels. The factors
            // cancel out, so greys give 128; pure red gives -38 * 1020 = -38760, floored to -38,
            // hence 90.
            ASSERT_EQ(u[i], floorShift(112 * s[0] - 74 * s[1] - 38 * s[2], 10) + 128);
            ASSERT_EQ(v[i], floorShift(112 * s[2] - 94 * s[1] - 18 * s[0], 10) + 128);
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RgbToYv,
                         ::testing::Values(std::tuple{2, 2, 3}, std::tuple{16, 8, 4}, std::tuple{7, 5, 3},
                                           std::tuple{9, 6, 4}, std::tuple{30, 11, 3}));

// Rows keep their order here, unlike the RGB sources, and the limits are again 8 columns and 2
// rows.
TEST(ColourConversions, Yuy2ToYv12CopiesLumaAndAveragesChroma) {
    for (const auto& [w, h] : {std::pair{16, 4}, std::pair{13, 5}, std::pair{8, 2}}) {
        std::mt19937 rng(uint32_t(w + h));
        std::vector<uint8_t> src(size_t(w) * h * 2);
        for (auto& b : src)
            b = uint8_t(rng());
        std::vector<uint8_t> y(size_t(w) * h, kUntouched), u(size_t(w / 2) * (h / 2) + 1, kUntouched),
            v(u.size(), kUntouched);
        gLib_S_YUY2_to_YV12(y.data(), u.data(), v.data(), src.data(), w, h);
        const int cols = w / 8 * 8, rows = h / 2 * 2;
        for (int r = 0; r < h; ++r)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(y[size_t(r) * w + x], (x < cols && r < rows) ? src[(size_t(r) * w + x) * 2] : kUntouched);
        for (int r = 0; r < rows; r += 2)
            for (int x = 0; x < cols; x += 2) {
                // a is the pixel pair in the upper row and b the one directly below, a full source
                // row of w * 2 bytes further on, tail included.
                const size_t a = (size_t(r) * w + x) * 2, b = a + size_t(w) * 2;
                // The average of the two rows rounds down: 5 and 8 give 6.
                ASSERT_EQ(u[size_t(r / 2) * (w / 2) + x / 2], (src[a + 1] + src[b + 1]) / 2);
                ASSERT_EQ(v[size_t(r / 2) * (w / 2) + x / 2], (src[a + 3] + src[b + 3]) / 2);
            }
    }
}

TEST(ColourConversions, NothingForEmptySizesOrNullPlanes) {
    // One buffer can stand for all three output planes because no call may write to it.
    std::vector<uint8_t> buf(64, kUntouched), y(16, 16), c(4, 128);
    gLib_S_YV12_to_RGB32(buf.data(), y.data(), c.data(), c.data(), 0, 2);
    gLib_S_YV12_to_RGB32(buf.data(), nullptr, c.data(), c.data(), 8, 2);
    // A negative height flips when converting from YV12, but in this direction it means nothing is
    // done.
    gLib_S_RGB24_to_YV12(buf.data(), buf.data(), buf.data(), y.data(), 2, -2);
    gLib_S_YUY2_to_YV12(buf.data(), buf.data(), buf.data(), nullptr, 8, 2);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == kUntouched; }));
}

} // namespace
} // namespace dud::test
