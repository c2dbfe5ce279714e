// CPU per live 1080p25 H.264 stream at camera bit rates: our RTSP client (CRtspClient writing the
// channel's video and audio rings) beside `ffmpeg -rtsp_transport tcp -i URL -c copy -f null -`.
// The stream is encoded once per bit rate (7.5 and 1 Mbit/s by default, no B-frames, one key frame
// a second, like a camera) into a file that the RTSP server fixture plays as one shared media, so
// both clients, started together, receive the same packets. Both run as their own processes and
// are measured over the same window: CPU nanoseconds of all their threads from the scheduler. The frames our client wrote into the ring and the packets
// ffmpeg counted in its progress report (which lags by up to half a second, and counts the
// slices of a key frame from this fixture one by one) show that both were streaming. The whole-process CPU (start-up and probing included) is printed as well. The
// fixture's own encoding is in neither figure.
//
//   RtspClientBench [--rounds N] [--seconds S] [--size WxH] [--fps N] [--rates 7500,1000] (kbit/s)
//   RtspClientBench --latency [--seconds S] [--size WxH] [--fps N] [--rates 7500]
//       from the server handing over a picture's last packet to the picture's entry in our ring,
//       and to ffmpeg (`-c copy -f framecrc`, flushed each packet) writing it out, side by side on
//       the shared media; pictures are matched by their bytes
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
#include <mutex>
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

// The stream of one bit rate, encoded once: long enough for a round's start and window.
std::string encodeStream(const std::string& size, int fps, int kbits, double seconds) {
    const std::string path = dud::test::tempDir() + "/stream-" + std::to_string(kbits) + ".mkv";
    const std::string rate = std::to_string(kbits) + "k";
    Spawned enc;
    if (!enc.start(ffmpegPath(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=" + size + ":rate=" + std::to_string(fps), "-t",
                                  std::to_string(int(seconds) + 15), "-c:v", "libx264", "-preset", "veryfast",
                                  "-profile:v", "main", "-bf", "0", "-g", std::to_string(fps), "-b:v", rate,
                                  "-maxrate", rate, "-bufsize", rate, "-pix_fmt", "yuv420p", path},
                   path + ".log"))
        return {};
    enc.reap();
    return path;
}

// The stream of `kbits` encoded once and served as one shared media; its URL, empty on failure.
std::string serveSharedMedia(dud::test::ChildProcess& server, const std::string& size, int fps, int kbits,
                             double seconds, bool stamp) {
    const std::string file = encodeStream(size, fps, kbits, seconds);
    std::vector<std::string> args = {"--file", file, "--user", "bench", "--password", "b3nch"};
    if (stamp)
        args.insert(args.end(), {"--stamp", "1"});
    if (file.empty() || !server.start(dud::platform::programFolder() + "/../tests-bin/DudRtspServer", args)) {
        std::fprintf(stderr, "cannot encode the stream or start DudRtspServer\n");
        return {};
    }
    const auto line = server.readLine(10000);
    if (!line || line->rfind("PORT ", 0) != 0) {
        std::fprintf(stderr, "DudRtspServer did not say its port\n");
        return {};
    }
    return "rtsp://bench:b3nch@127.0.0.1:" + line->substr(5) + "/stream/CH0";
}

int64_t utcNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One picture: when it was sent or arrived (UTC microseconds) and its Annex B bytes.
struct Stamp {
    int64_t us;
    uint64_t bytes;
};

// Collects stamps from a thread until destroyed.
class Stamps {
public:
    void add(Stamp s) {
        std::lock_guard lock(m_mutex);
        m_list.push_back(s);
    }
    std::vector<Stamp> list() const {
        std::lock_guard lock(m_mutex);
        return m_list;
    }

private:
    mutable std::mutex m_mutex; // guards m_list
    std::vector<Stamp> m_list;
};

// Each arrival after `from` matched to the latest send of a picture of the same bytes before it
// (within two seconds); the delays in milliseconds.
std::vector<double> delays(const std::vector<Stamp>& sent, const std::vector<Stamp>& arrived, int64_t from,
                           int64_t slackUs) {
    std::vector<double> out;
    for (const Stamp& a : arrived) {
        if (a.us < from)
            continue;
        const Stamp* best = nullptr;
        for (const Stamp& s : sent)
            if (s.bytes == a.bytes && s.us <= a.us + slackUs && s.us > a.us - 2000000 && (!best || s.us > best->us))
                best = &s;
        if (best)
            out.push_back(double(a.us - best->us) / 1e3);
    }
    return out;
}

double percentileOf(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

int runLatency(const std::string& size, int fps, int kbits, double seconds);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--client") == 0)
        return runClient(argv[2]);
    bool latency = false;

    int rounds = 5, fps = 25;
    double seconds = 20;
    std::string size = "1920x1080", ratesText = "7500,1000";
    for (int i = 1; i < argc; i += 2) {
        if (!std::strcmp(argv[i], "--latency")) {
            latency = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--size"))
            size = argv[i + 1];
        else if (!std::strcmp(argv[i], "--fps"))
            fps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rates"))
            ratesText = argv[i + 1];
    }
    if (ffmpegPath().empty()) {
        std::fprintf(stderr, "no ffmpeg on PATH\n");
        return 1;
    }
    dud::test::setUpProcessEnvironment();
    std::atexit(dud::test::cleanUpProcessEnvironment);

    if (latency)
        return runLatency(size, fps, std::atoi(ratesText.c_str()), seconds);
    std::vector<int> rates;
    for (size_t at = 0; at < ratesText.size();) {
        rates.push_back(std::atoi(ratesText.c_str() + at));
        const size_t comma = ratesText.find(',', at);
        at = comma == std::string::npos ? ratesText.size() : comma + 1;
    }
    for (int kbits : rates) {
        dud::test::ChildProcess server;
        const std::string url = serveSharedMedia(server, size, fps, kbits, seconds, false);
        if (url.empty())
            return 1;

        std::printf("H.264 %s at %d fps, %d kbit/s, one shared media over RTSP/TCP on loopback, %d rounds of "
                    "%.0f s side by side\n",
                    size.c_str(), fps, kbits, rounds, seconds);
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
        std::printf("median at %d kbit/s: ours %.2f %% of a core, ffmpeg %.2f %%; CPU ours/ffmpeg %.3f "
                    "(whole process %.3f)\n",
                    kbits, median(oursPct), median(ffPct), median(ratios), median(wholeRatios));
        server.kill(SIGTERM);
        server.waitExit();
    }
    return 0;
}

namespace {

int runLatency(const std::string& size, int fps, int kbits, double seconds) {
    dud::test::ChildProcess server;
    const std::string url = serveSharedMedia(server, size, fps, kbits, seconds, true);
    if (url.empty())
        return 1;
    std::atomic<bool> stop {false};
    Stamps sent, ours, ff;
    std::thread serverLines([&] {
        while (!stop) {
            const auto l = server.readLine(200);
            unsigned ts = 0;
            long long us = 0;
            unsigned long long bytes = 0, all = 0;
            if (l && std::sscanf(l->c_str(), "SENT %u %lld %llu %llu", &ts, &us, &bytes, &all) == 4) {
                sent.add({us, bytes});
                sent.add({us, all + (uint64_t(1) << 62)});   // ffmpeg's packets carry every unit
            }
        }
    });
    Spawned client;
    dud::test::ChildProcess ffmpeg;
    if (!client.start(dud::platform::programPath(), {"--client", url}, dud::test::tempDir() + "/latency.ours") ||
        !ffmpeg.start(ffmpegPath(), {"-nostdin", "-hide_banner", "-loglevel", "error", "-rtsp_transport", "tcp", "-i",
                                     url, "-c", "copy", "-f", "framecrc", "-flush_packets", "1", "-"})) {
        std::fprintf(stderr, "cannot start the clients\n");
        stop = true;
        serverLines.join();
        return 1;
    }
    std::thread ffLines([&] {
        while (!stop) {
            const auto l = ffmpeg.readLine(200);
            if (!l || l->empty() || (*l)[0] == '#')
                continue;
            const int64_t now = utcNowUs();
            // stream, dts, pts, duration, size, checksum
            long long fields[5] = {};
            if (std::sscanf(l->c_str(), "%lld, %lld, %lld, %lld, %lld", &fields[0], &fields[1], &fields[2], &fields[3],
                            &fields[4]) == 5)
                ff.add({now, uint64_t(fields[4]) + (uint64_t(1) << 62)});
        }
    });
    std::thread ringReader([&] {
        CShmEncVideo_DUD ring(-1, -1, 0, false);
        while (!stop) {
            if (!ring.m_F_p_GetData())
                ring.m_S_Init(0, 0, 0, false);
            else
                while (const nsRecord::st_FrameRef* f = ring.m_F_p_GetFrameNext(false, false))
                    ours.add({int64_t(f->stHeader.nTime) * 1000, f->stHeader.nLen});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int64_t from = utcNowUs() + 3000000;   // past the start of both
    std::this_thread::sleep_for(std::chrono::duration<double>(3 + seconds));
    stop = true;
    client.signal(SIGTERM);
    ffmpeg.kill(SIGTERM);
    client.reap();
    ffmpeg.waitExit();
    serverLines.join();
    ffLines.join();
    ringReader.join();
    server.kill(SIGTERM);
    server.waitExit();

    // What our client said about the stream (whether it wrote pictures as soon as complete).
    std::ifstream said(dud::test::tempDir() + "/latency.ours");
    for (std::string l; std::getline(said, l);)
        if (l.find("CRtspClient") != std::string::npos)
            std::printf("ours: %s\n", l.c_str());
    // Our ring keeps milliseconds: a picture may carry a time up to 1 ms before its true arrival.
    const std::vector<double> oursMs = delays(sent.list(), ours.list(), from, 1000);
    const std::vector<double> ffMs = delays(sent.list(), ff.list(), from, 0);
    std::printf("H.264 %s at %d fps, %d kbit/s, one shared media: last packet handed to the network -> picture "
                "written, %.0f s\n",
                size.c_str(), fps, kbits, seconds);
    std::printf("%-8s %9s %9s %9s %9s\n", "client", "pictures", "median ms", "p90 ms", "max ms");
    std::printf("%-8s %9zu %9.2f %9.2f %9.2f\n", "ours", oursMs.size(), percentileOf(oursMs, 0.5),
                percentileOf(oursMs, 0.9), percentileOf(oursMs, 1.0));
    std::printf("%-8s %9zu %9.2f %9.2f %9.2f\n", "ffmpeg", ffMs.size(), percentileOf(ffMs, 0.5),
                percentileOf(ffMs, 0.9), percentileOf(ffMs, 1.0));
    std::printf("median ours - ffmpeg: %.2f ms\n", percentileOf(oursMs, 0.5) - percentileOf(ffMs, 0.5));
    return oursMs.empty() || ffMs.empty() ? 1 : 0;
}

} // namespace
