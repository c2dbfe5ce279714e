// A tile's display on a real X display (CTest runs this under xvfb-run): the decoded picture
// through the OpenGL path, a still picture over it, and the video again; and the path a tile takes
// on Xvfb's software renderer.
#include <testsupport/RenderTestKit.h>
#include <testsupport/TestDivCtrl.h>
#include <testsupport/TestWndView.h>

#include <consoleshared/CWndDivCtrl_Base.h>
#include <consoleshared/CWndDivManagerBase.h>
#include <consoleshared/CWndDivViewDisplay.h>

#include <common/CRender.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QScreen>
#include <QThread>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> solidRecord(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
    dud::test::Yv12Picture picture(w, h, y, u, v);
    std::vector<uint8_t> block(sizeof(CShmDecVideo::st_VideoDecInfo) + picture.bits.size());
    auto* record = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(block.data());
    record->nFrameTime = 1;
    record->stBmpInfo = picture.header;
    std::copy(picture.bits.begin(), picture.bits.end(), block.begin() + sizeof *record);
    return block;
}

// The record as the live picture a tile reads.
dud::common::LivePicture liveOf(std::vector<uint8_t>& block, int pixelBytes = -1) {
    return CShmDecVideo::s_F_o_Live(reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(block.data()),
                                    pixelBytes >= 0 ? pixelBytes
                                                    : int(block.size() - sizeof(CShmDecVideo::st_VideoDecInfo)));
}

TEST(WndViewDisplayGLTest, VideoThroughOpenGLAndStillPictureOverIt) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const dud::test::ScopedRenderPath openGL("opengl");
    TestDivManager manager;
    TestDivCtrl division(&manager);
    division.resize(340, 260);
    CCMS_WndView_Base* view = new TestWndView;
    stDef_WndView_InitInfo info{&manager, &division, 0};
    ASSERT_TRUE(view->m_F_n_Init(info));
    view->setGeometry(10, 10, 320, 240);
    division.show();
    CWndDivViewDisplay* display = view->m_F_p_GetDisplay();

    std::vector<uint8_t> record = solidRecord(640, 360, 110, 190, 70);
    const RECT all{};
    auto handOver = [&] {
        std::thread([&] {
            display->m_S_DrawVideo(liveOf(record), all);
        }).join();
    };
    handOver();
    std::optional<QImage> shot = dud::test::screenOf(division);
    ASSERT_TRUE(shot);
    const QColor blue = dud::test::expectedColour(110, 190, 70);
    EXPECT_EQ(CRender::vm_nCanUseDD7.load(), 1);
    EXPECT_NE(display->findChild<QOpenGLWidget*>(), nullptr);
    for (QPoint p : {QPoint(11, 30), QPoint(170, 150), QPoint(328, 248)})
        EXPECT_TRUE(dud::test::near(shot->pixelColor(p), blue, 6)) << shot->pixelColor(p).name().toStdString();

    QImage still(4, 4, QImage::Format_RGB32);
    still.fill(QColor(200, 30, 30));
    display->m_S_DrawImg(&still);
    shot = dud::test::screenOf(division);
    ASSERT_TRUE(shot);
    EXPECT_EQ(display->findChild<QOpenGLWidget*>(), nullptr) << "the still picture is not hidden under video";
    EXPECT_EQ(shot->pixelColor(170, 150), QColor(200, 30, 30));

    handOver();
    shot = dud::test::screenOf(division);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(dud::test::near(shot->pixelColor(170, 150), blue, 6));
    view->m_S_DeleteSelf(&view);
    dud::test::keepMesaLoaded();
}

TEST(WndViewDisplayGLTest, SoftwareRendererDrawsWithThePainterUnlessOpenGLIsForced) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    std::vector<uint8_t> record = solidRecord(640, 360, 110, 190, 70);
    std::unique_ptr<TestDivManager> manager;
    std::unique_ptr<TestDivCtrl> division;
    CCMS_WndView_Base* view = nullptr;
    dud::test::expectPainterByDefaultOpenGLWhenForced(
        CRender::vm_nCanUseDD7,
        [&]() -> QWidget* {
            manager = std::make_unique<TestDivManager>();
            division = std::make_unique<TestDivCtrl>(manager.get());
            division->resize(340, 260);
            view = new TestWndView;
            stDef_WndView_InitInfo info{manager.get(), division.get(), 0};
            if (!view->m_F_n_Init(info))
                return nullptr;
            view->setGeometry(10, 10, 320, 240);
            division->show();
            CWndDivViewDisplay* display = view->m_F_p_GetDisplay();
            std::thread([&] {
                display->m_S_DrawVideo(liveOf(record), RECT{});
            }).join();
            return display;
        },
        [&] {
            view->m_S_DeleteSelf(&view);
            division.reset();
            manager.reset();
        },
        dud::test::expectedColour(110, 190, 70));
}

} // namespace
