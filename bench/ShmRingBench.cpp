// The encoded video ring against a plain memcpy into the same mapping, a reader's cost per
// frame, and the memory a freshly created main and sub ring make resident.

#include <consoleshared/CShmEncVideo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Resident shared-memory bytes of this process (RssShmem): pages of the mappings once touched.
long residentBytes() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f))
            if (std::sscanf(line, "RssShmem: %ld kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}

// Writes frames of `frameBytes` into a main ring: other frames while the slot has room, a key
// frame opening the next slot when it has not.
void BM_RingAddFrame(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    CShmEncVideo_DUD ring(0, 0, 0, true);
    ring.m_S_ResetBuf();
    ring.m_S_SetCodecName("MP4V-ES");
    std::vector<uint8_t> frame(static_cast<size_t>(n), 0x5A);
    // Frames a slot takes; the next one is a key frame opening the next slot.
    const uint32_t perSlot = std::min<uint32_t>(ring.m_F_n_GetMaxGopSize() / (20u + n), 180);
    uint64_t t = 1;
    uint32_t inSlot = 0;
    for (auto _ : state) {
        const bool key = inSlot == 0;
        if (!ring.m_F_n_AddFrame(t, frame.data(), n, key ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P))
            state.SkipWithError("frame refused");
        inSlot = inSlot + 1 == perSlot ? 0 : inSlot + 1;
        ++t;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_RingAddFrame)->Arg(64 << 10)->Arg(1 << 20);

// The anchor: the same bytes copied with memcpy into the same mapping's data areas, wrapping
// the same way (no headers, no index records).
void BM_MemcpyIntoMapping(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    CShmEncVideo_DUD ring(0, 1, 0, true);
    auto* data = reinterpret_cast<uint8_t*>(ring.m_F_p_GetData()) + 820 + 908 * 3;
    const size_t slot = ring.m_F_n_GetMaxGopSize();
    std::vector<uint8_t> frame(n, 0x5A);
    size_t s = 0, used = 0;
    for (auto _ : state) {
        if (used + 20 + n > slot) {
            s = (s + 1) % 3;
            used = 0;
        }
        std::memcpy(data + s * slot + used + 20, frame.data(), n);
        benchmark::ClobberMemory();
        used += 20 + n;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}
BENCHMARK(BM_MemcpyIntoMapping)->Arg(64 << 10)->Arg(1 << 20);

// A reader's cost per frame: a group of 150 frames of 16 KB read in place, again and again.
void BM_ReaderPerFrame(benchmark::State& state) {
    CShmEncVideo_DUD w(0, 2, 1, true), r(0, 2, 1, false);
    w.m_S_ResetBuf();
    w.m_S_SetCodecName("H264");
    const uint8_t sps[] = {0x67, 0x42, 0, 0x1e}, pps[] = {0x68, 0xce, 0x3c, 0x80};
    w.m_F_n_AddFrame(0, sps, 4, CShmEncVideo::emVal_Frame_SPS);
    w.m_F_n_AddFrame(0, pps, 4, CShmEncVideo::emVal_Frame_PPS);
    std::vector<uint8_t> frame(16 << 10, 0x33);
    for (int i = 0; i < 150; ++i)
        w.m_F_n_AddFrame(10 + i, frame.data(), static_cast<int>(frame.size()),
                         i == 0 ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P);
    uint64_t sum = 0;
    for (auto _ : state) {
        const nsRecord::st_FrameRef* fh = r.m_F_p_GetFrameNext(false, true);
        if (!fh)
            fh = r.m_F_p_GetFrameNewestFromI();
        sum += fh->stHeader.nTime;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ReaderPerFrame);

// Resident memory made by creating one main and one sub ring (70 MB of mapping), then by
// resetting both, then by writing one 64 KB key frame into each.
void BM_ResidentAfterCreate(benchmark::State& state) {
    for (auto _ : state) {
        const long before = residentBytes();
        CShmEncVideo_DUD main(1, 0, 0, true), sub(1, 0, 1, true);
        const long created = residentBytes() - before;
        main.m_S_ResetBuf();
        sub.m_S_ResetBuf();
        const long reset = residentBytes() - before;
        main.m_S_SetCodecName("JPEG");
        sub.m_S_SetCodecName("JPEG");
        std::vector<uint8_t> frame(64 << 10, 1);
        main.m_F_n_AddFrame(1, frame.data(), static_cast<int>(frame.size()), CShmEncVideo::emVal_Frame_I);
        sub.m_F_n_AddFrame(1, frame.data(), static_cast<int>(frame.size()), CShmEncVideo::emVal_Frame_I);
        const long written = residentBytes() - before;
        state.counters["mapped_KB"] = (CShmEncVideo::s_F_n_MapSize(3, CShmEncVideo::vs_nMaxGopSize_Main) +
                                       CShmEncVideo::s_F_n_MapSize(7, CShmEncVideo::vs_nMaxGopSize_Sec)) / 1024.0;
        state.counters["created_KB"] = created / 1024.0;
        state.counters["reset_KB"] = reset / 1024.0;
        state.counters["written_KB"] = written / 1024.0;
    }
}
BENCHMARK(BM_ResidentAfterCreate)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // Never meet a running console family: a namespace of our own.
    const std::string ns = "bench." + std::to_string(getpid());
    setenv("DUD_NAMESPACE", ns.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
