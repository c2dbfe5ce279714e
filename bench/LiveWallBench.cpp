// The live wall at work: 64 sub-stream tiles (960 x 540 pictures) at 25 frames a second. One
// iteration is one frame period of 40 ms: every channel publishes a new picture, the division
// worker runs its four 10 ms steps (demand, state, the new picture copied and handed over) and
// the GUI thread paints what was handed over. Side by side on the same synthetic rings: the
// console's tile (CCMS_WndView in the console's division) and the test tile of DivCtrlBench.
// Worker and GUI run on the benchmark's thread, so its CPU time is the wall's whole cost;
// "core" is that time as a share of the 40 ms period (1.0 = one core). The goal: the console
// within 10 % of the test tile and the whole wall under one core.
// Run: QT_QPA_PLATFORM=offscreen LiveWallBench (or on a display for the OpenGL path)

#include "BenchSupport.h"

#include <testsupport/TestDivCtrl.h>

#include <console/CWndDivCtrl.h>
#include <console/CWndDivManager_Live.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>

#include <common/CRender.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using dud::bench::threadCpuSeconds;

constexpr int kTiles = 64;
constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kStepsPerFrame = 4;      // 10 ms steps in a 40 ms frame period
constexpr double kFramePeriodS = 0.040;
const QSize kWall(1920, 1080);         // 240 x 135 per tile

// The sub-stream channels of 64 cameras (recorders 0-3, cameras 0-15 each), streaming, each with
// a 960 x 540 YV12 picture of eight colour bars.
struct Channels {
    std::vector<std::unique_ptr<CShmEncVideo_DUD>> rings;
    std::vector<std::unique_ptr<CShmDecVideo_DUD>> pictures;
    uint64_t frameTime = 1000;

    Channels() {
        static constexpr uint8_t bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                               {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
        for (int i = 0; i < kTiles; ++i) {
            auto ring = std::make_unique<CShmEncVideo_DUD>(i / 16, i % 16, 1, true);
            ring->m_S_SetConnectStat(2);
            rings.push_back(std::move(ring));
            auto picture = std::make_unique<CShmDecVideo_DUD>(i / 16, i % 16, 1, true);
            CShmDecVideo::st_VideoDecInfo* out = picture->m_F_p_GetWriteData();
            out->stBmpInfo = BITMAPINFOHEADER{};
            out->stBmpInfo.biWidth = kWidth;
            out->stBmpInfo.biHeight = kHeight;
            out->stBmpInfo.biBitCount = 12;
            out->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
            uint8_t* y = picture->m_F_p_GetPixels();
            uint8_t* v = y + kWidth * kHeight;
            uint8_t* u = v + kWidth * kHeight / 4;
            for (int row = 0; row < kHeight; ++row) {
                for (int col = 0; col < kWidth; ++col) {
                    const uint8_t* bar = bars[col * 8 / kWidth];
                    y[row * kWidth + col] = bar[0];
                    if (row % 2 == 0 && col % 2 == 0) {
                        u[(row / 2) * (kWidth / 2) + col / 2] = bar[1];
                        v[(row / 2) * (kWidth / 2) + col / 2] = bar[2];
                    }
                }
            }
            pictures.push_back(std::move(picture));
        }
        publish();
    }
    void publish() {
        ++frameTime;
        for (auto& picture : pictures)
            picture->m_S_PublishFrameTime(frameTime);
    }
};

// The console's division with its worker's step reachable from the benchmark's thread.
class BenchLiveDivCtrl : public CWndDivCtrl {
public:
    using CWndDivCtrl::CWndDivCtrl;
    void runStep() { m_S_ThreadRun(); }
    void stopWorker() { m_S_StopWorker(); }
};

class BenchLiveManager : public CWndDivManager_Live {
public:
    using CWndDivManager_Live::CWndDivManager_Live;
    CWndDivCtrl_Base* m_F_p_CreateDivCtrl() override { return new BenchLiveDivCtrl(this); }
};

// A few steps to draw the first pictures, then frame periods: new pictures, four worker steps,
// the GUI thread's paint. "core" is the CPU per period over the 40 ms period.
template <typename Step>
void runFrames(benchmark::State& state, Channels& channels, Step step) {
    for (int i = 0; i < 3; ++i) {
        step();
        QApplication::processEvents();
    }
    const double start = threadCpuSeconds();
    for (auto _ : state) {
        channels.publish();
        for (int i = 0; i < kStepsPerFrame; ++i)
            step();
        QApplication::processEvents();
    }
    const double perFrame = state.iterations() ? (threadCpuSeconds() - start) / double(state.iterations()) : 0;
    state.counters["core"] = perFrame / kFramePeriodS;
    state.counters["us_per_tile"] = perFrame * 1e6 / kTiles;
    state.SetLabel(CRender::vm_nCanUseDD7.load() ? "OpenGL" : "QPainter");
}

void BM_ConsoleWall(benchmark::State& state) {
    Channels channels;
    QWidget view;
    view.resize(kWall);
    view.show();
    auto manager = std::make_unique<BenchLiveManager>(&view);
    manager->m_S_InitManager();
    manager->m_S_FullScreen(-1, false);
    // What the group pane's connect does: the group's 64 cameras in 64 tiles.
    manager->m_S_SetDisplayModeAndID(-1, CWndDivCtrl_Base::vs_nModeGroup, "G000");
    manager->m_S_SetQuad(-1, 6, nullptr);
    auto* division = static_cast<BenchLiveDivCtrl*>(manager->m_F_p_GetWndMainDivCtrl());
    division->stopWorker();
    if (division->m_F_n_GetViewCount() != kTiles) {
        state.SkipWithError("the console wall has no 64 tiles");
        return;
    }
    runFrames(state, channels, [&] { division->runStep(); });
}
BENCHMARK(BM_ConsoleWall)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_TestTileWall(benchmark::State& state) {
    Channels channels;
    QWidget view;
    std::unique_ptr<TestDivManager> manager(startDivManager(view, kWall));
    TestDivCtrl* division = manager->mainDiv();
    stDef_WndView_CamList list;
    for (int i = 0; i < kTiles; ++i)
        list.push_back({i / 16, i % 16, "camera"});
    division->CWndDivCtrl_Base::m_S_SetQuad(6, &list);
    division->m_S_StopWorkerNow();
    runFrames(state, channels, [&] { division->m_S_RunWorkerStep(); });
}
BENCHMARK(BM_TestTileWall)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A group of the 64 cameras (recorders 0-3, 16 cameras each; no "LowBitrate": the sub stream).
void writeSystemXml(const QString& configHome) {
    QDir().mkpath(configHome + "/DUD_Data");
    QString xml = "<root><NVR>";
    for (int n = 0; n < 4; ++n) {
        xml += QString::asprintf("<N%03d Type=\"1\" IP=\"127.0.0.1\" CamCount=\"16\">", n);
        for (int c = 0; c < 16; ++c)
            xml += QString::asprintf("<C%03d Enable=\"1\" Name=\"Camera %d-%d\"/>", c, n + 1, c + 1);
        xml += QString::asprintf("</N%03d>", n);
    }
    xml += "</NVR><Group><G000 Name=\"All\">";
    for (int i = 0; i < kTiles; ++i)
        xml += QString::asprintf("<C%03d NVR=\"%d\" Cam=\"%d\"/>", i, i / 16, i % 16);
    xml += "</G000></Group></root>";
    QFile file(configHome + "/DUD_Data/system.xml");
    if (file.open(QIODevice::WriteOnly))
        file.write(xml.toUtf8());
}

} // namespace

int main(int argc, char** argv) {
    // Never meet a running console family: a namespace and configuration folder of our own.
    dud::bench::usePrivateNamespace();
    QTemporaryDir scratch;
    setenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit().constData(), 1);
    writeSystemXml(scratch.path());
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!CAppEnv::s_objEnv.m_F_p_GetShmSystem(true))
        return 1;
    return dud::bench::runBenchmarks(argc, argv);
}
