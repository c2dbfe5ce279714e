// 1920 x 1080 YUV 4:2:0 conversions: the display's scale-and-convert path; our SSE2 kernel against libyuv (as the machine allows, and
// held to 128-bit code) and libswscale, the locked
// YV12 to bottom-up BGR24 converter (libxvidcore) against libswscale, and four threads at once
// with and without the process-wide lock.
#include <common/CSFunc.h>

#include <platform/YuvKernels.h>

#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <xvid.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <random>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080;

// One YV12 block (Y, V, U) of random bytes and a destination, 64-byte aligned like a frame
// from the decoder.
struct Frame {
    std::vector<uint8_t> storage;
    uint8_t* yv12;
    uint8_t* out;
    Frame() : storage(size_t(W) * H * 3 / 2 + size_t(W) * H * 4 + 128) {
        auto align = [](uint8_t* p) {
            return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 63) & ~uintptr_t(63));
        };
        yv12 = align(storage.data());
        out = align(yv12 + size_t(W) * H * 3 / 2);
        std::mt19937 rng(1);
        for (size_t i = 0; i < size_t(W) * H * 3 / 2; ++i)
            yv12[i] = uint8_t(rng());
    }
    const uint8_t* y() const { return yv12; }
    const uint8_t* v() const { return yv12 + W * H; }
    const uint8_t* u() const { return yv12 + W * H + W * H / 4; }
};

void setPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

// Ours, through CSFunc and its process-wide lock.
void BM_Bgra_OurSse2Kernel(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        CSFunc::s_S_YUV420_To_ARGB8888_SSE2(f.y(), f.u(), f.v(), W, H, f.out);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// The same kernel without the lock.
void BM_Bgra_OurSse2KernelWithoutLock(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        dud::platform::yuv420ToBgr0Sse2(f.y(), f.u(), f.v(), W, H, f.out);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

void BM_Bgra_LibyuvI420ToARGB(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        libyuv::I420ToARGB(f.y(), W, f.u(), W / 2, f.v(), W / 2, f.out, W * 4, W, H);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// libyuv held to 128-bit code (SSE2 and SSSE3), the same width as our kernel.
void BM_Bgra_LibyuvI420ToARGB_Ssse3Only(benchmark::State& state) {
    libyuv::MaskCpuFlags(libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 | libyuv::kCpuHasSSSE3);
    BM_Bgra_LibyuvI420ToARGB(state);
    libyuv::MaskCpuFlags(-1);
}

void swscaleFromYuv420(benchmark::State& state, AVPixelFormat to, int bytesPerPixel, bool flip) {
    Frame f;
    SwsContext* c = sws_getContext(W, H, AV_PIX_FMT_YUV420P, W, H, to, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* const src[4] = {f.y(), f.u(), f.v(), nullptr};
    const int srcStride[4] = {W, W / 2, W / 2, 0};
    const int stride = W * bytesPerPixel;
    uint8_t* const dst[4] = {flip ? f.out + size_t(stride) * (H - 1) : f.out, nullptr, nullptr, nullptr};
    const int dstStride[4] = {flip ? -stride : stride, 0, 0, 0};
    for (auto _ : state) {
        sws_scale(c, src, srcStride, 0, H, dst, dstStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(c);
    setPixels(state);
}

void BM_Bgra_Libswscale(benchmark::State& state) {
    swscaleFromYuv420(state, AV_PIX_FMT_BGRA, 4, false);
}

void BM_FlippedBgr24_Libswscale(benchmark::State& state) {
    swscaleFromYuv420(state, AV_PIX_FMT_BGR24, 3, true);
}

// Ours: libxvidcore through CSFunc and its lock.
void BM_FlippedBgr24_OurLockedXvid(benchmark::State& state) {
    Frame f;
    for (auto _ : state) {
        CSFunc::s_S_YV12_to_RGB24(f.out, f.y(), f.u(), f.v(), W, H);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

void BM_FlippedBgr24_XvidWithoutLock(benchmark::State& state) {
    Frame f;
    CSFunc::s_S_YV12_to_RGB24(f.out, f.y(), f.u(), f.v(), W, H);   // initialises libxvidcore once
    xvid_gbl_convert_t c {};
    c.version = XVID_VERSION;
    c.input.csp = XVID_CSP_YV12;
    c.input.plane[0] = f.yv12;
    c.input.stride[0] = W;
    c.output.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
    c.output.plane[0] = f.out;
    c.output.stride[0] = W * 3;
    c.width = W;
    c.height = H;
    for (auto _ : state) {
        xvid_global(nullptr, XVID_GBL_CONVERT, &c, nullptr);
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

// What the display does with a picture: the tile's worker scales the part it keeps to the tile
// (nearest pixel), the GUI thread converts that to 32-bit pixels. A 1080p picture to a tile of a
// 3 x 3 wall (640 x 360) and to a full-screen 1920 x 1080 tile (conversion only); ours through
// the platform kernels, beside the same libyuv calls made directly.
void displayPath(benchmark::State& state, int tw, int th, bool direct) {
    Frame f;
    std::vector<uint8_t> small(size_t(tw) * th * 3 / 2), out(size_t(tw) * th * 4);
    for (auto _ : state) {
        if (direct) {
            const uint8_t* src = f.y();
            if (tw != W || th != H) {
                uint8_t* sv = small.data() + tw * th;
                uint8_t* su = sv + tw * th / 4;
                libyuv::I420Scale(f.y(), W, f.u(), W / 2, f.v(), W / 2, W, H, small.data(), tw, su, tw / 2, sv,
                                  tw / 2, tw, th, libyuv::kFilterNone);
                src = small.data();
                libyuv::I420ToARGB(src, tw, su, tw / 2, sv, tw / 2, out.data(), tw * 4, tw, th);
            } else {
                libyuv::I420ToARGB(f.y(), W, f.u(), W / 2, f.v(), W / 2, out.data(), tw * 4, tw, th);
            }
        } else {
            using namespace dud::platform;
            Yuv420Rect part = yv12Rect(f.yv12, W, H, 0, 0, W, H);
            if (tw != W || th != H) {
                yuv420ToYv12Nearest(part, small.data(), tw, th);
                part = yv12Rect(small.data(), tw, th, 0, 0, tw, th);
            }
            yuv420ToBgra(part, out.data(), tw * 4);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(tw) * th);
}

void BM_Display_OursTo640x360(benchmark::State& state) { displayPath(state, 640, 360, false); }
void BM_Display_LibyuvTo640x360(benchmark::State& state) { displayPath(state, 640, 360, true); }
void BM_Display_OursFullScreen(benchmark::State& state) { displayPath(state, W, H, false); }
void BM_Display_LibyuvFullScreen(benchmark::State& state) { displayPath(state, W, H, true); }

} // namespace

// The display's path, side by side with libyuv.
BENCHMARK(BM_Display_OursTo640x360)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_LibyuvTo640x360)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_OursFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Display_LibyuvFullScreen)->Unit(benchmark::kMicrosecond);
// Single-threaded, side by side.
BENCHMARK(BM_Bgra_OurSse2Kernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bgra_LibyuvI420ToARGB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bgra_LibyuvI420ToARGB_Ssse3Only)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bgra_Libswscale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlippedBgr24_OurLockedXvid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlippedBgr24_Libswscale)->Unit(benchmark::kMicrosecond);
// Four threads at once, each with its own frame, with and without the process-wide lock.
BENCHMARK(BM_Bgra_OurSse2Kernel)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bgra_OurSse2KernelWithoutLock)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlippedBgr24_OurLockedXvid)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FlippedBgr24_XvidWithoutLock)->Threads(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
