/*
 * Converts pictures between planar 4:2:0 and packed YUV or RGB. The exported functions only pick a
 * template instance, except YUY2 to YV12, which has its own loop. Whole-picture calls treat rows
 * as tightly packed, with chroma rows of width / 2 bytes, and return without writing on a null
 * pointer or an empty size. From YV12 a negative height flips the picture; towards YV12 it is
 * refused. Columns and rows left over by the block steps keep what the destination held.
 */
#include <brasko/ColourConversions.h>

#include <platform/YuvKernels.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// The functions used to share one lock, which only guarded scratch variables of hand-written
// kernels; these keep everything on the stack, so calls run side by side.

namespace {

inline uint8_t clampByte(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Rows of the planes for output row r of a picture of h rows, flipped or not; the chroma row
// belongs to the output row pair, so both rows of a pair share it.
struct RowMap {
    // Already made positive by walk(); the sign of the caller's height survives only in flip.
    int h;
    bool flip;
    int luma(int r) const { return flip ? h - 1 - r : r; }
    // With h = 480 flipped, output rows 0 and 1 read luma rows 479 and 478 and both read chroma
    // row 239.
    int chroma(int r) const { return flip ? h / 2 - 1 - r / 2 : r / 2; }
};

// What a YV12-to-packed conversion covers: 8-pixel steps over row pairs.
struct Walk {
    RowMap map;
    int cols, rows, cStride;
};
// Width 726 and height -481 give 720 columns, 480 rows, a chroma stride of 363 and flip set. The
// strides still come from the full width, so rounding cols down doesn't shift later rows.
Walk walk(int width, int height) {
    const RowMap map{std::abs(height), height < 0};
    return {map, width / 8 * 8, map.h / 2 * 2, width / 2};
}

// Each chroma row is written out twice, once per row of its pair, without interpolation between
// rows.
template <bool Uyvy>
void yv12ToPacked422(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                     int height) {
    if (!dst || !y || !u || !v || width <= 0 || height == 0)
        return;
    const Walk w = walk(width, height);
    for (int r = 0; r < w.rows; ++r) {
        // Widening to size_t before multiplying keeps the offsets of large pictures out of int
        // overflow.
        const uint8_t* ys = y + size_t(w.map.luma(r)) * width;
        const uint8_t* us = u + size_t(w.map.chroma(r)) * w.cStride;
        const uint8_t* vs = v + size_t(w.map.chroma(r)) * w.cStride;
        uint8_t* d = dst + size_t(r) * width * 2;
        for (int x = 0; x < w.cols; x += 2, d += 4) {
            if (Uyvy) {
                d[0] = us[x / 2]; d[1] = ys[x]; d[2] = vs[x / 2]; d[3] = ys[x + 1];
            } else {
                d[0] = ys[x]; d[1] = us[x / 2]; d[2] = ys[x + 1]; d[3] = vs[x / 2];
            }
        }
    }
}

// Fixed point with 6 fraction bits, written in the order B, G, R. Luma 16 gives 0, and luma 235
// with neutral chroma gives 219 * 74 >> 6 = 253, so white falls just short of 255. Strong chroma
// can leave 0..255 either way, hence the clamp.
template <int Bytes>
inline void yuvPixel(uint8_t* d, int yv, int uv, int vv) {
    const int yy = (yv - 16) * 74;
    const int uu = uv - 128;
    const int vvv = vv - 128;
    d[0] = clampByte((yy + 129 * uu) >> 6);
    d[1] = clampByte((yy - 25 * uu - 52 * vvv) >> 6);
    d[2] = clampByte((yy + 102 * vvv) >> 6);
    // The fourth byte is zero, so a consumer that reads it as alpha sees a fully transparent
    // pixel.
    if constexpr (Bytes == 4)
        d[3] = 0;
}

// x0 offsets only the source rows; d must already point at the output of pixel x0. An odd x0
// works, since x / 2 still finds the shared chroma sample.
template <int Bytes>
void yv12RowToRgb(uint8_t* d, const uint8_t* ys, const uint8_t* us, const uint8_t* vs, int x0,
                  int count) {
    for (int x = x0; x < x0 + count; ++x, d += Bytes)
        yuvPixel<Bytes>(d, ys[x], us[x / 2], vs[x / 2]);
}

template <int Bytes>
void yv12ToRgb(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
               int height) {
    if (!dst || !y || !u || !v || width <= 0 || height == 0)
        return;
    const Walk w = walk(width, height);
    // The kernel call has no way to pass a flip, and 16-pixel steps must cover the width exactly;
    // other pictures take the scalar loop.
    if (Bytes == 4 && !w.map.flip && width % 16 == 0 && w.rows > 0) {
        // Whole rows of 16-pixel steps: the SIMD kernel gives the same bytes.
        dud::platform::yuv420ToBgr0Sse2(y, u, v, width, w.rows, dst);
        return;
    }
    for (int r = 0; r < w.rows; ++r) {
        const size_t c = size_t(w.map.chroma(r)) * w.cStride;
        yv12RowToRgb<Bytes>(dst + size_t(r) * width * Bytes, y + size_t(w.map.luma(r)) * width,
                            u + c, v + c, 0, w.cols);
    }
}

// Turns bottom-up B, G, R pixels into top-down planes, one 2 x 2 block at a time. Going back to
// the same bottom-up layout takes yv12ToRgb with a negative height.
template <int Bytes>
void rgbToYv12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src, int width, int height) {
    if (!y || !u || !v || !src || width <= 0 || height <= 0)
        return;
    const int cols = width / 2 * 2;
    const int rows = height / 2 * 2;
    const int cStride = width / 2;
    const size_t srcStride = size_t(width) * Bytes;
    // With height 5 the pairs are memory rows 4, 3 and 2, 1; row 0, the bottom of the picture, is
    // not read.
    for (int r = 0; r < rows; r += 2) {
        // Bottom-up source: picture row r is memory row height - 1 - r.
        const uint8_t* s0 = src + size_t(height - 1 - r) * srcStride;
        const uint8_t* s1 = src + size_t(height - 2 - r) * srcStride;
        uint8_t* y0 = y + size_t(r) * width;
        uint8_t* y1 = y0 + width;
        uint8_t* uo = u + size_t(r / 2) * cStride;
        uint8_t* vo = v + size_t(r / 2) * cStride;
        for (int x = 0; x < cols; x += 2) {
            int sumB = 0, sumG = 0, sumR = 0;
            const uint8_t* px[4] = {s0 + x * Bytes, s0 + (x + 1) * Bytes, s1 + x * Bytes,
                                    s1 + (x + 1) * Bytes};
            // Same order as px, so k pairs each source pixel with its own luma byte.
            uint8_t* out[4] = {y0 + x, y0 + x + 1, y1 + x, y1 + x + 1};
            for (int k = 0; k < 4; ++k) {
                const int b = px[k][0], g = px[k][1], rr = px[k][2];
                *out[k] = uint8_t(((66 * rr + 129 * g + 25 * b) >> 8) + 16);
                sumB += b;
                sumG += g;
                sumR += rr;
            }
            // The shift by 10 divides by 256 for the weights and by 4 for the summed pixels. The
            // weights add up to zero, so any grey gives exactly 128; pure blue gives (112 * 1020
            // >> 10) + 128 = 239.
            uo[x / 2] = uint8_t(((112 * sumB - 74 * sumG - 38 * sumR) >> 10) + 128);
            vo[x / 2] = uint8_t(((112 * sumR - 94 * sumG - 18 * sumB) >> 10) + 128);
        }
    }
}

} // namespace

extern "C" {

// U comes before V in the arguments, although YV12 stores V first in memory.
void gLib_S_YV12_to_YUY2(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                         int width, int height) {
    yv12ToPacked422<false>(dst, y, u, v, width, height);
}

void gLib_S_YV12_to_UYVY(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                         int width, int height) {
    yv12ToPacked422<true>(dst, y, u, v, width, height);
}

void gLib_S_YV12_to_RGB24(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          int width, int height) {
    yv12ToRgb<3>(dst, y, u, v, width, height);
}

void gLib_S_YV12_to_RGB32(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          int width, int height) {
    yv12ToRgb<4>(dst, y, u, v, width, height);
}

void gLib_S_RGB24_to_YV12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src, int width,
                          int height) {
    rgbToYv12<3>(y, u, v, src, width, height);
}

void gLib_S_RGB32_to_YV12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src, int width,
                          int height) {
    rgbToYv12<4>(y, u, v, src, width, height);
}

// Unlike the RGB sources, this one is read top-down.
void gLib_S_YUY2_to_YV12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src, int width,
                         int height) {
    if (!y || !u || !v || !src || width <= 0 || height <= 0)
        return;
    const int cols = width / 8 * 8;
    const int rows = height / 2 * 2;
    const int cStride = width / 2;
    const size_t srcStride = size_t(width) * 2;
    for (int r = 0; r < rows; r += 2) {
        const uint8_t* s0 = src + size_t(r) * srcStride;
        const uint8_t* s1 = s0 + srcStride;
        uint8_t* y0 = y + size_t(r) * width;
        uint8_t* y1 = y0 + width;
        uint8_t* uo = u + size_t(r / 2) * cStride;
        uint8_t* vo = v + size_t(r / 2) * cStride;
        for (int x = 0; x < cols; x += 2) {
            const uint8_t* a = s0 + x * 2;
            const uint8_t* b = s1 + x * 2;
            y0[x] = a[0];
            y0[x + 1] = a[2];
            y1[x] = b[0];
            y1[x + 1] = b[2];
            // The two rows' chroma is averaged rounding down: 100 and 101 give 100.
            uo[x / 2] = uint8_t((a[1] + b[1]) >> 1);
            vo[x / 2] = uint8_t((a[3] + b[3]) >> 1);
        }
    }
}

} // extern "C"

namespace dud::brasko {

// Converts part of a single row, with no checks on pointers or range; dst receives pixel x0 first.
void yv12RowToRgb32(uint8_t* dst, const uint8_t* yRow, const uint8_t* uRow, const uint8_t* vRow,
                    int x0, int count) {
    yv12RowToRgb<4>(dst, yRow, uRow, vRow, x0, count);
}

} // namespace dud::brasko
