// Decode cost of one channel: our H.264 decoder beside the ffmpeg program decoding the same stream
// on one thread (ffmpeg -threads 1 -i <stream> -f null -), both as CPU seconds for the whole
// stream. Streams (10 s at 25 frames a second, a key frame every 2 s, no B-frames, as cameras send
// them) are made with ffmpeg at start-up: 1080p and D1.
//
// MurrowellBench --decode-once=<file.h264> decodes one stream and exits, so that the two whole
// programs can also be timed side by side from outside.

#include "MediaSamples.h"

#include <murrowell/CFfmpegDec_H264.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <time.h>

using namespace murrowell::test;

namespace {

struct Size {
    const char* name;
    int width;
    int height;
};
const Size kSizes[] = {{"1080p", 1920, 1080}, {"D1", 720, 576}};

std::string workDir() {
    static const std::string dir = [] {
        std::string made = (std::filesystem::temp_directory_path() / "dudbench-XXXXXX").string();
        return mkdtemp(made.data()) ? made : std::string();
    }();
    return dir;
}

const std::string& streamFile(const Size& s) {
    static std::map<std::string, std::string> made;
    auto it = made.find(s.name);
    if (it != made.end())
        return it->second;
    const std::string path = workDir() + "/" + s.name + ".h264";
    runFfmpeg({"-f", "lavfi", "-i",
               "testsrc2=size=" + std::to_string(s.width) + "x" + std::to_string(s.height) +
                   ":rate=25",
               "-t", "10", "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-g",
               "50", "-bf", "0", "-pix_fmt", "yuv420p", "-f", "h264", path},
              300000);
    return made[s.name] = path;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Decodes every frame as the decoder service does: parameter sets held apart, output into a
// picture buffer. The number of pictures.
int decodeStream(const H264Frames& h, std::vector<uint8_t>& out, int pixels) {
    CFfmpegDecV* dec = new CFfmpegDec_H264(0, 0, false);
    dec->m_F_n_SetParamSets(h.sps.data(), int32_t(h.sps.size()), h.pps.data(),
                            int32_t(h.pps.size()));
    BITMAPINFOHEADER bh{};
    int pictures = 0;
    for (const Bytes& f : h.frames)
        pictures += dec->m_F_n_Decoder({f.data(), int32_t(f.size()), out.data(), pixels, &bh}) > 0;
    dec->m_S_DeleteSelf(&dec);
    return pictures;
}

void BM_Murrowell_H264(benchmark::State& state) {
    const Size& s = kSizes[state.range(0)];
    const H264Frames h = splitH264(readFile(streamFile(s)));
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
    const Size& s = kSizes[state.range(0)];
    const std::string& file = streamFile(s);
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
    if (!workDir().empty())
        std::filesystem::remove_all(workDir());
    return 0;
}
