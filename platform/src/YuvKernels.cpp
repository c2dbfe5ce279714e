// The colour converters. libxvidcore converts every YV12 picture into packed pixels; it takes only
// one contiguous YV12 block, so separate planes are gathered into one first: a picture gives the
// same bytes however its planes lie. libswscale converts packed pictures to YV12 (which
// libxvidcore does not offer).
#include <platform/YuvKernels.h>

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <xvid.h>

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace dud::platform {

namespace {

// Keeps byte counts within an int: the largest 32-bit picture takes 16384 x 16384 x 4 = 1073741824
// bytes.
constexpr int32_t kMaxSide = 16384;

void initXvid() {
    // A local static is initialised once even when threads arrive together, so the library is set
    // up before the first conversion and not again.
    static const bool done = [] {
        xvid_gbl_init_t init {};
        init.version = XVID_VERSION;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
        return true;
    }();
    (void)done;
}

// V directly after Y and U directly after V, as in one YV12 block: what libxvidcore takes.
bool contiguousYV12(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, int32_t height) {
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chromaBytes = static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
    // For 640 x 480 the luma takes 307200 bytes and each chroma plane 76800, so V must start at
    // 307200 and U at 384000.
    return v == y + lumaBytes && u == v + chromaBytes;
}

// Separate planes copied into one YV12 block (Y, V, U) kept between calls; callers serialise.
// Null when there is no memory for it.
const uint8_t* gatheredYV12(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width, int32_t height) {
    // The result points into this block and holds until the next call, which may move or overwrite
    // it.
    static std::vector<uint8_t> block;
    const size_t lumaBytes = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t chromaBytes = static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
    try {
        block.resize(lumaBytes + 2 * chromaBytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Each plane is copied in one piece, so its rows must follow each other without padding.
    std::memcpy(block.data(), y, lumaBytes);
    std::memcpy(block.data() + lumaBytes, v, chromaBytes);
    std::memcpy(block.data() + lumaBytes + chromaBytes, u, chromaBytes);
    return block.data();
}

bool xvidFromYV12(const uint8_t* y, uint8_t* dst, int csp, int bytesPerPixel, int32_t width,
                  int32_t height) {
    initXvid();
    xvid_gbl_convert_t c {};
    c.version = XVID_VERSION;
    c.input.csp = XVID_CSP_YV12;
    // Only the first plane is set: the library finds V and U behind the luma, which is why the
    // block must be contiguous. The struct has no const pointers, hence the cast.
    c.input.plane[0] = const_cast<uint8_t*>(y);
    c.input.stride[0] = width;
    c.output.csp = csp;
    c.output.plane[0] = dst;
    c.output.stride[0] = width * bytesPerPixel;
    c.width = width;
    c.height = height;
    // False sends yv12ToPacked() to libswscale.
    return xvid_global(nullptr, XVID_GBL_CONVERT, &c, nullptr) == 0;
}

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// One cached context for each direction; callers serialise.
SwsContext* context(std::unique_ptr<SwsContext, SwsDeleter>& slot, AVPixelFormat from,
                    AVPixelFormat to, int32_t width, int32_t height) {
    // The slot gives up its context first because sws_getCachedContext() frees one that no longer
    // fits; a slot that still owned it would free it a second time. On failure the slot ends up
    // empty, and the next call starts anew.
    SwsContext* c = sws_getCachedContext(slot.release(), width, height, from, width, height, to,
                                         SWS_POINT, nullptr, nullptr, nullptr);
    slot.reset(c);
    return c;
}

void swsFromYV12(std::unique_ptr<SwsContext, SwsDeleter>& slot, AVPixelFormat to, uint8_t* dst,
                 int bytesPerPixel, bool flip, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                 int32_t width, int32_t height) {
    SwsContext* c = context(slot, AV_PIX_FMT_YUV420P, to, width, height);
    if (!c)
        return;
    // Planes are passed as Y, U, V, the order of YUV420P; since each has its own pointer, their
    // order in memory does not matter.
    const uint8_t* const src[4] = {y, u, v, nullptr};
    const int srcStride[4] = {width, width / 2, width / 2, 0};
    const int stride = width * bytesPerPixel;
    // A flipped picture is written from its last row upwards: for 640 x 480 at 3 bytes a pixel the
    // stride is 1920, so output starts at 1920 x 479 = 919680 and steps by -1920.
    uint8_t* out[4] = {flip ? dst + static_cast<size_t>(stride) * (height - 1) : dst, nullptr, nullptr, nullptr};
    const int outStride[4] = {flip ? -stride : stride, 0, 0, 0};
    sws_scale(c, src, srcStride, 0, height, out, outStride);
}

void swsToYV12(std::unique_ptr<SwsContext, SwsDeleter>& slot, AVPixelFormat from, const uint8_t* src,
               int bytesPerPixel, uint8_t* y, uint8_t* u, uint8_t* v, int32_t width, int32_t height) {
    SwsContext* c = context(slot, from, AV_PIX_FMT_YUV420P, width, height);
    if (!c)
        return;
    const uint8_t* const in[4] = {src, nullptr, nullptr, nullptr};
    // Rows are read top down and must lie without padding.
    const int inStride[4] = {width * bytesPerPixel, 0, 0, 0};
    uint8_t* const out[4] = {y, u, v, nullptr};
    const int outStride[4] = {width, width / 2, width / 2, 0};
    sws_scale(c, in, inStride, 0, height, out, outStride);
}

// The fourth byte of a 32-bit pixel is 0.
void clearFourthBytes(uint8_t* dst, int32_t width, int32_t height) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; ++i)
        dst[i * 4 + 3] = 0;
}

// A slot per format and direction, so that switching between formats does not rebuild a context
// each time. They are shared by the whole process and have no lock of their own.
std::unique_ptr<SwsContext, SwsDeleter> g_toRgb24, g_toRgb32, g_toYuy2, g_toUyvy;
std::unique_ptr<SwsContext, SwsDeleter> g_fromRgb24, g_fromRgb32, g_fromYuy2;



// 16 pixels of one row: 74 Y plus the chroma terms (which carry the -74 x 16), >> 6
// (arithmetic), clamped by packus. The sum can pass 32767 only where the colour is 255 anyway:
// the saturated sum clamps to 255 too, so the result is exact.
inline void rowStepSse2(const uint8_t* yRow, uint8_t* out, __m128i rLo, __m128i rHi, __m128i gLo,
                        __m128i gHi, __m128i bLo, __m128i bHi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k74 = _mm_set1_epi16(74);
    const __m128i yBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow));
    // At most 255 x 74 = 18870, so the product fits a signed 16-bit lane.
    const __m128i yLo = _mm_mullo_epi16(_mm_unpacklo_epi8(yBytes, zero), k74);
    const __m128i yHi = _mm_mullo_epi16(_mm_unpackhi_epi8(yBytes, zero), k74);
    // With V at 128 the red term is -1184, so Y 16 gives 1184 - 1184 = 0 and Y 235 gives 17390 -
    // 1184 = 16206, >> 6 = 253. Sums below zero stay negative through the shift and pack to 0.
    const __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, rLo), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(yHi, rHi), 6));
    // The green term comes with its sign turned round, so it is subtracted: with U and V at 128 it
    // is +1184.
    const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(yLo, gLo), 6),
                                       _mm_srai_epi16(_mm_subs_epi16(yHi, gHi), 6));
    // Y and U both at 255 make a true sum of 34069. It saturates at 32767, and 32767 >> 6 = 511
    // packs to 255, just as 34069 >> 6 = 532 would.
    const __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, bLo), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(yHi, bHi), 6));
    // Pairing B with G and R with 0 as bytes, then those pairs as 16-bit units, leaves B, G, R, 0
    // in memory for each pixel.
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(bgLo, r0Lo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, r0Lo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, r0Hi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, r0Hi));
}

// The same sums 32 pixels of a row at a time, for processors with AVX2. 256-bit unpacks work in
// 128-bit lanes, so pixels 0-7 and 16-23 share a register; the stores put them back in order.
__attribute__((target("avx2"))) inline void rowStepAvx2(const uint8_t* yRow, uint8_t* out, __m256i rLo,
                                                        __m256i rHi, __m256i gLo, __m256i gHi, __m256i bLo,
                                                        __m256i bHi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k74 = _mm256_set1_epi16(74);
    const __m256i yBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yRow));
    const __m256i yLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(yBytes, zero), k74);
    const __m256i yHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(yBytes, zero), k74);
    // The pack also works by lanes and so undoes the split of the unpacks: the 32 bytes of r are
    // in pixel order again, until the byte unpacks below split them once more.
    const __m256i r = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(yLo, rLo), 6),
                                          _mm256_srai_epi16(_mm256_adds_epi16(yHi, rHi), 6));
    const __m256i g = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_subs_epi16(yLo, gLo), 6),
                                          _mm256_srai_epi16(_mm256_subs_epi16(yHi, gHi), 6));
    const __m256i b = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(yLo, bLo), 6),
                                          _mm256_srai_epi16(_mm256_adds_epi16(yHi, bHi), 6));
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i r0Lo = _mm256_unpacklo_epi8(r, zero), r0Hi = _mm256_unpackhi_epi8(r, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, r0Lo);   // pixels 0-3 | 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(bgLo, r0Lo);   // 4-7 | 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, r0Hi);   // 8-11 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bgHi, r0Hi);   // 12-15 | 28-31
    auto* o = reinterpret_cast<__m256i*>(out);
    // 0x20 joins the low lanes of two registers and 0x31 the high ones, so the four stores hold
    // pixels 0-7, 8-15, 16-23 and 24-31.
    _mm256_storeu_si256(o + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
}

// The chroma terms of 16 pixels (8 chroma samples) with SSE2, then both rows.
inline void pairStepSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* uRow, const uint8_t* vRow,
                         uint8_t* out0, uint8_t* out1) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k102 = _mm_set1_epi16(102), k25 = _mm_set1_epi16(25), k52 = _mm_set1_epi16(52),
                  k129 = _mm_set1_epi16(129);
    // The constant parts: 102 x 128 + 74 x 16 and so on. 129 U passes 32767; the wrapped
    // product minus its constant wraps back to the true term, which fits.
    const __m128i cR = _mm_set1_epi16(102 * 128 + 74 * 16);
    // 77 x 128 - 1184 = 8672. The 74 x 16 has the opposite sign from the other two constants
    // because rowStepSse2() subtracts the green term.
    const __m128i cG = _mm_set1_epi16((25 + 52) * 128 - 74 * 16);
    const __m128i cB = _mm_set1_epi16(static_cast<int16_t>(129 * 128 + 74 * 16));
    // Loads just 8 bytes, the samples of 16 pixels, so the last step of a row does not read past
    // the chroma plane.
    const __m128i u8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow)), zero);
    const __m128i v8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vRow)), zero);
    // 102 V' - 74 x 16, 25 U' + 52 V' + 74 x 16 (subtracted), 129 U' - 74 x 16.
    const __m128i r8 = _mm_sub_epi16(_mm_mullo_epi16(v8, k102), cR);
    const __m128i g8 = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(u8, k25), _mm_mullo_epi16(v8, k52)), cG);
    // For U 255 the product 32895 wraps to -32641; minus 17696 that is -50337, which wraps back to
    // 15199 = 32895 - 17696.
    const __m128i b8 = _mm_sub_epi16(_mm_mullo_epi16(u8, k129), cB);
    // Each chroma sample serves two neighbouring pixels.
    const __m128i rLo = _mm_unpacklo_epi16(r8, r8), rHi = _mm_unpackhi_epi16(r8, r8);
    const __m128i gLo = _mm_unpacklo_epi16(g8, g8), gHi = _mm_unpackhi_epi16(g8, g8);
    const __m128i bLo = _mm_unpacklo_epi16(b8, b8), bHi = _mm_unpackhi_epi16(b8, b8);
    // One chroma row serves two luma rows, so both use the same terms.
    rowStepSse2(y0, out0, rLo, rHi, gLo, gHi, bLo, bHi);
    rowStepSse2(y1, out1, rLo, rHi, gLo, gHi, bLo, bHi);
}

// 32 pixels of two rows a step, the last 16 (a width not a multiple of 32) with SSE2.
__attribute__((target("avx2"))) void yuv420ToBgr0Avx2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                                      int32_t width, int32_t height, uint8_t* dst) {
    const size_t w = static_cast<size_t>(width);
    const __m256i k102 = _mm256_set1_epi16(102), k25 = _mm256_set1_epi16(25), k52 = _mm256_set1_epi16(52),
                  k129 = _mm256_set1_epi16(129);
    const __m256i cR = _mm256_set1_epi16(102 * 128 + 74 * 16);
    const __m256i cG = _mm256_set1_epi16((25 + 52) * 128 - 74 * 16);
    const __m256i cB = _mm256_set1_epi16(static_cast<int16_t>(129 * 128 + 74 * 16));
    // Two rows a step, so the height must be even. Rows 10 and 11 of a picture 640 wide share
    // chroma row 5, which starts at 320 x 5 = 1600.
    for (size_t row = 0; row < static_cast<size_t>(height); row += 2) {
        const uint8_t* y0 = y + row * w;
        const uint8_t* y1 = y0 + w;
        const uint8_t* uRow = u + (w / 2) * (row / 2);
        const uint8_t* vRow = v + (w / 2) * (row / 2);
        uint8_t* out0 = dst + row * w * 4;
        uint8_t* out1 = out0 + w * 4;
        size_t x = 0;
        // A width of 48 takes one step of 32 here and one of 16 in the loop below.
        for (; x + 32 <= w; x += 32) {
            // The widening keeps samples 0-7 in the low lane and 8-15 in the high one, which the
            // unpacks below rely on to line up with the luma.
            const __m256i u8 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(uRow + x / 2)));
            const __m256i v8 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vRow + x / 2)));
            const __m256i r8 = _mm256_sub_epi16(_mm256_mullo_epi16(v8, k102), cR);
            const __m256i g8 = _mm256_sub_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(u8, k25), _mm256_mullo_epi16(v8, k52)), cG);
            const __m256i b8 = _mm256_sub_epi16(_mm256_mullo_epi16(u8, k129), cB);
            // Lane by lane: samples 0-3 and 8-11 for pixels 0-7 and 16-23, the rest for the others.
            const __m256i rLo = _mm256_unpacklo_epi16(r8, r8), rHi = _mm256_unpackhi_epi16(r8, r8);
            const __m256i gLo = _mm256_unpacklo_epi16(g8, g8), gHi = _mm256_unpackhi_epi16(g8, g8);
            const __m256i bLo = _mm256_unpacklo_epi16(b8, b8), bHi = _mm256_unpackhi_epi16(b8, b8);
            rowStepAvx2(y0 + x, out0 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
            rowStepAvx2(y1 + x, out1 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
        }
        for (; x < w; x += 16)
            pairStepSse2(y0 + x, y1 + x, uRow + x / 2, vRow + x / 2, out0 + x * 4, out1 + x * 4);
    }
}

} // namespace

// The caller must give a width that is a multiple of 16 and an even height, with planes and output
// free of padding: each step reads and writes 16 whole pixels in two rows.
void yuv420ToBgr0Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                             int32_t height, uint8_t* dst) {
    // The processor is asked once. Only the functions marked for AVX2 use its instructions, so the
    // rest also runs on processors without it; both routes compute the same sums.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        yuv420ToBgr0Avx2(y, u, v, width, height, dst);
        return;
    }
    const size_t w = static_cast<size_t>(width);
    for (size_t row = 0; row < static_cast<size_t>(height); row += 2) {
        const uint8_t* y0 = y + row * w;
        const uint8_t* uRow = u + (w / 2) * (row / 2);
        const uint8_t* vRow = v + (w / 2) * (row / 2);
        uint8_t* out0 = dst + row * w * 4;
        for (size_t x = 0; x < w; x += 16)
            pairStepSse2(y0 + x, y0 + w + x, uRow + x / 2, vRow + x / 2, out0 + x * 4, out0 + w * 4 + x * 4);
    }
}

bool yuvSizeOk(int32_t width, int32_t height) {
    // Sides must be even because one chroma sample covers 2 x 2 pixels.
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && width <= kMaxSide &&
           height <= kMaxSide;
}

void yv12ToPacked(PackedFormat format, uint8_t* dst, const uint8_t* y, const uint8_t* u,
                  const uint8_t* v, int32_t width, int32_t height) {
    // Bad arguments leave dst as it was; there is no result to tell the caller.
    if (!dst || !y || !u || !v || !yuvSizeOk(width, height))
        return;
    // One layout named for both libraries, so the fallback writes the same format as the first
    // choice, plus the cached context for it.
    struct Target { int xvidCsp; AVPixelFormat sws; int bytesPerPixel; std::unique_ptr<SwsContext, SwsDeleter>* slot; };
    Target t{};
    switch (format) {
    // Only this format is written bottom row first; the flip flag is read again below so that the
    // fallback turns the picture too.
    case PackedFormat::Rgb24: t = {int(XVID_CSP_BGR | XVID_CSP_VFLIP), AV_PIX_FMT_BGR24, 3, &g_toRgb24}; break;
    case PackedFormat::Rgb32: t = {XVID_CSP_BGRA, AV_PIX_FMT_BGR0, 4, &g_toRgb32}; break;
    case PackedFormat::Yuy2: t = {XVID_CSP_YUY2, AV_PIX_FMT_YUYV422, 2, &g_toYuy2}; break;
    case PackedFormat::Uyvy: t = {XVID_CSP_UYVY, AV_PIX_FMT_UYVY422, 2, &g_toUyvy}; break;
    default: return;
    }
    // A picture already in one block is used in place, which saves the copy.
    const uint8_t* block = contiguousYV12(y, u, v, width, height) ? y : gatheredYV12(y, u, v, width, height);
    // libswscale only when libxvidcore refuses (or no room to gather): its rounding differs.
    if (!block || !xvidFromYV12(block, dst, t.xvidCsp, t.bytesPerPixel, width, height))
        swsFromYV12(*t.slot, t.sws, dst, t.bytesPerPixel, (t.xvidCsp & XVID_CSP_VFLIP) != 0, y, u, v,
                    width, height);
    // Done after either library, so the fourth byte does not depend on which one wrote the
    // picture.
    if (t.bytesPerPixel == 4)
        clearFourthBytes(dst, width, height);
}

// Copies nothing: the planes returned point into block and last only as long as it does.
Yuv420Rect yv12Rect(const uint8_t* block, int32_t pictureWidth, int32_t pictureHeight, int32_t left,
                    int32_t top, int32_t width, int32_t height) {
    Yuv420Rect r;
    if (!block || !yuvSizeOk(pictureWidth, pictureHeight))
        return r;
    // Edges are rounded down to even, to start on a whole chroma sample: left 101 becomes 100.
    const int64_t l = std::clamp<int64_t>(left, 0, pictureWidth) & ~int64_t{1};
    const int64_t t = std::clamp<int64_t>(top, 0, pictureHeight) & ~int64_t{1};
    // The size is cut at the picture's edge: in a picture 640 wide, left 601 and width 100 give l
    // 600 and w = min(100, 40) = 40.
    const int64_t w = std::min<int64_t>(std::max<int64_t>(width, 0), pictureWidth - l) & ~int64_t{1};
    const int64_t h = std::min<int64_t>(std::max<int64_t>(height, 0), pictureHeight - t) & ~int64_t{1};
    if (w <= 0 || h <= 0)
        return r;
    const size_t luma = size_t(pictureWidth) * size_t(pictureHeight);
    // For 640 x 480 with l 100 and t 50 this is 25 x 320 + 50 = 8050, so Y starts at 32100, V at
    // 307200 + 8050 = 315250 and U at 384000 + 8050 = 392050.
    const size_t chromaAt = size_t(t / 2) * size_t(pictureWidth / 2) + size_t(l / 2);
    r.y = block + size_t(t) * size_t(pictureWidth) + size_t(l);
    r.v = block + luma + chromaAt;
    r.u = block + luma + luma / 4 + chromaAt;
    // The pitches are those of the whole picture, so that stepping down a row stays in the same
    // column.
    r.yPitch = pictureWidth;
    r.uvPitch = pictureWidth / 2;
    r.width = int32_t(w);
    r.height = int32_t(h);
    return r;
}

bool yuv420ToYv12Nearest(const Yuv420Rect& src, uint8_t* dst, int32_t width, int32_t height) {
    if (!dst || !src.y || !yuvSizeOk(src.width, src.height) || !yuvSizeOk(width, height))
        return false;
    // V lies before U in the output block, while I420Scale() takes U before V; swapping them would
    // exchange the colours.
    uint8_t* v = dst + size_t(width) * size_t(height);
    uint8_t* u = v + size_t(width / 2) * size_t(height / 2);
    // Without a filter each output sample is copied from one input sample, so no new values are
    // mixed.
    return libyuv::I420Scale(src.y, src.yPitch, src.u, src.uvPitch, src.v, src.uvPitch, src.width, src.height,
                             dst, width, u, width / 2, v, width / 2, width, height, libyuv::kFilterNone) == 0;
}

bool yuv420ToBgra(const Yuv420Rect& src, uint8_t* dst, int32_t pitch) {
    // The pitch may exceed a row, which leaves the extra bytes between rows alone, but may not be
    // shorter or negative.
    if (!dst || !src.y || !yuvSizeOk(src.width, src.height) || pitch < src.width * 4)
        return false;
    // libyuv names ARGB after the 32-bit word, so on a little-endian machine the bytes lie as B,
    // G, R, A. It sets the fourth byte to 255, where yv12ToPacked() leaves 0.
    return libyuv::I420ToARGB(src.y, src.yPitch, src.u, src.uvPitch, src.v, src.uvPitch, dst, pitch, src.width,
                              src.height) == 0;
}

void packedToYv12(PackedFormat format, const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                  int32_t width, int32_t height) {
    if (!src || !y || !u || !v || !yuvSizeOk(width, height))
        return;
    // A format without a case, such as Uyvy, leaves the planes as they were. There is no flip in
    // this direction: Rgb24 is read top row first, unlike what yv12ToPacked() writes.
    switch (format) {
    case PackedFormat::Rgb24: swsToYV12(g_fromRgb24, AV_PIX_FMT_BGR24, src, 3, y, u, v, width, height); break;
    case PackedFormat::Rgb32: swsToYV12(g_fromRgb32, AV_PIX_FMT_BGR0, src, 4, y, u, v, width, height); break;
    case PackedFormat::Yuy2: swsToYV12(g_fromYuy2, AV_PIX_FMT_YUYV422, src, 2, y, u, v, width, height); break;
    default: break;
    }
}

} // namespace dud::platform
