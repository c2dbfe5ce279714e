// CPU per live 1080p25 H.264 stream: our RTSP client (CRtspClient writing the channel's video and
// audio rings) beside `ffmpeg -rtsp_transport tcp -i URL -c copy -f null -` on the same kind of
// stream. Both run as their own processes, started together against the RTSP server fixture on
// loopback (each gets its own copy of the stream), and are measured over the same window: CPU
// nanoseconds of all their threads from the scheduler. Both receive the same live rate, so the
// ratio is of CPU over the window. The frames our client wrote into the ring and the packets
// ffmpeg counted in its progress report (which lags by up to half a second, and counts the
// slices of a key frame from this fixture one by one) show that both were streaming. The whole-process CPU (start-up and probing included) is printed as well. The
// fixture's own encoding is in neither figure.
//
//   RtspClientBench [--rounds N] [--seconds S] [--size WxH] [--fps N]
//   RtspClientBench --client URL       one client into ring (0,0,0) until SIGTERM (used by the bench)

#include "BenchSupport.h"

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>
#include <platform/Process.h>
#include <skelldar/CRtspClient.h>
#include <skelldar/CRtspInfo.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace dud::bench;

namespace {

int runClient(const std::string& url) {
    // Blocked before any thread starts, so only sigwait sees them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    CShmEncVideo_DUD video(0, 0, 0, true);
    CShmEncAudio_DUD audio(0, 0, 0, true);
    CRtspInfo info;
    info.m_pVideoRing = &video;
    info.m_pVideoHeader = video.m_F_p_GetData();
    info.m_pAudioRing = &audio;
    info.m_pAudioHeader = audio.m_F_p_GetData();
    info.m_sUrl = url;
    info.m_nTransport = CRtspInfo::emTrans_TCP;
    CRtspClient client;
    client.m_S_Connect(&info);
    int sig = 0;
    sigwait(&stop, &sig);
    client.m_S_Disconnect(true);
    return info.m_nStatus.load() == CRtspInfo::emStat_NeverStreamed ? 1 : 0;
}

// Counts the frames our client writes, reading the ring as a viewer would.
class RingCounter {
public:
    RingCounter() : m_thread([this] { run(); }) {}
    ~RingCounter() {
        m_stop = true;
        m_thread.join();
    }
    RingCounter(const RingCounter&) = delete;
    RingCounter& operator=(const RingCounter&) = delete;
    long frames() const { return m_frames.load(); }

private:
    void run() {
        CShmEncVideo_DUD ring(-1, -1, 0, false);
        while (!m_stop) {
            if (!ring.m_F_p_GetData())
                ring.m_S_Init(0, 0, 0, false);
            else
                while (ring.m_F_p_GetFrameNext(false, false))
                    ++m_frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::atomic<bool> m_stop {false};
    std::atomic<long> m_frames {0};
    std::thread m_thread;
};

// The last "frame=" of ffmpeg's progress file.
long progressFrames(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    long frames = 0;
    while (std::getline(in, line))
        if (line.rfind("frame=", 0) == 0)
            frames = std::atol(line.c_str() + 6);
    return frames;
}

template <typename Pred>
bool waitFor(Pred pred, double seconds) {
    const double end = monotonicSeconds() + seconds;
    while (monotonicSeconds() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

struct Round {
    double oursCpu = 0, ffCpu = 0;          // seconds over the window
    long oursFrames = 0, ffFrames = 0;      // frames (ours) and packets (ffmpeg) over the window
    double oursWhole = 0, ffWhole = 0;      // seconds, whole process
};

bool runRound(const std::string& url, double seconds, int index, Round& r) {
    const std::string progress = dud::test::tempDir() + "/progress" + std::to_string(index);
    const std::string log = dud::test::tempDir() + "/log" + std::to_string(index);
    Spawned ours, ff;
    if (!ours.start(dud::platform::programPath(), {"--client", url}, log + ".ours") ||
        !ff.start(ffmpegPath(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp",
                                 "-i", url, "-c", "copy", "-f", "null", "-progress", progress, "-"},
                  log + ".ffmpeg")) {
        std::fprintf(stderr, "cannot start the clients\n");
        return false;
    }
    RingCounter counter;
    if (!waitFor([&] { return counter.frames() > 0 && progressFrames(progress) > 0; }, 20)) {
        std::fprintf(stderr, "round %d: no stream (ours %ld frames, ffmpeg %ld)\n", index, counter.frames(),
                     progressFrames(progress));
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));   // past the start of both
    const int64_t ours0 = processCpuNs(ours.pid()), ff0 = processCpuNs(ff.pid());
    const long oursF0 = counter.frames(), ffF0 = progressFrames(progress);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const int64_t ours1 = processCpuNs(ours.pid()), ff1 = processCpuNs(ff.pid());
    const long oursF1 = counter.frames(), ffF1 = progressFrames(progress);
    ours.signal(SIGTERM);
    ff.signal(SIGTERM);
    ours.reap();
    ff.reap();
    r.oursCpu = double(ours1 - ours0) / 1e9;
    r.ffCpu = double(ff1 - ff0) / 1e9;
    r.oursFrames = oursF1 - oursF0;
    r.ffFrames = ffF1 - ffF0;
    r.oursWhole = ours.cpuSeconds();
    r.ffWhole = ff.cpuSeconds();
    return ours0 >= 0 && ff0 >= 0 && ours1 >= 0 && ff1 >= 0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--client") == 0)
        return runClient(argv[2]);

    int rounds = 5, fps = 25;
    double seconds = 20;
    std::string size = "1920x1080";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--size"))
            size = argv[i + 1];
        else if (!std::strcmp(argv[i], "--fps"))
            fps = std::atoi(argv[i + 1]);
    }
    if (ffmpegPath().empty()) {
        std::fprintf(stderr, "no ffmpeg on PATH\n");
        return 1;
    }
    dud::test::setUpProcessEnvironment();
    std::atexit(dud::test::cleanUpProcessEnvironment);

    dud::test::ChildProcess server;
    if (!server.start(dud::platform::programFolder() + "/../tests-bin/DudRtspServer",
                      {"--size", size, "--fps", std::to_string(fps), "--audio", "none", "--user", "bench",
                       "--password", "b3nch"})) {
        std::fprintf(stderr, "cannot start DudRtspServer\n");
        return 1;
    }
    const auto line = server.readLine(10000);
    if (!line || line->rfind("PORT ", 0) != 0) {
        std::fprintf(stderr, "DudRtspServer did not say its port\n");
        return 1;
    }
    const std::string url = "rtsp://bench:b3nch@127.0.0.1:" + line->substr(5) + "/stream/CH0";

    std::printf("H.264 %s at %d fps over RTSP/TCP on loopback, %d rounds of %.0f s side by side\n",
                size.c_str(), fps, rounds, seconds);
    std::printf("%-5s %10s %10s %7s %8s %8s %11s %11s %7s\n", "round", "ours ms", "ffmpeg ms", "ratio",
                "ours fr", "ff pkts", "ours whole", "ff whole", "ratio");
    std::vector<double> ratios, wholeRatios, oursPct, ffPct;
    for (int i = 0; i < rounds; ++i) {
        Round r;
        if (!runRound(url, seconds, i, r))
            return 1;
        ratios.push_back(r.oursCpu / r.ffCpu);
        wholeRatios.push_back(r.oursWhole / r.ffWhole);
        oursPct.push_back(100 * r.oursCpu / seconds);
        ffPct.push_back(100 * r.ffCpu / seconds);
        std::printf("%-5d %10.1f %10.1f %7.3f %8ld %8ld %10.3fs %10.3fs %7.3f\n", i, r.oursCpu * 1e3,
                    r.ffCpu * 1e3, ratios.back(), r.oursFrames, r.ffFrames, r.oursWhole, r.ffWhole,
                    wholeRatios.back());
        std::fflush(stdout);
    }
    std::printf("median: ours %.2f %% of a core, ffmpeg %.2f %%; CPU ours/ffmpeg %.3f "
                "(whole process %.3f)\n",
                median(oursPct), median(ffPct), median(ratios), median(wholeRatios));
    server.kill(SIGTERM);
    server.waitExit();
    return 0;
}
