/*
 * Makes H.264 samples with ffmpeg, decodes them, reads clocks and /proc, and runs child programs
 * for the benchmarks. The streams live in one temporary folder, created on first need, and a map
 * remembers each path, so removeStreamFiles belongs after the last use of a stream. The memory
 * trail gathers readings between two samples, reduces them to a median and derives the trend from
 * those medians. A child goes through start, then reap or poll; its exit code and usage are valid
 * only after that.
 */
#include "BenchSupport.h"

#include "MediaSamples.h"

#include <murrowell/CFfmpegDec_H264.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace dud::bench {

namespace {

// mkdtemp replaces the X's inside the string itself, so the name is kept only on success; after a
// failure `dir` stays empty and the next call tries again.
std::string& workDir() {
    static std::string dir;
    if (dir.empty()) {
        std::string made = (std::filesystem::temp_directory_path() / "dudbench-XXXXXX").string();
        if (mkdtemp(made.data()))
            dir = made;
    }
    return dir;
}

} // namespace

const std::string& h264StreamFile(const StreamSize& s) {
    // A failure is remembered too, as an empty path, so ffmpeg runs at most once per size name.
    // Map nodes do not move, so returned references stay valid as sizes are added.
    static std::map<std::string, std::string> made;
    auto it = made.find(s.name);
    if (it != made.end())
        return it->second;
    const std::string path = workDir() + "/" + s.name + ".h264";
    const bool ok = dud::test::runFfmpeg(
        {"-f", "lavfi", "-i",
         "testsrc2=size=" + std::to_string(s.width) + "x" + std::to_string(s.height) + ":rate=25", "-t",
         "10", "-c:v", "libx264", "-preset", "veryfast", "-profile:v", "main", "-g", "50", "-bf", "0",
         "-pix_fmt", "yuv420p", "-f", "h264", path},
        300000);
    return made[s.name] = ok ? path : std::string();
}

int decodeStream(const dud::test::H264Frames& h, std::vector<uint8_t>& out, int pixels) {
    CFfmpegDecV* dec = new CFfmpegDec_H264(0, 0, false);
    dec->m_F_n_SetParamSets(h.sps.data(), int32_t(h.sps.size()), h.pps.data(), int32_t(h.pps.size()));
    BITMAPINFOHEADER bh {};
    int pictures = 0;
    for (const dud::test::Bytes& f : h.frames)
        pictures += dec->m_F_n_Decoder({f.data(), int32_t(f.size()), out.data(), pixels, &bh}) > 0;
    dec->m_S_DeleteSelf(&dec);
    return pictures;
}

void usePrivateNamespace() {
    const std::string ns = "bench." + std::to_string(getpid());
    // The 1 replaces an inherited value; programs launched later by Spawned::start get the new one
    // through environ.
    setenv("DUD_NAMESPACE", ns.c_str(), 1);
}

int runBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void removeStreamFiles() {
    if (!workDir().empty())
        std::filesystem::remove_all(workDir());
}

std::string ffmpegPath() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Counts the calling thread alone, so both readings of an interval must come from the same thread.
double threadCpuSeconds() {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double monotonicSeconds() {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // In a line such as `VmRSS:   5120 kB`, atol skips the blanks after the six-character label
    // and stops before the unit.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void ResidentTrail::tick() {
    const double now = monotonicSeconds();
    if (now - m_fLastTick < 1)
        return;
    m_fLastTick = now;
    m_vReadings.push_back(residentKb());
}

void ResidentTrail::sample(double seconds, const std::string& note) {
    const struct mallinfo2 heap = mallinfo2();
    const long last = residentKb();
    // A cycle without a tick falls back on the current reading, so the median has at least one
    // value.
    std::vector<long> readings = m_vReadings.empty() ? std::vector<long> {last} : m_vReadings;
    m_vReadings.clear();
    std::sort(readings.begin(), readings.end());
    // An even count takes the upper middle: 100, 104, 110, 200 gives index 2, so 110.
    m_vSamples.emplace_back(seconds, readings[readings.size() / 2]);
    std::printf("  %6.0f s: %ld kB (cycle median of %zu readings; last %ld, highest %ld; heap: %zu kB in use, %zu kB "
                "held, %zu kB in blocks of their own)%s%s\n",
                seconds, m_vSamples.back().second, readings.size(), last, readings.back(), heap.uordblks / 1024,
                heap.arena / 1024, heap.hblkhd / 1024, note.empty() ? "" : ", ", note.c_str());
    std::fflush(stdout);
}

void ResidentTrail::summary(const char* what) const {
    if (m_vSamples.empty())
        return;
    // The strict comparison keeps the earlier sample on a tie: of 570 s and 630 s, minute 10 picks
    // 570 s. A short run gets its nearest sample, printed with its real time.
    const auto at = [&](double minute) {
        std::pair<double, long> best = m_vSamples.front();
        for (const auto& s : m_vSamples)
            if (std::abs(s.first - minute * 60) < std::abs(best.first - minute * 60))
                best = s;
        return best;
    };
    const auto first = at(1), ten = at(10), twenty = at(20), last = m_vSamples.back();
    // The samples' trend from the 10-minute one on (least squares), as growth over 20 minutes: a
    // single sample also holds what is in flight at that moment.
    double n = 0, st = 0, sr = 0, stt = 0, str = 0;
    for (const auto& s : m_vSamples)
        if (s.first >= ten.first) {
            n += 1;
            st += s.first;
            sr += double(s.second);
            stt += s.first * s.first;
            str += s.first * double(s.second);
        }
    // The slope is in kB per second, times 1200 for 20 minutes: 50000, 50300 and 50600 kB at 600,
    // 1200 and 1800 s give 0.5, so +600 kB. A single sample has no trend and gives 0 instead of
    // dividing by zero.
    const double slope = n > 1 && n * stt - st * st > 0 ? (n * str - st * sr) / (n * stt - st * st) : 0;
    std::printf("  %s: %ld kB at %.1f min, %ld kB at %.1f min, %ld kB at %.1f min, %ld kB at %.1f min; over the last "
                "%.1f minutes %+ld kB, trend %+.0f kB per 20 minutes (goal within 2048 kB)\n",
                what, first.second, first.first / 60, ten.second, ten.first / 60, twenty.second, twenty.first / 60,
                last.second, last.first / 60, (last.first - ten.first) / 60, last.second - ten.second, slope * 1200);
    std::fflush(stdout);
}

int64_t processCpuNs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    int64_t total = 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        // The first number is the thread's time on a CPU in nanoseconds. Threads that have ended
        // drop out of the sum, so a later total can be smaller than an earlier one.
        std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
        int64_t ns = 0;
        if (in >> ns)
            total += ns;
    }
    closedir(dir);
    return total;
}

// SIGKILL cannot be ignored, so the wait that follows ends and no zombie is left behind.
Spawned::~Spawned() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap();
    }
}

bool Spawned::start(const std::string& program, const std::vector<std::string>& args,
                    const std::string& logFile) {
    std::vector<std::string> all {program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers refer to the strings in `all`, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = logFile.empty() ? "/dev/null" : logFile;
    // The child runs these in order: descriptor 1 must be open before 2 becomes a copy of it.
    // O_APPEND adds to an existing log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    pid_ = pid;
    exitCode_ = -1;
    return true;
}

bool Spawned::reap() {
    if (pid_ <= 0)
        return false;
    int status = 0;
    pid_t got;
    do
        got = wait4(pid_, &status, 0, &usage_);
    while (got < 0 && errno == EINTR);
    // Cleared even when the wait failed, so that no later signal goes to a pid the system may have
    // given to another process.
    pid_ = -1;
    if (got < 0)
        return false;
    // Exit status 3 stays 3; an end by SIGKILL (9) becomes 137, as shells report it.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Spawned::poll() {
    // Without a running child the stored code answers: 0 or more once reaped, -1 when none was
    // started.
    if (pid_ <= 0)
        return exitCode_ >= 0;
    int status = 0;
    const pid_t got = wait4(pid_, &status, WNOHANG, &usage_);
    if (got == 0 || (got < 0 && errno == EINTR))
        return false;
    pid_ = -1;
    // A failed wait counts as an end with code 255, so that a loop around poll() finishes.
    exitCode_ = got < 0 ? 255 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

void Spawned::signal(int sig) {
    if (pid_ > 0)
        ::kill(pid_, sig);
}

// Zero until the child is reaped, as wait4 fills the usage. Microseconds are summed before
// dividing, so 700000 + 600000 carries over to 1.3 s.
double Spawned::cpuSeconds() const {
    return double(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
           double(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
}

} // namespace dud::bench
