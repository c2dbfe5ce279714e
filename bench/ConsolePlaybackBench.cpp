// The console playback library, run by hand:
//   ConsolePlaybackBench [seconds]
// 1. 16 slots from a test recorder (a process of its own) over loopback at x1, against the same
//    16 slots from the local loader in the same run: this process's CPU time (goal: within 1.3x)
//    and per slot the distance between play time and picture time (p95 and maximum; goal: the
//    local loader's).
// 2. GOP fetch latency: one remote source fetching every GOP of a channel one at a time (p50,
//    p95, maximum).

#include "BenchSupport.h"

#include "CRemoteRecordSource.h"
#include "ConsoleSlotOutput.h"

#include <dovrakin/CPlayback.h>

#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dud::dovrakin::internal::ConsoleSlotOutput;
using dud::dovrakin::internal::RemoteTarget;
// The recordings written by main, both play ranges and the GOP index request start at this time
// and must move together.
constexpr uint64_t kT0 = 1406678400000 + 36'000'000;   // 2014-07-30 10:00 UTC
constexpr int kSlots = 16;

// The slot records of one run (blocks `base` .. `base` + 15 are not shared between runs).
struct Records {
    // The engines get raw pointers into these vectors, so the vectors keep their size and a
    // Records object has to outlive the engine using it.
    std::vector<CShmPlaybackCamInfo::stDef_Info> info = std::vector<CShmPlaybackCamInfo::stDef_Info>(kSlots);
    std::vector<std::vector<uint8_t>> video;
    std::vector<CShmPlaybackCamText::stDef_Text> text = std::vector<CShmPlaybackCamText::stDef_Text>(kSlots);
    Records() {
        for (int i = 0; i < kSlots; ++i)
            video.emplace_back(sizeof(CShmPlaybackCamVideo::st_VideoDecInfo) + CShmPlaybackCamVideo::vs_nPictureBytes);
    }
    CShmPlaybackCamVideo::st_VideoDecInfo* picture(int i) {
        return reinterpret_cast<CShmPlaybackCamVideo::st_VideoDecInfo*>(video[i].data());
    }
};

struct Result {
    double cpu = 0;
    std::vector<std::vector<int64_t>> lag = std::vector<std::vector<int64_t>>(kSlots);
};

// Plays from the range start at x1 for `seconds`, sampling each slot's lag.
template <typename Engine>
Result play(Engine& engine, Records& records, int seconds) {
    Result r;
    engine.m_S_SetPlayTime(kT0, true);
    const double cpu0 = dud::bench::processCpuSeconds(), wall0 = dud::bench::monotonicSeconds();
    double speed = 1.0;
    engine.m_S_SetControl(MyLib::CPlayBack::PBC_PLAY, &speed);
    while (dud::bench::monotonicSeconds() - wall0 < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t now = engine.m_F_n_GetPlayTime();
        if (now < kT0 + 2000)
            continue;   // the first GOPs are still on their way
        for (int i = 0; i < kSlots; ++i) {
            // Both times are cast before subtracting, so a picture ahead of the clock gives a
            // negative lag instead of wrapping: play time 5000 and picture time 5040 give -40 ms.
            const uint64_t shown = CShmDecVideo::s_F_n_FrameTimeOf(*records.picture(i));
            r.lag[i].push_back(static_cast<int64_t>(now) - static_cast<int64_t>(shown));
        }
    }
    // CPU time covers the whole process and both engines stay alive through both runs, so one
    // still playing would add to the other's figure.
    engine.m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);
    r.cpu = dud::bench::processCpuSeconds() - cpu0;
    return r;
}

void report(const char* name, Result& r) {
    std::printf("  %s: CPU %.2f s\n", name, r.cpu);
    int64_t worstP95 = 0, worst = 0;
    for (auto& l : r.lag) {
        // A slot has no lags when play time never got 2 s past the start; back() needs at least
        // one.
        if (l.empty())
            continue;
        std::sort(l.begin(), l.end());
        // 2800 lags give index 2660; the integer division keeps the index below the size. Both
        // worst values start at 0, so lags that are all negative show as 0.
        worstP95 = std::max(worstP95, l[l.size() * 95 / 100]);
        worst = std::max(worst, l.back());
    }
    std::printf("    play time minus picture time over the slots: worst p95 %lld ms, max %lld ms\n",
                static_cast<long long>(worstP95), static_cast<long long>(worst));
}

void sixteenSlots(const std::vector<std::string>& roots, int port, int seconds) {
    // Declared before the engines, as are the records and paths, because locals are destroyed in
    // reverse order and the engines are handed pointers to them.
    std::string mask = "11111";
    Records remoteRecords;
    CPlayback remote;
    remote.m_S_SetSysInfo(nullptr, nullptr);
    CPlayback::stDef_SetPlayInfo list;
    list.nChannel = kSlots;
    for (int i = 0; i < kSlots; ++i) {
        remoteRecords.info[i].nCamera = i;
        std::strcpy(remoteRecords.info[i].szAddress, "127.0.0.1");
        remoteRecords.info[i].nPort = port;
        list.pInfo[i] = &remoteRecords.info[i];
        list.pVideo[i] = remoteRecords.picture(i);
        list.pText[i] = &remoteRecords.text[i];
    }
    list.nStartTime = kT0;
    list.nEndTime = kT0 + 3'600'000;
    list.pRecordMask = mask.data();
    remote.m_S_SetPlayInfo(list);

    Records localRecords;
    std::vector<std::string> localRoots = roots;
    MyDef::st_PB_PathInfo paths {&localRoots, nullptr, nullptr};
    MyLib::CPlayBack local;
    local.m_S_SetSysInfo(nullptr, &paths);
    std::vector<std::unique_ptr<dud::corvanel::SlotOutput>> outputs;
    for (int i = 0; i < kSlots; ++i) {
        localRecords.info[i].nCamera = i;
        // The local engine takes output objects instead of a list of pointers. Each is given the
        // same three kinds of record, so play() can read the shown picture in the same way for
        // both engines.
        outputs.push_back(std::make_unique<ConsoleSlotOutput>(&localRecords.info[i], localRecords.picture(i),
                                                              &localRecords.text[i], nullptr, RemoteTarget {}));
    }
    local.m_S_SetPlayInfo(std::move(outputs), kT0, kT0 + 3'600'000, mask.data(), nullptr);

    std::printf("16 slots at x1 for %d s\n", seconds);
    Result l = play(local, localRecords, seconds);
    Result r = play(remote, remoteRecords, seconds);
    report("local loader", l);
    report("remote source", r);
    // 3.9 s against 3.0 s prints 1.30x; a local figure of 0 prints 0.00x rather than dividing by
    // zero.
    std::printf("  CPU remote / local: %.2fx (goal within 1.3x)\n", l.cpu > 0 ? r.cpu / l.cpu : 0.0);
    local.m_S_DelChild();
}

void gopLatency(int port) {
    std::string mask = "11111";
    RemoteTarget target;
    target.host = "127.0.0.1";
    target.port = port;
    dud::dovrakin::internal::CRemoteRecordSource source(target, {});
    source.loadIndex({kT0, kT0 + 3'600'000, mask.data(), 0});
    const uint8_t* index = source.indexTable(dud::corvanel::kVideo);
    if (!index) {
        std::printf("GOP fetch latency: no index\n");
        return;
    }
    uint32_t count = 0;
    // The table begins with its GOP count; memcpy reads it without needing the byte pointer to be
    // aligned for uint32_t.
    std::memcpy(&count, index, 4);
    // Each call asks for a single GOP, so that a batch never holds several and the times stay per
    // GOP.
    for (uint32_t g = 0; g < count; ++g)
        source.prepareGops(dud::corvanel::kVideo, {static_cast<int>(g)});
    std::vector<uint32_t> times = source.m_F_v_BatchTimes();
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    std::printf("GOP fetch latency over loopback, %u GOPs one at a time: p50 %u ms, p95 %u ms, max %u ms\n", count,
                times[times.size() / 2], times[times.size() * 95 / 100], times.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Both variables are set before the recorder and the engines exist, so they are in place
    // whenever these read them. The 0 below keeps an audio device already chosen in the
    // environment.
    dud::bench::usePrivateNamespace();
    setenv("DUD_AUDIO_DEVICE", "null", 0);
    // No argument means 30 s; 5, or a word that is not a number, becomes 10. The floor leaves time
    // to measure after play() has skipped the first 2 s.
    const int seconds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 30;
    const std::string work = fs::temp_directory_path().string() + "/dud-console-playback-bench." + std::to_string(getpid());
    fs::create_directories(work);
    std::vector<std::string> roots {work + "/rec"};
    {
        // The enclosing block ends the fixture's life before the recorder and the engines open the
        // recordings.
        dud::test::RecFixture fixture(roots);
        for (int channel = 0; channel < kSlots; ++channel) {
            dud::test::VideoPlan plan;
            plan.channel = channel;
            plan.startMs = kT0;
            // Five seconds more than the play time, so that playing at x1 stops short of the
            // recording's end.
            plan.seconds = seconds + 5;
            plan.fps = 25;
            // 25 frames at 25 a second make one GOP a second, so 35 GOPs per channel in a default
            // run.
            plan.gopFrames = 25;
            plan.width = 640;
            plan.height = 480;
            fixture.writeVideo(plan);
        }
    }
    dud::test::RpbRecorder recorder;
    dud::test::RpbRecorderOptions options;
    options.roots = roots;
    if (!recorder.start(options)) {
        std::fprintf(stderr, "ConsolePlaybackBench: the test recorder did not start\n");
        return 1;
    }
    sixteenSlots(roots, recorder.port(), seconds);
    gopLatency(recorder.port());
    // Both measurements draw on the recordings in this folder, so it is removed after them.
    fs::remove_all(work);
    return 0;
}
