// The players' 16 panes beside the console's 16 tiles on the same pictures: the standalone
// player's grid (CPBWndCtrl, its drawing thread), the console player's panes (CCMS_PB_WndCtrl,
// its render thread) and the console's tile displays (CWndDivViewDisplay, handed pictures by a
// worker that looks every 10 ms as the division's worker does). 16 slots of 1920 x 1080 YV12
// at 25 frames a second, played in real time, in a 1600 x 900 area (4 x 4 panes).
//
// Each side runs in its own child process, started as its program starts (the players share one
// allocator heap first), so that "process" is that side's whole CPU (GUI thread, drawing thread
// or worker, Qt's and OpenGL's threads, and the frame feeder, the same on every side). Rounds
// alternate the sides (the order turns each round); each round plays `--frames` frames. Per side
// and round: CPU milliseconds per frame of the GUI thread, of the drawing thread / worker, and of
// the whole process; paints of the panes per frame (16: one per new picture), the paints of their
// child windows (the players' text windows: 0 where the panes paint their texts with the picture,
// as on the painter path; a count of every paint of the grid's widgets is this and the panes'
// together) and, on the OpenGL path, pictures drawn by the
// OpenGL children per frame (what reached the screen). Medians and the ratios to the tiles are
// printed, on the OpenGL path also the process CPU per picture shown. The path is the one the
// platform's rule picks for the display (default: the painter on a software renderer such as
// Xvfb's), or forced through DUD_RENDER_PATH (opengl, painter); "all" runs the three in turn.
//
// Run on a display: xvfb-run -a -s "-screen 0 1920x1200x24" env QT_QPA_PLATFORM=xcb PlayerGridBench
// or on Qt's offscreen platform: QT_QPA_PLATFORM=offscreen PlayerGridBench
// Options: --rounds N (9), --frames N (50), --path default|painter|opengl|all (default).

#include "CPBGridHost.h"
#include "CPBWndCtrl.h"
#include "CPBWndView.h"

#include <panes/CCMS_PB_WndCtrl.h>
#include <panes/CCMS_PB_WndView.h>

#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CWndDivViewDisplay.h>
#include <dovrakin/CShmPlayback.h>
#include <platform/CancelToken.h>
#include <platform/HeapArenas.h>
#include <sarnoth/CEnvObj.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/RenderTestKit.h>

#include <QApplication>
#include <QEventLoop>
#include <QOpenGLWidget>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace {

constexpr int W = 1920, H = 1080, kPanes = 16, kAreaW = 1600, kAreaH = 900;
constexpr auto kFramePeriod = std::chrono::milliseconds(40);
constexpr size_t kPictureBytes = size_t(W) * H * 3 / 2;

enum Side { kTiles, kPlayer, kPanesSide, kSides };
constexpr const char* kSideNames[kSides] = {"tiles", "player", "panes"};
// The thread that takes the pictures from the slots on each side.
constexpr const char* kDrawThreadNames[kSides] = {"DivCtrlWorker", "PBGridDraw", "PBPaneRender"};

// ---- CPU time

double threadCpuMs() {
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double processCpuMs() {
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// CPU of this process's threads named `name` (their scheduler statistics).
double namedThreadsCpuMs(const char* name) {
    double total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string task = std::string("/proc/self/task/") + e->d_name;
        std::string comm;
        std::getline(std::ifstream(task + "/comm"), comm);
        if (comm != name)
            continue;
        std::ifstream stat(task + "/schedstat");
        double ns = 0;
        if (stat >> ns)
            total += ns / 1e6;
    }
    closedir(dir);
    return total;
}

struct Sample {
    double gui = 0, draw = 0, process = 0, paints = 0, childPaints = 0, glFrames = 0, compositions = 0;   // per frame
};

// ---- the pictures, the same on every side

std::vector<uint8_t> randomYv12() {
    std::vector<uint8_t> bytes(kPictureBytes);
    std::mt19937 rng(11);
    for (auto& b : bytes)
        b = uint8_t(rng());
    return bytes;
}

// The engine's part on every side: every 40 ms each slot gets a changed row and a new frame time,
// stored through its record's owner.
struct Slot {
    uint8_t* pixels;
    std::function<void()> nextTime;
};

void advanceFrameTime(CShmDecVideo::st_VideoDecInfo& record) {
    CShmDecVideo::s_S_PublishFrameTime(record, CShmDecVideo::s_F_n_FrameTimeOf(record) + 40);
}

void feed(const std::vector<Slot>& feeds, int frames, std::atomic<bool>& done) {
    auto next = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        next += kFramePeriod;
        std::this_thread::sleep_until(next);
        for (const Slot& s : feeds) {
            std::memset(s.pixels + size_t(f % H) * W, uint8_t(f * 7), W);
            s.nextTime();
        }
    }
    done.store(true);
}

// The pictures the OpenGL children draw (each draw of one is a paint event of that child): on the
// OpenGL path, the pictures that reached the screen, whether or not their pane painted. And the
// compositions of the window (an update request of a top-level widget): each one copies and
// uploads the window's backing store on the OpenGL path.
class OpenGLFrameCounter : public QObject {
public:
    int frames = 0;
    int compositions = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && qobject_cast<QOpenGLWidget*>(o))
            ++frames;
        else if (e->type() == QEvent::UpdateRequest && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            ++compositions;
        return false;
    }
};

// ---- the three sides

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

struct SideSetup {
    std::vector<Slot> feeds;
    std::vector<QWidget*> panes;
    std::function<void()> teardown;
};

SideSetup playerSide(const std::vector<uint8_t>& pixels) {
    SideSetup s;
    auto* env = new MyLib::CEnvObj;
    env->m_F_n_Init(true);
    for (int i = 0; i < kPanes; ++i) {
        MyLib::VIDEO_D_S* record = env->m_F_p_GetPBVideoDec(i, true);
        record->Bih.biSize = 40;
        record->Bih.biWidth = W;
        record->Bih.biHeight = H;
        record->Bih.biPlanes = 1;
        record->Bih.biBitCount = 12;
        record->Bih.biCompression = FOURCC_YV12;
        std::memcpy(record->Pixels, pixels.data(), pixels.size());
        dud::sarnoth::setPictureTime(*record, 1);
        env->m_F_p_GetPBShmCamInfo(i, true);
        s.feeds.push_back({record->Pixels, [record] {
                               dud::sarnoth::setPictureTime(*record, dud::sarnoth::pictureTime(*record) + 40);
                           }});
    }
    auto* host = new Host;
    host->window.resize(kAreaW, kAreaH);
    auto* grid = new MyLib::CPBWndCtrl(env);
    grid->m_F_b_Create(RECT{0, 0, kAreaW, kAreaH}, host);
    grid->m_S_CreateViews();
    grid->m_S_SetLayout(4);
    host->window.show();
    for (int i = 0; i < kPanes; ++i)
        s.panes.push_back(grid->m_F_p_GetView(i));
    s.teardown = [env, host, grid] {
        delete grid;
        delete host;
        delete env;
    };
    return s;
}

SideSetup panesSide(const std::vector<uint8_t>& pixels) {
    SideSetup s;
    for (int slot = 0; slot < kPanes; ++slot) {
        CShmPlaybackCamVideo video;
        video.m_F_n_Init(slot, true);
        CShmPlaybackCamVideo::st_VideoDecInfo* pic = video.m_F_p_GetData();
        pic->stBmpInfo.biSize = 40;
        pic->stBmpInfo.biWidth = W;
        pic->stBmpInfo.biHeight = H;
        pic->stBmpInfo.biPlanes = 1;
        pic->stBmpInfo.biBitCount = 12;
        pic->stBmpInfo.biCompression = CShmDecVideo::vs_nFourccYV12;
        pic->stBmpInfo.biSizeImage = uint32_t(kPictureBytes);
        std::memcpy(video.m_F_p_GetPixels(), pixels.data(), pixels.size());
        CShmDecVideo::s_S_PublishFrameTime(*pic, 1);
        CShmPlaybackCamInfo info;
        info.m_F_n_Init(slot, true);
        std::strcpy(info.m_F_p_GetData()->szAddress, "127.0.0.1");
        s.feeds.push_back({video.m_F_p_GetPixels(), [pic] { advanceFrameTime(*pic); }});
    }
    auto* view = new QWidget;
    view->resize(kAreaW, kAreaH + CCMS_PB_WndCtrl::vs_nSliderHeight);
    auto* grid = new CCMS_PB_WndCtrl;
    grid->m_F_b_Create(RECT{0, 0, kAreaW, kAreaH}, view);
    grid->m_S_CreateViews();
    view->show();
    grid->m_S_SetLayout(4);
    for (int i = 0; i < kPanes; ++i)
        s.panes.push_back(grid->m_F_p_GetView(i));
    s.teardown = [view, grid] {
        delete grid;
        delete view;
    };
    return s;
}

// The division's worker: every 10 ms, each tile whose slot has a new frame time is handed it.
class TileWorker {
public:
    TileWorker(std::vector<CShmDecVideo::st_VideoDecInfo*> records, std::vector<CWndDivViewDisplay*> displays)
        : records_(std::move(records)), displays_(std::move(displays)), seen_(records_.size(), 0),
          thread_([this] { run(); }) {}
    ~TileWorker() {
        stop_.store(true);
        thread_.join();
    }

private:
    void run() {
        dud::platform::setThreadName(kDrawThreadNames[kTiles]);
        while (!stop_.load()) {
            for (size_t i = 0; i < records_.size(); ++i) {
                const uint64_t t = CShmDecVideo::s_F_n_FrameTimeOf(*records_[i]);
                if (t != seen_[i]) {
                    seen_[i] = t;
                    displays_[i]->m_S_DrawVideo(CShmDecVideo::s_F_o_Live(records_[i], int(kPictureBytes)), RECT{});
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::vector<CShmDecVideo::st_VideoDecInfo*> records_;
    std::vector<CWndDivViewDisplay*> displays_;
    std::vector<uint64_t> seen_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

SideSetup tilesSide(const std::vector<uint8_t>& pixels) {
    SideSetup s;
    auto* area = new QWidget;
    area->resize(kAreaW, kAreaH);
    std::vector<CShmDecVideo::st_VideoDecInfo*> records;
    std::vector<CWndDivViewDisplay*> displays;
    auto blocks = std::make_shared<std::vector<std::vector<uint8_t>>>();
    for (int i = 0; i < kPanes; ++i) {
        blocks->emplace_back(sizeof(CShmDecVideo::st_VideoDecInfo) + kPictureBytes);
        auto* record = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(blocks->back().data());
        record->stBmpInfo = BITMAPINFOHEADER{};
        record->stBmpInfo.biWidth = W;
        record->stBmpInfo.biHeight = H;
        record->stBmpInfo.biBitCount = 12;
        record->stBmpInfo.biCompression = FOURCC_YV12;
        CShmDecVideo::s_S_PublishFrameTime(*record, 1);
        uint8_t* block = blocks->back().data() + sizeof *record;
        std::memcpy(block, pixels.data(), pixels.size());
        records.push_back(record);
        s.feeds.push_back({block, [record] { advanceFrameTime(*record); }});
        auto* display = new CWndDivViewDisplay;
        display->setParent(area);
        display->setGeometry((i % 4) * kAreaW / 4, (i / 4) * kAreaH / 4, kAreaW / 4, kAreaH / 4);
        displays.push_back(display);
        s.panes.push_back(display);
    }
    area->show();
    auto* worker = new TileWorker(records, displays);
    s.teardown = [area, worker, blocks] {
        delete worker;
        delete area;
    };
    return s;
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A child: one side on one path, a round for every "round N" line on its input, a result line
// for each on its output.
int runChild(Side side, const std::string& path) {
    if (path != "default")
        setenv("DUD_RENDER_PATH", path.c_str(), 1);
    else
        unsetenv("DUD_RENDER_PATH");
    const std::vector<uint8_t> pixels = randomYv12();
    SideSetup setup = side == kPlayer ? playerSide(pixels) : side == kPanesSide ? panesSide(pixels) : tilesSide(pixels);
    dud::test::PaintCount counter, children;
    for (QWidget* pane : setup.panes) {
        pane->installEventFilter(&counter);
        for (QWidget* child : pane->findChildren<QWidget*>())
            if (!qobject_cast<QOpenGLWidget*>(child))
                child->installEventFilter(&children);
    }
    OpenGLFrameCounter glFrames;
    qApp->installEventFilter(&glFrames);
    settle(300);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        int frames = 0;
        if (std::sscanf(line, "round %d", &frames) != 1 || frames <= 0)
            break;
        std::atomic<bool> done {false};
        counter.paints = 0;
        children.paints = 0;
        glFrames.frames = 0;
        glFrames.compositions = 0;
        const double gui0 = threadCpuMs(), draw0 = namedThreadsCpuMs(kDrawThreadNames[side]), process0 = processCpuMs();
        std::thread feeder(feed, std::cref(setup.feeds), frames, std::ref(done));
        while (!done.load())
            settle(5);
        feeder.join();
        // The last frame's paints.
        settle(int(kFramePeriod.count()));
        Sample s;
        s.gui = (threadCpuMs() - gui0) / frames;
        s.draw = (namedThreadsCpuMs(kDrawThreadNames[side]) - draw0) / frames;
        s.process = (processCpuMs() - process0) / frames;
        s.paints = double(counter.paints) / frames;
        s.childPaints = double(children.paints) / frames;
        s.glFrames = double(glFrames.frames) / frames;
        s.compositions = double(glFrames.compositions) / frames;
        std::printf("%.4f %.4f %.4f %.3f %.3f %.3f %.3f\n", s.gui, s.draw, s.process, s.paints, s.childPaints,
                    s.glFrames, s.compositions);
        std::fflush(stdout);
    }
    qApp->removeEventFilter(&glFrames);
    for (QWidget* pane : setup.panes) {
        pane->removeEventFilter(&counter);
        for (QWidget* child : pane->findChildren<QWidget*>())
            child->removeEventFilter(&children);
    }
    setup.teardown();
    return 0;
}

// ---- the parent

struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;    // its input
    FILE* out = nullptr;   // its output
};

Child spawn(const char* self, Side side, const std::string& path) {
    int toChild[2], fromChild[2];
    // Close-on-exec: a child holding another's input would keep it from ever seeing its end.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        return {};
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl(self, self, "--child", kSideNames[side], "--path", path.c_str(), nullptr);
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    c.in = fdopen(toChild[1], "w");
    c.out = fdopen(fromChild[0], "r");
    return c;
}

bool runRound(Child& c, int frames, Sample& s) {
    std::fprintf(c.in, "round %d\n", frames);
    std::fflush(c.in);
    return std::fscanf(c.out, "%lf %lf %lf %lf %lf %lf %lf", &s.gui, &s.draw, &s.process, &s.paints, &s.childPaints,
                       &s.glFrames, &s.compositions) == 7;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool runPath(const char* self, const std::string& path, int rounds, int frames) {
    std::printf("\n== %s path on %s: %d rounds of %d frames, 16 x %dx%d YV12 at 25 fps in %dx%d ==\n", path.c_str(),
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "the default platform", rounds,
                frames, W, H, kAreaW, kAreaH);
    Child children[kSides];
    for (int s = 0; s < kSides; ++s)
        children[s] = spawn(self, Side(s), path);
    std::vector<Sample> samples[kSides];
    bool ok = true;
    // One round each to warm up, not counted.
    for (int r = -1; r < rounds && ok; ++r) {
        for (int k = 0; k < kSides && ok; ++k) {
            const int s = (k + std::max(r, 0)) % kSides;
            Sample sample;
            ok = runRound(children[s], frames, sample);
            if (ok && r >= 0) {
                samples[s].push_back(sample);
                std::printf("round %d %-6s gui %7.3f  draw %7.3f  process %7.3f ms/frame  paints %5.2f  "
                            "(children %5.2f)  OpenGL pictures %5.2f  compositions %5.2f /frame\n",
                            r, kSideNames[s], sample.gui, sample.draw, sample.process, sample.paints,
                            sample.childPaints, sample.glFrames, sample.compositions);
            }
        }
    }
    for (Child& c : children) {
        if (c.in)
            std::fclose(c.in);
        if (c.out)
            std::fclose(c.out);
        if (c.pid > 0)
            waitpid(c.pid, nullptr, 0);
    }
    if (!ok) {
        std::printf("a side failed\n");
        return false;
    }
    auto medianOf = [&](int s, double Sample::*field) {
        std::vector<double> v;
        for (const Sample& x : samples[s])
            v.push_back(x.*field);
        return median(v);
    };
    std::printf("medians (CPU ms per frame of 16 pictures)   gui      draw     process  paints  children OpenGL "
                "pictures compositions (per frame)\n");
    for (int s = 0; s < kSides; ++s)
        std::printf("  %-40s %8.3f %8.3f %8.3f %8.2f %8.2f %8.2f %8.2f\n", kSideNames[s], medianOf(s, &Sample::gui),
                    medianOf(s, &Sample::draw), medianOf(s, &Sample::process), medianOf(s, &Sample::paints),
                    medianOf(s, &Sample::childPaints), medianOf(s, &Sample::glFrames),
                    medianOf(s, &Sample::compositions));
    for (int s : {kPlayer, kPanesSide}) {
        std::printf("ratio %-6s / tiles: gui %.2fx  process %.2fx  (draw %.2fx)\n", kSideNames[s],
                    medianOf(s, &Sample::gui) / medianOf(kTiles, &Sample::gui),
                    medianOf(s, &Sample::process) / medianOf(kTiles, &Sample::process),
                    medianOf(s, &Sample::draw) / medianOf(kTiles, &Sample::draw));
        // On the OpenGL path most of the process is the software rasterizer composing the window:
        // a side that shows fewer of the pictures composes less.
        if (medianOf(s, &Sample::glFrames) > 0 && medianOf(kTiles, &Sample::glFrames) > 0)
            std::printf("      %-6s / tiles: process per picture shown %.2fx\n", kSideNames[s],
                        medianOf(s, &Sample::process) / medianOf(s, &Sample::glFrames) /
                            (medianOf(kTiles, &Sample::process) / medianOf(kTiles, &Sample::glFrames)));
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 9, frames = 50;
    std::string path = "default", child;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--rounds")
            rounds = std::max(1, std::atoi(value.c_str()));
        else if (key == "--frames")
            frames = std::max(1, std::atoi(value.c_str()));
        else if (key == "--path")
            path = value;
        else if (key == "--child")
            child = value;
    }
    if (!child.empty()) {
        const Side side = child == "player" ? kPlayer : child == "panes" ? kPanesSide : kTiles;
        // Each side's process as its program's main() starts it: the players share one heap first,
        // the console does not.
        if (side != kTiles)
            dud::platform::shareHeapArenas();
        // Shared memory of its own, never a running system's.
        const std::string ns = "bench." + std::to_string(getpid());
        setenv("DUD_NAMESPACE", ns.c_str(), 1);
        QApplication app(argc, argv);
        return runChild(side, path);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool ok = true;
    const std::vector<std::string> paths =
        path == "all" ? std::vector<std::string>{"default", "opengl", "painter"} : std::vector<std::string>{path};
    for (const std::string& p : paths)
        ok = runPath("/proc/self/exe", p, rounds, frames) && ok;
    return ok ? 0 : 1;
}
