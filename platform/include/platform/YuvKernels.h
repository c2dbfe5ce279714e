#pragma once
// The picture-format kernels behind the colour converters: YV12 to and from packed pixels over
// libxvidcore and libswscale, and YUV 4:2:0 planes to 32-bit B, G, R, 0 pixels with SSE2
// (BT.601 limited range in 1/64 steps: 74, 102, 25, 52, 129; exact sums, arithmetic shift,
// clamped). The converters share cached contexts: callers serialise every call (CSFunc holds
// its converter lock), and the kernels do nothing when the sizes are refused.

#include <platform/DudPlatformExport.h>

#include <cstdint>

namespace dud::platform {

// The packed layouts. Rgb24 is B, G, R bytes, written bottom-up from YV12 (as a DIB) and read
// top-down into YV12; Rgb32 is B, G, R, 0; Yuy2 and Uyvy are 4:2:2.
enum class PackedFormat { Rgb24 = 1, Rgb32, Yuy2, Uyvy };

// Even sizes above 0, at most 16384 a side: the pictures the converters take.
DUDPLATFORM_EXPORT bool yuvSizeOk(int32_t width, int32_t height);

// YV12 planes (chroma pitch width / 2) into `dst` of width x height packed pixels, by
// libxvidcore: the same bytes whether the planes lie in one block or apart.
DUDPLATFORM_EXPORT void yv12ToPacked(PackedFormat format, uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                     const uint8_t* v, int32_t width, int32_t height);
// Packed pixels into YV12 planes, by libswscale; Uyvy is not taken.
DUDPLATFORM_EXPORT void packedToYv12(PackedFormat format, const uint8_t* src, uint8_t* y, uint8_t* u,
                                     uint8_t* v, int32_t width, int32_t height);

// A rectangle of 4:2:0 planes: Y pointer and pitch, chroma pointers and pitch, size in pixels.
struct Yuv420Rect {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t yPitch = 0;
    int32_t uvPitch = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The part (left, top, width, height) of a YV12 block of `pictureWidth` x `pictureHeight` (Y, V,
// U; chroma pitch half the width), moved and shrunk to even edges so the chroma lines up, and
// clipped to the picture. Empty (width 0) when nothing of it is left.
DUDPLATFORM_EXPORT Yuv420Rect yv12Rect(const uint8_t* block, int32_t pictureWidth, int32_t pictureHeight,
                                       int32_t left, int32_t top, int32_t width, int32_t height);

// `src` scaled to `width` x `height` (even, above 0) into the YV12 block `dst` by the nearest
// pixel: only the pixels the result keeps are read. Libyuv.
DUDPLATFORM_EXPORT bool yuv420ToYv12Nearest(const Yuv420Rect& src, uint8_t* dst, int32_t width, int32_t height);

// `src` into top-down B, G, R, 255 pixels (BT.601 limited range), `pitch` bytes a row. Libyuv.
DUDPLATFORM_EXPORT bool yuv420ToBgra(const Yuv420Rect& src, uint8_t* dst, int32_t pitch);

// Top-down B, G, R, 0 pixels, 16 pixels of two rows a step (32 where the processor has AVX2:
// the same bytes). Width a multiple of 16 above 0, height even above 0; the caller checks.
DUDPLATFORM_EXPORT void yuv420ToBgr0Sse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t width,
                                         int32_t height, uint8_t* dst);

} // namespace dud::platform
