// The player family's picture work beside FFmpeg's, side by side:
// - YV12 to RGB32 at 1920 x 1080 on one core: Brasko's conversion against libswscale's;
// - dewarping a 1920 x 1920 fisheye picture (modes 6 and 2, table already built) against the
//   ffmpeg program's v360 filter (fisheye in, flat out, bilinear) on the same picture with the same
//   number of filter threads; the program's per-frame wall time is (31 frames - 1 frame) / 30, so
//   its start-up and table building drop out;
// - writing 10 minutes of 4 Mbit/s H.264 frames as AVI: CRecordToAvi from memory against
//   "ffmpeg -c copy" of the same stream from a file (in the page cache), wall time.

#include "BenchSupport.h"
#include "MediaSamples.h"
#include "SyntheticFisheye.h"

#include <brasko/CDewraping.h>
#include <brasko/ColourConversions.h>
#include <oskavel/CRecordToAvi.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

using dud::bench::monotonicSeconds;

// ---- colour

constexpr int CW = 1920, CH = 1080;

// Noise over the luma and both chroma planes, w*h*3/2 bytes: 3,110,400 for 1920 x 1080. The
// generator's seed is fixed, so both colour benchmarks convert exactly the same bytes.
std::vector<uint8_t> randomYv12(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    std::mt19937 rng(1);
    for (auto& b : p)
        b = uint8_t(rng());
    return p;
}

void BM_Yv12ToRgb32_Brasko(benchmark::State& state) {
    const auto src = randomYv12(CW, CH);
    std::vector<uint8_t> out(size_t(CW) * CH * 4);
    // YV12 stores V straight after luma and U last. At 1920 x 1080 luma ends at byte 2,073,600,
    // where V starts, and U starts 518,400 bytes later at 2,592,000.
    const uint8_t* v = src.data() + CW * CH;
    const uint8_t* u = v + CW * CH / 4;
    for (auto _ : state) {
        gLib_S_YV12_to_RGB32(out.data(), src.data(), u, v, CW, CH);
        // Makes the compiler treat the output as read elsewhere, so it cannot drop or merge the
        // writes of successive rounds.
        benchmark::ClobberMemory();
    }
    // Counts pixels as items, so the reported rate is pixels a second and can be compared directly
    // with the other converter's.
    state.SetItemsProcessed(state.iterations() * int64_t(CW) * CH);
}

void BM_Yv12ToRgb32_Swscale(benchmark::State& state) {
    const auto src = randomYv12(CW, CH);
    std::vector<uint8_t> out(size_t(CW) * CH * 4);
    // Built once ahead of the loop, so its set-up isn't timed. Source and destination sizes are
    // equal, which leaves only the colour conversion to measure; BGR0 takes four bytes a pixel, as
    // `out` is sized for.
    SwsContext* sws = sws_getContext(CW, CH, AV_PIX_FMT_YUV420P, CW, CH, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    // swscale is told YUV420P, whose plane order is Y, U, V, while the buffer holds V first. The
    // second pointer therefore skips to 5/4 of the luma area and the third goes back to its end;
    // swapping them would exchange the two colour channels.
    const uint8_t* planes[3] = {src.data(), src.data() + CW * CH * 5 / 4, src.data() + CW * CH};
    const int strides[3] = {CW, CW / 2, CW / 2};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {CW * 4};
    for (auto _ : state) {
        sws_scale(sws, planes, strides, 0, CH, dst, dstStride);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    state.SetItemsProcessed(state.iterations() * int64_t(CW) * CH);
}

// ---- dewarping

constexpr int DS = 1920;

// The dewarper's worker count for a picture this large.
int dewarpThreads() { return int(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1u, 4u)); }

// Drawn on the first call and kept for the process, so both dewarping benchmarks get the same
// picture. Both call it before their loops, which keeps the drawing out of the timings.
const std::vector<uint8_t>& fisheyePicture() {
    static const std::vector<uint8_t> pic = dud::test::syntheticFisheye(
        DS, DS, [](double X, double Y) { return dud::test::checkerboard(X, Y, 0.25); });
    return pic;
}

// The process id keeps runs at the same time apart. Within one process the same name gives the
// same path again, which main() relies on to delete the long stream.
std::string tempPath(const char* name) {
    return "/tmp/dud-bench-" + std::to_string(getpid()) + "-" + name;
}

void BM_Dewarp_Brasko(benchmark::State& state) {
    const auto& src = fisheyePicture();
    std::vector<uint8_t> dst(src.size());
    Yqx_Def::CAM_FISHEYE_INFO_S lens{};
    lens.mode = int(state.range(0));
    lens.CenterX = lens.CenterY = 0.5f;
    lens.P4 = 1.0f;
    CDewraping dewarp;
    // One dewarp runs here untimed, so the loop below measures repeated pictures with the same
    // lens and size, not first-use work. A refusal ends the benchmark before any time is recorded.
    if (!dewarp.m_F_b_Init(lens, DS, DS) || !dewarp.m_F_b_Dewrap(src.data(), dst.data(), &lens)) {
        state.SkipWithError("dewarper refused the picture");
        return;
    }
    for (auto _ : state) {
        const double start = monotonicSeconds();
        dewarp.m_F_b_Dewrap(src.data(), dst.data(), &lens);
        state.SetIterationTime(monotonicSeconds() - start);
    }
    // The count is worked out by dewarpThreads(), not asked of the dewarper. The same function
    // feeds ffmpeg's -filter_threads, so it has to follow the dewarper's own rule for the two
    // sides to stay comparable.
    state.SetLabel("mode " + std::to_string(lens.mode) + ", threads " + std::to_string(dewarpThreads()));
}

// Wall time of one whole ffmpeg process, start-up included, or -1 if it failed. -stream_loop
// counts extra passes over the one-picture input, hence frames - 1: 31 frames ask for 30 repeats.
double ffmpegV360Seconds(const std::string& input, int frames) {
    const double start = monotonicSeconds();
    // Raw video has no header, so pixel format and size must stand before -i. The null output
    // discards the pictures, which keeps encoding and disk writes out of the time.
    const bool ok = dud::test::runFfmpeg(
        {"-nostdin", "-loglevel", "error", "-stream_loop", std::to_string(frames - 1), "-f", "rawvideo",
         "-pix_fmt", "yuv420p", "-s", std::to_string(DS) + "x" + std::to_string(DS), "-i", input,
         "-filter_threads", std::to_string(dewarpThreads()), "-vf",
         "v360=input=fisheye:output=flat:ih_fov=180:iv_fov=180:h_fov=90:v_fov=90:interp=linear", "-f", "null",
         "-"},
        300000);
    return ok ? monotonicSeconds() - start : -1;
}

void BM_Dewarp_FfmpegV360(benchmark::State& state) {
    // The same picture, as yuv420p (U before V).
    const auto& pic = fisheyePicture();
    const std::string input = tempPath("fisheye.yuv");
    {
        // The inner scope closes the file, so everything is flushed before ffmpeg opens it.
        std::ofstream out(input, std::ios::binary);
        const size_t area = size_t(DS) * DS;
        out.write(reinterpret_cast<const char*>(pic.data()), std::streamsize(area));
        // U lies behind V in the source: with an area of 3,686,400 bytes it is read from offset
        // 4,608,000, then V from 3,686,400, each 921,600 bytes long.
        out.write(reinterpret_cast<const char*>(pic.data() + area * 5 / 4), std::streamsize(area / 4));
        out.write(reinterpret_cast<const char*>(pic.data() + area), std::streamsize(area / 4));
    }
    for (auto _ : state) {
        const double one = ffmpegV360Seconds(input, 1);
        const double many = ffmpegV360Seconds(input, 31);
        if (one < 0 || many < 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        // For example, 2.0 s for one frame and 5.0 s for 31 give 3.0 / 30 = 0.1 s a frame. The
        // clamp keeps timing noise from producing a negative time.
        state.SetIterationTime(std::max(0.0, many - one) / 30.0);
    }
    // Also reached after a failed run, because the error path leaves the loop and not the
    // function.
    std::remove(input.c_str());
    state.SetLabel("threads " + std::to_string(dewarpThreads()));
}

// ---- AVI writing

constexpr int kAviSeconds = 600;
// The ffmpeg command lines spell the same rate out as 25, so a change here has to be made there as
// well.
constexpr int kFps = 25;

// 2 s of 4 Mbit/s H.264 (1280 x 720, a key frame a second, no B-frames), repeated to 10 minutes.
struct AviSource {
    // Stays empty, like `frames`, when the stream could not be made; the benchmarks test `frames`
    // before using either.
    std::string file;                       // the 10-minute stream, for ffmpeg
    std::vector<dud::test::Bytes> frames;   // the 2-second part, key frames with their parameter sets
    std::vector<bool> key;
    size_t bytes = 0;                       // of the whole 10 minutes
};

// Runs the encoder once, on the first call, and shares the result between both AVI benchmarks. A
// failure is kept too, so both then skip. The long file outlives the benchmarks and is deleted by
// main().
const AviSource& aviSource() {
    static const AviSource source = [] {
        AviSource s;
        const std::string part = tempPath("part.264");
        // Without B-frames the coded order is also the display order, so frames can be handed to
        // the writer one after another with evenly rising times.
        if (!dud::test::runFfmpeg({"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "testsrc2=size=1280x720:rate=25", "-t", "2", "-vf", "noise=alls=12:allf=t",
                                   "-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-maxrate", "4M",
                                   "-bufsize", "2M", "-g", "25", "-bf", "0", "-y", part}))
            return s;
        const dud::test::Bytes stream = dud::test::readFile(part);
        std::remove(part.c_str());
        const dud::test::H264Frames h = dud::test::splitH264(stream);
        for (size_t i = 0; i < h.frames.size(); ++i) {
            dud::test::Bytes f;
            // splitH264() hands the parameter sets over separately; putting them before each key
            // frame lets decoding start at any of them, including the start of every repetition.
            if (h.isKey[i]) {
                f.insert(f.end(), h.sps.begin(), h.sps.end());
                f.insert(f.end(), h.pps.begin(), h.pps.end());
            }
            f.insert(f.end(), h.frames[i].begin(), h.frames[i].end());
            s.frames.push_back(std::move(f));
            s.key.push_back(h.isKey[i]);
        }
        s.file = tempPath("ten-minutes.264");
        std::ofstream out(s.file, std::ios::binary);
        const int repeats = kAviSeconds / 2;
        // 600 / 2 = 300 passes over the part. At 4 Mbit/s that comes to about 300 MB.
        for (int r = 0; r < repeats; ++r)
            for (const auto& f : s.frames)
                out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        s.bytes = size_t(out.tellp());
        return s;
    }();
    return source;
}

void BM_AviWrite_CRecordToAvi(benchmark::State& state) {
    const AviSource& s = aviSource();
    if (s.frames.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    // Describes the compressed stream to the writer; biSizeImage is the size of an uncompressed
    // 24-bit picture, 2,764,800 bytes.
    MyLib::BITMAPINFO bi{};
    bi.bmiHeader.biWidth = 1280;
    bi.bmiHeader.biHeight = 720;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = 0x34363248;   // "H264"
    bi.bmiHeader.biSizeImage = 1280 * 720 * 3;
    const std::string out = tempPath("ours.avi");
    for (auto _ : state) {
        const double start = monotonicSeconds();
        // Created inside the timed span, so each iteration pays for opening, writing and closing a
        // new file, as each ffmpeg run does.
        MyLib::CRecordToAvi avi;
        if (!avi.m_F_n_CreateAviFile(out.c_str(), &bi, kFps, nullptr)) {
            state.SkipWithError("cannot create the AVI file");
            break;
        }
        for (int r = 0; r < kAviSeconds / 2; ++r)
            for (size_t i = 0; i < s.frames.size(); ++i) {
                // Every write is followed by exactly one m_S_CalNextVideoTime(), repeats included,
                // so the 300 passes form one continuous recording.
                avi.m_S_WriteVideo(s.frames[i].data(), int(s.frames[i].size()), s.key[i]);
                avi.m_S_CalNextVideoTime();
            }
        // Closing counts towards the time; the failure check and the deletions below do not.
        avi.m_S_CloseAviFile();
        state.SetIterationTime(monotonicSeconds() - start);
        if (avi.m_F_b_Failed())
            state.SkipWithError("the write failed");
        std::remove(out.c_str());
        // Replaces the last three letters, "avi" by "srt", to clear a subtitle file beside the
        // video as well. If there is none, remove() just fails without effect.
        std::remove((out.substr(0, out.size() - 3) + "srt").c_str());
    }
    state.counters["MB"] = double(s.bytes) / 1e6;
    state.counters["Mbit/s"] = double(s.bytes) * 8 / kAviSeconds / 1e6;
}

void BM_AviWrite_FfmpegCopy(benchmark::State& state) {
    const AviSource& s = aviSource();
    if (s.frames.empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    const std::string out = tempPath("ffmpeg.avi");
    for (auto _ : state) {
        const double start = monotonicSeconds();
        // A bare H.264 stream has no container timing, so the input rate must be given. With -c
        // copy the frames are only repackaged, which makes this the counterpart of the in-memory
        // writer.
        if (!dud::test::runFfmpeg({"-nostdin", "-loglevel", "error", "-f", "h264", "-framerate", "25", "-i",
                                   s.file, "-c", "copy", "-y", out},
                                  300000)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(monotonicSeconds() - start);
        std::remove(out.c_str());
    }
}

} // namespace

BENCHMARK(BM_Yv12ToRgb32_Brasko)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Yv12ToRgb32_Swscale)->Unit(benchmark::kMillisecond);
// The arguments arrive as state.range(0), the lens mode. With UseManualTime the result comes from
// SetIterationTime(), not from the library's own clock.
BENCHMARK(BM_Dewarp_Brasko)->Arg(6)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Each iteration starts two ffmpeg processes and dewarps 1 + 31 frames, so few iterations suffice.
BENCHMARK(BM_Dewarp_FfmpegV360)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AviWrite_CRecordToAvi)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AviWrite_FfmpegCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A hand-written main, because the shared ten-minute stream may go only after the last benchmark
// has run. If a filter left the AVI benchmarks out, the file was never made and the removal does
// nothing.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(tempPath("ten-minutes.264").c_str());
    return 0;
}
