// The live wall at work: 64 sub-stream tiles (960 x 540 pictures) at 25 frames a second. One
// iteration is one frame period of 40 ms: every channel publishes a new picture, the division
// worker runs its four 10 ms steps (demand, state, the new picture copied and handed over) and
// the GUI thread paints what was handed over. Side by side on the same synthetic rings: the
// console's tile (CCMS_WndView in the console's division) and the test tile of DivCtrlBench.
// Worker and GUI run on the benchmark's thread, so its CPU time is the wall's whole cost;
// "core" is that time as a share of the 40 ms period (1.0 = one core). The goal: the console
// within 10 % of the test tile and the whole wall under one core.
// Run: QT_QPA_PLATFORM=offscreen LiveWallBench (or on a display for the path its renderer gets;
//      DUD_RENDER_PATH=opengl forces OpenGL on a software one)
//      LiveWallBench --realtime [rounds] [seconds]: the console's wall with its worker thread at D1
//      beside the libyuv reference wall, in real time (see runRealTime)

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
#include <QEventLoop>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <libyuv.h>
#include <platform/CancelToken.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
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
    std::atomic<uint64_t> frameTime {1000};

    // `distinct`: every tile's bars start at another colour, so no two tiles show the same picture.
    explicit Channels(int kWidth = ::kWidth, int kHeight = ::kHeight, bool distinct = false) {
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
                    const uint8_t* bar = bars[(col * 8 / kWidth + (distinct ? i + row * 8 / kHeight : 0)) % 8];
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
        const uint64_t t = ++frameTime;
        for (auto& picture : pictures)
            picture->m_S_PublishFrameTime(t);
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

// The console's division manager over `view` showing the group's 64 cameras in 64 tiles, as the
// group pane's connect does.
template <typename Manager>
std::unique_ptr<Manager> startGroupWall(QWidget& view) {
    view.resize(kWall);
    view.show();
    auto manager = std::make_unique<Manager>(&view);
    manager->m_S_InitManager();
    manager->m_S_FullScreen(-1, false);
    manager->m_S_SetDisplayModeAndID(-1, CWndDivCtrl_Base::vs_nModeGroup, "G000");
    manager->m_S_SetQuad(-1, 6, nullptr);
    return manager;
}

void BM_ConsoleWall(benchmark::State& state) {
    Channels channels;
    QWidget view;
    auto manager = startGroupWall<BenchLiveManager>(view);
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

// In real time, as the console runs: the console's division with its own worker thread over 64
// D1 channels with distinct pictures published every 40 ms, one paint per tile; beside it a
// reference wall doing the same job with libyuv: a worker that scales each new picture to its
// tile (I420Scale, nearest, like ours) and a GUI thread that converts it (I420ToARGB) into a
// tile-sized image drawn 1:1. Rounds alternate; CPU of the GUI thread and of the whole process
// over the same window, as a share of one core.
constexpr int kD1Width = 720, kD1Height = 576;

double processCpuSeconds() {
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Publishes a new picture on every channel each 40 ms until stopped.
class Publisher {
public:
    explicit Publisher(Channels& channels) : m_thread([this, &channels] {
        dud::platform::setThreadName("BenchPublisher");
        while (!m_stop.waitFor(40))
            channels.publish();
    }) {}
    ~Publisher() {
        m_stop.cancel();
        m_thread.join();
    }

private:
    dud::platform::CancelToken m_stop;
    std::thread m_thread;
};

class ReferenceTile : public QWidget {
public:
    ReferenceTile() { setAttribute(Qt::WA_OpaquePaintEvent); }
    // Worker: the picture scaled to the tile; `size` is the tile's.
    void hand(const uint8_t* yv12, int w, int h, QSize size) {
        const int tw = size.width() & ~1, th = size.height() & ~1;
        if (tw < 2 || th < 2)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_pending.resize(size_t(tw) * th * 3 / 2);
            uint8_t* y = m_pending.data();
            uint8_t* u = y + tw * th;
            uint8_t* v = u + tw * th / 4;
            const uint8_t* sv = yv12 + w * h;
            const uint8_t* su = sv + w * h / 4;
            libyuv::I420Scale(yv12, w, su, w / 2, sv, w / 2, w, h, y, tw, u, tw / 2, v, tw / 2, tw, th,
                              libyuv::kFilterNone);
            m_pendingSize = QSize(tw, th);
            if (m_queued)
                return;
            m_queued = true;
        }
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QSize size;
        {
            std::lock_guard lock(m_mutex);
            m_queued = false;
            m_shown.swap(m_pending);
            size = m_pendingSize;
        }
        if (size.isEmpty())
            return;
        if (m_image.size() != size)
            m_image = QImage(size, QImage::Format_RGB32);
        const int tw = size.width(), th = size.height();
        const uint8_t* y = m_shown.data();
        libyuv::I420ToARGB(y, tw, y + tw * th, tw / 2, y + tw * th + tw * th / 4, tw / 2, m_image.bits(),
                           int(m_image.bytesPerLine()), tw, th);
        QPainter(this).drawImage(0, 0, m_image);
    }

private:
    // Guards m_pending, m_pendingSize and m_queued between the worker and the GUI thread.
    std::mutex m_mutex;
    std::vector<uint8_t> m_pending, m_shown;
    QSize m_pendingSize;
    bool m_queued = false;
    QImage m_image;
};

// The reference's worker: every 10 ms, each channel with a newer picture goes to its tile.
class ReferenceWorker {
public:
    ReferenceWorker(Channels& channels, std::vector<ReferenceTile*> tiles, std::vector<QSize> sizes)
        : m_thread([this, &channels, tiles, sizes] {
              dud::platform::setThreadName("BenchRefWorker");
              std::vector<uint64_t> shown(tiles.size(), 0);
              while (!m_stop.waitFor(10)) {
                  for (size_t i = 0; i < tiles.size(); ++i) {
                      CShmDecVideo_DUD& picture = *channels.pictures[i];
                      const uint64_t t = channels.frameTime.load();
                      if (t == shown[i])
                          continue;
                      shown[i] = t;
                      tiles[i]->hand(picture.m_F_p_GetPixels(), kD1Width, kD1Height, sizes[i]);
                  }
              }
          }) {}
    ~ReferenceWorker() {
        m_stop.cancel();
        m_thread.join();
    }

private:
    dud::platform::CancelToken m_stop;
    std::thread m_thread;
};

struct Load {
    double gui = 0, process = 0;   // shares of one core
};

// Runs the event loop for `seconds` after one second of warming up; the CPU of this (GUI)
// thread and of the process over that window.
Load measure(double seconds) {
    auto run = [](double s) {
        QEventLoop loop;
        QTimer::singleShot(int(s * 1000), &loop, &QEventLoop::quit);
        loop.exec();
    };
    run(1.0);
    const double gui0 = threadCpuSeconds(), proc0 = processCpuSeconds(), wall0 = dud::bench::monotonicSeconds();
    run(seconds);
    const double wall = dud::bench::monotonicSeconds() - wall0;
    return {(threadCpuSeconds() - gui0) / wall, (processCpuSeconds() - proc0) / wall};
}

Load consoleRound(Channels& channels, double seconds) {
    QWidget view;
    auto manager = startGroupWall<CWndDivManager_Live>(view);
    if (manager->m_F_p_GetWndMainDivCtrl()->m_F_n_GetViewCount() != kTiles) {
        std::fprintf(stderr, "the console wall has no 64 tiles\n");
        return {};
    }
    Publisher publisher(channels);
    return measure(seconds);
}

Load referenceRound(Channels& channels, double seconds) {
    QWidget view;
    view.resize(kWall);
    std::vector<ReferenceTile*> tiles;
    std::vector<QSize> sizes;
    const int tw = kWall.width() / 8, th = kWall.height() / 8;
    for (int i = 0; i < kTiles; ++i) {
        auto* tile = new ReferenceTile;
        tile->setParent(&view);
        tile->setGeometry((i % 8) * tw, (i / 8) * th, tw, th);
        tiles.push_back(tile);
        sizes.push_back(QSize(tw, th));
    }
    view.show();
    Publisher publisher(channels);
    ReferenceWorker worker(channels, tiles, sizes);
    return measure(seconds);
}

int runRealTime(int rounds, double seconds) {
    // The painter path, as offscreen; on a display the tiles would ask for OpenGL.
    CRender::vm_nCanUseDD7.store(0);
    Channels channels(kD1Width, kD1Height, true);
    std::printf("64 D1 tiles at 25 fps in a %dx%d wall, %d rounds of %.0f s each, alternating\n", kWall.width(),
                kWall.height(), rounds, seconds);
    std::printf("%-5s %9s %9s %9s %9s %7s %7s\n", "round", "gui %", "proc %", "ref gui", "ref proc", "gui x",
                "proc x");
    std::vector<double> guiRatios, procRatios, gui, proc, refGui, refProc;
    for (int r = 0; r < rounds; ++r) {
        const Load ours = consoleRound(channels, seconds);
        const Load ref = referenceRound(channels, seconds);
        guiRatios.push_back(ours.gui / ref.gui);
        procRatios.push_back(ours.process / ref.process);
        gui.push_back(ours.gui);
        proc.push_back(ours.process);
        refGui.push_back(ref.gui);
        refProc.push_back(ref.process);
        std::printf("%-5d %9.1f %9.1f %9.1f %9.1f %7.3f %7.3f\n", r, 100 * ours.gui, 100 * ours.process,
                    100 * ref.gui, 100 * ref.process, guiRatios.back(), procRatios.back());
        std::fflush(stdout);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    std::printf("median: console GUI %.1f %%, process %.1f %%; reference GUI %.1f %%, process %.1f %%; "
                "ratios GUI %.3f, process %.3f\n",
                100 * median(gui), 100 * median(proc), 100 * median(refGui), 100 * median(refProc),
                median(guiRatios), median(procRatios));
    return 0;
}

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
    if (argc >= 2 && std::strcmp(argv[1], "--realtime") == 0)
        return runRealTime(argc >= 3 ? std::atoi(argv[2]) : 5, argc >= 4 ? std::atof(argv[3]) : 8);
    return dud::bench::runBenchmarks(argc, argv);
}
