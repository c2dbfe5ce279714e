// The renderer's OpenGL path, on a real X display (CTest runs this under xvfb-run, where Mesa's
// llvmpipe gives a real context). Under the offscreen platform these tests are skipped.

#include <testsupport/RenderTestKit.h>

#include <platform/PictureView.h>

#include <common/CRender.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QThread>

#include <optional>

using namespace dud::test;

namespace {

class CRenderGLTest : public OnXDisplay {
protected:
    // The renderer's switch is the process's: a case that turns OpenGL off puts it back.
    void TearDown() override {
        CRender::vm_nCanUseDD7.store(m_nCanUseGL);
        OnXDisplay::TearDown();
    }
    const int32_t m_nCanUseGL = CRender::vm_nCanUseDD7.load();
    // The objects a renderer made before they joined their window.
    static dud::platform::PictureView* anyView() {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* gl = qobject_cast<QOpenGLWidget*>(widget);
            if (gl && !gl->parentWidget())   // released ones leave from their window later
                return static_cast<dud::platform::PictureView*>(gl);
        }
        return nullptr;
    }

    static dud::platform::PictureView* viewOf(QWidget& widget) {
        return static_cast<dud::platform::PictureView*>(widget.findChild<QOpenGLWidget*>());
    }
};

constexpr uint8_t kY = 81, kU = 90, kV = 240;

TEST(PicturePathTest, SoftwareRenderersByNameOrByTheDriversWord) {
    const struct {
        const char* name;
        int accelerated;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", -1, true},
        {"softpipe", -1, true},
        {"Software Rasterizer", -1, true},
        {"Google SwiftShader", -1, true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", -1, true},
        {"Microsoft Basic Render Driver", -1, true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", -1, false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 1, false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", 1, false},
        {"NVIDIA GeForce GTX 1650/PCIe/SSE2", -1, false},
        // A renderer whose name says nothing, which its driver calls unaccelerated.
        {"virgl", 0, true},
        {"", -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dud::platform::softwareRenderer(c.name, c.accelerated), c.software) << c.name << " " << c.accelerated;
}

// Xvfb's OpenGL is Mesa's software renderer: the painter unless the environment says otherwise.
TEST_F(CRenderGLTest, XvfbRendererIsSoftwareAndTheEnvironmentChoosesEitherPath) {
    const dud::platform::OpenGLRenderer& found = dud::platform::openGLRenderer();
    ASSERT_TRUE(found.context);
    EXPECT_FALSE(found.name.empty());
    EXPECT_TRUE(found.software) << found.name;
    const struct {
        const char* env;
        dud::platform::PicturePath path;
    } cases[] = {{nullptr, dud::platform::PicturePath::Painter},
                 {"opengl", dud::platform::PicturePath::OpenGL},
                 {"OpenGL", dud::platform::PicturePath::OpenGL},
                 {"painter", dud::platform::PicturePath::Painter},
                 {"anything else", dud::platform::PicturePath::Painter}};
    for (const auto& c : cases) {
        const ScopedRenderPath path(c.env);
        EXPECT_EQ(dud::platform::picturePath(), c.path) << (c.env ? c.env : "unset");
    }
}

TEST_F(CRenderGLTest, SolidPictureThroughTheShader) {
    Yv12Picture picture(192, 108, kY, kU, kV);
    PaintTarget target;
    target.resize(400, 300);
    target.request(picture.header, picture.bits.data(), true, false);
    target.show();
    const std::optional<QImage> shot = screenOf(target);
    ASSERT_TRUE(shot);
    ASSERT_GT(target.paints, 0);
    EXPECT_TRUE(target.result);
    EXPECT_EQ(CRender::vm_nCanUseDD7.load(), 1);
    ASSERT_NE(viewOf(target), nullptr);
    EXPECT_EQ(viewOf(target)->geometry(), QRect(0, 37, 400, 225));
    const QColor red = expectedColour(kY, kU, kV);
    for (int x : {1, 200, 398}) {
        EXPECT_EQ(shot->pixelColor(x, 10), QColor(Qt::black));
        EXPECT_EQ(shot->pixelColor(x, 280), QColor(Qt::black));
        EXPECT_TRUE(near(shot->pixelColor(x, 150), red, 6)) << shot->pixelColor(x, 150).name().toStdString();
    }
    // Another picture size: new objects before the draw.
    QPointer<dud::platform::PictureView> first(viewOf(target));
    Yv12Picture other(128, 96, 145, 54, 34);   // 4:3, green
    target.request(other.header, other.bits.data(), true, false);
    target.update();
    const std::optional<QImage> again = screenOf(target);
    ASSERT_TRUE(again);
    EXPECT_TRUE(target.result);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(viewOf(target), nullptr);
    EXPECT_EQ(viewOf(target)->geometry(), QRect(0, 0, 400, 300));
    EXPECT_TRUE(near(again->pixelColor(200, 150), expectedColour(145, 54, 34), 6));
}

TEST_F(CRenderGLTest, UprightAndSourceRectangle) {
    Yv12Picture picture(64, 48, 24, 235, 128, 128, 16, 128, 128);
    PaintTarget target;
    target.resize(128, 96);
    target.request(picture.header, picture.bits.data(), true, true);
    target.show();
    std::optional<QImage> shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(shot->pixelColor(64, 4), Qt::white, 6));
    EXPECT_TRUE(near(shot->pixelColor(64, 90), Qt::black, 6));
    target.info.rcSrc = RECT{0, 24, 64, 48};
    target.update();
    shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(shot->pixelColor(64, 4), Qt::black, 6));
}

TEST_F(CRenderGLTest, LargePictureIsThinnedAsItIsCopied) {
    // 640 x 360 into 160 x 90: left half white, right half black; then only the right half.
    Yv12Picture picture(640, 360, 235, 128, 128);
    for (int row = 0; row < 360; ++row)
        std::fill_n(picture.bits.data() + row * 640 + 320, 320, 16);
    PaintTarget target;
    target.resize(160, 90);
    target.request(picture.header, picture.bits.data(), true, true);
    target.show();
    std::optional<QImage> shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(target.result);
    EXPECT_TRUE(near(shot->pixelColor(20, 45), Qt::white, 6));
    EXPECT_TRUE(near(shot->pixelColor(140, 45), Qt::black, 6));
    target.info.rcSrc = RECT{320, 0, 640, 360};
    target.update();
    shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(near(shot->pixelColor(20, 45), Qt::black, 6));
}

TEST_F(CRenderGLTest, LostSurfaceFailsOneDrawAndIsRebuilt) {
    Yv12Picture picture(64, 36, kY, kU, kV);
    PaintTarget target;
    target.resize(160, 90);
    target.request(picture.header, picture.bits.data(), true, true);
    target.show();
    ASSERT_TRUE(screenOf(target));
    ASSERT_TRUE(target.result);
    // Three failures, each followed by good draws, leave OpenGL on.
    for (int round = 0; round < 3; ++round) {
        dud::platform::PictureView* view = viewOf(target);
        ASSERT_NE(view, nullptr);
        QPointer<dud::platform::PictureView> lost(view);
        view->setLost();
        target.results.clear();
        target.update();
        ASSERT_TRUE(screenOf(target));
        ASSERT_FALSE(target.results.empty());
        EXPECT_FALSE(target.results.front()) << "the draw on the lost surface fails";
        EXPECT_TRUE(lost.isNull()) << "the failed objects are released";
        target.update();
        const std::optional<QImage> shot = screenOf(target);
        ASSERT_TRUE(shot);
        EXPECT_TRUE(target.result) << "the next draw builds them again";
        EXPECT_TRUE(viewOf(target) && viewOf(target)->painted());
        EXPECT_TRUE(near(shot->pixelColor(80, 45), expectedColour(kY, kU, kV), 6));
        target.update();
        ASSERT_TRUE(screenOf(target));
    }
    EXPECT_EQ(CRender::vm_nCanUseDD7.load(), 1);
}

// Run last: it turns OpenGL off for the process.
TEST_F(CRenderGLTest, ThirdFailureInARowTurnsOpenGLOff) {
    Yv12Picture picture(64, 36, kY, kU, kV);
    PaintTarget target;
    target.resize(160, 90);
    target.request(picture.header, picture.bits.data(), true, true);
    target.show();
    ASSERT_TRUE(screenOf(target));
    ASSERT_TRUE(target.result);
    // Objects that never manage to draw: each new set is lost before it has shown a picture.
    // grab() draws at once, without the event loop that would let new objects paint.
    dud::platform::PictureView* view = viewOf(target);
    for (int failure = 1; failure <= 3; ++failure) {
        ASSERT_NE(view, nullptr) << "failure " << failure;
        view->setLost();
        target.grab();
        EXPECT_FALSE(target.result) << "failure " << failure;
        EXPECT_EQ(CRender::vm_nCanUseDD7.load(), failure < 3 ? 1 : 0) << "failure " << failure;
        if (failure < 3) {
            target.grab();
            EXPECT_TRUE(target.result) << "new objects accept the picture";
            view = anyView();   // not yet placed in the window
        }
    }
    target.update();
    const std::optional<QImage> shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(target.result);
    EXPECT_EQ(viewOf(target), nullptr) << "the painter draws from now on";
    EXPECT_TRUE(near(shot->pixelColor(80, 45), expectedColour(kY, kU, kV), 6));
}

TEST_F(CRenderGLTest, RendererOffUsesThePainter) {
    CRender::vm_nCanUseDD7.store(0);
    Yv12Picture picture(64, 36, kY, kU, kV);
    PaintTarget target;
    target.resize(160, 90);
    target.request(picture.header, picture.bits.data(), true, true);
    target.show();
    const std::optional<QImage> shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(target.result);
    EXPECT_EQ(viewOf(target), nullptr);
    EXPECT_TRUE(near(shot->pixelColor(80, 45), expectedColour(kY, kU, kV), 6));
}

} // namespace
