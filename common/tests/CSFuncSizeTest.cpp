// The picture-size readers on real streams made by FFmpeg's encoders, on headers written bit by
// bit here, and on random and truncated bytes (they must never read past their data).
#include <common/CSFunc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "BuildPaths.h"

namespace {

// A file that cannot be opened gives an empty vector and no error, so a test on real streams has
// to notice that itself.
std::vector<uint8_t> fixture(const std::string& name) {
    std::ifstream in(std::string(TUNDREL_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Packs fields of varying width into bytes, the highest bit first. `used` counts the bits taken in
// the last byte; it starts at 8, as if that byte were full, so the first bit written adds a byte
// and `bytes.back()` never meets an empty vector.
struct BitWriter {
    std::vector<uint8_t> bytes;
    int used = 8;
    // Writes the low `n` bits of `v`; a width of 0 writes nothing, which `ue` relies on for the
    // value 0. For example u(4, 2) adds 0010.
    void u(int n, uint32_t v) {
        for (int i = n - 1; i >= 0; --i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= uint8_t(((v >> i) & 1u) << (7 - used));
            ++used;
        }
    }
    // Unsigned Exp-Golomb code: `v + 1` in binary, led by one zero for each bit after its first.
    // For 4, x is 5 (101) and len is 2, so 00 101 is written; for 0 it is the single bit 1.
    void ue(uint32_t v) {
        const uint64_t x = uint64_t(v) + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        u(len, 0);
        u(len + 1, uint32_t(x));
    }
    // Signed values go through `ue` in the order 0, 1, -1, 2, -2: 7 becomes 13, -3 becomes 6 and
    // -8 becomes 16.
    void se(int32_t v) { ue(v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v))); }
};

// Fields of one H.264 sequence parameter set, with defaults for 1920 x 1080: (119 + 1) * 16 is
// 1920 wide, (67 + 1) * 16 is 1088 high, and a bottom crop of 4 units takes off 8 rows.
struct Sps {
    uint32_t profile = 100;
    uint32_t spsId = 0;
    uint32_t level = 40;
    uint32_t chroma = 1;
    bool scaling = false;
    uint32_t pocType = 0;
    uint32_t pocCycle = 0;
    uint32_t widthMbsMinus1 = 119;
    uint32_t heightMapUnitsMinus1 = 67;
    bool frameMbsOnly = true;
    bool crop = true;
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 4;
};

// Start code, NAL header and the parameter set with emulation-prevention bytes.
std::vector<uint8_t> buildSps(const Sps& s) {
    // The set is first written without escapes, because the prevention bytes depend on the
    // finished bytes and not on the fields; they are put in at the end.
    BitWriter w;
    w.u(8, s.profile);
    w.u(8, 0);   // constraint flags and reserved bits
    w.u(8, s.level);
    w.ue(s.spsId);
    // The high profiles carry chroma and scaling fields that 66 and 77 lack, so a reader that
    // tests the profile wrongly loses its place in all that follows.
    if (s.profile == 100 || s.profile == 110 || s.profile == 122 || s.profile == 144) {
        w.ue(s.chroma);
        if (s.chroma == 3)
            w.u(1, 0);
        w.ue(0);
        w.ue(0);
        w.u(1, 0);
        w.u(1, s.scaling);
        if (s.scaling) {
            // Eight lists are what the standard has for chroma 0 to 2. It wants twelve for chroma
            // 3, so a case must not set `scaling` together with that.
            for (int i = 0; i < 8; ++i) {
                w.u(1, 1);
                if (i % 2 == 0) {
                    w.se(-8);   // next scale 0 at once: one delta only
                } else {
                    int next = 8;
                    // The deltas add up to -1 for every three, so from 8 the scale reaches 0 after
                    // 24 of them. The 16-entry lists 1, 3 and 5 are thus written to their full
                    // length, and list 7 stops at 24 of its 64. A reader has to follow the running
                    // scale to know where a list ends.
                    for (int k = 0; k < (i < 6 ? 16 : 64) && next != 0; ++k) {
                        const int delta = k % 3 == 0 ? 5 : -3;   // reaches 0 inside a long list
                        w.se(delta);
                        next = (next + delta + 256) % 256;
                    }
                }
            }
        }
    }
    w.ue(0);
    w.ue(s.pocType);
    if (s.pocType == 0) {
        w.ue(2);
    } else if (s.pocType == 1) {
        w.u(1, 0);
        w.se(-3);
        w.se(7);
        w.ue(s.pocCycle);
        // A cycle of 5 gives offsets -2 to 2, so negative, zero and positive codes of different
        // lengths have to be skipped.
        for (uint32_t i = 0; i < s.pocCycle; ++i)
            w.se(int32_t(i) - 2);
    }
    w.ue(1);
    w.u(1, 0);
    w.ue(s.widthMbsMinus1);
    w.ue(s.heightMapUnitsMinus1);
    w.u(1, s.frameMbsOnly);
    if (!s.frameMbsOnly)
        w.u(1, 1);
    w.u(1, 1);
    w.u(1, s.crop);
    if (s.crop) {
        w.ue(s.cropLeft);
        w.ue(s.cropRight);
        w.ue(s.cropTop);
        w.ue(s.cropBottom);
    }
    w.u(1, 0);   // vui_parameters_present_flag
    w.u(1, 1);   // stop bit
    std::vector<uint8_t> out = {0, 0, 0, 1, 0x67};
    int zeros = 0;
    // A byte of 0 to 3 after two zeros gets a 3 put before it, so no start code can appear in the
    // payload: 00 00 01 becomes 00 00 03 01. The count starts anew after the 3. The stop bit keeps
    // the last byte from being 0, so nothing is needed after it.
    for (uint8_t b : w.bytes) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
}

// The helpers below start both fields at -1, so a -1 afterwards shows that the reader wrote
// nothing.
struct Size { int32_t w, h; };

// A heap block of exactly the input's bytes, so that a read past them is caught.
std::unique_ptr<uint8_t[]> exactCopy(const std::vector<uint8_t>& in) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[in.size()]);
    std::copy(in.begin(), in.end(), exact.get());
    return exact;
}

// Start code and unit: the reader is given the unit's size, the start code left out.
Size h264(const std::vector<uint8_t>& bytes) {
    Size s {-1, -1};
    const std::unique_ptr<uint8_t[]> exact = exactCopy(bytes);
    CSFunc::s_S_GetH264WH(exact.get(), int32_t(bytes.size()) - 4, s.w, s.h);
    return s;
}

Size mpg4(const std::vector<uint8_t>& bytes) {
    Size s {-1, -1};
    CSFunc::s_S_GetMpg4WH(bytes.data(), int32_t(bytes.size()), s.w, s.h);
    return s;
}

Size jpeg(const std::vector<uint8_t>& bytes) {
    Size s {-1, -1};
    CSFunc::s_S_GetJpegWH(bytes.data(), int32_t(bytes.size()), s.w, s.h);
    return s;
}

struct Vol {
    bool layerId = false;
    uint32_t aspect = 1;
    bool volControl = false;
    bool vbv = false;
    uint32_t shape = 0;
    uint32_t resolution = 25;
    bool fixedRate = false;
    uint32_t width = 352, height = 288;
};

std::vector<uint8_t> buildVol(const Vol& v, uint8_t startCode = 0x20) {
    BitWriter w;
    w.u(1, 0);
    w.u(8, 1);
    w.u(1, v.layerId);
    if (v.layerId) {
        w.u(4, 2);
        w.u(3, 1);
    }
    w.u(4, v.aspect);
    if (v.aspect == 15) {
        w.u(8, 12);
        w.u(8, 11);
    }
    w.u(1, v.volControl);
    if (v.volControl) {
        w.u(2, 1);
        w.u(1, 1);
        w.u(1, v.vbv);
        if (v.vbv) {
            // Widths of 1 are marker bits and must be 1; the others get a slice of a mixed
            // pattern. Together they put 79 bits before the shape, which the reader must skip
            // exactly.
            for (int bits : {15, 1, 15, 1, 15, 1, 3, 11, 1, 15, 1})
                w.u(bits, bits == 1 ? 1 : 0x5A5A & ((1u << bits) - 1));
        }
    }
    w.u(2, v.shape);
    w.u(1, 1);
    w.u(16, v.resolution);
    w.u(1, 1);
    w.u(1, v.fixedRate);
    if (v.fixedRate) {
        // The increment takes as many bits as `resolution - 1` needs, but at least one: 30000
        // needs 15 (for 29999), 16 needs 4 (for 15) and 1 still takes 1. Sizing it from 16 itself
        // would give 5.
        int bits = 0;
        while (((v.resolution - 1) >> bits) != 0)
            ++bits;
        w.u(bits < 1 ? 1 : bits, (1u << (bits < 1 ? 1 : bits)) - 1);   // all ones: a wrong width shows
    }
    w.u(1, 1);
    w.u(13, v.width);
    w.u(1, 1);
    w.u(13, v.height);
    w.u(1, 1);
    std::vector<uint8_t> out(4 + w.bytes.size());
    out[2] = 1;
    out[3] = startCode;
    std::copy(w.bytes.begin(), w.bytes.end(), out.begin() + 4);
    return out;
}

} // namespace

TEST(CSFuncSize, H264FromRealStreams) {
    struct Case { const char* file; Size want; };
    for (const Case& c : {Case {"h264_high_1920x1080.264", {1920, 1080}},
                          Case {"h264_baseline_320x240.264", {320, 240}},
                          Case {"h264_interlaced_720x576.264", {720, 576}}}) {
        const std::vector<uint8_t> bytes = fixture(c.file);
        ASSERT_GT(bytes.size(), 20u) << c.file;
        const Size s = h264(bytes);
        EXPECT_EQ(s.w, c.want.w) << c.file;
        EXPECT_EQ(s.h, c.want.h) << c.file;
    }
}

TEST(CSFuncSize, H264CroppingProfilesAndPictureOrderFields) {
    struct Case { const char* what; Sps sps; Size want; };
    auto with = [](auto change) { Sps s; change(s); return s; };
    // Widths are (widthMbsMinus1 + 1) * 16, and heights likewise, doubled for interlaced. The rows
    // also pin how crops count: a bottom crop of 4 or 7 takes off 8 or 14 rows, one of 8 takes off
    // none, and left, right and top crops leave the size alone.
    const Case cases[] = {
        {"1080p", Sps {}, {1920, 1080}},
        {"bottom crop 8", with([](Sps& s) { s.cropBottom = 8; }), {1920, 1088}},
        {"bottom crop 0", with([](Sps& s) { s.cropBottom = 0; }), {1920, 1088}},
        {"bottom crop 7", with([](Sps& s) { s.cropBottom = 7; }), {1920, 1074}},
        {"other crops", with([](Sps& s) { s.cropLeft = 3; s.cropRight = 5; s.cropTop = 2; s.cropBottom = 0; }), {1920, 1088}},
        {"no cropping", with([](Sps& s) { s.crop = false; }), {1920, 1088}},
        {"interlaced", with([](Sps& s) { s.frameMbsOnly = false; s.widthMbsMinus1 = 79; s.heightMapUnitsMinus1 = 33; s.crop = false; }), {1280, 1088}},
        {"baseline", with([](Sps& s) { s.profile = 66; s.widthMbsMinus1 = 21; s.heightMapUnitsMinus1 = 17; s.crop = false; }), {352, 288}},
        {"main", with([](Sps& s) { s.profile = 77; }), {1920, 1080}},
        {"4:4:4", with([](Sps& s) { s.chroma = 3; }), {1920, 1080}},
        {"scaling lists", with([](Sps& s) { s.scaling = true; s.widthMbsMinus1 = 44; s.heightMapUnitsMinus1 = 35; }), {720, 568}},
        {"scaling lists, profile 122", with([](Sps& s) { s.profile = 122; s.scaling = true; }), {1920, 1080}},
        {"poc type 1", with([](Sps& s) { s.pocType = 1; s.pocCycle = 5; }), {1920, 1080}},
        {"poc type 2", with([](Sps& s) { s.profile = 144; s.pocType = 2; }), {1920, 1080}},
        {"emulation prevention", with([](Sps& s) { s.profile = 66; s.level = 0; s.spsId = 127; s.widthMbsMinus1 = 255; s.heightMapUnitsMinus1 = 0; s.crop = false; }), {4096, 16}},
    };
    for (const Case& c : cases) {
        const Size s = h264(buildSps(c.sps));
        EXPECT_EQ(s.w, c.want.w) << c.what;
        EXPECT_EQ(s.h, c.want.h) << c.what;
    }
    // The last case really carries an emulation-prevention byte.
    const std::vector<uint8_t> epb = buildSps(cases[std::size(cases) - 1].sps);
    // Level 0 and set id 127 bring this about: the payload begins 66, 0, 0, 1, which is written as
    // 66, 0, 0, 3, 1. The search starts behind the start code's own zeros.
    const uint8_t marker[] = {0, 0, 3};
    EXPECT_NE(std::search(epb.begin() + 4, epb.end(), marker, marker + 3), epb.end());
}

TEST(CSFuncSize, H264PayloadEndsAtTheNextStartCodeAndEmptyUnitsReadZeros) {
    std::vector<uint8_t> cut = {0, 0, 0, 1, 0x67, 100, 0, 0, 1};
    const std::vector<uint8_t> rest = buildSps(Sps {});
    // `rest` goes on after its profile byte, so the reader finds a header and a profile, then 00
    // 00 01 and the remaining fields of a 1080p set, which must not be used.
    cut.insert(cut.end(), rest.begin() + 6, rest.end());
    Size s = h264(cut);
    // Zeros still make a size: (0 + 1) * 16 is 16 wide, and a clear frame-only flag doubles the 16
    // rows to 32.
    EXPECT_EQ(s.w, 16);   // everything after the start code reads as 0
    EXPECT_EQ(s.h, 32);

    // No unit, or only its header: nothing is read past the start code (or at all), and all
    // fields read as 0.
    struct Case { std::vector<uint8_t> bytes; int32_t size; };
    const std::vector<uint8_t> startCode = {0, 0, 0, 1};
    // Sizes of 0 and below have to be taken as no data, down to the smallest int32_t. The last
    // case matches what the random test passes for an empty block: 0 - 4.
    const Case cases[] = {{startCode, 0}, {startCode, -1}, {startCode, -4}, {startCode, INT32_MIN},
                          {{0, 0, 0, 1, 0x67}, 1}, {{}, -4}};
    for (const Case& c : cases) {
        const std::unique_ptr<uint8_t[]> exact = exactCopy(c.bytes);
        // `s` still holds 16 x 32 from the check before and would satisfy the next ones by itself.
        s = {-1, -1};
        testing::internal::CaptureStderr();
        CSFunc::s_S_GetH264WH(exact.get(), c.size, s.w, s.h);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSFunc::s_S_GetH264WH W=16,H=32\n") << c.size;
        EXPECT_EQ(s.w, 16) << c.size;
        EXPECT_EQ(s.h, 32) << c.size;
    }
}

TEST(CSFuncSize, Mpeg4FromRealStreamsAndWrittenHeaders) {
    EXPECT_EQ(mpg4(fixture("mpeg4_352x288.m4v")).w, 352);
    EXPECT_EQ(mpg4(fixture("mpeg4_352x288.m4v")).h, 288);
    EXPECT_EQ(mpg4(fixture("mpeg4_xvid_640x480.m4v")).w, 640);
    EXPECT_EQ(mpg4(fixture("mpeg4_xvid_640x480.m4v")).h, 480);

    struct Case { const char* what; Vol vol; Size want; };
    auto with = [](auto change) { Vol v; change(v); return v; };
    const Case cases[] = {
        {"plain", Vol {}, {352, 288}},
        {"layer id and extended aspect", with([](Vol& v) { v.layerId = true; v.aspect = 15; v.width = 704; v.height = 576; }), {704, 576}},
        {"vbv and fixed rate 30000", with([](Vol& v) { v.volControl = v.vbv = true; v.fixedRate = true; v.resolution = 30000; }), {352, 288}},
        {"fixed rate 16", with([](Vol& v) { v.fixedRate = true; v.resolution = 16; v.width = 1280; v.height = 720; }), {1280, 720}},
        {"fixed rate 1", with([](Vol& v) { v.fixedRate = true; v.resolution = 1; }), {352, 288}},
        {"control without vbv", with([](Vol& v) { v.volControl = true; v.width = 8191; v.height = 1; }), {8191, 1}},
    };
    for (const Case& c : cases) {
        const Size s = mpg4(buildVol(c.vol));
        EXPECT_EQ(s.w, c.want.w) << c.what;
        EXPECT_EQ(s.h, c.want.h) << c.what;
    }

    // Only the first layer header counts, found after any leading bytes.
    std::vector<uint8_t> two = {0xFF, 0, 0, 0, 1, 0xB0};
    for (Vol v : {with([](Vol& v) { v.width = 176; v.height = 144; }), Vol {}}) {
        const std::vector<uint8_t> b = buildVol(v);
        two.insert(two.end(), b.begin(), b.end());
    }
    EXPECT_EQ(mpg4(two).w, 176);
    EXPECT_EQ(mpg4(two).h, 144);

    // 00 00 01 21 is not looked for: nothing written, nothing printed.
    testing::internal::CaptureStderr();
    const Size none = mpg4(buildVol(Vol {}, 0x21));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(none.w, -1);
    // A shape that is not rectangular prints the caller's values.
    testing::internal::CaptureStderr();
    const Size shaped = mpg4(buildVol(with([](Vol& v) { v.shape = 2; })));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSFunc::s_S_GetMpg4WH W=-1,H=-1\n");
    EXPECT_EQ(shaped.h, -1);
}

TEST(CSFuncSize, JpegBaselineFrameHeaderOnly) {
    const std::vector<uint8_t> real = fixture("jpeg_100x60.jpg");
    testing::internal::CaptureStderr();
    const Size s = jpeg(real);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSFunc::s_S_GetJpegWH W=100,H=60\n");
    EXPECT_EQ(s.w, 100);
    EXPECT_EQ(s.h, 60);

    const uint8_t sof0[] = {0xFF, 0xC0};
    const auto sof = std::search(real.begin(), real.end(), sof0, sof0 + 2);
    ASSERT_NE(sof, real.end());

    std::vector<uint8_t> progressive = real;
    progressive[size_t(sof - real.begin()) + 1] = 0xC2;
    EXPECT_EQ(jpeg(progressive).w, -1);

    std::vector<uint8_t> exif = real;
    // Byte 3 completes the first marker after FF D8: E0 (JFIF) becomes E1 (Exif). Such a file
    // still gets a diagnostic line, with the caller's values.
    exif[3] = 0xE1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(jpeg(exif).w, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CSFunc::s_S_GetJpegWH W=-1,H=-1\n");

    // Cut before the frame header: the segment chain runs past the end, silently.
    const std::vector<uint8_t> cut(real.begin(), sof - 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(jpeg(cut).w, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CSFuncSize, RandomAndTruncatedBytesNeverReadPastTheData) {
    const std::vector<std::vector<uint8_t>> seeds = {
        fixture("h264_high_1920x1080.264"), fixture("h264_interlaced_720x576.264"),
        buildSps(Sps {}), fixture("mpeg4_352x288.m4v"), fixture("mpeg4_xvid_640x480.m4v"),
        buildVol(Vol {}), fixture("jpeg_100x60.jpg")};
    // A fixed seed makes each run use the same inputs, so a failure can be repeated.
    std::mt19937 rng(20260101);
    // Thousands of diagnostic lines go to standard error; not captured, so that a sanitizer's
    // report of an over-read stays visible.

    // Each input lives in a heap block of exactly its size, so an over-read is caught.
    auto runAll = [](const std::vector<uint8_t>& in) {
        const std::unique_ptr<uint8_t[]> exact = exactCopy(in);
        const int32_t n = int32_t(in.size());
        // H.264 is given the unit after the start code (a negative size for a block shorter
        // than the start code), the other two the whole block.
        Size s {-1, -1};
        CSFunc::s_S_GetH264WH(exact.get(), n - 4, s.w, s.h);
        Size m {-1, -1};
        CSFunc::s_S_GetMpg4WH(exact.get(), n, m.w, m.h);
        Size j {-1, -1};
        CSFunc::s_S_GetJpegWH(exact.get(), n, j.w, j.h);
        return std::make_pair(m, j);
    };

    for (const std::vector<uint8_t>& seed : seeds) {
        // Every truncation; a cut layer or frame header gives no size.
        for (size_t len = 0; len <= seed.size(); ++len) {
            const auto [m, j] = runAll(std::vector<uint8_t>(seed.begin(), seed.begin() + long(len)));
            EXPECT_TRUE(m.w == -1 || (m.w >= 0 && m.w < 8192 && m.h >= 0 && m.h < 8192));
            EXPECT_TRUE(j.w == -1 || (j.w >= 0 && j.w <= 65535));
        }
        // Random damage.
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged = seed;
            const int flips = 1 + int(rng() % 8);
            // The empty check keeps `rng() % damaged.size()` from dividing by zero; the + 1 in the
            // resize below does the same and lets the full length occur.
            for (int f = 0; f < flips && !damaged.empty(); ++f)
                damaged[rng() % damaged.size()] = uint8_t(rng());
            damaged.resize(rng() % (damaged.size() + 1));
            runAll(damaged);
        }
    }
    // Pure noise, with the odd start code or marker planted in it.
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> noise(rng() % 96);
        // About a quarter of the bytes or more are 0, so that 00 00 01 turns up often enough to
        // lead the readers into their headers.
        for (uint8_t& b : noise)
            b = uint8_t(rng() % 4 == 0 ? 0 : rng());
        // Up to half the rounds begin like a JFIF file. The segment length 16 counts from byte 4,
        // so the next marker is due at byte 20, inside the noise or past its end.
        if (noise.size() >= 12 && round % 2 == 0) {
            const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
            std::copy(head, head + 11, noise.begin());
        }
        runAll(noise);
    }

    // A layer header cut anywhere before its height is complete writes nothing.
    const std::vector<uint8_t> vol = buildVol(Vol {});
    // The default header is 65 bits, so 4 + 9 bytes, and the height ends with the eighth of those
    // nine. Twelve bytes are therefore enough for a size, and the loop stops at 11.
    for (size_t len = 0; len + 1 < vol.size(); ++len) {
        testing::internal::CaptureStderr();
        const Size s = mpg4(std::vector<uint8_t>(vol.begin(), vol.begin() + long(len)));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.w, -1) << len;
    }
}
