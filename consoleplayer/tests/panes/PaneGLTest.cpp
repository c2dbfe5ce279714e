// The panes on a real X display (CTest runs this under xvfb-run, where Mesa gives a real
// context): the texts over a pane whose picture the OpenGL child shows (the path forced), and the
// path a pane takes on that software renderer. Skipped under the offscreen platform.

#include "PaneFixture.h"

#include <testsupport/RenderTestKit.h>
#include <testsupport/WaitFor.h>

#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

using dud::test::kHangMs;

namespace dud::test {
namespace {

constexpr uint64_t kMidnight = 1'714'521'600'000ull;   // 2024-05-01 00:00:00 UTC

class PaneGL : public PaneGridFixture {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        PaneGridFixture::SetUp();
    }
    void TearDown() override {
        if (grid)
            PaneGridFixture::TearDown();
        keepMesaLoaded();
    }
    ScopedRenderPath openGL{"opengl"};
};

TEST_F(PaneGL, SoftwareRendererDrawsWithThePainterUnlessOpenGLIsForced) {
    PaneGridFixture::TearDown();
    grid = nullptr;
    expectPainterByDefaultOpenGLWhenForced(
        CRender::vm_nCanUseDD7,
        [&]() -> QWidget* {
            PaneGridFixture::SetUp();
            fillSlot(0, 320, 240, kMidnight);
            return QTest::qWaitForWindowExposed(view.get()) ? pane(0) : nullptr;
        },
        [&] {
            PaneGridFixture::TearDown();
            grid = nullptr;
        },
        expectedColour(100, 100, 100));
}

// Second after second the time text changes while the picture stays; each new text is on the
// screen alone, with the picture around its letters and no pixel of the text before.
TEST_F(PaneGL, ChangedTimeTextLeavesNothingOfTheOldOne) {
    const int32_t bias = 0;
    std::memcpy(sys->byTimeZonePlayer, &bias, sizeof bias);
    fillSlot(0, 320, 240, kMidnight);
    slotCamera(0)->byShowTime = 1;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    CCMS_PB_WndView* p = pane(0);
    const auto timeText = [&] { return p->m_F_o_GetRender().m_F_p_Text(0); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeText() && timeText()->m_F_s_GetText() == "00:00:00"; }, kHangMs));
    const int m = CCMS_PB_Render::vs_nMargin;
    const QRect area = p->rect().adjusted(m, m, -m, -m).translated(p->mapTo(p->window(), QPoint(0, 0)));
    QWidget* overlay = timeText()->m_F_p_GetWnd();
    ASSERT_NE(overlay, nullptr);
    QRect before(overlay->mapTo(overlay->window(), QPoint(0, 0)), overlay->size());
    for (int second = 1; second <= 4; ++second) {
        std::atomic_ref<uint64_t>(slotPicture(0)->nFrameTime).store(kMidnight + uint64_t(second) * 1000);
        const QString expected = QString::asprintf("00:00:%02d", second);
        ASSERT_TRUE(QTest::qWaitFor([&] { return timeText()->m_F_s_GetText() == expected; }, kHangMs)) << second;
        // The screen may lag the widgets by a frame: a fault is what stays.
        int left = -1, textPixels = 0;
        const bool clean = QTest::qWaitFor(
            [&] {
                const QImage screen = grabOf(*view);
                left = leftoverTextPixels(screen, *overlay, before, area, expectedColour(100, 100, 100));
                // The text is there too: a blank place would leave nothing over either.
                textPixels = colouredPixels(screen, *overlay, QColor(255, 249, 70));
                return left == 0 && textPixels > 20;
            },
            20000);
        EXPECT_TRUE(clean) << "second " << second << ": " << left << " pixels left, " << textPixels << " of the text";
        before = QRect(overlay->mapTo(overlay->window(), QPoint(0, 0)), overlay->size());
    }
}

// On the OpenGL path a new frame goes straight to the picture's surface: the pane is not painted
// for it (its paint would have the window composed twice: the pane, then the surface), and the
// screen shows the new picture.
TEST_F(PaneGL, NewFrameReachesTheScreenWithoutAPaintOfItsPane) {
    if (CRender::vm_nCanUseDD7.load() == 0)
        GTEST_SKIP() << "OpenGL was found unusable here";
    constexpr int kWidth = 320, kHeight = 240;
    fillSlot(0, kWidth, kHeight, kMidnight + 1000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    CCMS_PB_WndView* p = pane(0);
    const QPoint centre = p->mapTo(p->window(), p->rect().center());
    auto shows = [&](QColor colour) {
        return QTest::qWaitFor([&] { return near(grabOf(*view).pixelColor(centre), colour); }, kHangMs);
    };
    ASSERT_TRUE(shows(expectedColour(100, 100, 100)));

    PaintCount count;
    p->installEventFilter(&count);
    // The paints the first picture brought (the pane's frame, its texts) are over first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            count.paints = 0;
            QTest::qWait(300);
            return count.paints == 0;
        },
        20000));
    CShmPlaybackCamVideo::st_VideoDecInfo* picture = slotPicture(0);
    std::memset(reinterpret_cast<uint8_t*>(picture) + sizeof *picture, 160, size_t(kWidth) * kHeight * 3 / 2);
    // 40 ms on: the same second, so the time text stays as it is.
    CShmDecVideo::s_S_PublishFrameTime(*picture, kMidnight + 1040);
    EXPECT_TRUE(shows(expectedColour(160, 160, 160)));
    p->removeEventFilter(&count);
    EXPECT_EQ(count.paints, 0);
}

} // namespace
} // namespace dud::test
