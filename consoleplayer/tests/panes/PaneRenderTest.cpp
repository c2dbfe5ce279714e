// The pane renderer: pictures drawn only when new or asked for, the stand-by picture, and the
// five on-screen texts with their contents and places.

#include "PaneFixture.h"

#include <testsupport/RenderTestKit.h>
#include <testsupport/WaitFor.h>

#include <QImage>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using dud::test::kHangMs;

namespace dud::test {
namespace {

constexpr uint64_t kFrameTime = 1767323045000;   // 2026-01-02 03:04:05 UTC

using PaneRender = PaneGridFixture;

// The draw count once the pane has stopped drawing (nothing new for 300 ms).
int settledDraws(CCMS_PB_WndView* p) {
    int last = -1;
    for (int i = 0; i < 50 && p->m_F_o_GetRender().m_F_n_DrawCount() != last; ++i) {
        last = p->m_F_o_GetRender().m_F_n_DrawCount();
        QTest::qWait(300);
    }
    return p->m_F_o_GetRender().m_F_n_DrawCount();
}

TEST_F(PaneRender, StandByPictureIsDrawnOnceUntilAPictureArrivesOrThePaneRepaints) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    CCMS_PB_Render& render = pane(0)->m_F_o_GetRender();
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.m_F_n_DrawCount() >= 1; }, kHangMs));
    const int standby = settledDraws(pane(0));
    QTest::qWait(300);
    EXPECT_EQ(render.m_F_n_DrawCount(), standby);

    // A picture arrives: drawn, then not again while its frame time stays.
    fillSlot(0, 320, 240, kFrameTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.m_F_n_DrawCount() > standby; }, kHangMs));
    const int shown = settledDraws(pane(0));
    QTest::qWait(300);
    EXPECT_EQ(render.m_F_n_DrawCount(), shown);

    // The next frame and a repaint each draw again.
    CShmDecVideo::s_S_PublishFrameTime(*slotPicture(0), kFrameTime + 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return render.m_F_n_DrawCount() > shown; }, kHangMs));
    const int next = settledDraws(pane(0));
    pane(0)->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return render.m_F_n_DrawCount() > next; }, kHangMs));
}

TEST_F(PaneRender, ANewPictureSizeShowsTheWholePicture) {
    fillSlot(2, 320, 240, kFrameTime);
    pane(2)->m_S_SetChannel(2, RECT {10, 10, 50, 50});
    fillSlot(2, 640, 480, kFrameTime + 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pane(2)->m_F_o_GetSrcRect() == RECT {0, 0, 640, 480}; }, kHangMs));
}

// The engine rewrites a slot's record every few milliseconds while the pane's draw thread and the
// window's thread read it. scripts/tsan.sh runs this under ThreadSanitizer, where a plain read of
// the header against the engine's writer is reported; the pane follows the sizes it is given.
TEST_F(PaneRender, APictureRewrittenWhileThePaneDrawsIsReadWhole) {
    constexpr int kWriteMs = 5;
    constexpr int kDraws = 20;
    constexpr int kWaitMs = 30'000;   // only to catch a hang
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    fillSlot(6, 320, 240, kFrameTime);   // pixels for either size below
    slotCamera(6)->byShowTime = 1;
    CCMS_PB_WndView* p = pane(6);
    const BITMAPINFOHEADER small = Yv12Picture(160, 120, 100, 100, 100).header;
    const BITMAPINFOHEADER large = Yv12Picture(320, 240, 100, 100, 100).header;
    const int before = p->m_F_o_GetRender().m_F_n_DrawCount();
    std::atomic<bool> stop {false};
    std::atomic<int> written {0};
    std::thread engine([&] {
        CShmPlaybackCamVideo::st_VideoDecInfo& pic = *slotPicture(6);
        for (int k = 1; !stop.load(); ++k) {
            CShmDecVideo::s_S_BeginPicture(pic);
            CShmDecVideo::s_S_WriteHeader(pic, k % 2 ? small : large);
            CShmDecVideo::s_S_PublishFrameTime(pic, kFrameTime + 40u * uint64_t(k));
            written.store(k);
            std::this_thread::sleep_for(std::chrono::milliseconds(kWriteMs));
        }
    });
    // Drawn, zoomed and its texts shown while written.
    const bool drawn = QTest::qWaitFor(
        [&] {
            p->m_S_ShowOSD(false);
            RECT zoomed {0, 0, 1000, 1000};
            p->m_S_ClampZoom(zoomed);
            return p->m_F_o_GetRender().m_F_n_DrawCount() >= before + kDraws;
        },
        kWaitMs);
    stop.store(true);
    engine.join();
    ASSERT_TRUE(drawn) << p->m_F_o_GetRender().m_F_n_DrawCount() - before << " draws";
    EXPECT_GE(written.load(), kDraws);
    // The last size written is the one the pane shows whole.
    const RECT last = written.load() % 2 ? RECT {0, 0, 160, 120} : RECT {0, 0, 320, 240};
    EXPECT_TRUE(QTest::qWaitFor([&] { return p->m_F_o_GetSrcRect() == last; }, kWaitMs));
}

TEST_F(PaneRender, FocusedPaneIsFramedRedAndTheOthersGreen) {
    fillSlot(5, 320, 240, kFrameTime);
    pane(5)->m_S_Activate();
    // The render thread hands the picture over; then the inside is the picture.
    const auto insideOf = [](const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return insideOf(pane(5)->grab().toImage()).red() > 40; }, kHangMs));
    const QImage focused = pane(5)->grab().toImage();
    const QImage other = pane(6)->grab().toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(focused.width() - 1, focused.height() / 2)})
        EXPECT_EQ(focused.pixelColor(at), QColor(255, 0, 0)) << at.x() << "," << at.y();
    EXPECT_EQ(other.pixelColor(0, other.height() - 1), QColor(0, 255, 0));
    // Every plane of the fixture's picture holds 100.
    EXPECT_TRUE(near(insideOf(focused), expectedColour(100, 100, 100), 6)) << insideOf(focused).name().toStdString();
}

QString shown(CCMS_PB_WndView* p, int index) {
    const MyLib::clsTWnd* t = p->m_F_o_GetRender().m_F_p_Text(index);
    return t ? t->m_F_s_GetText() : QStringLiteral("<none>");
}

TEST_F(PaneRender, TextsCarryDateTimeCameraKindLineAndNoVideo) {
    fillSlot(3, 320, 240, kFrameTime, u"Gate");
    CShmPlaybackCamInfo::stDef_Info* cam = slotCamera(3);
    cam->byShowDate = cam->byShowTime = cam->byShowCamera = cam->byShowText = 1;
    cam->byKind = 2;
    slotText(3)->szText.set(u"Door open");
    // One hour east of UTC.
    const int32_t bias = -60;
    std::memcpy(sys->byTimeZonePlayer, &bias, sizeof bias);
    pane(3)->m_S_ShowOSD(true);
    EXPECT_EQ(shown(pane(3), 0), QStringLiteral("2026/01/02 04:04:05"));
    EXPECT_EQ(shown(pane(3), 1), QStringLiteral("C04 Gate"));
    EXPECT_EQ(shown(pane(3), 2), QStringLiteral("M"));
    EXPECT_EQ(shown(pane(3), 3), QStringLiteral("Door open"));
    EXPECT_EQ(shown(pane(3), 4), QString());
    EXPECT_EQ(pane(3)->m_F_o_GetRender().m_F_p_Text(1)->m_F_GetPlacement().top, 20);
    EXPECT_EQ(pane(3)->m_F_o_GetRender().m_F_p_Text(2)->m_F_GetPlacement().left, -15);
    EXPECT_EQ(pane(3)->m_F_o_GetRender().m_F_p_Text(3)->m_F_GetPlacement().top, 40);

    // Time only; the line and the camera off; no video.
    cam->byShowDate = 0;
    cam->byShowCamera = 0;
    cam->byShowText = 0;
    cam->byNoVideo = 1;
    pane(3)->m_S_ShowOSD(false);
    EXPECT_EQ(shown(pane(3), 0), QStringLiteral("04:04:05"));
    EXPECT_EQ(shown(pane(3), 1), QString());
    EXPECT_EQ(shown(pane(3), 3), QString());
    EXPECT_EQ(shown(pane(3), 4), QStringLiteral("No Video"));
    EXPECT_TRUE(pane(3)->m_F_o_GetRender().m_F_p_Text(4)->m_F_b_Centred());

    // Date and time off: the camera line moves up at the next placing.
    cam->byShowTime = 0;
    cam->byShowCamera = 1;
    pane(3)->m_S_ShowOSD(false);
    EXPECT_EQ(shown(pane(3), 0), QString());
    pane(3)->m_F_o_GetRender().m_S_MoveOSD();
    EXPECT_EQ(pane(3)->m_F_o_GetRender().m_F_p_Text(1)->m_F_GetPlacement().top, 2);
}

// Without OpenGL a new picture is one paint of its pane, texts and all: the pane paints its text
// windows with the picture, so neither they nor the pane are painted again for them, even when
// the time text changes with every picture. (The 200 ms text refresh may see a new frame time
// before its picture is handed over: that paints the text's place alone, never the picture.)
TEST_F(PaneRender, EachNewPictureIsOnePaintOfThePaneWithItsTexts) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    fillSlot(7, 320, 240, kFrameTime, u"Gate");
    CShmPlaybackCamInfo::stDef_Info* cam = slotCamera(7);
    cam->byShowDate = cam->byShowTime = cam->byShowCamera = 1;
    CCMS_PB_WndView* p = pane(7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(p, 1) == QStringLiteral("C08 Gate"); }, kHangMs));
    settledDraws(p);
    // Paints of the picture, and paints of the texts' places alone.
    struct PanePaints : QObject {
        CCMS_PB_WndView* pane = nullptr;
        int picture = 0, textsOnly = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                const QRegion r = static_cast<QPaintEvent*>(e)->region();
                (r.subtracted(pane->m_F_o_GetRender().m_F_o_TextRegion()).isEmpty() ? textsOnly : picture) += 1;
            }
            return false;
        }
    } panePaints;
    panePaints.pane = p;
    PaintCount textPaints;
    p->installEventFilter(&panePaints);
    for (QWidget* child : p->findChildren<QWidget*>())
        child->installEventFilter(&textPaints);
    constexpr int kPictures = 5;
    for (int f = 1; f <= kPictures; ++f) {
        CShmDecVideo::s_S_PublishFrameTime(*slotPicture(7), kFrameTime + 1000u * f);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panePaints.picture >= f; }, kHangMs)) << f;
        // A second paint of the same picture would come within a few passes of the render thread.
        QTest::qWait(100);
    }
    p->removeEventFilter(&panePaints);
    EXPECT_EQ(panePaints.picture, kPictures);
    EXPECT_LE(panePaints.textsOnly, kPictures);
    EXPECT_EQ(textPaints.paints, 0);
    EXPECT_TRUE(shown(p, 0).endsWith(QStringLiteral(":10"))) << shown(p, 0).toStdString();

    // The texts are on the pane: the time's place shows its colour.
    QWidget& time = *p->m_F_o_GetRender().m_F_p_Text(0)->m_F_p_GetWnd();
    EXPECT_GT(colouredPixels(time.window()->grab().toImage(), time, QColor(255, 249, 70)), 20);
}

struct KindCase {
    uint8_t kind;
    const char* letter;
};

class PaneKindLetter : public PaneGridFixture, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PaneKindLetter, ShowsTheRecordKindsLetter) {
    fillSlot(1, 320, 240, kFrameTime);
    slotCamera(1)->byKind = GetParam().kind;
    pane(1)->m_S_ShowOSD(true);
    EXPECT_EQ(shown(pane(1), 2), QString::fromLatin1(GetParam().letter));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PaneKindLetter,
                         ::testing::Values(KindCase {1, "R"}, KindCase {2, "M"}, KindCase {3, "A"}, KindCase {0, "P"},
                                           KindCase {7, "P"}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             return "Kind" + std::to_string(info.param.kind);
                         });

TEST_F(PaneRender, WithoutAPictureTheTextsAreEmptyAndAHiddenPaneHidesThem) {
    fillSlot(4, 320, 240, kFrameTime);
    slotCamera(4)->byShowCamera = 1;
    pane(4)->m_S_ShowOSD(true);
    EXPECT_EQ(shown(pane(4), 1), QStringLiteral("C05 Cam"));
    EXPECT_TRUE(pane(4)->m_F_o_GetRender().m_F_b_OSDShown());
    BITMAPINFOHEADER header = CShmDecVideo::s_F_st_WrittenHeader(*slotPicture(4));
    header.biWidth = 0;
    CShmDecVideo::s_S_WriteHeader(*slotPicture(4), header);
    pane(4)->m_S_ShowOSD(true);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown(pane(4), i), QString()) << i;
    header.biWidth = 320;
    CShmDecVideo::s_S_WriteHeader(*slotPicture(4), header);
    grid->m_S_SetLayout(1);   // pane 4 is hidden and drops its texts with its slot
    EXPECT_FALSE(pane(4)->m_F_o_GetRender().m_F_b_OSDShown());
    EXPECT_EQ(pane(4)->m_F_o_GetRender().m_F_p_Text(1), nullptr);
}

} // namespace
} // namespace dud::test
