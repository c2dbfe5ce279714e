// The playback engine, run by hand:
//   PlaybackBench
// 1. 16 slots of 1080p 25 fps H.264 at x1 for 60 s: the engine's CPU time against 16 single-thread
//    `ffmpeg -threads 1 -i <same stream> -f null -` decodes side by side (goal: within 1.3x), and
//    per slot the distance between picture time and play time (95th percentile and maximum).
// 2. x32 forward over the same minute: GOPs loaded against GOPs in the range (only the GOPs that
//    hold step times are read).
// 3. Exporting 10 minutes of that H.264 with G.711 sound to AVI against ffmpeg writing the same
//    streams into AVI (-c:v copy -c:a pcm_s16le, the sound decoded to PCM): wall time (goal:
//    within 2x).

#include "BenchSupport.h"
#include "MediaSamples.h"

#include <corvanel/CPlayBack.h>
#include <corvanel/PlaybackPorts.h>
#include <drumlet/CRecord.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dud::corvanel::kVideo;
constexpr uint64_t kT0 = 1406678400000 + 36'000'000;   // 2014-07-30 10:00 UTC
constexpr int kSlots = 16;

double processCpuSeconds() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// `copies` times the sample stream on channel `channel`, 25 frames a second from kT0; key frames
// carry their parameter sets as a recorder stores them.
void recordVideo(MyLib::CEnvObj& env, const dud::test::H264Frames& h, int channel, int copies) {
    MyLib::FILE_HEADER header {};
    std::snprintf(header.szCamName, sizeof header.szCamName, "Bench %d", channel);
    header.nChannel = static_cast<uint8_t>(channel);
    header.nWidth = 1920;
    header.nHeight = 1080;
    header.nFourCC = dud::drumlet::fourCC("H264");
    MyLib::CRecord writer(&env);
    std::vector<uint8_t> frame;
    int n = 0;
    for (int c = 0; c < copies; ++c)
        for (size_t i = 0; i < h.frames.size(); ++i, ++n) {
            frame.clear();
            if (h.isKey[i]) {
                frame.insert(frame.end(), h.sps.begin(), h.sps.end());
                frame.insert(frame.end(), h.pps.begin(), h.pps.end());
            }
            frame.insert(frame.end(), h.frames[i].begin(), h.frames[i].end());
            writer.m_S_Write(MyLib::RECORD_VIDEO, &header, kT0 + static_cast<uint64_t>(n) * 40, frame.data(),
                             static_cast<unsigned>(frame.size()), h.isKey[i], 1, 0);
        }
}

class EndFlag : public dud::corvanel::Notifier {
public:
    void post(int wParam, intptr_t) override { ended = ended || wParam == 3; }
    void send(int, intptr_t) override {}
    std::atomic<bool> ended {false};
};

// Counts the video GOP loads of every source the engine makes.
class CountingSource : public dud::corvanel::RecordingSource {
public:
    CountingSource(std::unique_ptr<RecordingSource> inner, std::atomic<int>& loads) : m_inner(std::move(inner)), m_loads(loads) {}
    void loadIndex(const MyDef::st_PB_SearchInfo& s) override { m_inner->loadIndex(s); }
    const uint8_t* profileTable(int stream) const override { return m_inner->profileTable(stream); }
    const uint8_t* indexTable(int stream) const override { return m_inner->indexTable(stream); }
    int loadGop(int stream, uint32_t gop, char* buffer, int size) override {
        if (stream == kVideo)
            ++m_loads;
        return m_inner->loadGop(stream, gop, buffer, size);
    }

private:
    std::unique_ptr<RecordingSource> m_inner;
    std::atomic<int>& m_loads;
};

struct Slots {
    std::vector<MyLib::PB_INFO_S*> info;
    std::vector<MyLib::VIDEO_D_S*> video;
    std::vector<MyLib::TEXT_S*> text;
    Slots(MyLib::CEnvObj& env, int count, int firstChannel) {
        for (int i = 0; i < count; ++i) {
            info.push_back(env.m_F_p_GetPBShmCamInfo(i, true));
            info.back()->Channel = firstChannel + i;
            video.push_back(env.m_F_p_GetPBVideoDec(i, true));
            text.push_back(env.m_F_p_GetPBShmCamText(i, true));
        }
    }
};

void playSixteen(dud::test::RecFixture& fixture, std::vector<std::string>& roots, const std::string& stream60) {
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CPlayBack engine;
    engine.m_S_SetSysInfo(&fixture.env(), &paths);
    auto ended = std::make_shared<EndFlag>();
    engine.m_S_SetPorts({}, ended, nullptr);
    Slots slots(fixture.env(), kSlots, 0);
    std::string mask = "11111";
    engine.m_S_SetPlayInfo(kSlots, slots.info.data(), slots.video.data(), slots.text.data(), kT0, kT0 + 60'000,
                           mask.data(), nullptr);
    std::vector<std::vector<int64_t>> lag(kSlots);
    const double cpu0 = processCpuSeconds(), wall0 = dud::bench::monotonicSeconds();
    double speed = 1.0;
    engine.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
    while (dud::bench::monotonicSeconds() - wall0 < 60.0 && !ended->ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t play = engine.m_F_n_GetPlayTime();
        if (play < kT0 + 2000)
            continue;   // the first GOPs are still being read
        for (int i = 0; i < kSlots; ++i) {
            const uint64_t shown = std::atomic_ref<uint64_t>(slots.video[i]->Time).load();
            lag[i].push_back(static_cast<int64_t>(play) - static_cast<int64_t>(shown));
        }
    }
    engine.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);
    const double engineCpu = processCpuSeconds() - cpu0;

    std::vector<std::unique_ptr<dud::bench::Spawned>> decoders;
    for (int i = 0; i < kSlots; ++i) {
        decoders.push_back(std::make_unique<dud::bench::Spawned>());
        decoders.back()->start(dud::bench::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-threads", "1", "-i",
                                                          stream60, "-f", "null", "-"});
    }
    double ffmpegCpu = 0;
    for (auto& d : decoders) {
        d->reap();
        ffmpegCpu += d->cpuSeconds();
    }
    std::printf("16 slots of 1080p H.264 at x1 for 60 s\n  engine CPU %.1f s, 16 ffmpeg decodes %.1f s: %.2fx "
                "(goal within 1.3x)\n",
                engineCpu, ffmpegCpu, engineCpu / ffmpegCpu);
    for (int i = 0; i < kSlots; ++i) {
        std::vector<int64_t>& l = lag[i];
        if (l.empty())
            continue;
        std::sort(l.begin(), l.end());
        std::printf("  slot %2d: play time minus picture time p95 %lld ms, max %lld ms\n", i,
                    static_cast<long long>(l[l.size() * 95 / 100]), static_cast<long long>(l.back()));
    }
}

void fastForward(dud::test::RecFixture& fixture, std::vector<std::string>& roots) {
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CPlayBack engine;
    engine.m_S_SetSysInfo(&fixture.env(), &paths);
    auto ended = std::make_shared<EndFlag>();
    std::atomic<int> loads {0};
    engine.m_S_SetPorts(
        [&loads](const MyDef::st_PB_PathInfo* p) {
            return std::make_unique<CountingSource>(dud::corvanel::makeFileSource(p), loads);
        },
        ended, nullptr);
    Slots slots(fixture.env(), 1, 0);
    std::string mask = "11111";
    engine.m_S_SetPlayInfo(1, slots.info.data(), slots.video.data(), slots.text.data(), kT0, kT0 + 60'000, mask.data(),
                           nullptr);
    int64_t first = 0, last = 0;
    engine.m_S_GetSelFileTime(0, &first, &last);
    const int before = loads.load();
    double speed = 32.0;
    engine.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
    const double wall0 = dud::bench::monotonicSeconds();
    while (!ended->ended && dud::bench::monotonicSeconds() - wall0 < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);
    std::printf("x32 forward over 60 s of 2-second GOPs\n  GOPs loaded %d of %d in the range\n", loads.load() - before,
                static_cast<int>((last - 10'000 - first) / 2000 + 1));
}

void exportTenMinutes(dud::test::RecFixture& fixture, std::vector<std::string>& roots, const dud::test::H264Frames& h,
                      const std::string& stream10, const std::string& work) {
    recordVideo(fixture.env(), h, 20, 60);
    fixture.writeAudio({20, dud::test::AudioCodec::G711ULaw, kT0, 600, 200, 600});
    // The same streams as files for ffmpeg.
    const std::string video = work + "/v600.h264", audio = work + "/a600.ulaw";
    {
        const dud::test::Bytes ten = dud::test::readFile(stream10);
        std::ofstream v(video, std::ios::binary);
        for (int c = 0; c < 60; ++c)
            v.write(reinterpret_cast<const char*>(ten.data()), static_cast<std::streamsize>(ten.size()));
        std::ofstream a(audio, std::ios::binary);
        for (const auto& block : dud::test::encodeAudio(dud::test::AudioCodec::G711ULaw, 3000, 200))
            a.write(reinterpret_cast<const char*>(block.bytes.data()), static_cast<std::streamsize>(block.bytes.size()));
    }
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CPlayBack engine;
    engine.m_S_SetSysInfo(&fixture.env(), &paths);
    MyLib::PB_INFO_S camera {};
    camera.Channel = 20;
    const std::string out = work + "/export";
    fs::create_directories(out);
    std::string mask = "11111";
    int progress = 0;
    const double t0 = dud::bench::monotonicSeconds();
    const bool ok = engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 600'000, &camera, mask.data(), true, 0x7FFFFFFF,
                                              &progress, nullptr, "bench.avi");
    const double ours = dud::bench::monotonicSeconds() - t0;
    dud::bench::Spawned ffmpeg;
    const double t1 = dud::bench::monotonicSeconds();
    ffmpeg.start(dud::bench::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "h264", "-r", "25", "-i",
                                            video, "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", audio, "-c:v", "copy",
                                            "-c:a", "pcm_s16le", work + "/ffmpeg.avi"});
    ffmpeg.reap();
    const double theirs = dud::bench::monotonicSeconds() - t1;
    const double mbit = double(fs::file_size(video)) * 8 / 600 / 1e6;
    std::printf("Export of 10 minutes of %.1f Mbit/s H.264 with G.711 to AVI (%s, progress %d)\n"
                "  engine %.2f s, ffmpeg %.2f s: %.2fx (goal within 2x)\n",
                mbit, ok ? "done" : "FAILED", progress, ours, theirs, ours / theirs);
}

} // namespace

int main() {
    dud::bench::usePrivateNamespace();
    setenv("DUD_AUDIO_DEVICE", "null", 0);
    if (dud::bench::ffmpegPath().empty()) {
        std::fprintf(stderr, "PlaybackBench: no ffmpeg program on PATH\n");
        return 1;
    }
    const std::string& stream10 = dud::bench::h264StreamFile(dud::bench::kStreamSizes[0]);
    if (stream10.empty())
        return 1;
    const std::string work = fs::temp_directory_path().string() + "/dud-playback-bench." + std::to_string(getpid());
    fs::create_directories(work);
    std::vector<std::string> roots {work + "/rec"};
    const dud::test::H264Frames h = dud::test::splitH264(dud::test::readFile(stream10));
    const std::string stream60 = work + "/s60.h264";
    {
        const dud::test::Bytes ten = dud::test::readFile(stream10);
        std::ofstream s(stream60, std::ios::binary);
        for (int c = 0; c < 6; ++c)
            s.write(reinterpret_cast<const char*>(ten.data()), static_cast<std::streamsize>(ten.size()));
    }
    {
        dud::test::RecFixture fixture(roots);
        for (int channel = 0; channel < kSlots; ++channel)
            recordVideo(fixture.env(), h, channel, 6);
        playSixteen(fixture, roots, stream60);
        fastForward(fixture, roots);
        exportTenMinutes(fixture, roots, h, stream10, work);
    }
    fs::remove_all(work);
    dud::bench::removeStreamFiles();
    return 0;
}
