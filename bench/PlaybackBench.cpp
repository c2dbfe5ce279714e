// The playback engine, run by hand:
//   PlaybackBench [rounds] [seconds]          (3 rounds of 20 s unless told; seconds in tens)
//   PlaybackBench --memory <minutes> [1080p|D1]
// 1. 16 slots of H.264 (1080p, then D1, 25 fps) at x1 against 16 single-thread `ffmpeg -threads 1
//    -re -i <same stream> -f null -` decodes paced to real time, in alternated rounds (engine first
//    in even rounds, ffmpeg first in odd ones). Both sides get the same work: each channel holds
//    the given seconds of the stream and nothing more, the ffmpeg programs read the same seconds
//    of it, and the engine plays the whole recording, its clock ending the round at the range's
//    end (not a wall-clock limit: a loaded machine only makes the round longer). CPU time per
//    picture decoded, engine over ffmpeg, is the figure (goal: within 1.15x); the pictures each
//    side decoded, the CPU and context switches of each side, and per slot the distance between
//    picture time and play time (95th percentile and maximum) over the engine's rounds are shown
//    with it. The engine only leaves pictures undecoded when a slot falls a whole GOP behind the
//    clock, which the pictures it shows tell.
//    Steady state: the engine is made once before the rounds, so its rounds hold no start-up;
//    ffmpeg's programs start afresh each round, so each round also runs the 16 decodes for one
//    frame (`-frames:v 1`) and subtracts their CPU (the programs' start-up) and their pictures.
// 2. x32 forward over a minute: GOPs loaded against GOPs in the range (only the GOPs that hold
//    step times are read).
// 3. Exporting 10 minutes of that H.264 with G.711 sound to AVI against ffmpeg remuxing the same
//    streams from a QuickTime container into AVI (`-i src.mov -c:v copy -c:a pcm_s16le`), in
//    alternated rounds: wall time (goal: within 2x). The engine is called in this process; ffmpeg
//    is a whole program, so each round also runs the same remux for one frame of each stream
//    and subtracts its wall time (the program's start-up and end), as the decode rounds do. Each
//    side writes a file that is removed before its round, never one it truncates.
// --memory plays the 16 slots over and over for the minutes given and prints the resident size
// (each cycle's median of readings a second apart) and the heap's use every 55 s, at 1, 10, 20 and
// 30 minutes and its growth over the last 20 minutes.

#include "BenchSupport.h"
#include "MediaSamples.h"

#include <corvanel/CPlayBack.h>
#include <corvanel/PlaybackPorts.h>
#include <drumlet/CRecord.h>
#include <platform/HeapArenas.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <sys/resource.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dud::corvanel::kVideo;
constexpr uint64_t kT0 = 1406678400000 + 36'000'000;   // 2014-07-30 10:00 UTC
constexpr int kSlots = 16;
constexpr int kRecordedCopies = 6;   // of the 10 s stream: one minute a channel

long processContextSwitches() {
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `copies` times the sample stream on channel `channel`, 25 frames a second from kT0; key frames
// carry their parameter sets as a recorder stores them.
void recordVideo(MyLib::CEnvObj& env, const dud::test::H264Frames& h, int channel, int copies, int width,
                 int height) {
    MyLib::FILE_HEADER header {};
    std::snprintf(header.szCamName, sizeof header.szCamName, "Bench %d", channel);
    header.nChannel = static_cast<uint8_t>(channel);
    header.nWidth = static_cast<uint16_t>(width);
    header.nHeight = static_cast<uint16_t>(height);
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

// The 10 s stream `copies` times over in one file.
std::string repeatedStream(const std::string& stream10, const std::string& path, int copies) {
    const dud::test::Bytes ten = dud::test::readFile(stream10);
    std::ofstream s(path, std::ios::binary);
    for (int c = 0; c < copies; ++c)
        s.write(reinterpret_cast<const char*>(ten.data()), static_cast<std::streamsize>(ten.size()));
    return path;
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

// An engine with 16 slots over channels first .. first + 15, its range [kT0, end].
struct SixteenSlots {
    MyDef::st_PB_PathInfo paths;
    MyLib::CPlayBack engine;
    std::shared_ptr<EndFlag> ended = std::make_shared<EndFlag>();
    Slots slots;
    std::string mask = "11111";
    SixteenSlots(dud::test::RecFixture& fixture, std::vector<std::string>& roots, int first, uint64_t end)
        : paths {&roots, nullptr, nullptr}, slots(fixture.env(), kSlots, first) {
        engine.m_S_SetSysInfo(&fixture.env(), &paths);
        engine.m_S_SetPorts({}, ended, nullptr);
        engine.m_S_SetPlayInfo(kSlots, slots.info.data(), slots.video.data(), slots.text.data(), kT0, end, mask.data(),
                               nullptr);
    }
    // Plays from the start until the clock reaches the range's end, or `seconds` have passed; the
    // picture lag of every slot is added to `lag`; `each` (may be empty) runs every 10 ms.
    void play(double seconds, std::vector<std::vector<int64_t>>* lag, const std::function<void()>& each = {}) {
        ended->ended = false;
        engine.m_S_SetPlayTime(kT0, true);
        double speed = 1.0;
        engine.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
        const double wall0 = dud::bench::monotonicSeconds();
        while (dud::bench::monotonicSeconds() - wall0 < seconds && !ended->ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (each)
                each();
            const uint64_t t = engine.m_F_n_GetPlayTime();
            if (!lag || t < kT0 + 2000)
                continue;   // the first GOPs are still being read
            for (int i = 0; i < kSlots; ++i) {
                const uint64_t shown = dud::sarnoth::pictureTime(*slots.video[i]);
                (*lag)[i].push_back(static_cast<int64_t>(t) - static_cast<int64_t>(shown));
            }
        }
        engine.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);
    }
};

struct Side {
    std::vector<double> cpu, switches, pictures, wall;
};

// `frames` pictures a channel, in the recording and in `stream`.
void playSixteen(dud::test::RecFixture& fixture, std::vector<std::string>& roots, int firstChannel,
                 const dud::bench::StreamSize& size, const std::string& stream, int frames, int rounds) {
    const double seconds = frames / 25.0;
    // The range ends before the time a next picture would have.
    SixteenSlots sixteen(fixture, roots, firstChannel, kT0 + static_cast<uint64_t>(frames) * 40 - 1);
    std::vector<std::vector<int64_t>> lag(kSlots);
    Side engine, ffmpeg;
    std::vector<double> ffmpegStartUp;
    uint64_t passes = 0, wakeUps = 0;
    const auto engineRound = [&] {
        const double cpu0 = dud::bench::processCpuSeconds(), wall0 = dud::bench::monotonicSeconds();
        const long csw0 = processContextSwitches();
        const uint64_t pictures0 = sixteen.engine.m_F_n_PicturesDecoded();
        // Only a hang reaches the limit.
        sixteen.play(4 * seconds + 60, &lag);
        engine.cpu.push_back(dud::bench::processCpuSeconds() - cpu0);
        engine.wall.push_back(dud::bench::monotonicSeconds() - wall0);
        engine.pictures.push_back(double(sixteen.engine.m_F_n_PicturesDecoded() - pictures0));
        engine.switches.push_back(double(processContextSwitches() - csw0));
        passes += sixteen.engine.m_F_n_PresentPasses();
        wakeUps += sixteen.engine.m_F_n_PacerWakeUps();
    };
    const auto ffmpegRound = [&] {
        const double wall0 = dud::bench::monotonicSeconds();
        std::vector<std::unique_ptr<dud::bench::Spawned>> decoders;
        for (int i = 0; i < kSlots; ++i) {
            decoders.push_back(std::make_unique<dud::bench::Spawned>());
            decoders.back()->start(dud::bench::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-threads", "1",
                                                              "-re", "-i", stream, "-f", "null", "-"});
        }
        double cpu = 0, switches = 0;
        for (auto& d : decoders) {
            d->reap();
            cpu += d->cpuSeconds();
            switches += double(d->contextSwitches());
        }
        ffmpeg.wall.push_back(dud::bench::monotonicSeconds() - wall0);
        // The same 16 programs for one frame: their start-up and end, taken off the round.
        std::vector<std::unique_ptr<dud::bench::Spawned>> starts;
        for (int i = 0; i < kSlots; ++i) {
            starts.push_back(std::make_unique<dud::bench::Spawned>());
            starts.back()->start(dud::bench::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-threads", "1",
                                                            "-i", stream, "-frames:v", "1", "-f", "null", "-"});
        }
        double startUp = 0, startSwitches = 0;
        for (auto& d : starts) {
            d->reap();
            startUp += d->cpuSeconds();
            startSwitches += double(d->contextSwitches());
        }
        ffmpegStartUp.push_back(startUp);
        ffmpeg.cpu.push_back(cpu - startUp);
        ffmpeg.switches.push_back(switches - startSwitches);
        ffmpeg.pictures.push_back(double(kSlots) * (frames - 1));
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            engineRound();
            ffmpegRound();
        } else {
            ffmpegRound();
            engineRound();
        }
        std::printf("  %s round %d: engine CPU %.2f s over %.1f s (%.0f switches, %.0f of %d pictures), 16 ffmpeg -re "
                    "%.2f s over %.1f s (%.0f switches, %.0f pictures) after their one-frame runs' %.2f s\n",
                    size.name, r + 1, engine.cpu.back(), engine.wall.back(), engine.switches.back(),
                    engine.pictures.back(), kSlots * frames, ffmpeg.cpu.back(), ffmpeg.wall.back(),
                    ffmpeg.switches.back(), ffmpeg.pictures.back(), ffmpegStartUp.back());
        std::fflush(stdout);
    }
    std::vector<double> perPictureRatio, engineSwitchRate, ffmpegSwitchRate;
    for (size_t r = 0; r < engine.cpu.size(); ++r) {
        if (engine.pictures[r] > 0)
            perPictureRatio.push_back((engine.cpu[r] / engine.pictures[r]) / (ffmpeg.cpu[r] / ffmpeg.pictures[r]));
        engineSwitchRate.push_back(engine.switches[r] / engine.wall[r]);
        ffmpegSwitchRate.push_back(ffmpeg.switches[r] / ffmpeg.wall[r]);
    }
    const double engineWall = std::accumulate(engine.wall.begin(), engine.wall.end(), 0.0);
    std::printf("16 slots of %s H.264 at x1, %d alternated rounds of the same %.0f s of stream (%d pictures a side)\n"
                "  median CPU per picture decoded, engine over ffmpeg: %.2fx (goal within 1.15x)\n"
                "  median CPU: engine %.2f s for %.0f pictures, 16 paced ffmpeg decodes %.2f s for %.0f pictures "
                "(less their one-frame runs)\n"
                "  median context switches a second: engine %.0f, ffmpeg %.0f; presenter passes %.0f/s, pacer "
                "wake-ups %.0f/s\n",
                size.name, rounds, seconds, kSlots * frames, median(perPictureRatio), median(engine.cpu),
                median(engine.pictures), median(ffmpeg.cpu), median(ffmpeg.pictures), median(engineSwitchRate),
                median(ffmpegSwitchRate), double(passes) / engineWall, double(wakeUps) / engineWall);
    int64_t worstP95 = 0, worstMax = 0;
    for (auto& l : lag) {
        if (l.empty())
            continue;
        std::sort(l.begin(), l.end());
        worstP95 = std::max(worstP95, l[l.size() * 95 / 100]);
        worstMax = std::max(worstMax, l.back());
    }
    std::printf("  play time minus picture time over all slots: worst p95 %lld ms, worst max %lld ms\n",
                static_cast<long long>(worstP95), static_cast<long long>(worstMax));
}

void fastForward(dud::test::RecFixture& fixture, std::vector<std::string>& roots, const dud::test::H264Frames& h) {
    constexpr int kChannel = 41;
    recordVideo(fixture.env(), h, kChannel, kRecordedCopies, 1920, 1080);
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
    Slots slots(fixture.env(), 1, kChannel);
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
                      const std::string& stream10, const std::string& work, int rounds) {
    recordVideo(fixture.env(), h, 40, 60, 1920, 1080);
    fixture.writeAudio({40, dud::test::AudioCodec::G711ULaw, kT0, 600, 200, 600});
    // The same streams in a QuickTime file, as a camera's export would hold them.
    const std::string video = repeatedStream(stream10, work + "/v600.h264", 60), audio = work + "/a600.ulaw";
    {
        std::ofstream a(audio, std::ios::binary);
        for (const auto& block : dud::test::encodeAudio(dud::test::AudioCodec::G711ULaw, 3000, 200))
            a.write(reinterpret_cast<const char*>(block.bytes.data()), static_cast<std::streamsize>(block.bytes.size()));
    }
    const std::string source = work + "/src.mov";
    {
        dud::bench::Spawned mux;
        mux.start(dud::bench::ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-f", "h264", "-r", "25", "-i",
                                             video, "-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", audio, "-c", "copy",
                                             source});
        if (!mux.reap() || mux.exitCode() != 0) {
            std::printf("Export: ffmpeg could not make %s\n", source.c_str());
            return;
        }
    }
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    MyLib::CPlayBack engine;
    engine.m_S_SetSysInfo(&fixture.env(), &paths);
    MyLib::PB_INFO_S camera {};
    camera.Channel = 40;
    const std::string out = work + "/export";
    std::string mask = "11111";
    std::vector<double> ours, theirs;
    bool ok = true;
    std::atomic<int> progress {0};
    const auto engineRound = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        const double t0 = dud::bench::monotonicSeconds();
        ok = engine.m_F_b_ConvertToAvi(out.c_str(), kT0, kT0 + 600'000, &camera, mask.data(), true, 0x7FFFFFFF,
                                       &progress, nullptr, "bench.avi") && ok;
        ours.push_back(dud::bench::monotonicSeconds() - t0);
    };
    std::vector<double> theirsWhole, theirsStartUp;
    // ffmpeg's remux into `file` (removed first), with `limit` added before it; its wall time.
    const auto remux = [&](const std::string& file, std::vector<std::string> limit) {
        fs::remove(file);
        std::vector<std::string> args {"-hide_banner", "-loglevel", "error", "-i", source, "-c:v", "copy", "-c:a",
                                       "pcm_s16le"};
        args.insert(args.end(), limit.begin(), limit.end());
        args.push_back(file);
        dud::bench::Spawned ffmpeg;
        const double t0 = dud::bench::monotonicSeconds();
        ffmpeg.start(dud::bench::ffmpegPath(), args);
        ok = ffmpeg.reap() && ffmpeg.exitCode() == 0 && ok;
        return dud::bench::monotonicSeconds() - t0;
    };
    const auto ffmpegRound = [&] {
        theirsWhole.push_back(remux(work + "/ffmpeg.avi", {}));
        theirsStartUp.push_back(remux(work + "/ffmpeg-one.avi", {"-frames:v", "1", "-frames:a", "1"}));
        theirs.push_back(theirsWhole.back() - theirsStartUp.back());
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            engineRound();
            ffmpegRound();
        } else {
            ffmpegRound();
            engineRound();
        }
    }
    const double mbit = double(fs::file_size(video)) * 8 / 600 / 1e6;
    std::printf("Export of 10 minutes of %.1f Mbit/s 1080p H.264 with G.711 to AVI (%s, progress %d), %d alternated "
                "rounds\n  median wall time: engine %.2f s, ffmpeg remuxing src.mov %.2f s less its one-frame run's "
                "%.2f s (start-up) = %.2f s: %.2fx (goal within 2x); with ffmpeg's start-up counted %.2fx\n",
                mbit, ok ? "done" : "FAILED", progress.load(), rounds, median(ours), median(theirsWhole), median(theirsStartUp),
                median(theirs), median(ours) / median(theirs), median(ours) / median(theirsWhole));
}

// Plays the 16 slots over and over from the start, 55 s at a time; the resident size after each.
void memoryRun(dud::test::RecFixture& fixture, std::vector<std::string>& roots, double minutes, const char* size) {
    SixteenSlots sixteen(fixture, roots, 0, kT0 + kRecordedCopies * 10'000);
    const double wall0 = dud::bench::monotonicSeconds();
    dud::bench::ResidentTrail trail;
    std::printf("16 slots of %s H.264 at x1 for %.1f minutes: resident size\n", size, minutes);
    while (dud::bench::monotonicSeconds() - wall0 < minutes * 60) {
        const double cpu0 = dud::bench::processCpuSeconds();
        sixteen.play(55, nullptr, [&] { trail.tick(); });
        char note[64];
        std::snprintf(note, sizeof note, "CPU %.1f s", dud::bench::processCpuSeconds() - cpu0);
        trail.sample(dud::bench::monotonicSeconds() - wall0, note);
    }
    trail.summary("The engine");
}

} // namespace

int main(int argc, char** argv) {
    // As the players run: their main() shares the heap before any thread allocates.
    dud::platform::shareHeapArenas();
    dud::bench::usePrivateNamespace();
    setenv("DUD_AUDIO_DEVICE", "null", 0);
    if (dud::bench::ffmpegPath().empty()) {
        std::fprintf(stderr, "PlaybackBench: no ffmpeg program on PATH\n");
        return 1;
    }
    const bool memory = argc >= 3 && std::strcmp(argv[1], "--memory") == 0;
    const int rounds = !memory && argc >= 2 ? std::max(1, std::atoi(argv[1])) : 3;
    const int copies = !memory && argc >= 3 ? std::max(1, static_cast<int>(std::lround(std::atof(argv[2]) / 10))) : 2;
    const std::string work = fs::temp_directory_path().string() + "/dud-playback-bench." + std::to_string(getpid());
    fs::create_directories(work);
    std::vector<std::string> roots {work + "/rec"};
    {
        dud::test::RecFixture fixture(roots);
        if (memory) {
            const char* name = argc >= 4 ? argv[3] : "1080p";
            const dud::bench::StreamSize& size =
                std::strcmp(name, "D1") == 0 ? dud::bench::kStreamSizes[1] : dud::bench::kStreamSizes[0];
            const std::string& stream10 = dud::bench::h264StreamFile(size);
            if (stream10.empty())
                return 1;
            const dud::test::H264Frames h = dud::test::splitH264(dud::test::readFile(stream10));
            for (int channel = 0; channel < kSlots; ++channel)
                recordVideo(fixture.env(), h, channel, kRecordedCopies, size.width, size.height);
            memoryRun(fixture, roots, std::atof(argv[2]), size.name);
        } else {
            int first = 0;
            for (const dud::bench::StreamSize& size : dud::bench::kStreamSizes) {
                const std::string& stream10 = dud::bench::h264StreamFile(size);
                if (stream10.empty())
                    return 1;
                const dud::test::H264Frames h = dud::test::splitH264(dud::test::readFile(stream10));
                // The recording holds what ffmpeg reads: the same pictures, nothing beyond them.
                for (int channel = first; channel < first + kSlots; ++channel)
                    recordVideo(fixture.env(), h, channel, copies, size.width, size.height);
                const std::string stream = repeatedStream(stream10, work + "/" + size.name + ".h264", copies);
                playSixteen(fixture, roots, first, size, stream, static_cast<int>(h.frames.size()) * copies, rounds);
                first += kSlots;
            }
            const std::string& stream10 = dud::bench::h264StreamFile(dud::bench::kStreamSizes[0]);
            const dud::test::H264Frames h = dud::test::splitH264(dud::test::readFile(stream10));
            fastForward(fixture, roots, h);
            exportTenMinutes(fixture, roots, h, stream10, work, rounds);
        }
    }
    fs::remove_all(work);
    dud::bench::removeStreamFiles();
    return 0;
}
