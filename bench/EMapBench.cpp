// The e-map's two costs, each beside what it is measured against:
// - the camera window's step and paint for a sub stream (a new CIF picture each step, as at
//   25 fps) against one tile of the live wall of the same size on the same synthetic ring
//   (goal: within 10 %);
// - a page of 64 turned camera icons drawn with the inverse mapping (the turned faces made again
//   each paint into kept buffers) against QPainter drawing the same faces through a rotated
//   QTransform (goal: at most twice its cost).
// Run: QT_QPA_PLATFORM=offscreen EMapBench

#include <testsupport/TestDivCtrl.h>

#include <emap/CCameraView.h>
#include <emap/CWndPosition.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>

#include <controls/CPicture.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kNvr = 0, kCam = 3, kStream = 1;

// The sub stream's channel: streaming, with a CIF picture whose frame time each step moves on.
struct Channel {
    CShmEncVideo_DUD ring{kNvr, kCam, kStream, true};
    CShmDecVideo_DUD picture{kNvr, kCam, kStream, true};
    uint64_t frameTime = 1000;

    Channel() {
        ring.m_F_p_GetData()->nConnectStat = 2;
        CShmDecVideo::st_VideoDecInfo* out = picture.m_F_p_GetWriteData();
        out->stBmpInfo = BITMAPINFOHEADER{};
        out->stBmpInfo.biWidth = 352;
        out->stBmpInfo.biHeight = 288;
        out->stBmpInfo.biBitCount = 12;
        out->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
        std::memset(picture.m_F_p_GetPixels(), 120, 352 * 288 * 3 / 2);
        next();
    }
    void next() { picture.m_S_PublishFrameTime(++frameTime); }
};

// Hand-over and paint of what the step handed over.
void paint() {
    QApplication::processEvents();
    QApplication::processEvents();
}

void BM_CameraWindowStepAndPaint(benchmark::State& state) {
    Channel channel;
    CCameraView view;
    view.m_S_CreateWindow(QPoint(0, 0), QStringLiteral("camera"));
    view.m_S_SetCamera(&CAppEnv::s_objEnv, kNvr, kCam, kStream);
    view.m_S_Stop();   // the benchmark runs the steps
    for (int i = 0; i < 3; ++i) {
        view.m_S_Refresh();
        paint();
    }
    for (auto _ : state) {
        channel.next();
        view.m_S_Refresh();
        paint();
    }
}
BENCHMARK(BM_CameraWindowStepAndPaint)->Unit(benchmark::kMicrosecond);

void BM_WallTileStepAndPaint(benchmark::State& state) {
    Channel channel;
    QWidget wall;
    // One tile whose picture area is 320 x 240 like the camera window (title strip above it).
    std::unique_ptr<TestDivManager> manager(startDivManager(wall, QSize(322, 262)));
    TestDivCtrl* division = manager->mainDiv();
    stDef_WndView_CamList list{{kNvr, kCam, "camera"}};
    division->CWndDivCtrl_Base::m_S_SetQuad(0, &list);
    division->m_S_StopWorkerNow();
    for (int i = 0; i < 3; ++i) {
        division->m_S_RunWorkerStep();
        paint();
    }
    for (auto _ : state) {
        channel.next();
        division->m_S_RunWorkerStep();
        paint();
    }
}
BENCHMARK(BM_WallTileStepAndPaint)->Unit(benchmark::kMicrosecond);

// 64 camera icons at angles spread over the circle, on a 640 x 640 page.
struct Page {
    QImage face = CPicture::s_F_o_KeyOut(QImage(QStringLiteral(":/marrowin/bitmap/6023")), QSize(32, 25), Qt::white);
    QImage canvas{640, 640, QImage::Format_ARGB32_Premultiplied};
    int angle(int i) const { return (i * 47) % 360; }
    QPoint at(int i) const { return QPoint(20 + (i % 8) * 76, 20 + (i / 8) * 76); }
};

void BM_IconsInverseMapping(benchmark::State& state) {
    Page page;
    std::vector<QImage> turned(64);
    for (auto _ : state) {
        page.canvas.fill(Qt::white);
        QPainter painter(&page.canvas);
        for (int i = 0; i < 64; ++i) {
            CWndPosition::s_S_TurnPicture(page.face, page.angle(i), turned[size_t(i)]);
            painter.drawImage(page.at(i), turned[size_t(i)]);
        }
    }
}
BENCHMARK(BM_IconsInverseMapping)->Unit(benchmark::kMicrosecond);

void BM_IconsRotatedTransform(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.canvas.fill(Qt::white);
        QPainter painter(&page.canvas);
        for (int i = 0; i < 64; ++i) {
            QTransform turn;
            turn.translate(page.at(i).x() + 20, page.at(i).y() + 20);
            turn.rotate(page.angle(i));
            painter.setTransform(turn);
            painter.drawImage(QPoint(-16, -12), page.face);
        }
    }
}
BENCHMARK(BM_IconsRotatedTransform)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Its own configuration folder and shared-memory names, apart from any running console.
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", scratch.path().toLocal8Bit());
    qputenv("DUD_NAMESPACE", "emapbench");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
