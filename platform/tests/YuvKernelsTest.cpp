/*
 * Runs the YUV kernels over small made-up pictures whose bytes encode their own position, so an
 * expected value can be worked out from coordinates alone. yv12Rect yields a view that points into
 * the caller's buffer, and that view is the input of both the nearest scaler and the BGRA
 * conversion. The byte vector must therefore outlive each view taken from it.
 */
#include <platform/YuvKernels.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace dud::test {

using dud::platform::Yuv420Rect;
using dud::platform::yv12Rect;

namespace {

// A YV12 block whose Y byte is its column and whose V and U bytes are 100 + and 200 + the
// chroma row, so a copy shows which pixels it kept.
std::vector<uint8_t> markedPicture(int w, int h) {
    // Width and height must be even, or the two quarter-size chroma planes would not fill the last
    // third exactly.
    std::vector<uint8_t> bits(size_t(w) * h * 3 / 2);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            bits[size_t(row) * w + col] = uint8_t(col);
    // YV12 stores V before U: for 64x32, V starts at byte 2048 and U at 2560.
    uint8_t* v = bits.data() + size_t(w) * h;
    uint8_t* u = v + size_t(w / 2) * (h / 2);
    for (int row = 0; row < h / 2; ++row)
        for (int col = 0; col < w / 2; ++col) {
            v[size_t(row) * (w / 2) + col] = uint8_t(100 + row);
            u[size_t(row) * (w / 2) + col] = uint8_t(200 + row);
        }
    return bits;
}

} // namespace

struct RectCase {
    int left, top, width, height;
    int wantLeft, wantTop, wantWidth, wantHeight;   // wantWidth 0: empty
};

class YuvRect : public testing::TestWithParam<RectCase> {};

TEST_P(YuvRect, EvenEdgesInsideThePicture) {
    const RectCase c = GetParam();
    const std::vector<uint8_t> bits = markedPicture(64, 32);
    const Yuv420Rect r = yv12Rect(bits.data(), 64, 32, c.left, c.top, c.width, c.height);
    ASSERT_EQ(r.width, c.wantWidth);
    // An empty result is judged by its width alone; its pointers are not read.
    if (c.wantWidth == 0)
        return;
    EXPECT_EQ(r.height, c.wantHeight);
    EXPECT_EQ(r.y, bits.data() + c.wantTop * 64 + c.wantLeft);
    EXPECT_EQ(*r.y, uint8_t(c.wantLeft));
    // Chroma has half the rows, so top 30 reads chroma row 15: V 115 and U 215.
    EXPECT_EQ(*r.v, uint8_t(100 + c.wantTop / 2));
    EXPECT_EQ(*r.u, uint8_t(200 + c.wantTop / 2));
    EXPECT_EQ(r.yPitch, 64);
    EXPECT_EQ(r.uvPitch, 32);
}

// The second case expects each number rounded down to even: 3, 5, 11, 9 gives 2, 4, 10, 8. The
// negative corner moves to 0 while the size stays 16.
INSTANTIATE_TEST_SUITE_P(Cases, YuvRect,
                         testing::Values(RectCase {0, 0, 64, 32, 0, 0, 64, 32},
                                         RectCase {3, 5, 11, 9, 2, 4, 10, 8},        // odd edges move in
                                         RectCase {60, 30, 100, 100, 60, 30, 4, 2},  // clipped to the picture
                                         RectCase {-8, -8, 16, 16, 0, 0, 16, 16},
                                         RectCase {64, 0, 8, 8, 0, 0, 0, 0},         // outside
                                         RectCase {10, 10, 1, 1, 0, 0, 0, 0}));      // less than a chroma pixel

TEST(YuvKernels, NearestScaleKeepsEveryFourthPixelAndIsWholeAtItsOwnSize) {
    const std::vector<uint8_t> bits = markedPicture(64, 32);
    const Yuv420Rect whole = yv12Rect(bits.data(), 64, 32, 0, 0, 64, 32);
    std::vector<uint8_t> out(16 * 8 * 3 / 2);
    ASSERT_TRUE(dud::platform::yuv420ToYv12Nearest(whole, out.data(), 16, 8));
    // Picked pixels, not blends: one column in four, the same one of each group.
    EXPECT_LT(out[0], 4);
    for (int col = 0; col < 16; ++col)
        EXPECT_EQ(out[col], out[0] + 4 * col) << "column " << col;
    const uint8_t* v = out.data() + 16 * 8;
    const uint8_t* u = v + 8 * 4;
    EXPECT_EQ(u[0], v[0] + 100) << "U and V come from the same place, each from its own plane";
    EXPECT_LT(v[0], 104);
    // Output chroma row 3 lies 3 * 4 = 12 source rows below output row 0.
    EXPECT_EQ(v[3 * 8], v[0] + 12) << "one chroma row in four";

    std::vector<uint8_t> same(bits.size());
    ASSERT_TRUE(dud::platform::yuv420ToYv12Nearest(whole, same.data(), 64, 32));
    EXPECT_EQ(same, bits);

    EXPECT_FALSE(dud::platform::yuv420ToYv12Nearest(Yuv420Rect {}, out.data(), 16, 8));
    // An odd width is refused, as its chroma cannot be halved.
    EXPECT_FALSE(dud::platform::yuv420ToYv12Nearest(whole, out.data(), 15, 8));
}

TEST(YuvKernels, BgraIsTopDownBt601WithOpaqueFourthByte) {
    // Top half white (235), bottom half a colour.
    const int w = 16, h = 8;
    std::vector<uint8_t> bits(w * h * 3 / 2, 128);
    for (int i = 0; i < w * h; ++i)
        bits[i] = i < w * h / 2 ? 235 : 81;
    uint8_t* v = bits.data() + w * h;
    uint8_t* u = v + w * h / 4;
    // Only the lower half of each 32-byte chroma plane is coloured, entries 16 to 31; the rest
    // stays at the neutral 128.
    for (int i = w * h / 8; i < w * h / 4; ++i) {
        v[i] = 240;
        u[i] = 90;
    }
    // Eight rows of 72 bytes take 576, exactly this size; the 7s reveal writes into the padding.
    std::vector<uint8_t> out(size_t(w) * h * 4 + 64, 7);
    ASSERT_TRUE(dud::platform::yuv420ToBgra(yv12Rect(bits.data(), w, h, 0, 0, w, h), out.data(), w * 4 + 8));
    EXPECT_GE(out[0], 251);
    EXPECT_GE(out[2], 251);
    EXPECT_EQ(out[3], 255);
    const uint8_t* low = out.data() + size_t(h - 1) * (w * 4 + 8);
    // Luma gives 75.66, so red is about 254.4, while green (-0.5) and blue (-1.0) clamp to 0.
    const double y = 1.164 * (81 - 16);
    EXPECT_NEAR(low[2], std::min(255.0, y + 1.596 * 112), 4);             // red
    EXPECT_NEAR(low[1], std::max(0.0, y - 0.391 * -38 - 0.813 * 112), 4);  // green
    EXPECT_NEAR(low[0], std::max(0.0, y + 2.018 * -38), 4);                // blue
    EXPECT_EQ(out[w * 4], 7) << "the pitch's padding is left alone";
    EXPECT_FALSE(dud::platform::yuv420ToBgra(yv12Rect(bits.data(), w, h, 0, 0, w, h), out.data(), w * 4 - 1));
}

} // namespace dud::test
