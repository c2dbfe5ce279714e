// The player family's renderer on a real X display (CTest runs this under xvfb-run, where Mesa
// gives a real context): the OpenGL path draws what the painter path draws, and a lost surface
// reports its error. Under the offscreen platform these tests are skipped.

#include <brasko/CRender.h>

#include <platform/PictureView.h>
#include <testsupport/RenderTestKit.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace dud::test {
namespace {

class GLTarget : public QWidget {
public:
    GLTarget() { setAttribute(Qt::WA_OpaquePaintEvent); }
    MyLib::CRender render;
    const Yv12Picture* picture = nullptr;
    const MyLib::CRender::PreparedPicture* prepared = nullptr;   // drawn instead when set
    bool useGL = true;
    std::vector<std::string> errors;

protected:
    void paintEvent(QPaintEvent*) override {
        if (prepared) {
            errors.push_back(render.m_F_s_DrawPrepared(this, *prepared));
            return;
        }
        const BITMAPINFOHEADER& h = picture->header;
        errors.push_back(render.m_F_s_DrawPicture(this, 0, picture->bits.data(), &h, RECT{0, 0, h.biWidth, h.biHeight},
                                                  false, useGL, RECT{}, false));
    }
};

class PlayerRenderGLTest : public OnXDisplay {
protected:
    static dud::platform::PictureView* viewOf(QWidget& w) {
        return static_cast<dud::platform::PictureView*>(w.findChild<QOpenGLWidget*>());
    }
};

TEST_F(PlayerRenderGLTest, OpenGLDrawsWhatThePainterDraws) {
    std::string text;
    MyLib::CRender probe;
    EXPECT_TRUE(probe.m_F_n_CheckDD7(text)) << text;
    // Top half white, bottom half red: orientation and colour in one picture.
    Yv12Picture picture(192, 108, 54, 235, 128, 128, 81, 90, 240);
    GLTarget gl, painter;
    for (GLTarget* t : {&gl, &painter}) {
        t->picture = &picture;
        t->resize(400, 300);
        t->show();
    }
    painter.useGL = false;
    const std::optional<QImage> a = screenOf(gl);
    ASSERT_TRUE(a);
    // Its first frame may have come while the other window's was awaited: a new one comes.
    painter.update();
    const std::optional<QImage> b = screenOf(painter);
    ASSERT_TRUE(b);
    ASSERT_FALSE(gl.errors.empty());
    EXPECT_EQ(gl.errors.back(), "");
    ASSERT_NE(viewOf(gl), nullptr);
    EXPECT_EQ(viewOf(gl)->geometry(), QRect(0, 37, 400, 225));
    EXPECT_EQ(viewOf(painter), nullptr);
    for (const QPoint p : {QPoint(200, 10), QPoint(200, 80), QPoint(20, 250), QPoint(380, 290)})
        EXPECT_TRUE(near(a->pixelColor(p), b->pixelColor(p), 8))
            << p.x() << "," << p.y() << " " << a->pixelColor(p).name().toStdString() << " "
            << b->pixelColor(p).name().toStdString();
}

// A pane shows a picture scaled to its place by the drawing thread, and between two such the whole
// picture when it paints again: both keep the OpenGL child, which only a new place replaces.
TEST_F(PlayerRenderGLTest, WholeAndPreparedPicturesOfOnePlaceKeepTheOpenGLChild) {
    // Top half white, bottom half blue, larger than the place.
    Yv12Picture picture(1280, 720, 360, 235, 128, 128, 41, 240, 110);
    GLTarget target;
    target.picture = &picture;
    target.resize(400, 300);
    target.show();
    const auto shows = [&](const std::optional<QImage>& shot) {
        return shot && near(shot->pixelColor(200, 60), expectedColour(235, 128, 128), 8) &&
               near(shot->pixelColor(200, 240), expectedColour(41, 240, 110), 8);
    };
    EXPECT_TRUE(shows(screenOf(target)));
    const QPointer<QOpenGLWidget> first = viewOf(target);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->geometry(), QRect(0, 37, 400, 225));

    MyLib::CRender::PreparedPicture prepared;
    const BITMAPINFOHEADER& h = picture.header;
    ASSERT_TRUE(MyLib::CRender::m_F_b_PreparePicture(prepared, 400, 300, 0, picture.bits.data(), h,
                                                     RECT{0, 0, h.biWidth, h.biHeight}, false));
    const MyLib::CRender::PreparedPicture* const paints[] = {&prepared, nullptr, &prepared};
    for (const MyLib::CRender::PreparedPicture* p : paints) {
        target.prepared = p;
        target.update();
        EXPECT_TRUE(shows(screenOf(target))) << (p ? "prepared" : "whole");
        EXPECT_EQ(viewOf(target), first.data()) << (p ? "prepared" : "whole");
    }
    for (const std::string& error : target.errors)
        EXPECT_EQ(error, "");

    // A new place needs objects of its size.
    target.prepared = nullptr;
    target.resize(200, 150);
    const std::optional<QImage> resized = screenOf(target);
    ASSERT_TRUE(resized);
    EXPECT_TRUE(near(resized->pixelColor(100, 30), expectedColour(235, 128, 128), 8));
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(viewOf(target), nullptr);
    EXPECT_EQ(viewOf(target)->geometry(), QRect(0, 19, 200, 112));
}

TEST_F(PlayerRenderGLTest, LostSurfaceReportsLockError) {
    Yv12Picture picture(64, 36, 81, 90, 240);
    GLTarget target;
    target.picture = &picture;
    target.resize(160, 90);
    target.show();
    ASSERT_TRUE(screenOf(target));
    ASSERT_NE(viewOf(target), nullptr);
    viewOf(target)->setLost();
    target.errors.clear();
    target.grab();
    ASSERT_FALSE(target.errors.empty());
    EXPECT_EQ(target.errors.front(), "DD7 Lock Error.\n");
    EXPECT_EQ(MyLib::CRender::vm_nCanUseDD7.load(), 1);
    target.update();
    const std::optional<QImage> shot = screenOf(target);
    ASSERT_TRUE(shot);
    EXPECT_EQ(target.errors.back(), "");
    EXPECT_TRUE(near(shot->pixelColor(80, 45), expectedColour(81, 90, 240), 8));
}

} // namespace
} // namespace dud::test
