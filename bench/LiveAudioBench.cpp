// The live sound worker's CPU per u-law stream beside the ffmpeg program decoding the same data
// (ffmpeg -f mulaw -ar 8000 -i <data> -f null -). The data is an hour of an 8 kHz tone made with
// ffmpeg; the worker reads it from a real audio ring in items of ten 20 ms frames (as the
// streaming service fills them), decodes it and queues it on ALSA's "null" device. Only the
// worker's steps are timed, not the ring's writer. "core_per_stream" is CPU seconds per second of
// sound; ffmpeg's includes its start-up, which the one-second run shows on its own.
// Run: LiveAudioBench

#include "BenchSupport.h"
#include "LiveAudio.h"
#include "MediaSamples.h"

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmEncAudio.h>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using dud::bench::threadCpuSeconds;

constexpr int kFrameBytes = 160;         // 20 ms of 8 kHz u-law
constexpr int kFramesPerItem = 10;       // what one ring item holds
constexpr int kItemsPerBatch = 8;        // written, then read, well inside the ring's ten items
constexpr int kBytesPerSecond = 8000;

QTemporaryDir* g_scratch = nullptr;

// `seconds` of a 440 Hz tone as raw u-law, made once per length.
const std::string& mulawFile(int seconds) {
    static std::map<int, std::string> files;
    std::string& path = files[seconds];
    if (path.empty()) {
        const std::string out = g_scratch->path().toStdString() + "/tone-" + std::to_string(seconds) + ".ul";
        if (dud::test::runFfmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds), "-f",
                                  "mulaw", "-ar", "8000", "-ac", "1", out},
                                 120000))
            path = out;
    }
    return path;
}

double childrenCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void BM_LiveAudioWorker_PCMU(benchmark::State& state) {
    const int seconds = int(state.range(0));
    const dud::test::Bytes data = dud::test::readFile(mulawFile(seconds));
    if (data.size() < size_t(kBytesPerSecond)) {
        state.SkipWithError("ffmpeg could not make the u-law data");
        return;
    }
    nsDUD::stDef_SYS_INFO sys;
    std::memset(&sys, 0, sizeof sys);
    sys.byAudioSource = 1;
    CShmEncAudio_DUD ring(0, 0, 0, true);
    ring.m_S_ResetBuf();
    ring.m_S_SetCodecName("PCMU");
    dud::console::LiveAudio audio(&sys);
    audio.setCamera(0, 0);
    uint64_t time = 1;
    size_t at = 0;
    // Writes one batch of items (the last frame opens the item after them, completing them).
    auto writeBatch = [&] {
        for (int f = 0; f < kItemsPerBatch * kFramesPerItem + 1; ++f) {
            if (at + kFrameBytes > data.size())
                at = 0;
            ring.m_F_n_Add(time++, data.data() + at, kFrameBytes);
            at += kFrameBytes;
        }
    };
    auto readAll = [&] {
        int items = 0;
        while (audio.step() == 0)
            ++items;
        return items;
    };
    writeBatch();
    readAll();   // the decoder is made and the device opened here
    if (audio.codec() != "PCMU") {
        state.SkipWithError("the worker did not take the stream");
        return;
    }
    const int batches = int(data.size() / (kFrameBytes * (kItemsPerBatch * kFramesPerItem + 1)));
    int64_t items = 0;
    double totalCpu = 0;
    for (auto _ : state) {
        double cpu = 0;
        for (int b = 0; b < batches; ++b) {
            writeBatch();
            const double start = threadCpuSeconds();
            items += readAll();
            cpu += threadCpuSeconds() - start;
        }
        state.SetIterationTime(cpu);
        totalCpu += cpu;
    }
    const double sound = double(items) * kFramesPerItem * kFrameBytes / kBytesPerSecond;
    state.counters["sound_s"] = sound / double(state.iterations());
    state.counters["core_per_stream"] = sound > 0 ? totalCpu / sound : 0;
    audio.stop();
}
BENCHMARK(BM_LiveAudioWorker_PCMU)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegProgram_PCMU(benchmark::State& state) {
    const int seconds = int(state.range(0));
    const std::string& file = mulawFile(seconds);
    if (file.empty()) {
        state.SkipWithError("ffmpeg could not make the u-law data");
        return;
    }
    double totalCpu = 0;
    for (auto _ : state) {
        const double start = childrenCpuSeconds();
        if (!dud::test::runFfmpeg({"-v", "error", "-f", "mulaw", "-ar", "8000", "-i", file, "-f", "null", "-"},
                                  120000)) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        const double cpu = childrenCpuSeconds() - start;
        state.SetIterationTime(cpu);
        totalCpu += cpu;
    }
    state.counters["sound_s"] = seconds;
    state.counters["core_per_stream"] = totalCpu / (double(seconds) * double(state.iterations()));
}
BENCHMARK(BM_FfmpegProgram_PCMU)->Arg(3600)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // A namespace of our own (never a running console's rings) and ALSA's null device.
    dud::bench::usePrivateNamespace();
    setenv("DUD_AUDIO_DEVICE", "null", 1);
    QTemporaryDir scratch;
    g_scratch = &scratch;
    return dud::bench::runBenchmarks(argc, argv);
}
