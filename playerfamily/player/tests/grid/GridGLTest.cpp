// The grid on a real X display (CTest runs this under xvfb-run, where Mesa gives a real
// context): the texts over a pane whose picture the OpenGL child shows. Skipped under the
// offscreen platform.

#include "GridTestKit.h"

#include "CPBRender.h"

#include <testsupport/RenderTestKit.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>

namespace dud::test {
namespace {

constexpr uint64_t kMidnight = 1'714'521'600'000ull;   // 2024-05-01 00:00:00 UTC

class GridGLTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    }
    void TearDown() override { keepMesaLoaded(); }
};

bool pumpUntil(const std::function<bool()>& pred, int pollMs = 5) {
    return waitFor(
        [&] {
            QApplication::processEvents();
            return pred();
        },
        20000, pollMs);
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

} // namespace
} // namespace dud::test
