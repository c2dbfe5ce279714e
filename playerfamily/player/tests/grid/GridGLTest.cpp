// The grid on a real X display (CTest runs this under xvfb-run, where Mesa gives a real
// context): the texts over a pane whose picture the OpenGL child shows (the path forced), and the
// path a pane takes on that software renderer. Skipped under the offscreen platform.

#include "GridTestKit.h"

#include "CPBRender.h"

#include <testsupport/RenderTestKit.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>

namespace dud::test {
namespace {

constexpr uint64_t kMidnight = 1'714'521'600'000ull;   // 2024-05-01 00:00:00 UTC

class GridGLTest : public OnXDisplay {};

[[nodiscard]] bool pumpUntil(const std::function<bool()>& pred, int pollMs = 5) {
    return waitFor(
        [&] {
            QApplication::processEvents();
            return pred();
        },
        kHangMs, pollMs);
}

TEST_F(GridGLTest, SoftwareRendererDrawsWithThePainterUnlessOpenGLIsForced) {
    std::unique_ptr<GridKit> kit;
    const Yv12Picture blue(GridKit::kWidth, GridKit::kHeight, 41, 240, 110);
    expectPainterByDefaultOpenGLWhenForced(
        MyLib::CRender::vm_nCanUseDD7,
        [&]() -> QWidget* {
            kit = std::make_unique<GridKit>();
            MyLib::VIDEO_D_S* picture = kit->env.m_F_p_GetPBVideoDec(0, false);
            picture->Bih.biSize = 40;
            picture->Bih.biPlanes = 1;
            picture->Bih.biBitCount = 12;
            picture->Bih.biCompression = FOURCC_YV12;
            picture->Bih.biSizeImage = uint32_t(blue.bits.size());
            std::memcpy(picture->Pixels, blue.bits.data(), blue.bits.size());
            __atomic_store_n(&picture->Time, kMidnight + 1000, __ATOMIC_RELEASE);
            return waitExposed(kit->host.window) ? kit->view(0) : nullptr;
        },
        [&] { kit.reset(); }, expectedColour(41, 240, 110));
}

// Second after second the time text changes while the picture stays; each new text is on the
// screen alone, over what lies under it (the picture, or the black around a picture kept in its
// proportions), with no pixel of the text before.
TEST_F(GridGLTest, ChangedTimeTextLeavesNothingOfTheOldOne) {
    const struct {
        const char* name;
        int width, height;
        uint8_t viewByScale;
        bool openGL;
        QColor under;
    } cases[] = {
        {"over the picture filling the pane", 320, 320, 0, true, expectedColour(41, 240, 110)},
        // Five times as wide as high: the text lies in the black above the picture.
        {"over the black above a wide picture", 320, 64, 1, true, QColor(0, 0, 0)},
        {"over the black above a wide picture, painter", 320, 64, 1, false, QColor(0, 0, 0)},
    };
    const int canUseOpenGL = MyLib::CRender::vm_nCanUseDD7.load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MyLib::CRender::vm_nCanUseDD7.store(c.openGL ? canUseOpenGL : 0);
        GridKit kit;
        kit.system->ViewByScale = c.viewByScale;
        const Yv12Picture blue(c.width, c.height, 41, 240, 110);
        MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
        picture->Bih.biSize = 40;
        picture->Bih.biWidth = c.width;
        picture->Bih.biHeight = c.height;
        picture->Bih.biPlanes = 1;
        picture->Bih.biBitCount = 12;
        picture->Bih.biCompression = FOURCC_YV12;
        picture->Bih.biSizeImage = uint32_t(blue.bits.size());
        std::memcpy(picture->Pixels, blue.bits.data(), blue.bits.size());
        kit.env.m_F_p_GetPBShmCamInfo(0, false)->ShowTime = 1;
        __atomic_store_n(&picture->Time, kMidnight, __ATOMIC_RELEASE);

        MyLib::CPBWndView* view = kit.view(0);
        MyLib::clsTWnd& time = view->m_F_p_GetRender()->m_F_r_Text(0);
        // Inside the pane's frame.
        const int border = MyLib::CPBRender::kPaneBorder;
        const QRect area = view->rect()
                               .adjusted(border, border, -border, -border)
                               .translated(view->mapTo(view->window(), QPoint(0, 0)));
        ASSERT_TRUE(waitExposed(kit.host.window));
        ASSERT_TRUE(pumpUntil([&] { return time.m_F_s_GetText() == QStringLiteral("00:00:00"); }));
        QRect before(time.m_F_p_GetWnd()->mapTo(view->window(), QPoint(0, 0)), time.m_F_p_GetWnd()->size());
        for (int second = 1; second <= 4; ++second) {
            __atomic_store_n(&picture->Time, kMidnight + uint64_t(second) * 1000, __ATOMIC_RELEASE);
            const QString expected = QString::asprintf("00:00:%02d", second);
            ASSERT_TRUE(pumpUntil([&] { return time.m_F_s_GetText() == expected; })) << second;
            QWidget* overlay = time.m_F_p_GetWnd();
            ASSERT_NE(overlay, nullptr);
            // The screen may lag the widgets by a frame: a fault is what stays.
            int left = -1, textPixels = 0;
            const bool clean = pumpUntil(
                [&] {
                    const QImage screen = grabOf(kit.host.window);
                    left = leftoverTextPixels(screen, *overlay, before, area, c.under);
                    // The text is there too: a blank place would leave nothing over either.
                    textPixels = colouredPixels(screen, *overlay, QColor(255, 249, 70));
                    return left == 0 && textPixels > 20;
                },
                100);
            EXPECT_TRUE(clean) << "second " << second << ": " << left << " pixels left, " << textPixels
                               << " of the text";
            before = QRect(overlay->mapTo(overlay->window(), QPoint(0, 0)), overlay->size());
        }
    }
    MyLib::CRender::vm_nCanUseDD7.store(canUseOpenGL);
}

// On the OpenGL path a new frame goes straight to the picture's surface: the pane is not painted
// for it (its paint would have the window composed twice: the pane, then the surface), and the
// screen shows the new picture.
TEST_F(GridGLTest, NewFrameReachesTheScreenWithoutAPaintOfItsPane) {
    if (MyLib::CRender::vm_nCanUseDD7.load() == 0)
        GTEST_SKIP() << "OpenGL was found unusable here";
    GridKit kit;
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    auto present = [picture](const Yv12Picture& p, uint64_t time) {
        picture->Bih.biSize = 40;
        picture->Bih.biWidth = p.header.biWidth;
        picture->Bih.biHeight = p.header.biHeight;
        picture->Bih.biPlanes = 1;
        picture->Bih.biBitCount = 12;
        picture->Bih.biCompression = FOURCC_YV12;
        picture->Bih.biSizeImage = uint32_t(p.bits.size());
        std::memcpy(picture->Pixels, p.bits.data(), p.bits.size());
        __atomic_store_n(&picture->Time, time, __ATOMIC_RELEASE);
    };
    MyLib::CPBWndView* view = kit.view(0);
    const QPoint centre = view->mapTo(view->window(), view->rect().center());
    auto shows = [&](QColor colour) {
        return pumpUntil([&] { return near(grabOf(kit.host.window).pixelColor(centre), colour); }, 50);
    };
    present(Yv12Picture(GridKit::kWidth, GridKit::kHeight, 41, 240, 110), kMidnight + 1000);
    ASSERT_TRUE(waitExposed(kit.host.window));
    ASSERT_TRUE(shows(expectedColour(41, 240, 110)));

    PaintCount count;
    view->installEventFilter(&count);
    // The paints the first picture brought (the pane's frame, its texts) are over first.
    ASSERT_TRUE(pumpUntil([&] {
        count.paints = 0;
        pumpEvents(300);
        return count.paints == 0;
    }));
    // 40 ms on: the same second, so the time text stays as it is.
    present(Yv12Picture(GridKit::kWidth, GridKit::kHeight, 81, 90, 240), kMidnight + 1040);
    EXPECT_TRUE(shows(expectedColour(81, 90, 240)));
    view->removeEventFilter(&count);
    EXPECT_EQ(count.paints, 0);
}

} // namespace
} // namespace dud::test
