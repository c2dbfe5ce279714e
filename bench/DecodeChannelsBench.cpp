// How many 1080p25 and D1 H.264 channels this machine decodes in real time: our decoder (one
// CFfmpegDec_H264 per channel, each on its own thread, all in one process as in the decoder
// service) beside as many parallel `ffmpeg -threads 1 -i <same stream> -f null -` programs. All N
// channels start together and decode the whole 10 s stream as fast as they can; N channels are
// real time when the slowest of them reached 25 frames a second (frames over its own wall time),
// in the median of three trials. The largest such N is found for each side by growing and
// halving, steps of the two sides taking turns.
//
//   DecodeChannelsBench [--max N] [--only 1080p|D1]

#include "BenchSupport.h"
#include "MediaSamples.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dud::bench;
using dud::test::H264Frames;

namespace {

constexpr double kFps = 25;

// The slowest channel's frames a second with `n` of our decoders on a thread each.
double oursSlowestFps(const H264Frames& h, const StreamSize& s, int n) {
    std::atomic<int> ready {0};
    std::atomic<bool> go {false};
    std::vector<double> fps(size_t(n), 0);
    std::vector<std::thread> threads;
    double start = 0;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            std::vector<uint8_t> out(size_t(s.width) * size_t(s.height) * 3 / 2);
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            const int pictures = decodeStream(h, out, s.width * s.height);
            fps[size_t(i)] = pictures == int(h.frames.size()) ? pictures / (monotonicSeconds() - start) : 0;
        });
    while (ready.load() < n)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    start = monotonicSeconds();
    go = true;
    for (std::thread& t : threads)
        t.join();
    return *std::min_element(fps.begin(), fps.end());
}

// The same with `n` ffmpeg programs; a program that fails counts as 0.
double ffmpegSlowestFps(const std::string& file, int frames, int n) {
    std::vector<std::unique_ptr<Spawned>> programs;
    std::vector<double> fps(size_t(n), -1);
    const double start = monotonicSeconds();
    for (int i = 0; i < n; ++i) {
        programs.push_back(std::make_unique<Spawned>());
        if (!programs.back()->start(ffmpegPath(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-threads",
                                                   "1", "-i", file, "-f", "null", "-"}))
            fps[size_t(i)] = 0;
    }
    for (int left = n; left > 0;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        left = 0;
        for (int i = 0; i < n; ++i) {
            if (fps[size_t(i)] >= 0)
                continue;
            if (programs[size_t(i)]->poll())
                fps[size_t(i)] = programs[size_t(i)]->exitCode() == 0 ? frames / (monotonicSeconds() - start) : 0;
            else
                ++left;
        }
    }
    return *std::min_element(fps.begin(), fps.end());
}

// The largest n up to `max` whose slowest channel keeps real time; `trial` gives the slowest fps.
struct Search {
    const char* name;
    std::function<double(int)> trial;
    int lo = 0, hi = 0;   // lo passes (0: none known), hi fails (0: none known)
    int next = 1;
    bool done() const { return hi > 0 && hi - lo <= std::max(1, lo / 50); }
    void step(int max) {
        const int n = std::min(next, max);
        // The machine is shared: the median of three trials, so one unlucky one does not decide.
        double runs[3];
        for (double& run : runs)
            run = trial(n);
        std::sort(std::begin(runs), std::end(runs));
        const double slowest = runs[1];
        const bool pass = slowest >= kFps;
        std::printf("  %-7s %4d channels: slowest %6.1f fps %s\n", name, n, slowest, pass ? "real time" : "behind");
        std::fflush(stdout);
        if (pass)
            lo = n;
        else
            hi = n;
        if (pass && n == max)
            hi = n + 1;   // the cap: stop here
        next = hi == 0 ? std::max(n + 1, int(n * 1.25)) : (lo + hi) / 2;
    }
};

} // namespace

int main(int argc, char** argv) {
    int max = 600;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--max"))
            max = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("%ld processors; a channel is real time at %.0f frames a second\n", cores, kFps);
    for (const StreamSize& s : kStreamSizes) {
        if (only && std::strcmp(only, s.name) != 0)
            continue;
        const std::string& file = h264StreamFile(s);
        if (file.empty()) {
            std::fprintf(stderr, "cannot make the %s stream\n", s.name);
            return 1;
        }
        const H264Frames h = dud::test::splitH264(dud::test::readFile(file));
        const int frames = int(h.frames.size());
        Search ours {"ours", [&](int n) { return oursSlowestFps(h, s, n); }};
        Search ff {"ffmpeg", [&](int n) { return ffmpegSlowestFps(file, frames, n); }};
        // One channel alone gives the first guess: the processors' share at 25 frames a second.
        std::printf("%s (%dx%d, %d frames):\n", s.name, s.width, s.height, frames);
        const double single = oursSlowestFps(h, s, 1);
        const int guess = std::max(1, int(double(cores) * single / kFps * 0.9));
        std::printf("  one channel alone: %.1f fps; first guess %d channels\n", single, guess);
        ours.next = ff.next = guess;
        while (!ours.done() || !ff.done()) {
            if (!ours.done())
                ours.step(max);
            if (!ff.done())
                ff.step(max);
        }
        std::printf("%s: ours %d channels, ffmpeg %d channels in real time; ours/ffmpeg %.3f\n\n", s.name, ours.lo,
                    ff.lo, ff.lo > 0 ? double(ours.lo) / ff.lo : 0.0);
        std::fflush(stdout);
    }
    removeStreamFiles();
    return 0;
}
