// Decode cost of one channel: our H.264 decoder beside the ffmpeg program decoding the same stream
// on one thread (ffmpeg -threads 1 -i <stream> -f null -), both as CPU seconds for the whole
// stream. Streams (10 s at 25 frames a second, a key frame every 2 s, no B-frames, as cameras send
// them) are made with ffmpeg at start-up: 1080p and D1.
//
// MurrowellBench --decode-once=<file.h264> decodes one stream and exits, so that the two whole
// programs can also be timed side by side from outside.

#include "BenchSupport.h"
#include "MediaSamples.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

void BM_FfmpegProgram_H264(benchmark::State& state) {
    const StreamSize& s = kStreamSizes[state.range(0)];
    const std::string& file = h264StreamFile(s);
    for (auto _ : state) {
        const double start = childrenCpuSeconds();
        if (!runFfmpeg({"-threads", "1", "-i", file, "-f", "null", "-"}, 120000)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        state.SetIterationTime(childrenCpuSeconds() - start);
    }
    state.SetLabel(s.name);
}

} // namespace

BENCHMARK(BM_Murrowell_H264)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FfmpegProgram_H264)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    const char* once = "--decode-once=";
    if (argc == 2 && std::strncmp(argv[1], once, std::strlen(once)) == 0) {
        const H264Frames h = splitH264(readFile(argv[1] + std::strlen(once)));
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
