#pragma once
// YUV 4:2:0 planes to 32-bit B, G, R, 0 pixels, top-down, 16 pixels of two rows a step:
// BT.601 limited range in 1/64 steps (74, 102, 25, 52, 129), exact sums, arithmetic shift,
// clamped. Shared by CSFunc and the benchmarks.

#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

namespace dud::colour {

// 16 pixels of one row: 74 Y plus the chroma terms (which carry the -74 x 16), >> 6
// (arithmetic), clamped by packus. The sum can pass 32767 only where the colour is 255 anyway:
// the saturated sum clamps to 255 too, so the result is exact.
inline void rowStepSse2(const uint8_t* yRow, uint8_t* out, __m128i rLo, __m128i rHi, __m128i gLo,
                        __m128i gHi, __m128i bLo, __m128i bHi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k74 = _mm_set1_epi16(74);
    const __m128i yBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yRow));
    const __m128i yLo = _mm_mullo_epi16(_mm_unpacklo_epi8(yBytes, zero), k74);
    const __m128i yHi = _mm_mullo_epi16(_mm_unpackhi_epi8(yBytes, zero), k74);
    const __m128i r = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, rLo), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(yHi, rHi), 6));
    const __m128i g = _mm_packus_epi16(_mm_srai_epi16(_mm_subs_epi16(yLo, gLo), 6),
                                       _mm_srai_epi16(_mm_subs_epi16(yHi, gHi), 6));
    const __m128i b = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(yLo, bLo), 6),
                                       _mm_srai_epi16(_mm_adds_epi16(yHi, bHi), 6));
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(bgLo, r0Lo));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, r0Lo));
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, r0Hi));
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, r0Hi));
}

// Width a multiple of 16 above 0, height even above 0; the caller checks and locks.
inline void yuv420ToBgr0Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                             int32_t height, uint8_t* dst) {
    const size_t w = static_cast<size_t>(width);
    const __m128i zero = _mm_setzero_si128();
    const __m128i k102 = _mm_set1_epi16(102), k25 = _mm_set1_epi16(25), k52 = _mm_set1_epi16(52),
                  k129 = _mm_set1_epi16(129);
    // The constant parts: 102 x 128 + 74 x 16 and so on. 129 U passes 32767; the wrapped
    // product minus its constant wraps back to the true term, which fits.
    const __m128i cR = _mm_set1_epi16(102 * 128 + 74 * 16);
    const __m128i cG = _mm_set1_epi16((25 + 52) * 128 - 74 * 16);
    const __m128i cB = _mm_set1_epi16(static_cast<int16_t>(129 * 128 + 74 * 16));
    for (size_t row = 0; row < static_cast<size_t>(height); row += 2) {
        const uint8_t* y0 = y + row * w;
        const uint8_t* y1 = y0 + w;
        const uint8_t* uRow = u + (w / 2) * (row / 2);
        const uint8_t* vRow = v + (w / 2) * (row / 2);
        uint8_t* out0 = dst + row * w * 4;
        uint8_t* out1 = out0 + w * 4;
        for (size_t x = 0; x < w; x += 16) {
            const __m128i u8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uRow + x / 2)), zero);
            const __m128i v8 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(vRow + x / 2)), zero);
            // 102 V' - 74 x 16, 25 U' + 52 V' + 74 x 16 (subtracted), 129 U' - 74 x 16.
            const __m128i r8 = _mm_sub_epi16(_mm_mullo_epi16(v8, k102), cR);
            const __m128i g8 = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(u8, k25), _mm_mullo_epi16(v8, k52)), cG);
            const __m128i b8 = _mm_sub_epi16(_mm_mullo_epi16(u8, k129), cB);
            // Each chroma sample serves two neighbouring pixels.
            const __m128i rLo = _mm_unpacklo_epi16(r8, r8), rHi = _mm_unpackhi_epi16(r8, r8);
            const __m128i gLo = _mm_unpacklo_epi16(g8, g8), gHi = _mm_unpackhi_epi16(g8, g8);
            const __m128i bLo = _mm_unpacklo_epi16(b8, b8), bHi = _mm_unpackhi_epi16(b8, b8);
            rowStepSse2(y0 + x, out0 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
            rowStepSse2(y1 + x, out1 + x * 4, rLo, rHi, gLo, gHi, bLo, bHi);
        }
    }
}

} // namespace dud::colour
