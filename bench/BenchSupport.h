#pragma once
// What several benchmarks share: the sample H.264 streams made with the ffmpeg program once per
// run, CPU time of this thread and of other processes, the resident size through a long run, and
// starting a program whose end is reaped with its resource usage.

#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace dud::test {
struct H264Frames;
}

namespace dud::bench {

struct StreamSize {
    const char* name;
    int width;
    int height;
};
inline constexpr StreamSize kStreamSizes[] = {{"1080p", 1920, 1080}, {"D1", 720, 576}};

// A 10 s H.264 stream at 25 frames a second, a key frame every 2 s, no B-frames (as cameras send
// them), made once per run in a temporary folder; empty when ffmpeg failed.
const std::string& h264StreamFile(const StreamSize& size);
// Decodes every frame with a new H.264 decoder as the decoder service does: parameter sets held
// apart, output into `out` (1.5 x `pixels` bytes). The number of pictures.
int decodeStream(const dud::test::H264Frames& frames, std::vector<uint8_t>& out, int pixels);
// Removes the temporary folder of the streams.
void removeStreamFiles();
// The ffmpeg program on PATH, empty when there is none.
std::string ffmpegPath();

// Sets DUD_NAMESPACE to one of this process's own, so that a running console family's shared
// memory is never met.
void usePrivateNamespace();
// Google Benchmark's usual main body; the exit code.
int runBenchmarks(int argc, char** argv);

double threadCpuSeconds();
// CPU time of the whole process, every thread.
double processCpuSeconds();
double monotonicSeconds();
// CPU nanoseconds of every live thread of process `pid` (its scheduler statistics); -1 when gone.
int64_t processCpuNs(pid_t pid);

// The resident size of this process in kB (VmRSS); -1 when unknown.
long residentKb();

// The resident size through a long run in cycles: tick() reads it at most once a second; each
// cycle's sample is the median of its readings (what is in flight at one moment, queued GOPs and
// pictures, comes and goes), printed with the last reading, the cycle's highest, the heap's use
// (in use, held by its arenas, in blocks of their own) and a note. The summary gives the size at
// 1, 10, 20 and 30 minutes (the samples nearest), its growth over the last 20 minutes from sample
// to sample and as the trend of every sample since 10 minutes (goal: within 2 MB).
class ResidentTrail {
public:
    void tick();
    void sample(double seconds, const std::string& note = {});
    void summary(const char* what) const;

private:
    std::vector<long> m_vReadings;
    double m_fLastTick = 0;
    std::vector<std::pair<double, long>> m_vSamples;
};

// A program started with its output streams to `logFile` (or /dev/null); the caller reaps it
// with reap(), which keeps the process's own resource usage.
class Spawned {
public:
    Spawned() = default;
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& logFile = {});
    // Waits for the end; false when it could not be reaped.
    bool reap();
    // Reaps it if it has ended, without waiting; true once it has been reaped.
    bool poll();
    void signal(int sig);
    pid_t pid() const { return pid_; }
    int exitCode() const { return exitCode_; }
    // User plus system seconds of the reaped process.
    double cpuSeconds() const;
    // Its context switches, voluntary (its waits) and involuntary.
    long contextSwitches() const { return usage_.ru_nvcsw + usage_.ru_nivcsw; }

private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    rusage usage_ {};
};

} // namespace dud::bench
