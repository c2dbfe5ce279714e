// Decode cost of one channel: our H.264 decoder beside the ffmpeg program decoding the same stream
// on one thread (ffmpeg -threads 1 -i <stream> -f null -), both as CPU seconds for the whole
// stream. Streams (10 s at 25 frames a second, a key frame every 2 s, no B-frames, as cameras send
// them) are made with ffmpeg at start-up: 1080p and D1.
//
// Steady state: our decoder is timed on its own thread, with no start-up in it; the ffmpeg program
// starts afresh each iteration, so each iteration also runs it for one frame (`-frames:v 1`) and
// takes that run's CPU (the program's start-up and end) off. The two whole programs side by side
// (BM_*Program_H264: this program's --decode-once beside ffmpeg) are taken the same way, each less a
// one-frame run of itself, so that start-up does not decide the ratio.
//
// MurrowellBench --decode-once=<file.h264> [--frames=N] decodes one stream (its first N frames)
// and exits.

#include "BenchSupport.h"
#include "MediaSamples.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace dud::test;

namespace {

using dud::bench::decodeStream;
using dud::bench::h264StreamFile;
using dud::bench::kStreamSizes;
using dud::bench::StreamSize;
using dud::bench::threadCpuSeconds;

double childrenCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void BM_Murrowell_H264(benchmark::State& state) {
    const StreamSize& s = kStreamSizes[state.range(0)];
    const H264Frames h = splitH264(readFile(h264StreamFile(s)));
    const int pixels = s.width * s.height;
    std::vector<uint8_t> out(size_t(pixels) * 3 / 2);
    int pictures = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        pictures = decodeStream(h, out, pixels);
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    if (pictures != int(h.frames.size()))
        state.SkipWithError("not every frame gave a picture");
    state.SetLabel(s.name);
    state.counters["frames"] = double(h.frames.size());
}

// CPU seconds of `run` (a child program to its end), less that of `once` (the same for one frame).
template <typename Run>
bool steadyCpu(benchmark::State& state, Run run) {
    const double start = childrenCpuSeconds();
    if (!run(false))
        return false;
    const double whole = childrenCpuSeconds() - start;
    const double oneStart = childrenCpuSeconds();
    if (!run(true))
        return false;
    const double once = childrenCpuSeconds() - oneStart;
    state.SetIterationTime(std::max(whole - once, 1e-6));
    state.counters["startup_s"] = once;
    return true;
}

void BM_FfmpegProgram_H264(benchmark::State& state) {
    const StreamSize& s = kStreamSizes[state.range(0)];
    const std::string& file = h264StreamFile(s);
    for (auto _ : state) {
        const bool ok = steadyCpu(state, [&](bool oneFrame) {
            std::vector<std::string> args = {"-threads", "1", "-i", file};
            if (oneFrame)
                args.insert(args.end(), {"-frames:v", "1"});
            args.insert(args.end(), {"-f", "null", "-"});
            return runFfmpeg(args, 120000);
        });
        if (!ok) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.SetLabel(s.name);
}

// This program's --decode-once: our decoder as a whole program, beside ffmpeg's.
void BM_MurrowellProgram_H264(benchmark::State& state) {
    const StreamSize& s = kStreamSizes[state.range(0)];
    const std::string& file = h264StreamFile(s);
    for (auto _ : state) {
        const bool ok = steadyCpu(state, [&](bool oneFrame) {
            dud::bench::Spawned p;
            std::vector<std::string> args = {"--decode-once=" + file};
            if (oneFrame)
                args.push_back("--frames=1");
            return p.start("/proc/self/exe", args) && p.reap() && p.exitCode() == 0;
        });
        if (!ok) {
            state.SkipWithError("the decode-once program failed");
            break;
        }
    }
    state.SetLabel(s.name);
}

} // namespace

BENCHMARK(BM_Murrowell_H264)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FfmpegProgram_H264)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MurrowellProgram_H264)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    const char* once = "--decode-once=";
    const char* framesOption = "--frames=";
    if ((argc == 2 || argc == 3) && std::strncmp(argv[1], once, std::strlen(once)) == 0) {
        H264Frames h = splitH264(readFile(argv[1] + std::strlen(once)));
        if (argc == 3 && std::strncmp(argv[2], framesOption, std::strlen(framesOption)) == 0)
            h.frames.resize(std::min(h.frames.size(), size_t(std::max(1, std::atoi(argv[2] + std::strlen(framesOption))))));
        const int pixels = 1920 * 1088;
        std::vector<uint8_t> out(size_t(pixels) * 3 / 2);
        return decodeStream(h, out, pixels) == int(h.frames.size()) ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    dud::bench::removeStreamFiles();
    return 0;
}
