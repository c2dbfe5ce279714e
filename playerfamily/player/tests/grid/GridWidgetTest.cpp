// The grid and its channel views driven through real mouse, wheel and key events: layouts,
// drag swap against pan, double click, zoom, fisheye steering, activation, cursors, the context
// menu's shape and states and its commands, and the drawing thread's paint requests.

#include "BuildPaths.h"
#include "GridTestKit.h"

#include "CPBRender.h"

#include <common/GridGeometry.h>

#include <sarnoth/GlobalFunc.h>
#include <testsupport/RenderTestKit.h>
#include <testsupport/WaitFor.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <random>

namespace dud::test {
namespace {

using MyLib::CPBWndView;

uint32_t g_tick = 0;
uint32_t fakeTick() { return g_tick; }

QPoint centreOf(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }

// `from`'s coordinates of a point inside `to`: the press grabs the mouse, so Qt delivers the
// release to the pressed view even over another one.
QPoint over(QWidget* from, QWidget* to, QPoint inTo) { return from->mapFromGlobal(to->mapToGlobal(inTo)); }

void wheel(QWidget* w, QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

bool pumpUntil(const std::function<bool()>& pred) {
    return waitFor(
        [&] {
            QApplication::processEvents();
            return pred();
        },
        10000, 5);
}

// Until the drawing thread has finished a pass over `v` that began after the call, so that a
// frame presented (or a draw forced) before it has been taken and prepared. Each pass first makes
// an empty source the whole picture: the second time, the pass before has finished. The view's
// source is kept.
bool drawingPassDone(CPBWndView* v) {
    const RECT source = v->m_F_GetSource();
    for (int pass = 0; pass < 2; ++pass) {
        v->m_S_SetSource(RECT{});
        if (!pumpUntil([&] { return v->m_F_GetSource() != RECT{}; }))
            return false;
    }
    v->m_S_SetSource(source);
    return true;
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tick = 1000;
        CPBWndView::vs_pfnTick = &fakeTick;
        // The drawing thread's first pass gives every view with a picture the whole picture as
        // source; a source set by a test before that would be replaced.
        ASSERT_TRUE(pumpUntil([&] {
            for (int i = 0; i < GridKit::kSlots; ++i)
                if (kit.view(i)->m_F_GetSource() != RECT{0, 0, GridKit::kWidth, GridKit::kHeight})
                    return false;
            return true;
        }));
    }
    void TearDown() override { CPBWndView::vs_pfnTick = m_pfnSavedTick; }
    uint32_t (*m_pfnSavedTick)() = CPBWndView::vs_pfnTick;
    GridKit kit;
};

TEST_F(GridTest, LayoutPlacesPanesAndParksTheRestWithTheirOwnChannel) {
    kit.grid->m_S_SetLayout(1);
    EXPECT_EQ(kit.grid->m_F_n_GetCurLayout(), 1);
    EXPECT_EQ(kit.grid->m_F_n_GetPreLayout(), 4);
    for (int i = 0; i < 16; ++i) {
        CPBWndView* v = kit.view(i);
        EXPECT_EQ(v->m_F_n_GetChannel(), i);
        if (i < 4) {
            const RECT r = kit.grid->m_F_GetPaneRect(1, i);
            EXPECT_EQ(v->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top)) << i;
            EXPECT_EQ(v->width(), 400);
        } else {
            EXPECT_EQ(v->geometry(), QRect(0, 0, 0, 0)) << i;
        }
    }
    // The same layout again keeps the previous one; an index past the table is ignored.
    kit.grid->m_S_SetLayout(1);
    EXPECT_EQ(kit.grid->m_F_n_GetPreLayout(), 4);
    kit.grid->m_S_SetLayout(5);
    EXPECT_EQ(kit.grid->m_F_n_GetCurLayout(), 1);
    EXPECT_TRUE(kit.grid->isVisible());
}

TEST_F(GridTest, ReapplyKeepsZoomWhileAnIndexTurnsItOff) {
    CPBWndView* v = kit.view(2);
    v->m_S_OnCommand(CPBWndView::kCmdZoom);
    v->m_S_SetSource(RECT{10, 20, 110, 120});
    kit.grid->m_S_SetLayout(-1);
    EXPECT_TRUE(v->m_F_b_Zoom());
    EXPECT_EQ(v->m_F_GetSource(), (RECT{10, 20, 110, 120}));
    kit.grid->m_S_SetLayout(kit.grid->m_F_n_GetCurLayout());
    EXPECT_FALSE(v->m_F_b_Zoom());
    // Empty means the whole picture; the drawing thread may already have written it out.
    const RECT after = v->m_F_GetSource();
    EXPECT_TRUE(after == RECT{} || after == (RECT{0, 0, 640, 480}));
}

TEST_F(GridTest, DragWithZoomOffSwapsChannelsAndOrder) {
    CPBWndView* a = kit.view(0);
    CPBWndView* b = kit.view(1);
    QTest::mousePress(a, Qt::LeftButton, {}, centreOf(a));
    EXPECT_EQ(CPBWndView::s_F_p_Selected(), a);
    EXPECT_EQ(kit.system->AudioSlot, 0);
    // Passing over another pane on the way: it loses its hover once the drag moves on.
    CPBWndView* passed = kit.view(5);
    QTest::mouseMove(a, over(a, passed, centreOf(passed)));
    EXPECT_TRUE(passed->m_F_b_Hover());
    QTest::mouseMove(a, over(a, b, centreOf(b)));
    EXPECT_FALSE(passed->m_F_b_Hover());
    // The pane under the dragged one is framed green, the source pane stays red.
    EXPECT_EQ(b->grab().toImage().pixelColor(0, 0), QColor(0, 255, 0));
    EXPECT_EQ(a->grab().toImage().pixelColor(0, 0), QColor(255, 0, 0));
    QTest::mouseRelease(a, Qt::LeftButton, {}, over(a, b, centreOf(b)));
    EXPECT_EQ(a->m_F_n_GetChannel(), 1);
    EXPECT_EQ(b->m_F_n_GetChannel(), 0);
    EXPECT_EQ(kit.grid->m_F_r_Order(4, 0), 1);
    EXPECT_EQ(kit.grid->m_F_r_Order(4, 1), 0);
    EXPECT_EQ(CPBWndView::s_F_p_Selected(), b);
    EXPECT_FALSE(CPBWndView::s_F_b_Dragging());
}

TEST_F(GridTest, DragWithZoomOnPansAtMostEvery30MsAndNeverSwaps) {
    CPBWndView* a = kit.view(0);
    CPBWndView* b = kit.view(1);
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(5, 5));
    a->m_S_OnCommand(CPBWndView::kCmdZoom);
    a->m_S_SetSource(RECT{100, 100, 300, 300});
    EXPECT_EQ(a->m_F_n_GetCursorId(), CPBWndView::kCursorHand);

    g_tick = 2000;
    QTest::mousePress(a, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(a->m_F_n_GetCursorId(), CPBWndView::kCursorGrab);
    g_tick = 2020;   // too soon: skipped
    QTest::mouseMove(a, QPoint(90, 95));
    EXPECT_EQ(a->m_F_GetSource(), (RECT{100, 100, 300, 300}));
    g_tick = 2031;
    QTest::mouseMove(a, QPoint(80, 90));
    EXPECT_EQ(a->m_F_GetSource(), (RECT{120, 110, 320, 310}));
    g_tick = 2050;   // 19 ms after the last step
    QTest::mouseMove(a, QPoint(70, 90));
    EXPECT_EQ(a->m_F_GetSource(), (RECT{120, 110, 320, 310}));
    g_tick = 2062;   // the offset counts from the last step's point
    QTest::mouseMove(a, QPoint(60, 80));
    EXPECT_EQ(a->m_F_GetSource(), (RECT{140, 120, 340, 320}));
    // Panning stops at the picture's edge.
    g_tick = 2100;
    QTest::mouseMove(a, QPoint(-600, 80));
    EXPECT_EQ(a->m_F_GetSource(), (RECT{440, 120, 640, 320}));
    QTest::mouseRelease(a, Qt::LeftButton, {}, over(a, b, centreOf(b)));
    EXPECT_EQ(a->m_F_n_GetChannel(), 0);
    EXPECT_EQ(b->m_F_n_GetChannel(), 1);
    EXPECT_EQ(a->m_F_n_GetCursorId(), CPBWndView::kCursorHand);
}

TEST_F(GridTest, DoubleClickShowsOneChannelAloneAndReturns) {
    CPBWndView* v = kit.view(3);
    QTest::mouseDClick(v, Qt::LeftButton, {}, centreOf(v));
    EXPECT_EQ(kit.grid->m_F_n_GetCurLayout(), 0);
    EXPECT_EQ(kit.grid->m_F_r_Order(0, 0), 3);
    EXPECT_EQ(kit.view(0)->m_F_n_GetChannel(), 3);
    EXPECT_EQ(kit.view(0)->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(kit.view(3)->m_F_n_GetChannel(), 3);
    CPBWndView* alone = kit.view(0);
    QTest::mouseDClick(alone, Qt::LeftButton, {}, centreOf(alone));
    EXPECT_EQ(kit.grid->m_F_n_GetCurLayout(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(kit.view(i)->m_F_n_GetChannel(), i);
}

struct WheelCase {
    bool byScale;
};
class WheelZoom : public GridTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelZoom, ZoomsOnlyWhileZoomIsOnAndFollowsTheDisplayMode) {
    kit.system->ViewByScale = GetParam().byScale ? 1 : 0;
    CPBWndView* v = kit.view(1);
    const RECT whole{0, 0, 640, 480};
    wheel(v, QPoint(30, 40), 120);
    EXPECT_EQ(v->m_F_GetSource(), whole);
    v->m_S_OnCommand(CPBWndView::kCmdZoom);
    wheel(v, QPoint(30, 40), 120);
    const dud::common::ZoomFrame frame{640, 480, v->width(), v->height(),
                                       GetParam().byScale ? dud::common::ZoomStep::ClientTenth
                                                          : dud::common::ZoomStep::PictureFortieth};
    RECT expected{0, 0, 640, 480};
    ASSERT_TRUE(dud::common::zoomIn(expected, frame, 30, 40));
    EXPECT_EQ(v->m_F_GetSource(), expected);
    wheel(v, QPoint(30, 40), -120);
    ASSERT_TRUE(dud::common::zoomOut(expected, frame));
    EXPECT_EQ(v->m_F_GetSource(), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, WheelZoom, ::testing::Values(WheelCase{false}, WheelCase{true}));

TEST_F(GridTest, FisheyeDragAndWheelWriteTheSteps) {
    MyLib::PB_INFO_S* info = kit.env.m_F_p_GetPBShmCamInfo(2, false);
    info->Fisheye.mode = Yqx_Def::kFisheyeModePlayer;
    CPBWndView* v = kit.view(2);
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(v->m_F_n_GetCursorId(), CPBWndView::kCursorFisheyeGrab);
    QTest::mouseMove(v, QPoint(90, 97));
    EXPECT_EQ(info->Fisheye.panStepX, 50);
    EXPECT_EQ(info->Fisheye.panStepY, 15);
    QTest::mouseMove(v, QPoint(95, 90));
    EXPECT_EQ(info->Fisheye.panStepX, -25);
    EXPECT_EQ(info->Fisheye.panStepY, 35);
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(95, 90));
    EXPECT_EQ(v->m_F_n_GetCursorId(), CPBWndView::kCursorFisheye);
    EXPECT_EQ(v->m_F_n_GetChannel(), 2);   // no swap with itself
    wheel(v, QPoint(10, 10), 120);
    EXPECT_FLOAT_EQ(info->Fisheye.zoomStep, 0.3f);
    wheel(v, QPoint(10, 10), -120);
    EXPECT_FLOAT_EQ(info->Fisheye.zoomStep, -0.3f);
    EXPECT_EQ(v->m_F_GetSource(), (RECT{0, 0, 640, 480}));   // the picture itself is not zoomed
}

TEST_F(GridTest, EscapeLeavesFullScreenThroughTheMainWindow) {
    CPBWndView* v = kit.view(0);
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(v, Qt::Key_Escape);
    ASSERT_EQ(kit.host.fullScreenCalls.size(), 1u);
    EXPECT_FALSE(kit.host.fullScreenCalls[0]);
    v->m_S_OnCommand(CPBWndView::kCmdFullScreen);
    v->m_S_OnCommand(CPBWndView::kCmdFullScreen);
    EXPECT_EQ(kit.host.fullScreenCalls, (std::vector<bool>{false, true, false}));
}

TEST_F(GridTest, GridFullScreenTakesTheScreenAndReturnsToThePreview) {
    kit.grid->m_S_SetFullScreen(true);
    EXPECT_EQ(kit.system->FullScreen, 1);
    RECT screen{};
    MyLib::g_S_GetCurrentScreenRect(kit.grid.get(), screen);
    EXPECT_EQ(kit.grid->geometry(), QRect(0, 0, screen.right - screen.left, screen.bottom - screen.top));
    EXPECT_EQ(kit.view(15)->geometry().bottomRight(), kit.grid->rect().bottomRight());
    kit.grid->m_S_SetFullScreen(false);
    EXPECT_EQ(kit.system->FullScreen, 0);
    EXPECT_EQ(kit.host.window.size(), QSize(1024, 768));
    EXPECT_EQ(kit.view(15)->geometry().bottomRight(), kit.grid->rect().bottomRight());
}

// Action ids of a menu in order (a submenu as -1).
std::vector<int> ids(QMenu* menu) {
    std::vector<int> out;
    for (QAction* a : menu->actions())
        out.push_back(a->menu() ? -1 : a->data().toInt());
    return out;
}
QAction* action(QMenu* menu, int id) {
    for (QAction* a : menu->actions())
        if (!a->menu() && a->data().toInt() == id)
            return a;
    return nullptr;
}
bool inert(QAction* a) { return a->property("dudInert").toBool(); }

TEST_F(GridTest, ContextMenuShapeAndStates) {
    CPBWndView* v = kit.view(1);
    QMenu* menu = v->m_F_p_BuildMenu();
    EXPECT_EQ(ids(menu), (std::vector<int>{-1, 1002, 1000, 1003, 1005, 1006, 1004, 1007}));
    QMenu* channels = menu->actions()[0]->menu();
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->actions().size(), 4);
    for (int i = 0; i < 4; ++i) {
        QAction* a = channels->actions()[i];
        EXPECT_EQ(a->text(), QString::asprintf("CAM%03d", i + 1));
        EXPECT_EQ(a->data().toInt(), 1600 + i);
        EXPECT_EQ(a->isChecked(), i == 1);
    }
    // Without an engine there is no data: the picture items look normal but do nothing.
    for (int id : {1000, 1003, 1005, 1006})
        EXPECT_TRUE(inert(action(menu, id))) << id;
    EXPECT_TRUE(action(menu, 1000)->isEnabled());
    EXPECT_FALSE(inert(action(menu, 1007)));
    EXPECT_FALSE(action(menu, 1004)->isChecked());

    kit.host.fullScreen = true;
    kit.system->ResetLayoutAllowed = '0';
    menu = v->m_F_p_BuildMenu();
    EXPECT_TRUE(action(menu, 1004)->isChecked());
    EXPECT_TRUE(inert(action(menu, 1007)));

    // A channel without a picture record, then no channel at all, then no play count.
    kit.grid->m_S_SetLayout(3);
    CPBWndView* empty = kit.view(6);
    EXPECT_EQ(ids(empty->m_F_p_BuildMenu()), (std::vector<int>{-1, 1002, 1004, 1007}));
    empty->m_S_OnCommand(CPBWndView::kCmdDelete);
    EXPECT_EQ(ids(empty->m_F_p_BuildMenu()), (std::vector<int>{-1, 1004, 1007}));
    kit.system->PlayCount = 0;
    EXPECT_EQ(ids(empty->m_F_p_BuildMenu()), (std::vector<int>{1004, 1007}));
}

TEST_F(GridTest, ChannelChoiceDeleteAndResetOfTheOrder) {
    CPBWndView* v = kit.view(0);
    v->m_S_OnCommand(CPBWndView::kCmdChannelFirst + 2);
    EXPECT_EQ(v->m_F_n_GetChannel(), 2);
    EXPECT_EQ(kit.grid->m_F_r_Order(4, 0), 2);
    EXPECT_NE(v->m_F_p_GetPicture(), nullptr);
    // Delete clears the view only: the next layout change shows the chosen channel again.
    v->m_S_OnCommand(CPBWndView::kCmdDelete);
    EXPECT_EQ(v->m_F_n_GetChannel(), -1);
    EXPECT_EQ(v->m_F_p_GetPicture(), nullptr);
    EXPECT_FALSE(v->m_F_p_GetRender()->m_F_b_OSDCreated());
    EXPECT_EQ(kit.grid->m_F_r_Order(4, 0), 2);
    kit.grid->m_S_SetLayout(-1);
    EXPECT_EQ(v->m_F_n_GetChannel(), 2);
    v->m_S_OnCommand(CPBWndView::kCmdResetOrder);
    EXPECT_EQ(kit.grid->m_F_r_Order(4, 0), 0);
    EXPECT_EQ(v->m_F_n_GetChannel(), 0);
}

TEST_F(GridTest, DrawingThreadAsksForAPaintOnANewFrameAndKeepsTheSourceForItsSize) {
    CPBWndView* v = kit.view(0);
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    ASSERT_TRUE(pumpUntil([&] { return v->m_F_GetSource() == RECT{0, 0, 640, 480}; }));
    const uint64_t next = dud::sarnoth::pictureTime(*picture) + 40;
    dud::sarnoth::setPictureTime(*picture, next);
    ASSERT_TRUE(pumpUntil([&] { return v->m_F_p_GetRender()->m_F_n_GetLastFrameTime() == next; }));
    // A new picture size resets the source to the whole picture.
    v->m_S_SetSource(RECT{5, 5, 50, 50});
    picture->Bih.biWidth = 320;
    picture->Bih.biHeight = 240;
    EXPECT_TRUE(pumpUntil([&] { return v->m_F_GetSource() == RECT{0, 0, 320, 240}; }));
}

TEST_F(GridTest, RendererTextsFollowThePlayRecord) {
    MyLib::PB_INFO_S* info = kit.env.m_F_p_GetPBShmCamInfo(0, false);
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    dud::sarnoth::setPictureTime(*picture, 1'714'521'600'000ull);   // 2024-05-01 00:00:00 UTC
    info->ShowDate = 1;
    info->ShowTitle = 1;
    info->ShowText = 1;
    dud::sarnoth::setNoVideo(*info, true);
    dud::sarnoth::setFrameType(*info, 9);
    std::strcpy(info->CamName, "Gate");
    CPBWndView* v = kit.view(0);
    MyLib::CPBRender* render = v->m_F_p_GetRender();
    // Whether a text changed decides whether the view under the texts is painted again.
    EXPECT_TRUE(render->m_S_ShowOSD(v, true, "Door open"));
    EXPECT_FALSE(render->m_S_ShowOSD(v, false, "Door open")) << "the same texts again";
    EXPECT_TRUE(render->m_S_ShowOSD(v, false, "Door shut"));
    EXPECT_TRUE(render->m_S_ShowOSD(v, false, "Door open"));
    EXPECT_EQ(render->m_F_r_Text(0).m_F_s_GetText(), "2024/05/01 ");
    EXPECT_EQ(render->m_F_r_Text(1).m_F_s_GetText(), "C01 Gate");
    EXPECT_EQ(render->m_F_r_Text(1).m_F_GetPlacement().top, 20);
    EXPECT_EQ(render->m_F_r_Text(2).m_F_s_GetText(), "P");
    EXPECT_EQ(render->m_F_r_Text(3).m_F_s_GetText(), "Door open");
    EXPECT_EQ(render->m_F_r_Text(4).m_F_s_GetText(), "No Video");
    EXPECT_TRUE(render->m_F_r_Text(4).m_F_b_Centred());
    // A picture of width 0 empties all five.
    picture->Bih.biWidth = 0;
    EXPECT_TRUE(render->m_S_ShowOSD(v, false, "Door open"));
    for (int i = 0; i < MyLib::CPBRender::kTextCount; ++i)
        EXPECT_TRUE(render->m_F_r_Text(i).m_F_s_GetText().isEmpty()) << i;
}

TEST_F(GridTest, PaintShowsThePictureOrTheStandbyPictureInsideTheFrame) {
    MyLib::BMP_INFO_S* standby = kit.env.m_F_p_GetShmBMP(MyLib::CPBRender::kStandbyPicture, false);
    standby->Bih.biWidth = 100;
    standby->Bih.biHeight = 100;
    standby->Bih.biBitCount = 24;
    standby->Bih.biCompression = BI_RGB;
    for (int i = 0; i < 100 * 100; ++i) {
        standby->Pixels[i * 3] = 200;     // blue
        standby->Pixels[i * 3 + 1] = 10;  // green
        standby->Pixels[i * 3 + 2] = 20;  // red
    }
    // A new frame as the engine presents it: the pixels, then a new frame time that names them.
    // Until the drawing thread has taken it, a paint may still show the frame prepared before.
    const Yv12Picture yuv(640, 480, 120, 90, 170);
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    picture->Bih = yuv.header;
    std::memcpy(picture->Pixels, yuv.bits.data(), yuv.bits.size());
    dud::sarnoth::setPictureTime(*picture, dud::sarnoth::pictureTime(*picture) + 40);

    CPBWndView* playing = kit.view(0);
    ASSERT_TRUE(drawingPassDone(playing));
    CPBWndView* idle = kit.view(6);   // slot 6 has no picture record
    QTest::mousePress(playing, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(playing, Qt::LeftButton, {}, QPoint(5, 5));
    const QImage shown = playing->grab().toImage();
    EXPECT_TRUE(near(shown.pixelColor(centreOf(playing)), expectedColour(120, 90, 170)))
        << shown.pixelColor(centreOf(playing)).name().toStdString();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 0));   // the selected view's frame
    const QImage waiting = idle->grab().toImage();
    EXPECT_EQ(waiting.pixelColor(centreOf(idle)), QColor(20, 10, 200));
    EXPECT_EQ(waiting.pixelColor(0, 0), QColor(255, 255, 255));
    // Proportions kept (stand-by picture): the square leaves black bars at the sides.
    EXPECT_EQ(waiting.pixelColor(10, idle->height() / 2), QColor(0, 0, 0));
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(GridTest, AnUnchangedFrameCausesNoRepaints) {
    MyLib::PB_INFO_S* info = kit.env.m_F_p_GetPBShmCamInfo(0, false);
    info->ShowDate = 1;
    info->ShowTime = 1;
    info->ShowTitle = 1;
    CPBWndView* v = kit.view(0);
    // Settle: the text refresh has shown the new texts once.
    ASSERT_TRUE(pumpUntil([&] { return !v->m_F_p_GetRender()->m_F_r_Text(1).m_F_s_GetText().isEmpty(); }));
    pumpEvents(300);
    PaintCounter counter;
    v->installEventFilter(&counter);
    pumpEvents(600);
    v->removeEventFilter(&counter);
    EXPECT_LE(counter.paints, 1);
    // A new frame is painted.
    v->installEventFilter(&counter);
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    dud::sarnoth::setPictureTime(*picture, dud::sarnoth::pictureTime(*picture) + 40);
    EXPECT_TRUE(pumpUntil([&] { return counter.paints > 0; }));
    v->removeEventFilter(&counter);
}

// Without OpenGL each new frame paints its pane once, texts and all: the pane paints its text
// windows with the picture, so neither they nor the pane are painted again for them, even when
// the time text changes with every frame.
TEST_F(GridTest, EachNewFrameIsPaintedOnceWithItsTexts) {
    MyLib::PB_INFO_S* info = kit.env.m_F_p_GetPBShmCamInfo(0, false);
    info->ShowDate = 1;
    info->ShowTime = 1;
    info->ShowTitle = 1;
    std::strcpy(info->CamName, "Gate");
    CPBWndView* v = kit.view(0);
    MyLib::CPBRender* render = v->m_F_p_GetRender();
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    ASSERT_TRUE(pumpUntil([&] {
        return render->m_F_LastPaintedSize().first > 0 && !render->m_F_r_Text(1).m_F_s_GetText().isEmpty();
    }));
    pumpEvents(300);
    const QString timeBefore = render->m_F_r_Text(0).m_F_s_GetText();
    PaintCounter pane, texts;
    v->installEventFilter(&pane);
    for (QWidget* child : v->findChildren<QWidget*>())
        child->installEventFilter(&texts);
    constexpr int kFrames = 5;
    for (int f = 1; f <= kFrames; ++f) {
        // A second later: the time text changes with the frame.
        dud::sarnoth::setPictureTime(*picture, dud::sarnoth::pictureTime(*picture) + 1000);
        ASSERT_TRUE(pumpUntil([&] { return pane.paints >= f; })) << f;
        // A second paint of the same frame would come within a few passes of the drawing thread.
        pumpEvents(100);
    }
    v->removeEventFilter(&pane);
    EXPECT_EQ(pane.paints, kFrames);
    EXPECT_EQ(texts.paints, 0);

    // The texts are on the pane: the time's place shows its colour, and the time moved on.
    EXPECT_NE(render->m_F_r_Text(0).m_F_s_GetText(), timeBefore);
    QWidget& time = *render->m_F_r_Text(0).m_F_p_GetWnd();
    EXPECT_GT(colouredPixels(time.window()->grab().toImage(), time, QColor(255, 249, 70)), 20);
}

struct PaneCase {
    const char* name;
    int byScale;
    RECT source;   // empty: the whole picture
};
class GridPanePicture : public GridTest, public ::testing::WithParamInterface<PaneCase> {};

// Without OpenGL the drawing thread scales each new frame to its pane: the paint gets a
// pane-sized picture and shows the same pixels as painting the whole frame.
TEST_P(GridPanePicture, PaintGetsAPaneSizedPictureWithTheWholeFramesPixels) {
    const PaneCase& c = GetParam();
    MyLib::CRender::vm_nCanUseDD7.store(0);
    kit.system->ViewByScale = c.byScale;
    MyLib::VIDEO_D_S* picture = kit.env.m_F_p_GetPBVideoDec(0, false);
    picture->Bih = Yv12Picture(GridKit::kWidth, GridKit::kHeight, 0, 0, 0).header;
    std::mt19937 rng(7);
    for (size_t i = 0; i < size_t(GridKit::kWidth) * GridKit::kHeight * 3 / 2; ++i)
        picture->Pixels[i] = uint8_t(rng());
    CPBWndView* v = kit.view(0);
    MyLib::CPBRender* render = v->m_F_p_GetRender();
    if (c.source.right > 0)
        v->m_S_SetSource(c.source);
    const auto paneSized = [&] {
        const auto [w, h] = render->m_F_LastPaintedSize();
        return w > 0 && w <= (v->width() + 15) / 16 * 16 && h <= v->height();
    };
    // The next frame goes through the drawing thread (forced: another paint may note the new
    // time first).
    dud::sarnoth::setPictureTime(*picture, dud::sarnoth::pictureTime(*picture) + 40);
    v->m_S_Force();
    ASSERT_TRUE(pumpUntil(paneSized)) << render->m_F_LastPaintedSize().first;
    // An earlier frame's paint may have been the pane-sized one: the forced pass is over before
    // the copies below, which it would replace.
    ASSERT_TRUE(drawingPassDone(v));

    // The same frame once more, prepared here and then painted whole.
    const RECT source = v->m_F_GetSource();
    ASSERT_TRUE(render->m_S_Prepare(v->width(), v->height(), source));
    const QImage prepared = v->grab().toImage();
    ASSERT_TRUE(paneSized());
    const QImage whole = v->grab().toImage();
    EXPECT_EQ(render->m_F_LastPaintedSize(), std::make_pair(GridKit::kWidth, GridKit::kHeight));
    EXPECT_EQ(prepared, whole);
    // The prepared copy is shown once: a frame rewritten under the same time afterwards is not
    // shown from it at the next paint.
    ASSERT_TRUE(render->m_S_Prepare(v->width(), v->height(), source));
    EXPECT_EQ(v->grab().toImage(), whole);
    ASSERT_TRUE(paneSized());
    std::memset(picture->Pixels, 200, size_t(GridKit::kWidth) * GridKit::kHeight);
    const QImage rewritten = v->grab().toImage();
    EXPECT_EQ(render->m_F_LastPaintedSize(), std::make_pair(GridKit::kWidth, GridKit::kHeight));
    EXPECT_NE(rewritten, whole);
}

INSTANTIATE_TEST_SUITE_P(Cases, GridPanePicture,
                         ::testing::Values(PaneCase {"Filled", 0, RECT {}}, PaneCase {"Proportions", 1, RECT {}},
                                           PaneCase {"Zoomed", 0, RECT {100, 60, 420, 300}},
                                           PaneCase {"ZoomedProportions", 1, RECT {0, 100, 320, 460}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, MenuTextsComeFromTheNumberedTexts) {
    std::strncpy(kit.system->ProgramFolder, DUD_TEST_LANG_DIR, sizeof kit.system->ProgramFolder - 1);
    QMenu* menu = kit.view(0)->m_F_p_BuildMenu();
    EXPECT_EQ(menu->actions()[0]->text(), "Show Camera");
    EXPECT_EQ(action(menu, 1000)->text(), "Digital Zoom");
    EXPECT_EQ(action(menu, 1005)->text(), "Motion Search");
    EXPECT_EQ(action(menu, 1007)->text(), "Reset Division Default");
}

struct TextCase {
    int showDate, showTime, showTitle, frameType;
    const char* time;
    const char* caption;
    const char* letter;
};
class RendererTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(RendererTexts, FormatsAndLetters) {
    const TextCase& c = GetParam();
    MyLib::PB_INFO_S info{};
    info.ShowDate = uint8_t(c.showDate);
    info.ShowTime = uint8_t(c.showTime);
    info.ShowTitle = uint8_t(c.showTitle);
    info.FrameType = uint8_t(c.frameType);
    info.Channel = 11;
    std::memset(info.CamName, 'x', sizeof info.CamName);   // not terminated: read within the field
    SYSTEMTIME local{};
    local.wYear = 2024;
    local.wMonth = 5;
    local.wDay = 1;
    local.wHour = 7;
    local.wMinute = 8;
    local.wSecond = 9;
    const auto texts = MyLib::CPBRender::m_F_a_BuildTexts(info, local, "ignored");
    EXPECT_EQ(texts[0], c.time);
    EXPECT_EQ(texts[1], c.caption);
    EXPECT_EQ(texts[2], c.letter);
    EXPECT_EQ(texts[3], "");
    EXPECT_EQ(texts[4], "");
}

const std::string kLongName = "C12 " + std::string(65, 'x');
INSTANTIATE_TEST_SUITE_P(Table, RendererTexts,
                         ::testing::Values(TextCase{1, 0, 0, 0, "2024/05/01 ", "", "P"},
                                           TextCase{0, 1, 0, 1, "07:08:09", "", "R"},
                                           TextCase{1, 1, 0, 2, "2024/05/01 07:08:09", "", "M"},
                                           TextCase{0, 0, 1, 3, "", kLongName.c_str(), "A"},
                                           TextCase{0, 0, 0, 4, "", "", "E"},
                                           TextCase{0, 0, 0, 9, "", "", "P"}));

TEST(RendererPictures, HeadersThatDoNotFitAreRefused) {
    BITMAPINFOHEADER h{};
    h.biCompression = FOURCC_YV12;
    h.biWidth = 2592;
    h.biHeight = 1944;
    EXPECT_TRUE(MyLib::CPBRender::m_F_b_PictureFits(h, sizeof(MyLib::VIDEO_D_S::Pixels)));
    h.biHeight = 1946;
    EXPECT_FALSE(MyLib::CPBRender::m_F_b_PictureFits(h, sizeof(MyLib::VIDEO_D_S::Pixels)));
    h.biWidth = -4;
    EXPECT_FALSE(MyLib::CPBRender::m_F_b_PictureFits(h, 1 << 30));
    BITMAPINFOHEADER rgb{};
    rgb.biWidth = 100;
    rgb.biHeight = 100;
    rgb.biBitCount = 24;
    EXPECT_TRUE(MyLib::CPBRender::m_F_b_PictureFits(rgb, 30000));
    EXPECT_FALSE(MyLib::CPBRender::m_F_b_PictureFits(rgb, 29999));
}

} // namespace
} // namespace dud::test
