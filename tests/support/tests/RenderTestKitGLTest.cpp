// The renderer tests' frame waits on a real X display (CTest runs this under xvfb-run, where Mesa
// gives OpenGL): an OpenGL child's frames count from its making, and a frame that never comes
// fails the case, naming what it waited for. Skipped under the offscreen platform.

#include <testsupport/RenderTestKit.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QWidget>

#include <optional>

namespace dud::test {
namespace {

// An OpenGL child that clears itself to blue.
class BlueChild : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    explicit BlueChild(QWidget* parent) : QOpenGLWidget(parent) {}

protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override {
        glClearColor(0.f, 0.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

using FrameWaitTest = OnXDisplay;

// A child that swaps its first frame before anyone asks (a paint makes it, a queued call shows it)
// has shown that frame.
TEST_F(FrameWaitTest, AChildsFramesCountFromItsMaking) {
    for (const bool joinsLater : {false, true}) {
        SCOPED_TRACE(joinsLater ? "made alone, joining its window later" : "made in its window");
        QWidget window;
        window.resize(200, 150);
        window.show();
        ASSERT_TRUE(waitExposed(window));
        FrameWatch watch(window);
        auto* child = new BlueChild(joinsLater ? nullptr : &window);
        int swaps = 0;
        QObject::connect(child, &QOpenGLWidget::frameSwapped, [&swaps] { ++swaps; });
        if (joinsLater) {
            settle();
            child->setParent(&window);
        }
        child->setGeometry(20, 20, 100, 80);
        child->show();
        ASSERT_TRUE(pumpUntil([&] { return swaps > 0; }));
        EXPECT_TRUE(watch.newFrameShown());
    }
}

// A frame that does not come within the bound fails the case and names what it waited for: here
// a child whose frames reach the screen but not the watch.
TEST_F(FrameWaitTest, AFrameThatNeverComesFailsTheCaseNamingTheChild) {
    QWidget window;
    window.resize(200, 150);
    auto* child = new BlueChild(&window);
    child->setObjectName("unheard child");
    child->setGeometry(20, 20, 100, 80);
    window.show();
    const std::optional<QImage> first = screenOf(window);
    ASSERT_TRUE(first);
    EXPECT_TRUE(near(first->pixelColor(70, 60), Qt::blue));
    child->blockSignals(true);
    window.update();
    std::optional<QImage> shot;
    EXPECT_NONFATAL_FAILURE(shot = screenOf(window, 500), "a frame of the OpenGL child unheard child at 20,20 100x80");
    EXPECT_FALSE(shot);
    child->blockSignals(false);
}

} // namespace
} // namespace dud::test
