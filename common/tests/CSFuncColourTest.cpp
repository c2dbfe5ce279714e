/*
 * Compares the CSFunc colour converters with expected values worked out in the test itself. The
 * SSE2 kernel must match an integer model byte for byte, while the packed RGB converters are held
 * to the real-valued BT.601 colour within a small tolerance, to fixed black and white values, and
 * to equal output for both plane layouts. Pictures come from a seeded generator, so a failure
 * repeats with the same bytes. The last two tests turn to threads: converters must block while
 * another thread holds CSFunc::vs_csYuvToRgb, and concurrent calls must give the bytes that single
 * calls gave.
 */
#include <common/CSFunc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace {

// Takes the full int, because the sums leave the byte range: 532 has to become 255, whereas a
// plain cast would wrap it to 20.
uint8_t clamp255(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// The kernel's arithmetic, one pixel at a time: BT.601 limited range in 1/64 steps, exact sums,
// arithmetic shift, clamp.
void referenceArgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int w, int h, uint8_t* dst) {
    for (int row = 0; row < h; ++row) {
        for (int x = 0; x < w; ++x) {
            const int yy = y[row * w + x] - 16;
            // Each chroma sample serves a 2 x 2 block, so both coordinates are halved. With w =
            // 16, the pixel at row 3, x = 5 reads sample 8 * 1 + 2 = 10.
            const int uu = u[(w / 2) * (row / 2) + x / 2] - 128;
            const int vv = v[(w / 2) * (row / 2) + x / 2] - 128;
            uint8_t* p = dst + (size_t(row) * w + x) * 4;
            // The byte order is blue, green, red, zero. For Y = 255, U = 255, V = 128, blue is
            // (17686 + 16383) >> 6 = 532, clamped to 255, and green is (17686 - 3175) >> 6 = 226.
            // The shift comes after the whole sum; shifting each term separately would lose
            // fractions and break the exact comparison.
            p[0] = clamp255((74 * yy + 129 * uu) >> 6);
            p[1] = clamp255((74 * yy - 25 * uu - 52 * vv) >> 6);
            p[2] = clamp255((74 * yy + 102 * vv) >> 6);
            p[3] = 0;
        }
    }
}

// The real-valued BT.601 colour of one pixel, for the converters whose rounding is their own.
void exactBgr(int y, int u, int v, double bgr[3]) {
    // Nothing is rounded here, so the caller measures the converter's error against the true value
    // and not against a second rounding.
    const double yy = 1.164 * (y - 16);
    bgr[0] = std::clamp(yy + 2.018 * (u - 128), 0.0, 255.0);
    bgr[1] = std::clamp(yy - 0.391 * (u - 128) - 0.813 * (v - 128), 0.0, 255.0);
    bgr[2] = std::clamp(yy + 1.596 * (v - 128), 0.0, 255.0);
}

// A YV12 picture in one block (Y, then V, then U) with its plane pointers, or in three
// separate blocks.
struct Yv12 {
    // Both must be even: the chroma planes are w / 2 samples wide and w * h / 4 bytes long, and
    // odd sizes would make those divisions disagree.
    int w, h;
    std::vector<uint8_t> block, ySep, uSep, vSep;
    bool separate = false;

    Yv12(int width, int height, uint32_t seed, bool separatePlanes) : w(width), h(height), separate(separatePlanes) {
        // The block is filled first in either layout and the separate planes are copied from it,
        // so the same size and seed give the same picture whichever layout is chosen.
        std::mt19937 rng(seed);
        block.resize(size_t(w) * h * 3 / 2);
        for (uint8_t& b : block)
            b = uint8_t(rng());
        if (separate) {
            // These are copies. A later write to block does not reach them, so a test that changes
            // a picture with separate planes has to write both.
            ySep.assign(block.data(), block.data() + w * h);
            uSep.assign(blockU(), blockU() + w * h / 4);
            vSep.assign(blockV(), blockV() + w * h / 4);
        }
    }
    // U lies behind V. A 16 x 2 picture has Y in bytes 0 to 31, V in 32 to 39 and U in 40 to 47.
    const uint8_t* blockU() const { return block.data() + w * h + w * h / 4; }
    const uint8_t* blockV() const { return block.data() + w * h; }
    // The plane pointers are worked out on each call and not stored, so they stay right when a
    // Yv12 is moved, as happens when a vector of them grows.
    const uint8_t* Y() const { return separate ? ySep.data() : block.data(); }
    const uint8_t* U() const { return separate ? uSep.data() : blockU(); }
    const uint8_t* V() const { return separate ? vSep.data() : blockV(); }
    int y(int row, int x) const { return Y()[row * w + x]; }
    int u(int row, int x) const { return U()[(w / 2) * (row / 2) + x / 2]; }
    int v(int row, int x) const { return V()[(w / 2) * (row / 2) + x / 2]; }
};

} // namespace

// Walks through all 65536 (U, V) pairs in 4096 pictures and meets all 256 luma values with each
// pair, so no combination of input bytes is left to chance.
TEST(CSFuncColour, Sse2KernelIsBitExactForEveryYuvTriple) {
    // 16 (U, V) pairs a picture, each 2 x 2 block carrying four Y values: 64 blocks cover all Y.
    constexpr int W = 2048, H = 2;
    std::vector<uint8_t> y(W * H), u(W / 2), v(W / 2), ours(W * H * 4), ref(W * H * 4);
    for (int pairBase = 0; pairBase < 65536; pairBase += 16) {
        for (int block = 0; block < W / 2; ++block) {
            // With pairBase = 16, block 130 gives pair 18, so U = 18 and V = 0. Its place within
            // the pair's 64 blocks is 2, so its four pixels get Y = 8, 9, 10 and 11.
            const int pair = pairBase + block / 64;
            u[block] = uint8_t(pair & 0xFF);
            v[block] = uint8_t(pair >> 8);
            const int yBase = (block % 64) * 4;
            y[2 * block] = uint8_t(yBase);
            y[2 * block + 1] = uint8_t(yBase + 1);
            y[W + 2 * block] = uint8_t(yBase + 2);
            y[W + 2 * block + 1] = uint8_t(yBase + 3);
        }
        CSFunc::s_S_YUV420_To_ARGB8888_SSE2(y.data(), u.data(), v.data(), W, H, ours.data());
        referenceArgb(y.data(), u.data(), v.data(), W, H, ref.data());
        // Stops at the first picture that differs; the printed base narrows the fault to 16 pairs.
        ASSERT_EQ(ours, ref) << "U/V pairs from " << pairBase;
    }
}

TEST(CSFuncColour, Sse2KernelPicturesAndEdgeValues) {
    for (auto [w, h] : {std::pair {16, 2}, std::pair {48, 6}, std::pair {640, 480}}) {
        const Yv12 p(w, h, uint32_t(w * h), true);
        // One byte more than the picture needs, with the same fill in both buffers, so that
        // comparing whole vectors also catches a write just past the end.
        std::vector<uint8_t> ours(size_t(w) * h * 4 + 1, 0xEE), ref(size_t(w) * h * 4 + 1, 0xEE);
        CSFunc::s_S_YUV420_To_ARGB8888_SSE2(p.Y(), p.U(), p.V(), w, h, ours.data());
        referenceArgb(p.Y(), p.U(), p.V(), w, h, ref.data());
        EXPECT_EQ(ours, ref) << w << "x" << h;
        EXPECT_EQ(ours.back(), 0xEE);   // nothing past the picture
    }
    struct Case { uint8_t y, u, v; uint8_t b, g, r; };
    // The cases cover black, white and clamping at both ends. For Y = U = V = 0, green is (-1184 +
    // 3200 + 6656) >> 6 = 135, while blue and red come out negative and become 0.
    for (const Case c : {Case {16, 128, 128, 0, 0, 0}, Case {235, 128, 128, 253, 253, 253},
                         Case {255, 255, 128, 255, 226, 255}, Case {0, 0, 0, 0, 135, 0}}) {
        std::vector<uint8_t> y(32, c.y), u(8, c.u), v(8, c.v), out(128, 0xEE);
        CSFunc::s_S_YUV420_To_ARGB8888_SSE2(y.data(), u.data(), v.data(), 16, 2, out.data());
        for (int px = 0; px < 32; ++px) {
            EXPECT_EQ(out[px * 4 + 0], c.b) << int(c.y);
            EXPECT_EQ(out[px * 4 + 1], c.g) << int(c.y);
            EXPECT_EQ(out[px * 4 + 2], c.r) << int(c.y);
            EXPECT_EQ(out[px * 4 + 3], 0);
        }
    }
    // Sizes the kernel does not take leave the destination alone.
    std::vector<uint8_t> y(64, 100), u(16, 100), v(16, 100), out(256, 0xEE);
    // In turn: a width below 16, a width that is no multiple of 16, an odd height, an empty
    // picture and a negative width. The buffers are large enough for each positive size, the
    // largest needing 48 pixels or 192 output bytes.
    for (auto [w, h] : {std::pair {8, 2}, std::pair {24, 2}, std::pair {16, 3}, std::pair {16, 0}, std::pair {-16, 2}}) {
        CSFunc::s_S_YUV420_To_ARGB8888_SSE2(y.data(), u.data(), v.data(), w, h, out.data());
        // A converted pixel could not hide behind the fill, since the kernel writes 0 as its
        // fourth byte.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; })) << w << "x" << h;
    }
}

TEST(CSFuncColour, YV12ToPackedRgbWithinRoundingOfBt601AndRightSideUp) {
    for (bool separate : {false, true}) {
        const int w = 64, h = 32;
        const Yv12 p(w, h, separate ? 7u : 8u, separate);
        std::vector<uint8_t> rgb24(w * h * 3), rgb32(w * h * 4, 0xEE);
        CSFunc::s_S_YV12_to_RGB24(rgb24.data(), p.Y(), p.U(), p.V(), w, h);
        CSFunc::s_S_YV12_to_RGB32(rgb32.data(), p.Y(), p.U(), p.V(), w, h);
        int worst = 0;
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; ++x) {
                double want[3];
                exactBgr(p.y(row, x), p.u(row, x), p.v(row, x), want);
                // RGB24 comes out bottom row first and RGB32 top row first. Picture row 0 of 32 is
                // therefore looked up in row 31 of the 24-bit buffer, at byte 31 * 64 * 3 = 5952.
                const uint8_t* bottomUp = &rgb24[(size_t(h - 1 - row) * w + x) * 3];
                const uint8_t* topDown = &rgb32[(size_t(row) * w + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    // The difference is rounded to a whole step before it is compared, so an error
                    // of 3.4 counts as 3 and passes, while 3.5 counts as 4 and fails.
                    worst = std::max(worst, int(std::lround(std::fabs(bottomUp[c] - want[c]))));
                    worst = std::max(worst, int(std::lround(std::fabs(topDown[c] - want[c]))));
                }
                // The buffer was filled with 0xEE, so a zero here shows that the converter writes
                // the fourth byte itself.
                ASSERT_EQ(topDown[3], 0);
            }
        }
        EXPECT_LE(worst, 3) << (separate ? "separate planes" : "one block");
    }

    // Dark top row, bright bottom row: the bottom-up picture starts with the bright row.
    std::vector<uint8_t> yv12(16 * 2 * 3 / 2, 128);
    // Only the 32 luma bytes change. The chroma behind them stays at 128, which keeps both rows
    // grey, so one byte per row is enough to tell dark from bright.
    std::fill_n(yv12.begin(), 16, 16);
    std::fill_n(yv12.begin() + 16, 16, 235);
    std::vector<uint8_t> out(16 * 2 * 3);
    // V starts at byte 32 and U at byte 40, but the converter takes U first.
    CSFunc::s_S_YV12_to_RGB24(out.data(), yv12.data(), yv12.data() + 32 + 8, yv12.data() + 32, 16, 2);
    EXPECT_GE(out[0], 250);
    EXPECT_LE(out[16 * 3], 2);
}

// The packed converters give the same bytes for a picture in one block and in separate planes,
// and libxvidcore's values: white (Y = 235) is 253, black (Y = 16) is 0.
TEST(CSFuncColour, OnePictureGivesTheSameBytesInEitherLayout) {
    using Convert = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t, int32_t);
    struct Format { const char* what; Convert convert; int bytesPerPixel; };
    const Format formats[] = {{"RGB24", CSFunc::s_S_YV12_to_RGB24, 3},
                              {"RGB32", CSFunc::s_S_YV12_to_RGB32, 4},
                              {"YUY2", CSFunc::s_S_YV12_to_YUY2, 2},
                              {"UYVY", CSFunc::s_S_YV12_to_UYVY, 2}};
    for (const Format& f : formats) {
        for (auto [w, h] : {std::pair {16, 2}, std::pair {64, 32}, std::pair {352, 288}}) {
            // The same seed on both sides makes these one picture in two layouts.
            const Yv12 block(w, h, uint32_t(w + h), false), planes(w, h, uint32_t(w + h), true);
            // The two fills differ on purpose: a byte that neither call writes stays 0xEE in one
            // buffer and 0x11 in the other, and the comparison fails.
            std::vector<uint8_t> a(size_t(w) * h * f.bytesPerPixel, 0xEE), b(a.size(), 0x11);
            f.convert(a.data(), block.Y(), block.U(), block.V(), w, h);
            f.convert(b.data(), planes.Y(), planes.U(), planes.V(), w, h);
            EXPECT_EQ(a, b) << f.what << " " << w << "x" << h;
        }
    }

    struct Case { uint8_t y, u, v; uint8_t bgr[3]; };
    for (const Case c : {Case {235, 128, 128, {0xFD, 0xFD, 0xFD}}, Case {16, 128, 128, {0, 0, 0}}}) {
        for (bool separate : {false, true}) {
            Yv12 p(16, 2, 1, separate);
            // Both the block and the separate planes are overwritten, so the accessors return the
            // case's colour for either layout.
            std::fill_n(p.block.begin(), 32, c.y);
            std::fill(p.block.begin() + 32, p.block.end(), c.u);   // U = V here
            p.ySep.assign(32, c.y);
            p.uSep.assign(8, c.u);
            p.vSep.assign(8, c.v);
            std::vector<uint8_t> rgb24(16 * 2 * 3), rgb32(16 * 2 * 4, 0xEE);
            CSFunc::s_S_YV12_to_RGB24(rgb24.data(), p.Y(), p.U(), p.V(), 16, 2);
            CSFunc::s_S_YV12_to_RGB32(rgb32.data(), p.Y(), p.U(), p.V(), 16, 2);
            for (int px = 0; px < 32; ++px) {
                for (int k = 0; k < 3; ++k) {
                    // libxvidcore rounds the last two pixels of a 24-bit row in its own way.
                    if (px % 16 < 14)
                        EXPECT_EQ(rgb24[px * 3 + k], c.bgr[k]) << int(c.y) << " " << separate << " " << px;
                    else
                        EXPECT_LE(std::abs(rgb24[px * 3 + k] - c.bgr[k]), 1) << int(c.y) << " " << separate;
                    EXPECT_EQ(rgb32[px * 4 + k], c.bgr[k]) << int(c.y) << " " << separate << " " << px;
                }
                EXPECT_EQ(rgb32[px * 4 + 3], 0);
            }
        }
    }
}

// Both packed formats store two pixels in four bytes that share one U and one V, hence the step of
// 2. The expected chroma comes from row / 2, so rows 0 and 1 must carry the same chroma bytes.
TEST(CSFuncColour, YV12ToYuy2AndUyvyRepeatEachChromaRow) {
    for (bool separate : {false, true}) {
        const int w = 32, h = 8;
        const Yv12 p(w, h, 11, separate);
        std::vector<uint8_t> yuy2(w * h * 2), uyvy(w * h * 2);
        CSFunc::s_S_YV12_to_YUY2(yuy2.data(), p.Y(), p.U(), p.V(), w, h);
        CSFunc::s_S_YV12_to_UYVY(uyvy.data(), p.Y(), p.U(), p.V(), w, h);
        for (int row = 0; row < h; ++row) {
            for (int x = 0; x < w; x += 2) {
                const uint8_t* a = &yuy2[(size_t(row) * w + x) * 2];
                const uint8_t* b = &uyvy[(size_t(row) * w + x) * 2];
                const int want[4] = {p.y(row, x), p.u(row, x), p.y(row, x + 1), p.v(row, x)};
                EXPECT_EQ((std::vector<int> {a[0], a[1], a[2], a[3]}), (std::vector<int>(want, want + 4)))
                    << separate << " " << row << "," << x;
                // UYVY holds the same four values with each pair of bytes swapped; reading them as
                // 1, 0, 3, 2 puts them into YUY2 order.
                EXPECT_EQ((std::vector<int> {b[1], b[0], b[3], b[2]}), (std::vector<int>(want, want + 4)))
                    << separate << " " << row << "," << x;
            }
        }
    }
}

TEST(CSFuncColour, PackedPicturesBackToYV12) {
    const int w = 32, h = 16;
    // Smooth luma that changes fast from row to row (a flipped picture shows), chroma near grey
    // so that no colour is clipped on the way.
    Yv12 p(w, h, 5, false);
    // Luma runs from 40 to 40 + 62 + 120 = 222. Neighbouring rows differ by 8, more than the
    // largest tolerance below, so even a shift by one row fails.
    for (int i = 0; i < w * h; ++i)
        p.block[i] = uint8_t(40 + (i % w) * 2 + (i / w) * 8);
    // One counter runs through V and then U, keeping both planes between 110 and 146.
    for (size_t i = size_t(w) * h; i < p.block.size(); ++i)
        p.block[i] = uint8_t(110 + i % 37);
    std::vector<uint8_t> rgb24(w * h * 3), rgb32(w * h * 4), yuy2(w * h * 2);
    // Top-down sources: flip the bottom-up RGB24 picture row by row.
    std::vector<uint8_t> bottomUp(w * h * 3);
    CSFunc::s_S_YV12_to_RGB24(bottomUp.data(), p.Y(), p.U(), p.V(), w, h);
    for (int row = 0; row < h; ++row)
        std::copy_n(&bottomUp[size_t(h - 1 - row) * w * 3], w * 3, &rgb24[size_t(row) * w * 3]);
    CSFunc::s_S_YV12_to_RGB32(rgb32.data(), p.Y(), p.U(), p.V(), w, h);
    CSFunc::s_S_YV12_to_YUY2(yuy2.data(), p.Y(), p.U(), p.V(), w, h);

    struct Case { const char* what; void (*convert)(const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t);
                  const uint8_t* src; int tolerance; };
    // The RGB pictures went through rounded colour arithmetic in both directions, whereas YUY2
    // only rearranges Y, U and V samples, so it gets the tighter limit.
    const Case cases[] = {{"RGB24", CSFunc::s_S_RGB24_to_YV12, rgb24.data(), 3},
                          {"RGB32", CSFunc::s_S_RGB32_to_YV12, rgb32.data(), 3},
                          {"YUY2", CSFunc::s_S_YUY2_to_YV12, yuy2.data(), 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> y(w * h), u(w * h / 4), v(w * h / 4);
        c.convert(c.src, y.data(), u.data(), v.data(), w, h);
        int worst = 0;
        for (int i = 0; i < w * h; ++i)
            worst = std::max(worst, std::abs(int(y[i]) - p.Y()[i]));
        for (int i = 0; i < w * h / 4; ++i) {
            worst = std::max(worst, std::abs(int(u[i]) - p.U()[i]));
            worst = std::max(worst, std::abs(int(v[i]) - p.V()[i]));
        }
        EXPECT_LE(worst, c.tolerance) << c.what;
    }
}

TEST(CSFuncColour, EveryConverterWaitsForTheProcessWideLock) {
    const int w = 16, h = 2;
    // The packed buffer has four bytes per pixel, enough for the widest format, so all the
    // converters can share it. They run one after another, and their results are not looked at.
    std::vector<uint8_t> yv12(w * h * 3 / 2, 128), packed(w * h * 4), y(w * h), u(w * h / 4), v(w * h / 4);
    const uint8_t* Y = yv12.data();
    const uint8_t* V = Y + w * h;
    const uint8_t* U = V + w * h / 4;
    const std::vector<std::function<void()>> converters = {
        [&] { CSFunc::s_S_YV12_to_RGB24(packed.data(), Y, U, V, w, h); },
        [&] { CSFunc::s_S_YV12_to_RGB32(packed.data(), Y, U, V, w, h); },
        [&] { CSFunc::s_S_YV12_to_YUY2(packed.data(), Y, U, V, w, h); },
        [&] { CSFunc::s_S_YV12_to_UYVY(packed.data(), Y, U, V, w, h); },
        [&] { CSFunc::s_S_RGB24_to_YV12(packed.data(), y.data(), u.data(), v.data(), w, h); },
        [&] { CSFunc::s_S_RGB32_to_YV12(packed.data(), y.data(), u.data(), v.data(), w, h); },
        [&] { CSFunc::s_S_YUY2_to_YV12(packed.data(), y.data(), u.data(), v.data(), w, h); },
        [&] { CSFunc::s_S_YUV420_To_ARGB8888_SSE2(Y, U, V, w, h, packed.data()); },
    };
    for (size_t i = 0; i < converters.size(); ++i) {
        std::atomic<bool> done {false};
        // Taken before the thread starts; otherwise the converter could finish before the lock is
        // held.
        std::unique_lock lock(CSFunc::vs_csYuvToRgb);
        std::thread t([&] {
            converters[i]();
            done = true;
        });
        // A converter that ignores the lock has ample time to finish 32 pixels. A thread that
        // starts late cannot make a waiting converter fail, because done is still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Not an ASSERT: returning from the test here would destroy a thread that is still
        // joinable, which ends the whole program.
        EXPECT_FALSE(done) << i;
        // The unlock has to come before the join, since the thread is waiting for this very lock
        // and joining first would hang.
        lock.unlock();
        t.join();
        EXPECT_TRUE(done) << i;
    }
}

TEST(CSFuncColour, ThreadsConvertingAtOnceGetWhatTheyGetAlone) {
    const int w = 64, h = 32, threads = 4;
    std::vector<Yv12> pictures;
    std::vector<std::vector<uint8_t>> alone(threads), together(threads);
    for (int i = 0; i < threads; ++i) {
        // Odd pictures have separate planes. As the first two threads use the RGB32 converter and
        // the other two the SSE2 kernel, each converter runs with both layouts.
        pictures.emplace_back(w, h, uint32_t(100 + i), i % 2 == 1);
        alone[i].resize(w * h * 4);
        together[i].resize(w * h * 4);
        // This reference is good only for the current pass, because the next emplace_back may move
        // the pictures. The threads start after the vector is complete and can keep theirs.
        const Yv12& p = pictures.back();
        if (i < 2)
            CSFunc::s_S_YV12_to_RGB32(alone[i].data(), p.Y(), p.U(), p.V(), w, h);
        else
            CSFunc::s_S_YUV420_To_ARGB8888_SSE2(p.Y(), p.U(), p.V(), w, h, alone[i].data());
    }
    std::vector<std::thread> pool;
    std::atomic<int> mismatches {0};
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing i while the threads
        // run. Each thread writes only its own together[i] and shares nothing it writes except the
        // atomic counter.
        pool.emplace_back([&, i] {
            const Yv12& p = pictures[i];
            for (int round = 0; round < 50; ++round) {
                if (i < 2)
                    CSFunc::s_S_YV12_to_RGB32(together[i].data(), p.Y(), p.U(), p.V(), w, h);
                else
                    CSFunc::s_S_YUV420_To_ARGB8888_SSE2(p.Y(), p.U(), p.V(), w, h, together[i].data());
                if (together[i] != alone[i])
                    ++mismatches;
            }
        });
    }
    for (std::thread& t : pool)
        t.join();
    // Read only after all joins, so the count covers all 200 conversions.
    EXPECT_EQ(mismatches, 0);
}
