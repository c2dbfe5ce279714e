// The players' resident size while 16 slots play for a long time, run by hand on a display:
//   xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb PlayerMemoryBench
//       --player|--console [minutes]
// --player: the standalone player's window (CPBMainWnd) on a recording folder; --console: the
// console player's window (Quillet's main frame) on the test recorder over loopback. 16 cameras of
// D1 H.264 at 25 frames a second (the 10 s stream six times over: a minute each), played at x1
// from the start, paused and played again from the start every 55 s (30 minutes unless told).
// Printed: the resident size (each cycle's median of readings a second apart), the heap's use,
// the play time reached and the CPU time every 55 s, then the resident size at 1, 10, 20 and 30
// minutes and its growth over the last 20 minutes (goal: within 2 MB).

#include "BuildPaths.h"
#include "BenchSupport.h"
#include "MediaSamples.h"

#include "CPBMainWnd.h"
#include "QuilletOnRecorder.h"

#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/PlayEngine.h>

#include <platform/HeapArenas.h>
#include <recfixture/RecFixture.h>
#include <rpbrecorder/RpbRecorder.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <testsupport/TestEnvironment.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kT0 = 1406678400000 + 36'000'000;   // 2014-07-30 10:00 UTC
constexpr int kCameras = 16;
constexpr int kCycleSeconds = 55;
// The console player's commands: search (the selection dialog), pause and play.
constexpr int kConsoleSearch = 1008, kConsolePause = 2011, kConsolePlay = 2012;

// The Qt loop runs for `seconds` (the panes paint, the engine's messages arrive); `each` (may be
// empty) runs between its rounds.
void pump(double seconds, const std::function<void()>& each = {}) {
    const double until = dud::bench::monotonicSeconds() + seconds;
    while (dud::bench::monotonicSeconds() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (each)
            each();
    }
}

// 16 channels of a minute of D1 H.264, key frames with their parameter sets.
bool record(dud::test::RecFixture& fixture) {
    const dud::bench::StreamSize& size = dud::bench::kStreamSizes[1];
    const std::string& stream = dud::bench::h264StreamFile(size);
    if (stream.empty())
        return false;
    const dud::test::H264Frames h = dud::test::splitH264(dud::test::readFile(stream));
    std::vector<dud::test::EncodedFrame> frames;
    for (size_t i = 0; i < h.frames.size(); ++i) {
        dud::test::EncodedFrame f;
        f.key = h.isKey[i];
        if (f.key) {
            f.bytes.insert(f.bytes.end(), h.sps.begin(), h.sps.end());
            f.bytes.insert(f.bytes.end(), h.pps.begin(), h.pps.end());
        }
        f.bytes.insert(f.bytes.end(), h.frames[i].begin(), h.frames[i].end());
        frames.push_back(std::move(f));
    }
    for (int camera = 0; camera < kCameras; ++camera) {
        dud::test::VideoPlan plan;
        plan.channel = camera;
        plan.startMs = kT0;
        plan.seconds = 60;
        plan.fps = 25;
        plan.width = size.width;
        plan.height = size.height;
        plan.camName = "Bench " + std::to_string(camera);
        fixture.writeFrames(plan, frames);
    }
    return true;
}

// Plays for `minutes`, `restart` starting play again from the range's start every cycle; the
// resident size, the play time reached and the CPU time after each.
void measure(const char* what, double minutes, const std::function<void()>& restart,
             const std::function<uint64_t()>& playTime) {
    std::printf("%s, 16 slots of D1 H.264 at x1 for %.0f minutes: resident size\n", what, minutes);
    const double wall0 = dud::bench::monotonicSeconds();
    dud::bench::ResidentTrail trail;
    while (dud::bench::monotonicSeconds() - wall0 < minutes * 60) {
        const double cpu0 = dud::bench::processCpuSeconds();
        restart();
        pump(kCycleSeconds, [&] { trail.tick(); });
        char note[96];
        std::snprintf(note, sizeof note, "played to %+.1f s, CPU %.1f s", (double(playTime()) - double(kT0)) / 1000,
                      dud::bench::processCpuSeconds() - cpu0);
        trail.sample(dud::bench::monotonicSeconds() - wall0, note);
    }
    trail.summary(what);
}

int runPlayer(MyLib::CEnvObj& env, const std::string& root, double minutes) {
    MyLib::CMyRegKey().m_S_WriteSZ("InstallPlayer", "SelPath", root.c_str());
    dud::player::setPlayerFolder(DUD_BIN_DIR);   // the skin beside the program
    CPBMainWnd wnd(&env);
    wnd.m_S_InitWindow();
    wnd.show();
    wnd.m_S_LoadPlainFolder(root.c_str());
    wnd.m_S_ParseCommandLine("utc=1&syear=2014&smon=7&sday=30&shour=10&smin=0&ssec=0&eyear=2014&emon=7&eday=30"
                             "&ehour=10&emin=1&esec=0");
    if (wnd.m_F_r_Engine().m_F_n_SlotCount() != kCameras) {
        std::fprintf(stderr, "the player set up %d slots, not %d\n", wnd.m_F_r_Engine().m_F_n_SlotCount(), kCameras);
        return 1;
    }
    measure("Standalone player", minutes, [&] {
        wnd.OnCommand(dud::player::kCmdPause);
        wnd.m_F_r_Engine().m_S_SetPlayTime(kT0, true);
        wnd.OnCommand(dud::player::kCmdPlay);
    }, [&] { return wnd.m_F_r_Engine().m_F_n_GetPlayTime(); });
    wnd.OnCommand(dud::player::kCmdStop);
    return 0;
}

int runConsole(const std::string& root, double minutes) {
    dud::test::RpbRecorder recorder;
    if (!dud::test::startRecorder(recorder, root))
        return 1;
    std::vector<std::string> cameras;
    for (int c = 0; c < kCameras; ++c)
        cameras.push_back("Bench " + std::to_string(c));
    dud::test::writeRecorderSystemXml("Bench", recorder.port(), cameras);
    CQuilletApp app;
    if (!app.InitInstance())
        return 1;
    CMainFrame* frame = app.m_F_p_Frame();
    frame->resize(1600, 1000);
    CMainFrame::m_S_ParseCmdLine(app, "NVR_ID=1");
    pump(0.4);
    dud::test::selectEveryCamera(frame, kConsoleSearch, kT0, 60);
    dud::consoleplayer::PlayEngine* engine = app.m_F_p_Engine();
    if (!engine || engine->channelCount() != kCameras) {
        std::fprintf(stderr, "the console player set up %d slots, not %d\n", engine ? engine->channelCount() : 0,
                     kCameras);
        return 1;
    }
    measure("Console player", minutes, [&] {
        frame->m_S_OnCommand(kConsolePause);
        engine->setPlayTime(kT0, true);
        frame->m_S_OnCommand(kConsolePlay);
    }, [&] { return engine->playTime(); });
    frame->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As the players run: their main() shares the heap before any thread allocates.
    dud::platform::shareHeapArenas();
    const bool player = argc >= 2 && std::strcmp(argv[1], "--player") == 0;
    const bool console = argc >= 2 && std::strcmp(argv[1], "--console") == 0;
    if (!player && !console) {
        std::fprintf(stderr, "usage: PlayerMemoryBench --player|--console [minutes]\n");
        return 2;
    }
    const double minutes = argc >= 3 ? std::max(1.0, std::atof(argv[2])) : 30.0;
    dud::test::setUpProcessEnvironment();
    setenv("DUD_AUDIO_DEVICE", "null", 0);
    const std::string root = dud::test::tempDir() + "/rec";
    int rc = 1;
    {
        QApplication qapp(argc, argv);
        qapp.setApplicationName(player ? "DudPlayer" : "Quillet");
        dud::test::RecFixture fixture({root});
        if (record(fixture))
            rc = player ? runPlayer(fixture.env(), root, minutes) : runConsole(root, minutes);
    }
    dud::bench::removeStreamFiles();
    dud::test::cleanUpProcessEnvironment();
    return rc;
}
