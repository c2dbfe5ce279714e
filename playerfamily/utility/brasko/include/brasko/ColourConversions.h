#pragma once
// Whole-picture conversions between YV12 planes and the packed layouts YUY2, UYVY, RGB24 (B, G, R)
// and RGB32 (B, G, R, 0). YV12 here is three planes: Y with the width as its row stride, U (Cb) and
// V (Cr) with width / 2. The integer formulas and truncations are fixed; the functions are pure and
// thread-safe (no lock: they keep nothing between calls).
//
// Columns and rows that do not fill a step are left untouched in the destination: YV12 to packed
// works on 8 pixels of 2 rows, RGB to YV12 on 2 x 2 pixels, YUY2 to YV12 on 8 pixels of 2 rows.
// A negative height to the four YV12-to-packed functions flips the picture (the first output row
// is the planes' last row). The RGB sources are bottom-up bitmaps (their last row is the top of the
// picture), the YV12 results top-down. A width or height of 0, or a negative height for the three
// functions that take packed input, converts nothing.

#include <brasko/BraskoExport.h>

#include <cstdint>

extern "C" {
BRASKO_EXPORT void gLib_S_YV12_to_YUY2(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                       const uint8_t* v, int width, int height);
BRASKO_EXPORT void gLib_S_YV12_to_UYVY(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                       const uint8_t* v, int width, int height);
BRASKO_EXPORT void gLib_S_YV12_to_RGB24(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                        const uint8_t* v, int width, int height);
BRASKO_EXPORT void gLib_S_YV12_to_RGB32(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                        const uint8_t* v, int width, int height);
BRASKO_EXPORT void gLib_S_RGB24_to_YV12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src,
                                        int width, int height);
BRASKO_EXPORT void gLib_S_RGB32_to_YV12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src,
                                        int width, int height);
BRASKO_EXPORT void gLib_S_YUY2_to_YV12(uint8_t* y, uint8_t* u, uint8_t* v, const uint8_t* src,
                                       int width, int height);
}

namespace dud::brasko {

// One row pair of YV12 to RGB32 with explicit strides, for callers that convert only part of a
// picture (the renderer's fallback converts the rows and columns its stretch samples).
// Converts `count` pixels starting at column `x0` of rows yRow (and its chroma row cRow).
BRASKO_EXPORT void yv12RowToRgb32(uint8_t* dst, const uint8_t* yRow, const uint8_t* uRow,
                                  const uint8_t* vRow, int x0, int count);

} // namespace dud::brasko
