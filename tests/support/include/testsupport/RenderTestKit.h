#pragma once
// Pictures and a paint target for the renderer's tests.

#include <testsupport/EventPump.h>

#include <common/CRender.h>
#include <common/WinRecords.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QOpenGLWidget>
#include <QColor>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace dud::test {

// A YV12 block (Y, then V, then U) whose top rows [0, split) have one colour and the rest another.
struct Yv12Picture {
    BITMAPINFOHEADER header;
    std::vector<uint8_t> bits;

    Yv12Picture(int w, int h, uint8_t y, uint8_t u, uint8_t v) : Yv12Picture(w, h, h, y, u, v, y, u, v) {}
    Yv12Picture(int w, int h, int split, uint8_t y1, uint8_t u1, uint8_t v1, uint8_t y2, uint8_t u2, uint8_t v2) {
        header.biWidth = w;
        header.biHeight = h;
        header.biBitCount = 12;
        header.biCompression = FOURCC_YV12;
        header.biSizeImage = uint32_t(w * h * 3 / 2);
        bits.resize(size_t(w) * h * 3 / 2);
        uint8_t* yp = bits.data();
        uint8_t* vp = yp + w * h;
        uint8_t* up = vp + w * h / 4;
        for (int row = 0; row < h; ++row) {
            const bool top = row < split;
            std::fill_n(yp + row * w, w, top ? y1 : y2);
            if (row % 2 == 0) {
                std::fill_n(vp + (row / 2) * (w / 2), w / 2, top ? v1 : v2);
                std::fill_n(up + (row / 2) * (w / 2), w / 2, top ? u1 : u2);
            }
        }
    }
};

// BT.601 limited range, as the converters and the shader compute it.
inline QColor expectedColour(int y, int u, int v) {
    const double yy = 1.164 * (y - 16);
    auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 255.0))); };
    return QColor(c(yy + 1.596 * (v - 128)), c(yy - 0.391 * (u - 128) - 0.813 * (v - 128)),
                  c(yy + 2.018 * (u - 128)));
}

// Within `tolerance` in every channel; a failure names the colour seen and the one expected.
inline ::testing::AssertionResult near(QColor seen, QColor expected, int tolerance = 4) {
    if (std::abs(seen.red() - expected.red()) <= tolerance && std::abs(seen.green() - expected.green()) <= tolerance &&
        std::abs(seen.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw " << seen.name().toStdString() << ", expected "
                                         << expected.name().toStdString() << " (within " << tolerance << ")";
}

// Handles events until the widget's window is exposed (false when it still is not after
// `timeoutMs`): nothing paints before, and on a busy machine the display server takes its time.
[[nodiscard]] inline bool waitExposed(QWidget& widget, int timeoutMs = kHangMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QWindow* window = widget.window()->windowHandle();
        if (window && window->isExposed())
            return true;
        if (timer.elapsed() >= timeoutMs)
            return false;
        pumpEvents(10);
    }
}

// A widget as a failure names it: its object name, else its class, and where it lies.
inline std::string describe(const QWidget& widget) {
    std::string name = widget.objectName().toStdString();
    if (name.empty()) {
        char* demangled = abi::__cxa_demangle(typeid(widget).name(), nullptr, nullptr, nullptr);
        name = demangled ? demangled : typeid(widget).name();
        std::free(demangled);
    }
    const QRect at = widget.geometry();
    return name + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(at.width()) +
           "x" + std::to_string(at.height());
}

// Counts the paints of a window's widgets and the frames its OpenGL children hand to the screen,
// from the watch's making on. A child made later is counted from its making: it is watched at the
// first event it gets (being made, joining the window, showing), before it can swap a frame.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(QWidget& widget) : m_widget(widget) {
        for (QOpenGLWidget* gl : m_widget.window()->findChildren<QOpenGLWidget*>())
            watch(gl);
        qApp->installEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeEventFilter(this); }
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // True once the window has painted and every OpenGL child shown now has swapped a frame since.
    bool newFrameShown() const { return m_paints > 0 && !unswapped(); }

    // What a frame still waits for, for a failure to name: the window's paint, or the first
    // OpenGL child shown now that has swapped no frame; empty when nothing.
    std::string awaited() const {
        if (m_paints == 0)
            return "a paint of " + describe(*m_widget.window());
        if (const QOpenGLWidget* gl = unswapped())
            return "a frame of the OpenGL child " + describe(*gl) + " in " + describe(*m_widget.window());
        return {};
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!object->isWidgetType())
            return false;
        if (auto* gl = qobject_cast<QOpenGLWidget*>(object))
            watch(gl);
        if (event->type() == QEvent::Paint && static_cast<QWidget*>(object)->window() == m_widget.window())
            ++m_paints;
        return false;
    }

private:
    void watch(QOpenGLWidget* gl) {
        if (m_swaps.contains(gl))
            return;
        m_swaps.insert(gl, 0);
        connect(gl, &QOpenGLWidget::frameSwapped, this, [this, gl] { ++m_swaps[gl]; });
        // Another widget may be made at the same address later: it starts from none.
        connect(gl, &QObject::destroyed, this, [this, gl] { m_swaps.remove(gl); });
    }

    const QOpenGLWidget* unswapped() const {
        for (const QOpenGLWidget* gl : m_widget.window()->findChildren<QOpenGLWidget*>()) {
            if (gl->isVisible() && m_swaps.value(gl) == 0)
                return gl;
        }
        return nullptr;
    }

    QWidget& m_widget;
    int m_paints = 0;
    QHash<const QOpenGLWidget*, int> m_swaps;
};

// Counts the paints of the widgets it is installed on.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// What the screen shows of the widget now.
inline QImage grabOf(QWidget& widget) { return widget.screen()->grabWindow(widget.winId()).toImage(); }

// Reads the screen once the window is exposed and its next frame is on it: a paint after this
// call (the caller causes one: a show, an update, a resize) and, for every OpenGL child shown
// then, a frame swapped since. When none comes within `timeoutMs` it fails the case, naming what
// it waited for, and returns nothing: the caller stops there.
[[nodiscard]] inline std::optional<QImage> screenOf(QWidget& widget, int timeoutMs = kHangMs) {
    FrameWatch watch(widget);
    QElapsedTimer timer;
    timer.start();
    if (!waitExposed(widget, timeoutMs)) {
        ADD_FAILURE() << describe(*widget.window()) << " was not exposed within " << timeoutMs << " ms";
        return std::nullopt;
    }
    // An OpenGL child made by a paint joins its window from a queued call: the frame counts once
    // what that paint queued has run and no child joined meanwhile that has not swapped.
    const bool shown = pumpUntil(
        [&] {
            if (!watch.newFrameShown())
                return false;
            settle();
            return watch.newFrameShown();
        },
        int(std::max<qint64>(0, timeoutMs - timer.elapsed())));
    if (!shown) {
        ADD_FAILURE() << "no new frame within " << timeoutMs << " ms: still waiting for " << watch.awaited();
        return std::nullopt;
    }
    return grabOf(widget);
}

// Pixels of `screen` (a grab of `overlay`'s window) that show neither `overlay`'s text nor the
// picture's `colour`: what an older text left behind. Looked at inside `clip` over the overlay's
// place now and `before` (its place when the older text was shown), both in window coordinates.
inline int leftoverTextPixels(const QImage& screen, QWidget& overlay, QRect before, QRect clip, QColor colour,
                              int tolerance = 12) {
    const QRect now(overlay.mapTo(overlay.window(), QPoint(0, 0)), overlay.size());
    const QImage text = overlay.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect area = (now | before) & clip & screen.rect();
    int left = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint in = QPoint(x, y) - now.topLeft();
            if (now.contains(x, y) && text.rect().contains(in) && qAlpha(text.pixel(in)) != 0)
                continue;
            if (!near(screen.pixelColor(x, y), colour, tolerance))
                ++left;
        }
    }
    return left;
}

// Pixels of exactly `colour` on `screen` (a grab of `overlay`'s window) where `overlay` lies.
inline int colouredPixels(const QImage& screen, QWidget& overlay, QColor colour) {
    const QRect at = QRect(overlay.mapTo(overlay.window(), QPoint(0, 0)), overlay.size()) & screen.rect();
    int n = 0;
    for (int y = at.top(); y <= at.bottom(); ++y)
        for (int x = at.left(); x <= at.right(); ++x)
            n += screen.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// Mesa's driver is unloaded at exit, after which the leak checker cannot name what the driver
// keeps for the process's life; kept loaded, the suppression list can. Call after drawing.
inline void keepMesaLoaded() {
    for (const char* name : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(name, RTLD_LAZY | RTLD_NODELETE | RTLD_NOLOAD);
}

// Sets the environment's DUD_RENDER_PATH for its life (none: the platform's own choice), then puts
// back what was there.
class ScopedRenderPath {
public:
    explicit ScopedRenderPath(const char* path) {
        if (const char* now = std::getenv(kName))
            m_saved = now;
        if (path)
            setenv(kName, path, 1);
        else
            unsetenv(kName);
    }
    ~ScopedRenderPath() {
        if (m_saved)
            setenv(kName, m_saved->c_str(), 1);
        else
            unsetenv(kName);
    }
    ScopedRenderPath(const ScopedRenderPath&) = delete;
    ScopedRenderPath& operator=(const ScopedRenderPath&) = delete;

private:
    static constexpr const char* kName = "DUD_RENDER_PATH";
    std::optional<std::string> m_saved;
};

// The fixture of tests of the OpenGL path on a real X display (CTest runs them under xvfb-run, whose
// Mesa renderer is a software one, so the path is forced): skipped elsewhere, and Mesa kept loaded
// after each.
class OnXDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
    void TearDown() override { keepMesaLoaded(); }
    ScopedRenderPath m_openGL{"opengl"};
};

// The drawing path of a window with pictures under Xvfb, whose OpenGL is Mesa's software
// renderer: the painter by default, OpenGL when the environment forces it, the same picture on
// the screen both ways. `show` makes the window for one case (after the environment is set), hands
// it a picture and returns the widget that shows it; `done` ends the case's window; `canUseGL`
// is the renderer's process-wide switch, on at the start of each case and put back after.
template <typename Switch>
void expectPainterByDefaultOpenGLWhenForced(Switch& canUseGL, const std::function<QWidget*()>& show,
                                            const std::function<void()>& done, QColor colour) {
    const auto saved = canUseGL.load();
    for (const char* forced : {static_cast<const char*>(nullptr), "opengl", "painter"}) {
        SCOPED_TRACE(forced ? forced : "default");
        ScopedRenderPath path(forced);
        canUseGL.store(1);
        QWidget* widget = show();
        ASSERT_NE(widget, nullptr);
        const bool openGL = forced && std::string(forced) == "opengl";
        // The picture is drawn when it reaches the window, which paints no more after: the
        // screen is read as it is until it shows the picture.
        const QPoint centre = widget->mapTo(widget->window(), widget->rect().center());
        QColor seen;
        const bool shown = waitExposed(*widget) && waitFor(
                                                       [&] {
                                                           QApplication::processEvents();
                                                           seen = grabOf(*widget).pixelColor(centre);
                                                           return near(seen, colour, 6);
                                                       },
                                                       kHangMs, 20);
        EXPECT_TRUE(shown) << near(seen, colour, 6).message();
        EXPECT_EQ(!widget->findChildren<QOpenGLWidget*>().isEmpty(), openGL);
        EXPECT_EQ(canUseGL.load() != 0, openGL);
        done();
        pumpEvents(50);
        if (!shown)
            break;
    }
    canUseGL.store(saved);
    keepMesaLoaded();
}

// A widget that hands its renderer one request per paint; `before` paints first (a marker the
// renderer's background would cover).
class PaintTarget : public QWidget {
public:
    PaintTarget() { setAttribute(Qt::WA_OpaquePaintEvent); }
    CRender render;
    CRender::stDef_DrawInfo info;
    std::function<void(QPainter&)> before;
    bool result = false;
    int paints = 0;
    std::vector<bool> results;   // every draw's result, in order

    void request(const BITMAPINFOHEADER& header, const uint8_t* bits, bool useGL, bool fill, int margin = 0) {
        info = CRender::stDef_DrawInfo{};
        info.hWnd = this;
        info.nMargin = margin;
        info.pBits = bits;
        info.pHeader = &header;
        info.rcSrc = RECT{0, 0, header.biWidth, std::abs(header.biHeight)};
        info.bUseDD7 = useGL;
        info.bFill = fill;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (before) {
            QPainter painter(this);
            before(painter);
        }
        result = render.m_F_b_DrawPicture(info);
        results.push_back(result);
        ++paints;
    }
};

} // namespace dud::test
