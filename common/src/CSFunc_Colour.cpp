// The colour converters: the kernels of the platform layer, each whole conversion under
// vs_csYuvToRgb.
#include <common/CSFunc.h>

#include <platform/YuvKernels.h>

using dud::platform::PackedFormat;

std::mutex CSFunc::vs_csYuvToRgb;

namespace {

void lockedFromYV12(PackedFormat f, uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                    int32_t width, int32_t height) {
    std::lock_guard lock(CSFunc::vs_csYuvToRgb);
    dud::platform::yv12ToPacked(f, dst, y, u, v, width, height);
}

void lockedToYV12(PackedFormat f, const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int32_t width,
                  int32_t height) {
    std::lock_guard lock(CSFunc::vs_csYuvToRgb);
    dud::platform::packedToYv12(f, src, y, u, v, width, height);
}

} // namespace

void CSFunc::s_S_YV12_to_RGB24(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                               int32_t width, int32_t height) {
    lockedFromYV12(PackedFormat::Rgb24, dst, y, u, v, width, height);
}

void CSFunc::s_S_YV12_to_RGB32(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                               int32_t width, int32_t height) {
    lockedFromYV12(PackedFormat::Rgb32, dst, y, u, v, width, height);
}

void CSFunc::s_S_YV12_to_YUY2(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                              int32_t width, int32_t height) {
    lockedFromYV12(PackedFormat::Yuy2, dst, y, u, v, width, height);
}

void CSFunc::s_S_YV12_to_UYVY(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                              int32_t width, int32_t height) {
    lockedFromYV12(PackedFormat::Uyvy, dst, y, u, v, width, height);
}

void CSFunc::s_S_RGB24_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                               int32_t width, int32_t height) {
    lockedToYV12(PackedFormat::Rgb24, src, y, u, v, width, height);
}

void CSFunc::s_S_RGB32_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                               int32_t width, int32_t height) {
    lockedToYV12(PackedFormat::Rgb32, src, y, u, v, width, height);
}

void CSFunc::s_S_YUY2_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                              int32_t width, int32_t height) {
    lockedToYV12(PackedFormat::Yuy2, src, y, u, v, width, height);
}

void CSFunc::s_S_YUV420_To_ARGB8888_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                         int32_t width, int32_t height, uint8_t* dst) {
    if (!y || !u || !v || !dst || !dud::platform::yuvSizeOk(width, height) || width % 16 != 0)
        return;
    std::lock_guard lock(vs_csYuvToRgb);
    dud::platform::yuv420ToBgr0Sse2(y, u, v, width, height, dst);
}
