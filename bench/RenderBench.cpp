// A 960 x 540 sub-stream picture into a 240 x 135 tile, per frame, on each path: the renderer's
// OpenGL path (copy into the staging surface, texture upload, shader, composition), its QPainter
// path (the locked converter to full-size RGB24, then a scaled QPainter draw), and for scale
// libswscale and libyuv each scaling and converting to a 240 x 135 BGRA picture drawn 1:1.
// Then the GUI thread's share of a second for 64 tiles at 25 frames a second.
// Run on a display: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb RenderBench

#include "GuiShare.h"

#include <common/CRender.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CWndDivViewDisplay.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <libyuv.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int W = 960, H = 540, TW = 240, TH = 135;

// A decoded-picture record with a 960 x 540 YV12 picture of random bytes.
struct Picture {
    std::vector<uint8_t> block;
    Picture() : block(sizeof(CShmDecVideo::st_VideoDecInfo) + size_t(W) * H * 3 / 2) {
        auto* record = info();
        record->nFrameTime = 1;
        record->stBmpInfo = BITMAPINFOHEADER{};
        record->stBmpInfo.biWidth = W;
        record->stBmpInfo.biHeight = H;
        record->stBmpInfo.biBitCount = 12;
        record->stBmpInfo.biCompression = FOURCC_YV12;
        std::mt19937 rng(7);
        for (size_t i = sizeof *record; i < block.size(); ++i)
            block[i] = uint8_t(rng());
    }
    CShmDecVideo::st_VideoDecInfo* info() { return reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(block.data()); }
    const uint8_t* y() const { return block.data() + sizeof(CShmDecVideo::st_VideoDecInfo); }
    const uint8_t* v() const { return y() + W * H; }
    const uint8_t* u() const { return v() + W * H / 4; }
    int pixelBytes() const { return int(block.size() - sizeof(CShmDecVideo::st_VideoDecInfo)); }
};

bool haveOpenGL() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A tile-sized widget whose paint draws through one renderer.
class Tile : public QWidget {
public:
    CRender render;
    CRender::stDef_DrawInfo info;
    explicit Tile(const Picture& picture, bool useGL) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(TW, TH);
        info.hWnd = this;
        info.pBits = picture.y();
        info.pHeader = &const_cast<Picture&>(picture).info()->stBmpInfo;
        info.rcSrc = RECT{0, 0, W, H};
        info.bUseDD7 = useGL;
        info.bFill = true;
    }

protected:
    void paintEvent(QPaintEvent*) override { render.m_F_b_DrawPicture(info); }
};

// One frame on screen: the paint, and for OpenGL the child's paint and the composition.
void present(QWidget& widget) {
    widget.update();
    QApplication::processEvents();
}

void BM_Tile_OpenGL(benchmark::State& state) {
    if (!haveOpenGL() || CRender::vm_nCanUseDD7.load() == 0) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    Picture picture;
    Tile tile(picture, true);
    tile.show();
    for (int i = 0; i < 10; ++i)
        present(tile);
    for (auto _ : state)
        present(tile);
}

void BM_Tile_OurConverterQPainter(benchmark::State& state) {
    Picture picture;
    Tile tile(picture, false);
    tile.show();
    for (int i = 0; i < 10; ++i)
        present(tile);
    for (auto _ : state)
        present(tile);
}

// A widget that draws a tile-sized BGRA picture made by `convert` in its paint.
class ScaledTile : public QWidget {
public:
    std::function<void(uint8_t*)> convert;
    QImage image{TW, TH, QImage::Format_RGB32};
    ScaledTile() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(TW, TH);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        convert(image.bits());
        QPainter(this).drawImage(0, 0, image);
    }
};

void BM_Tile_LibswscaleQPainter(benchmark::State& state) {
    Picture picture;
    SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_YUV420P, TW, TH, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR,
                                     nullptr, nullptr, nullptr);
    ScaledTile tile;
    tile.convert = [&](uint8_t* out) {
        const uint8_t* planes[3] = {picture.y(), picture.u(), picture.v()};
        const int strides[3] = {W, W / 2, W / 2};
        uint8_t* dst[1] = {out};
        const int dstStride[1] = {TW * 4};
        sws_scale(sws, planes, strides, 0, H, dst, dstStride);
    };
    tile.show();
    for (auto _ : state)
        present(tile);
    sws_freeContext(sws);
}

void BM_Tile_LibyuvQPainter(benchmark::State& state) {
    Picture picture;
    std::vector<uint8_t> small(size_t(TW) * TH + 2 * size_t(TW / 2) * ((TH + 1) / 2));
    ScaledTile tile;
    tile.convert = [&](uint8_t* out) {
        uint8_t* sy = small.data();
        uint8_t* su = sy + TW * TH;
        uint8_t* sv = su + (TW / 2) * ((TH + 1) / 2);
        libyuv::I420Scale(picture.y(), W, picture.u(), W / 2, picture.v(), W / 2, W, H, sy, TW, su, TW / 2, sv,
                          TW / 2, TW, TH, libyuv::kFilterBox);
        libyuv::I420ToARGB(sy, TW, su, TW / 2, sv, TW / 2, out, TW * 4, TW, TH);
    };
    tile.show();
    for (auto _ : state)
        present(tile);
}

// 64 displays in an 8 x 8 wall; a worker hands every display a new picture, then the GUI
// thread's time to take the 64 pictures and paint them is measured. Per second at 25 frames:
// 25 times that, reported as gui_percent.
void wall(benchmark::State& state, bool useGL) {
    if (useGL && (!haveOpenGL() || CRender::vm_nCanUseDD7.load() == 0)) {
        state.SkipWithError("needs an X display with OpenGL");
        return;
    }
    Picture picture;
    QWidget container;
    container.resize(8 * TW, 8 * TH);
    std::vector<std::unique_ptr<CWndDivViewDisplay>> displays;
    for (int i = 0; i < 64; ++i) {
        auto display = std::make_unique<CWndDivViewDisplay>();
        display->setParent(&container);
        display->setGeometry((i % 8) * TW, (i / 8) * TH, TW, TH);
        displays.push_back(std::move(display));
    }
    container.show();
    if (!useGL) {
        // The displays ask for OpenGL; without it in this run they use the painter.
        CRender::vm_nCanUseDD7.store(0);
    }
    const RECT all{};
    auto handOver = [&] {
        std::thread([&] {
            for (auto& display : displays)
                display->m_S_DrawVideo(CShmDecVideo::s_F_o_Live(picture.info(), picture.pixelBytes()), all);
        }).join();
    };
    dud::bench::measureGuiShare(state, handOver);
}

void BM_Wall64_OpenGL(benchmark::State& state) {
    wall(state, true);
}
void BM_Wall64_OurConverterQPainter(benchmark::State& state) {
    wall(state, false);
}

} // namespace

BENCHMARK(BM_Tile_OpenGL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tile_OurConverterQPainter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tile_LibswscaleQPainter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tile_LibyuvQPainter)->Unit(benchmark::kMicrosecond);
// OpenGL first: the painter wall turns the process-wide switch off.
BENCHMARK(BM_Wall64_OpenGL)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Wall64_OurConverterQPainter)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) {
    // The OpenGL path is measured on whatever renderer the display has, software or not.
    setenv("DUD_RENDER_PATH", "opengl", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
