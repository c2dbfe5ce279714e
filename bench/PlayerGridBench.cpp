// The player's video grid beside the console's tile display: 16 panes of 1920 x 1080 YV12 at 25
// frames a second. The player's drawing thread notices each new frame time and asks for a paint;
// the console's worker hands each display its picture. Measured is the GUI thread's time to
// paint the 16 new pictures, reported per second at 25 frames as gui_percent, on the painter
// path and, on a display with OpenGL, the OpenGL path.
// Run on a display: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb PlayerGridBench

#include "GuiShare.h"

#include "CPBGridHost.h"
#include "CPBWndCtrl.h"
#include "CPBWndView.h"

#include <brasko/CRender.h>
#include <common/CRender.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CWndDivViewDisplay.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int W = 1920, H = 1080, kPanes = 16, kGridW = 1600, kGridH = 900;

std::vector<uint8_t> randomYv12() {
    std::vector<uint8_t> bytes(size_t(W) * H * 3 / 2);
    std::mt19937 rng(11);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

bool haveOpenGL() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

class Host : public MyLib::CPBGridHost {
public:
    QWidget window;
    QWidget* m_F_p_HostWindow() override { return &window; }
    bool m_F_b_IsFullScreen() const override { return false; }
    void m_S_SetFullScreen(bool) override {}
    MyLib::CPlayBack* m_F_p_GetPlayBack() override { return nullptr; }
    void m_S_PauseCommand() override {}
    MyLib::CPlayBack::struct_MOTION_SEARCH* m_F_p_MotionSearch() override { return nullptr; }
};

void player(benchmark::State& state, bool useGL) {
    if (useGL && (!haveOpenGL() || MyLib::CRender::vm_nCanUseDD7.load() == 0)) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    if (!useGL)
        MyLib::CRender::vm_nCanUseDD7.store(0);
    const std::vector<uint8_t> pixels = randomYv12();
    MyLib::CEnvObj env;
    env.m_F_n_Init(true);
    std::vector<MyLib::VIDEO_D_S*> records;
    for (int i = 0; i < kPanes; ++i) {
        MyLib::VIDEO_D_S* record = env.m_F_p_GetPBVideoDec(i, true);
        record->Bih.biWidth = W;
        record->Bih.biHeight = H;
        record->Bih.biBitCount = 12;
        record->Bih.biCompression = FOURCC_YV12;
        std::memcpy(record->Pixels, pixels.data(), pixels.size());
        record->Time = 1;
        env.m_F_p_GetPBShmCamInfo(i, true);
        records.push_back(record);
    }
    Host host;
    host.window.resize(kGridW, kGridH);
    MyLib::CPBWndCtrl grid(&env);
    grid.m_F_b_Create(RECT{0, 0, kGridW, kGridH}, &host);
    grid.m_S_CreateViews();
    grid.m_S_SetLayout(4);
    host.window.show();
    uint64_t time = 1;
    auto nextFrame = [&] {
        ++time;
        for (auto* record : records)
            __atomic_store_n(&record->Time, time, __ATOMIC_RELEASE);
        // The drawing thread looks every 5 ms; give it two looks to queue the 16 paints.
        QThread::msleep(12);
    };
    dud::bench::measureGuiShare(state, nextFrame);
}

void console(benchmark::State& state, bool useGL) {
    if (useGL && (!haveOpenGL() || CRender::vm_nCanUseDD7.load() == 0)) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    if (!useGL)
        CRender::vm_nCanUseDD7.store(0);
    std::vector<uint8_t> block(sizeof(CShmDecVideo::st_VideoDecInfo) + size_t(W) * H * 3 / 2);
    auto* record = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(block.data());
    record->nFrameTime = 1;
    record->stBmpInfo = BITMAPINFOHEADER{};
    record->stBmpInfo.biWidth = W;
    record->stBmpInfo.biHeight = H;
    record->stBmpInfo.biBitCount = 12;
    record->stBmpInfo.biCompression = FOURCC_YV12;
    const std::vector<uint8_t> pixels = randomYv12();
    std::memcpy(block.data() + sizeof *record, pixels.data(), pixels.size());
    QWidget container;
    container.resize(kGridW, kGridH);
    std::vector<std::unique_ptr<CWndDivViewDisplay>> displays;
    for (int i = 0; i < kPanes; ++i) {
        auto display = std::make_unique<CWndDivViewDisplay>();
        display->setParent(&container);
        display->setGeometry((i % 4) * kGridW / 4, (i / 4) * kGridH / 4, kGridW / 4, kGridH / 4);
        displays.push_back(std::move(display));
    }
    container.show();
    const int pixelBytes = int(pixels.size());
    auto handOver = [&] {
        std::thread([&] {
            for (auto& display : displays)
                display->m_S_DrawVideo(record, RECT{}, pixelBytes);
        }).join();
    };
    dud::bench::measureGuiShare(state, handOver);
}

void BM_Grid16_Player_OpenGL(benchmark::State& state) { player(state, true); }
void BM_Grid16_Console_OpenGL(benchmark::State& state) { console(state, true); }
void BM_Grid16_Player_Painter(benchmark::State& state) { player(state, false); }
void BM_Grid16_Console_Painter(benchmark::State& state) { console(state, false); }

} // namespace

// OpenGL first: the painter runs turn each renderer's process-wide switch off.
BENCHMARK(BM_Grid16_Player_OpenGL)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Grid16_Console_OpenGL)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Grid16_Player_Painter)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Grid16_Console_Painter)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
