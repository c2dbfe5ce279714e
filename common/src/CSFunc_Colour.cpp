// The colour converters. libxvidcore converts where it can (one contiguous YV12 block into a
// packed picture); libswscale does the rest (separate planes, packed to YV12). All of them,
// and the SSE2 kernel, hold vs_csYuvToRgb for the whole conversion.
#include <common/CSFunc.h>

#include "Yuv420ToBgr0Sse2.h"

#include <memory>
#include <xvid.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

std::mutex CSFunc::vs_csYuvToRgb;

namespace {

constexpr int32_t kMaxSide = 16384;

bool sizeOk(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && width <= kMaxSide &&
           height <= kMaxSide;
}

void initXvid() {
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
    return v == y + lumaBytes && u == v + chromaBytes;
}

bool xvidFromYV12(const uint8_t* y, uint8_t* dst, int csp, int bytesPerPixel, int32_t width,
                  int32_t height) {
    initXvid();
    xvid_gbl_convert_t c {};
    c.version = XVID_VERSION;
    c.input.csp = XVID_CSP_YV12;
    c.input.plane[0] = const_cast<uint8_t*>(y);
    c.input.stride[0] = width;
    c.output.csp = csp;
    c.output.plane[0] = dst;
    c.output.stride[0] = width * bytesPerPixel;
    c.width = width;
    c.height = height;
    return xvid_global(nullptr, XVID_GBL_CONVERT, &c, nullptr) == 0;
}

struct SwsDeleter {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// One cached context for each direction; callers hold vs_csYuvToRgb.
SwsContext* context(std::unique_ptr<SwsContext, SwsDeleter>& slot, AVPixelFormat from,
                    AVPixelFormat to, int32_t width, int32_t height) {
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
    const uint8_t* const src[4] = {y, u, v, nullptr};
    const int srcStride[4] = {width, width / 2, width / 2, 0};
    const int stride = width * bytesPerPixel;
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

std::unique_ptr<SwsContext, SwsDeleter> g_toRgb24, g_toRgb32, g_toYuy2, g_toUyvy;
std::unique_ptr<SwsContext, SwsDeleter> g_fromRgb24, g_fromRgb32, g_fromYuy2;

struct PackedFormat {
    int xvidCsp;           // with XVID_CSP_VFLIP for bottom-up
    AVPixelFormat sws;
    int bytesPerPixel;
    std::unique_ptr<SwsContext, SwsDeleter>* slot;
};

void lockedFromYV12(const PackedFormat& f, uint8_t* dst, const uint8_t* y, const uint8_t* u,
                    const uint8_t* v, int32_t width, int32_t height) {
    if (!dst || !y || !u || !v || !sizeOk(width, height))
        return;
    std::lock_guard lock(CSFunc::vs_csYuvToRgb);
    if (!contiguousYV12(y, u, v, width, height) ||
        !xvidFromYV12(y, dst, f.xvidCsp, f.bytesPerPixel, width, height))
        swsFromYV12(*f.slot, f.sws, dst, f.bytesPerPixel, (f.xvidCsp & XVID_CSP_VFLIP) != 0, y, u, v,
                    width, height);
    if (f.bytesPerPixel == 4)
        clearFourthBytes(dst, width, height);
}

void lockedToYV12(const PackedFormat& f, const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                  int32_t width, int32_t height) {
    if (!src || !y || !u || !v || !sizeOk(width, height))
        return;
    std::lock_guard lock(CSFunc::vs_csYuvToRgb);
    swsToYV12(*f.slot, f.sws, src, f.bytesPerPixel, y, u, v, width, height);
}

} // namespace

void CSFunc::s_S_YV12_to_RGB24(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                               int32_t width, int32_t height) {
    lockedFromYV12({int(XVID_CSP_BGR | XVID_CSP_VFLIP), AV_PIX_FMT_BGR24, 3, &g_toRgb24}, dst, y, u, v,
                   width, height);
}

void CSFunc::s_S_YV12_to_RGB32(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                               int32_t width, int32_t height) {
    lockedFromYV12({XVID_CSP_BGRA, AV_PIX_FMT_BGR0, 4, &g_toRgb32}, dst, y, u, v, width, height);
}

void CSFunc::s_S_YV12_to_YUY2(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                              int32_t width, int32_t height) {
    lockedFromYV12({XVID_CSP_YUY2, AV_PIX_FMT_YUYV422, 2, &g_toYuy2}, dst, y, u, v, width, height);
}

void CSFunc::s_S_YV12_to_UYVY(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                              int32_t width, int32_t height) {
    lockedFromYV12({XVID_CSP_UYVY, AV_PIX_FMT_UYVY422, 2, &g_toUyvy}, dst, y, u, v, width, height);
}

void CSFunc::s_S_RGB24_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                               int32_t width, int32_t height) {
    lockedToYV12({0, AV_PIX_FMT_BGR24, 3, &g_fromRgb24}, src, y, u, v, width, height);
}

void CSFunc::s_S_RGB32_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                               int32_t width, int32_t height) {
    lockedToYV12({0, AV_PIX_FMT_BGR0, 4, &g_fromRgb32}, src, y, u, v, width, height);
}

void CSFunc::s_S_YUY2_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                              int32_t width, int32_t height) {
    lockedToYV12({0, AV_PIX_FMT_YUYV422, 2, &g_fromYuy2}, src, y, u, v, width, height);
}

void CSFunc::s_S_YUV420_To_ARGB8888_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                         int32_t width, int32_t height, uint8_t* dst) {
    if (!y || !u || !v || !dst || !sizeOk(width, height) || width % 16 != 0)
        return;
    std::lock_guard lock(vs_csYuvToRgb);
    dud::colour::yuv420ToBgr0Sse2(y, u, v, width, height, dst);
}
