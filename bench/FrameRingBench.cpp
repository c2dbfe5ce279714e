// Encoded frames of 100 KB from a writer process to a reader process: the player family's ring
// (CShareFrameQueue on "VE%03d") beside the console's video ring (CShmEncVideo_DUD), with the
// same frames and the same hand-over. The writer inserts frame k once the reader has taken frame
// k - 1 (a counter in a shared page), so every frame crosses; the reader sums its bytes. Frames
// per second from the wall time; CPU per frame of both processes from their rusage.

#include <consoleshared/CShmEncVideo.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareFrameQueue.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFrameBytes = 100 << 10;
constexpr int kKeyEvery = 30;

struct HandOver {
    std::atomic<int64_t> taken {-1}; // the last frame the reader took
    std::atomic<int> stop {0};
};

HandOver* sharedPage() {
    void* p = mmap(nullptr, sizeof(HandOver), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return new (p) HandOver;
}

double cpuSeconds(int who) {
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `write(k)` in a child for frames k = 0, 1, ... each after the reader took k - 1, and
// `read()` (true when a frame was taken) here for the benchmark's iterations.
template <class Write, class Read>
void run(benchmark::State& state, Write write, Read read) {
    HandOver* h = sharedPage();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const pid_t child = fork();
    if (child == 0) {
        for (int64_t k = 0; !h->stop.load(std::memory_order_acquire); ++k) {
            while (h->taken.load(std::memory_order_acquire) < k - 1 && !h->stop.load(std::memory_order_acquire))
                sched_yield();
            write(k);
        }
        _exit(0);
    }
    int64_t frames = 0;
    for (auto _ : state) {
        while (!read())
            sched_yield();
        h->taken.store(frames++, std::memory_order_release);
    }
    h->stop.store(1, std::memory_order_release);
    waitpid(child, nullptr, 0);
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore + cpuSeconds(RUSAGE_CHILDREN);
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["cpu_us_per_frame"] = frames ? cpu * 1e6 / double(frames) : 0;
    state.SetBytesProcessed(frames * int64_t(kFrameBytes));
    munmap(h, sizeof(HandOver));
}

void BM_SarnothRing(benchmark::State& state) {
    MyLib::CEnvObj env;
    env.m_F_n_Init();
    MyLib::CAM_INFO_S* cam = env.m_F_p_GetShmCamInfo(1, true);
    cam->StreamParamA = cam->StreamParamB = 1;
    std::strcpy(cam->VideoStreamTag, "H264");
    CShareFrameQueue reader(&env);
    reader.m_F_n_Init(1, true);
    std::vector<unsigned char> frame(kFrameBytes, 0x5A);
    uint64_t sum = 0;
    run(
        state,
        [&](int64_t k) {
            // The writer process opens the ring through an environment of its own.
            static MyLib::CEnvObj* writerEnv = nullptr;
            static CShareFrameQueue* queue = nullptr;
            if (!queue) {
                writerEnv = new MyLib::CEnvObj;
                writerEnv->m_F_n_Init();
                queue = new CShareFrameQueue(writerEnv);
                queue->m_F_n_Init(1, true);
            }
            queue->m_F_n_InsertFrame(frame.data(), frame.size(), uint64_t(k + 1), k % kKeyEvery == 0, 0);
        },
        [&] {
            const unsigned char* data = nullptr;
            unsigned long length = 0;
            uint64_t time = 0;
            bool key = false;
            if (reader.m_F_n_GetNextFrame(&data, &length, &time, &key) != 1 || time == 0)
                return false;
            for (unsigned long i = 0; i < length; i += 64)
                sum += data[i];
            return true;
        });
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_SarnothRing)->UseRealTime()->MinTime(1.0);

void BM_ConsoleRing(benchmark::State& state) {
    CShmEncVideo_DUD reader(0, 3, 0, true);
    reader.m_S_ResetBuf();
    reader.m_S_SetCodecName("MP4V-ES");
    std::vector<uint8_t> frame(kFrameBytes, 0x5A);
    uint64_t sum = 0;
    bool started = false;
    run(
        state,
        [&](int64_t k) {
            static CShmEncVideo_DUD* writer = nullptr;
            if (!writer)
                writer = new CShmEncVideo_DUD(0, 3, 0, false);
            writer->m_F_n_AddFrame(uint64_t(k + 1), frame.data(), int(frame.size()),
                                   k % kKeyEvery == 0 ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P);
        },
        [&] {
            const nsRecord::st_FrameRef* frame =
                started ? reader.m_F_p_GetFrameNext(false, false) : reader.m_F_p_GetFrameNewestFromI();
            if (!frame)
                return false;
            started = true;
            const uint8_t* data = frame->pPayload;
            for (uint64_t i = 0; i < frame->stHeader.nLen; i += 64)
                sum += data[i];
            return true;
        });
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ConsoleRing)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    // Never meet a running family: a namespace of our own.
    const std::string ns = "bench." + std::to_string(getpid());
    setenv("DUD_NAMESPACE", ns.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
