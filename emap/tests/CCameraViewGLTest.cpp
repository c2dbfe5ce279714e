// The camera live window on a real X display (CTest runs this under xvfb-run): the path its
// picture takes on Xvfb's software renderer.
#include <testsupport/RenderTestKit.h>

#include <emap/CCameraView.h>

#include <common/CRender.h>
#include <consoleshared/CShmDecVideo.h>

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace dud::test {
namespace {

// The worker's hand-over of a decoded picture, callable from the test.
class ShownCameraView : public CCameraView {
public:
    void showVideo(CShmDecVideo::st_VideoDecInfo* picture, int pictureBytes) {
        dud::common::PictureHead shown;
        m_S_ShowVideo(CShmDecVideo::s_F_o_Live(picture, pictureBytes), &shown);
    }
};

TEST(CameraViewGLTest, SoftwareRendererDrawsWithThePainterUnlessOpenGLIsForced) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const Yv12Picture picture(640, 360, 150, 60, 200);
    std::vector<uint8_t> record(sizeof(CShmDecVideo::st_VideoDecInfo) + picture.bits.size());
    auto* info = reinterpret_cast<CShmDecVideo::st_VideoDecInfo*>(record.data());
    info->nFrameTime = 1;
    info->stBmpInfo = picture.header;
    std::copy(picture.bits.begin(), picture.bits.end(), record.begin() + sizeof *info);
    std::unique_ptr<ShownCameraView> view;
    expectPainterByDefaultOpenGLWhenForced(
        CRender::vm_nCanUseDD7,
        [&]() -> QWidget* {
            view = std::make_unique<ShownCameraView>();
            view->m_S_CreateWindow(QPoint(20, 20), QStringLiteral("Camera"));
            // The worker's thread hands pictures over.
            std::thread([&] { view->showVideo(info, int(picture.bits.size())); }).join();
            return view.get();
        },
        [&] { view.reset(); }, expectedColour(150, 60, 200));
}

} // namespace
} // namespace dud::test
