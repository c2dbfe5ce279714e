// The console player's 16 playback panes at work: full-HD pictures (1920 x 1080) at 25 frames
// a second. One iteration is one frame period: every slot gets a new picture, the render step
// copies each pane's picture and hands it over (the render thread's work, not timed), and the
// GUI thread takes the hand-overs and paints (timed). Side by side on the same pictures and the
// same 1280 x 720 area: the panes of the player's grid (CCMS_PB_Render) and 16 tile displays of
// the console (CWndDivViewDisplay, handed the same pictures). "gui_share" is the GUI thread's
// CPU time as a share of the 40 ms period (1.0 = one core). The goal: the panes within 1.2x of
// the tiles.
// Run: QT_QPA_PLATFORM=offscreen PaneRenderBench (or on a display for the OpenGL path)

#include <panes/CCMS_PB_WndCtrl.h>

#include <consoleshared/CWndDivViewDisplay.h>
#include <dovrakin/CShmPlayback.h>

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int kPanes = 16;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kAreaWidth = 1280;
constexpr int kAreaHeight = 720;
constexpr double kFramePeriodS = 0.040;

// The 16 slots' pictures: grey full-HD YV12 with a moving bright band, so each frame differs.
std::array<CShmPlaybackCamVideo::st_VideoDecInfo*, kPanes> fillSlots() {
    std::array<CShmPlaybackCamVideo::st_VideoDecInfo*, kPanes> pictures {};
    for (int slot = 0; slot < kPanes; ++slot) {
        CShmPlaybackCamVideo video;
        video.m_F_n_Init(slot, true);
        CShmPlaybackCamVideo::st_VideoDecInfo* pic = video.m_F_p_GetData();
        pic->stBmpInfo.biWidth = kWidth;
        pic->stBmpInfo.biHeight = kHeight;
        pic->stBmpInfo.biBitCount = 12;
        pic->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
        pic->stBmpInfo.biSizeImage = kWidth * kHeight * 3 / 2;
        std::memset(video.m_F_p_GetPixels(), 90 + slot, size_t(kWidth) * kHeight * 3 / 2);
        pic->nFrameTime = 1;
        CShmPlaybackCamInfo info;
        info.m_F_n_Init(slot, true);
        std::strcpy(info.m_F_p_GetData()->szAddress, "127.0.0.1");
        pictures[size_t(slot)] = pic;
    }
    return pictures;
}

void nextFrame(const std::array<CShmPlaybackCamVideo::st_VideoDecInfo*, kPanes>& pictures, int frame) {
    for (CShmPlaybackCamVideo::st_VideoDecInfo* pic : pictures) {
        uint8_t* y = reinterpret_cast<uint8_t*>(pic) + sizeof *pic;
        std::memset(y + size_t(frame % kHeight) * kWidth, 235, kWidth);
        pic->nFrameTime += 40;
    }
}

void settle() {
    QApplication::processEvents();
    QApplication::processEvents();
}

// Frame periods until the benchmark has enough: a new picture in every slot, `handOver` (the
// render side, not timed), then the GUI thread's events (timed).
void runFrames(benchmark::State& state, const std::array<CShmPlaybackCamVideo::st_VideoDecInfo*, kPanes>& pictures,
               const std::function<void()>& handOver) {
    double gui = 0;
    int frame = 0;
    for (auto _ : state) {
        nextFrame(pictures, ++frame);
        handOver();
        const double t0 = dud::bench::threadCpuSeconds();
        settle();
        gui += dud::bench::threadCpuSeconds() - t0;
    }
    state.counters["gui_share"] = gui / double(state.iterations()) / kFramePeriodS;
}

void BM_PlayerPanes(benchmark::State& state) {
    const auto pictures = fillSlots();
    QWidget view;
    view.resize(kAreaWidth, kAreaHeight + CCMS_PB_WndCtrl::vs_nSliderHeight);
    auto* grid = new CCMS_PB_WndCtrl;
    grid->m_F_b_Create(RECT {0, 0, kAreaWidth, kAreaHeight}, &view);
    grid->m_S_CreateViews();
    view.show();
    grid->m_S_SetLayout(4);
    settle();
    // The render thread's turn, done here so that only the GUI thread's part is timed.
    runFrames(state, pictures, [&] {
        for (int i = 0; i < kPanes; ++i)
            grid->m_F_p_GetView(i)->m_S_RenderTurn();
    });
    delete grid;
}
BENCHMARK(BM_PlayerPanes)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ConsoleTiles(benchmark::State& state) {
    const auto pictures = fillSlots();
    QWidget area;
    area.resize(kAreaWidth, kAreaHeight);
    std::array<std::unique_ptr<CWndDivViewDisplay>, kPanes> tiles;
    for (int i = 0; i < kPanes; ++i) {
        tiles[size_t(i)] = std::make_unique<CWndDivViewDisplay>();
        tiles[size_t(i)]->m_F_n_Init(nullptr);
        tiles[size_t(i)]->setParent(&area);
        tiles[size_t(i)]->setGeometry((i % 4) * kAreaWidth / 4, (i / 4) * kAreaHeight / 4, kAreaWidth / 4,
                                      kAreaHeight / 4);
        tiles[size_t(i)]->show();
    }
    area.show();
    settle();
    runFrames(state, pictures, [&] {
        for (int i = 0; i < kPanes; ++i)
            tiles[size_t(i)]->m_S_DrawVideo(pictures[size_t(i)], RECT {}, CShmPlaybackCamVideo::vs_nPictureBytes);
    });
    for (auto& tile : tiles)
        tile.reset();
}
BENCHMARK(BM_ConsoleTiles)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
