// From a frame's arrival in the encoded ring to its picture in "DUD_VDEC_..." through the real
// decoder service (the Gallimont program): this bench is the stream writer (H.264 frames paced
// at 25 a second into a CShmEncVideo_DUD ring named "H264" in state 2, parameter sets before
// every key frame) and the viewer (stamping the decode demand and polling the picture's frame
// time every 0.1 ms). The anchor is the decode time of the same frames by the same decoder in
// this process, one thread: the service's own share is the latency beyond it.
//
//   DecodeLatencyBench [--seconds S]      S of measured frames a size, after 3 s of warm-up

#include "BenchSupport.h"
#include "MediaSamples.h"

#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <murrowell/CFfmpegDec_H264.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace dud::bench;
using dud::test::Bytes;
using dud::test::H264Frames;

namespace {

constexpr int kFrameMs = 40;
constexpr double kWarmUp = 3;
constexpr uint64_t kBaseTime = 1700000000000ull;

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The unit without its start code, as the RTSP client stores parameter sets.
Bytes withoutStartCode(const Bytes& unit) {
    size_t i = 0;
    while (i < unit.size() && unit[i] == 0)
        ++i;
    return Bytes(unit.begin() + long(std::min(unit.size(), i + 1)), unit.end());
}

// Milliseconds per frame of the same decoder on this thread, alone.
std::vector<double> decodeTimes(const H264Frames& h, const StreamSize& s) {
    CFfmpegDecV* dec = new CFfmpegDec_H264(0, 0, false);
    const Bytes sps = withoutStartCode(h.sps), pps = withoutStartCode(h.pps);
    dec->m_F_n_SetParamSets(sps.data(), int32_t(sps.size()), pps.data(), int32_t(pps.size()));
    std::vector<uint8_t> out(size_t(s.width) * size_t(s.height) * 3 / 2);
    BITMAPINFOHEADER bh {};
    std::vector<double> ms;
    for (int pass = 0; pass < 2; ++pass)
        for (const Bytes& f : h.frames) {
            const double t0 = monotonicSeconds();
            dec->m_F_n_Decoder({f.data(), int32_t(f.size()), out.data(), s.width * s.height, &bh});
            if (pass == 1)   // the first pass warms the caches
                ms.push_back((monotonicSeconds() - t0) * 1e3);
        }
    dec->m_S_DeleteSelf(&dec);
    return ms;
}

void setState(CShmEncVideo& ring, int32_t state) {
    ring.m_S_SetConnectStat(state);
}

struct Result {
    std::vector<double> latencyMs;
    int fed = 0;
    int seen = 0;
};

Result measure(const H264Frames& h, int camera, double seconds) {
    const int total = int((kWarmUp + seconds) * 1000 / kFrameMs);
    std::vector<std::atomic<double>> added(static_cast<size_t>(total));
    for (auto& a : added)
        a = 0;
    CShmEncVideo_DUD ring(0, camera, 0, true);
    ring.m_S_ResetBuf();
    ring.m_S_SetCodecName("H264");
    const Bytes sps = withoutStartCode(h.sps), pps = withoutStartCode(h.pps);
    setState(ring, 2);

    Result r;
    std::atomic<bool> stop {false};
    std::mutex lock;
    const double start = monotonicSeconds();
    std::thread viewer([&] {
        CShmRunTick demand;
        demand.m_F_n_Init(true);
        CShmDecVideo_DUD picture(-1, -1, 0, false);
        uint64_t last = 0;
        double nextStamp = 0;
        while (!stop.load()) {
            const double now = monotonicSeconds();
            if (now >= nextStamp) {
                demand.m_F_b_StampDemand(0, camera, 0);
                nextStamp = now + kFrameMs / 1e3;
            }
            if (!picture.m_F_p_GetReadData())
                picture.m_S_Init(0, camera, 0, false);
            const uint64_t t = picture.m_F_n_GetFrameTime();
            if (t != last && t >= kBaseTime) {
                last = t;
                const size_t i = size_t((t - kBaseTime) / kFrameMs);
                const double at = i < added.size() ? added[i].load() : 0;
                if (at > 0 && at - start >= kWarmUp) {
                    std::lock_guard g(lock);
                    r.latencyMs.push_back((now - at) * 1e3);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    // The writer: frames at their pace, the stream repeated, parameter sets before each key frame.
    auto due = std::chrono::steady_clock::now();
    for (int i = 0; i < total; ++i) {
        const size_t k = size_t(i) % h.frames.size();
        const uint64_t t = kBaseTime + uint64_t(i) * kFrameMs;
        const Bytes& f = h.frames[k];
        if (h.isKey[k]) {
            ring.m_F_n_AddFrame(t - 2, sps.data(), int(sps.size()), CShmEncVideo::emVal_Frame_SPS);
            ring.m_F_n_AddFrame(t - 1, pps.data(), int(pps.size()), CShmEncVideo::emVal_Frame_PPS);
        }
        if (ring.m_F_n_AddFrame(t, f.data(), int(f.size()),
                                h.isKey[k] ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P)) {
            added[size_t(i)] = monotonicSeconds();
            if (monotonicSeconds() - start >= kWarmUp)
                ++r.fed;
        }
        due += std::chrono::milliseconds(kFrameMs);
        std::this_thread::sleep_until(due);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the last pictures
    stop = true;
    viewer.join();
    setState(ring, 4);
    r.seen = int(r.latencyMs.size());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
    dud::test::setUpProcessEnvironment();
    std::atexit(dud::test::cleanUpProcessEnvironment);
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/system.xml") << "<root><NVR><N000 Type=\"1\" IP=\"127.0.0.1\" CamCount=\""
                                          << std::size(kStreamSizes) << "\"/></NVR></root>";

    std::vector<H264Frames> streams;
    for (const StreamSize& s : kStreamSizes) {
        const std::string& file = h264StreamFile(s);
        if (file.empty()) {
            std::fprintf(stderr, "cannot make the %s stream\n", s.name);
            return 1;
        }
        streams.push_back(dud::test::splitH264(dud::test::readFile(file)));
    }

    dud::test::ChildProcess gallimont;
    if (!gallimont.start(dud::test::binDir() + "/Gallimont", {})) {
        std::fprintf(stderr, "cannot start Gallimont\n");
        return 1;
    }
    std::printf("frame in the ring -> picture in DUD_VDEC through Gallimont, %.0f s a size at 25 fps\n", seconds);
    // "never shown": frames fed whose picture a newer one overtook before the viewer saw it.
    std::printf("%-6s %6s %6s %12s %10s %10s %10s %11s %12s\n", "size", "fed", "shown", "never shown", "median ms",
                "p90 ms", "max ms", "decode ms", "beyond ms");
    for (size_t i = 0; i < std::size(kStreamSizes); ++i) {
        const StreamSize& s = kStreamSizes[i];
        const std::vector<double> decode = decodeTimes(streams[i], s);
        const Result r = measure(streams[i], int(i), seconds);
        if (r.latencyMs.empty()) {
            std::fprintf(stderr, "%s: no picture came\n", s.name);
            return 1;
        }
        const double med = percentile(r.latencyMs, 0.5), dec = percentile(decode, 0.5);
        const int never = std::max(0, r.fed - r.seen);
        std::printf("%-6s %6d %6d %5d %5.1f%% %10.2f %10.2f %10.2f %11.2f %12.2f\n", s.name, r.fed, r.seen, never,
                    r.fed ? 100.0 * never / r.fed : 0.0, med, percentile(r.latencyMs, 0.9),
                    percentile(r.latencyMs, 1.0), dec, med - dec);
        std::fflush(stdout);
    }
    gallimont.kill(SIGTERM);
    gallimont.waitExit();
    removeStreamFiles();
    return 0;
}
