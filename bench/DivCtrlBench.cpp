// The division worker's 10 ms step over 64 console-like tiles when no new frame arrived: each
// tile takes its camera snapshot, stamps its demand, reads its channel's connection state and the
// decoded picture's frame time, and draws nothing. Beside it the same step over 64 tiles whose
// channel is not streaming and over 64 empty tiles. The goal is microseconds per tile.
// Run: QT_QPA_PLATFORM=offscreen DivCtrlBench

#include <testsupport/TestDivCtrl.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTiles = 64;

// The channels of 64 cameras (recorders 0-3, cameras 0-15 each) in state `stat`, each with a
// decoded 640 x 360 picture when streaming.
struct Channels {
    std::vector<std::unique_ptr<CShmEncVideo_DUD>> rings;
    std::vector<std::unique_ptr<CShmDecVideo_DUD>> pictures;
    explicit Channels(int stat) {
        for (int i = 0; i < kTiles; ++i) {
            auto ring = std::make_unique<CShmEncVideo_DUD>(i / 16, i % 16, 1, true);
            ring->m_S_SetConnectStat(stat);
            rings.push_back(std::move(ring));
            if (stat != 2)
                continue;
            auto picture = std::make_unique<CShmDecVideo_DUD>(i / 16, i % 16, 1, true);
            CShmDecVideo::st_VideoDecInfo* out = picture->m_F_p_GetWriteData();
            out->stBmpInfo = BITMAPINFOHEADER{};
            out->stBmpInfo.biWidth = 640;
            out->stBmpInfo.biHeight = 360;
            out->stBmpInfo.biBitCount = 12;
            out->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
            picture->m_S_PublishFrameTime(1000);
            pictures.push_back(std::move(picture));
        }
    }
};

// A main division of 64 tiles showing the 64 cameras (or none), its worker stopped so that the
// benchmark runs the steps; the first steps draw what there is to draw.
void runStep(benchmark::State& state, bool cameras) {
    QWidget view;
    std::unique_ptr<TestDivManager> manager(startDivManager(view, QSize(1280, 720)));
    TestDivCtrl* division = manager->mainDiv();
    stDef_WndView_CamList list;
    for (int i = 0; cameras && i < kTiles; ++i)
        list.push_back({i / 16, i % 16, "camera"});
    division->CWndDivCtrl_Base::m_S_SetQuad(6, &list);
    division->m_S_StopWorkerNow();
    for (int i = 0; i < 3; ++i) {
        division->m_S_RunWorkerStep();
        QApplication::processEvents();
    }
    for (auto _ : state)
        division->m_S_RunWorkerStep();
    state.counters["per_tile"] = benchmark::Counter(double(kTiles), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}

void BM_StepStreamingNoNewFrame(benchmark::State& state) {
    Channels channels(2);
    runStep(state, true);
}
BENCHMARK(BM_StepStreamingNoNewFrame)->Unit(benchmark::kMicrosecond);

void BM_StepConnecting(benchmark::State& state) {
    Channels channels(1);
    runStep(state, true);
}
BENCHMARK(BM_StepConnecting)->Unit(benchmark::kMicrosecond);

void BM_StepEmptyTiles(benchmark::State& state) {
    runStep(state, false);
}
BENCHMARK(BM_StepEmptyTiles)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Never meet a running console family: a namespace and configuration folder of our own.
    const std::string ns = "bench." + std::to_string(getpid());
    setenv("DUD_NAMESPACE", ns.c_str(), 1);
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!CAppEnv::s_objEnv.m_F_p_GetShmSystem(true))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
