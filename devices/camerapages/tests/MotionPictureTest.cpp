// The motion picture on the offscreen platform: geometry from a list reply, the blended colours
// through grab(), the paint timer, and presses, moves and resizes against the clamps and the
// 3-pixel threshold.
#include "camerapages/CMotionWnd.h"
#include "camerapages/CSetMotionObj.h"
#include "camerapages/MotionProtocol.h"
#include "MotionTestSupport.h"

#include <common/CXmlObj.h>

#include <QSignalSpy>
#include <QTest>

#include <testsupport/WaitFor.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <memory>

using namespace dud::devices;

namespace {

using dud::test::kHangMs;

// One channel of a colour blended at 100/255 over black.
int blended(int channel) { return (channel * 100 + 127) / 255; }

// Uses EXPECT because ASSERT needs a void function. A fixture that fails to load is recorded as a
// failure, but the read still runs and a list is returned.
MotionWindowList fixtureList() {
    CXmlObj reply;
    EXPECT_TRUE(reply.m_F_b_LoadXML(dud::test::motionFixture()));
    return MotionWindowList::read(reply, 0);
}

// Builds a fresh editor, picture and window array for each test, so drags, flags and selections
// can't leak from one test to the next.
class MotionPicture : public ::testing::Test {
protected:
    // The editor must be exposed before the list is shown, so that the tests begin with a visible
    // picture whose paint timer is already running. A failed ASSERT here also skips the test body.
    void SetUp() override {
        editor.resize(700, 600);
        host = new CSetMotionObj;
        ASSERT_TRUE(host->m_F_b_CreateWnd(&editor));
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        host->m_S_ShowList(0, fixtureList());
    }
    // Looks the window up on each call, because a new list or init destroys the old windows. Don't
    // keep the returned pointer across either.
    CMotionWnd* wnd(int i) { return host->m_F_p_GetMotionWnd(i); }
    // Takes coordinates of the picture, not of a motion window. grab() renders the picture
    // together with its child windows, so the result is what a user would see.
    QColor pixel(QPoint at) { return host->grab().toImage().pixelColor(at); }
    // The tolerance of 2 per channel absorbs rounding in the blending. All three channels are
    // checked even if the first one is off, and the message names the point.
    void expectColor(QPoint at, int r, int g, int b) {
        const QColor c = pixel(at);
        EXPECT_NEAR(c.red(), r, 2) << at.x() << "," << at.y();
        EXPECT_NEAR(c.green(), g, 2) << at.x() << "," << at.y();
        EXPECT_NEAR(c.blue(), b, 2) << at.x() << "," << at.y();
    }
    // The window's screen point of a client point.
    QPoint screen(CMotionWnd* w, QPoint client) { return w->mapToGlobal(client); }
    // A move with the button held, given on the screen.
    void dragTo(CMotionWnd* w, QPoint screenPoint) { QTest::mouseMove(w, w->mapFromGlobal(screenPoint)); }

    QWidget editor;
    // Not deleted here: the editor owns it as its parent and destroys it when the fixture goes.
    CSetMotionObj* host = nullptr; // a child of the editor
};

// ---- geometry and the array --------------------------------------------------------------------

TEST_F(MotionPicture, TheGridSizesThePictureAndEachWindowKeepsItsOwnRectangle) {
    EXPECT_EQ(host->geometry(), QRect(17, 24, 352, 240));
    EXPECT_TRUE(host->isVisible());
    // The count covers array slots, not existing windows: slot 2 has no entry in the list and
    // still counts.
    ASSERT_EQ(host->m_F_n_GetCount(), 4);
    EXPECT_EQ(host->m_F_n_GetCamIndex(), 0);
    EXPECT_EQ(host->m_F_p_GetTriggers()->count(), 4);
    ASSERT_TRUE(wnd(0)->m_F_b_HasWnd());
    EXPECT_EQ(wnd(0)->geometry(), QRect(10, 20, 100, 60));
    EXPECT_EQ(wnd(0)->objectName(), "0");
    EXPECT_EQ(wnd(1)->geometry(), QRect(200, 100, 140, 130));
    EXPECT_FALSE(wnd(2)->m_F_b_HasWnd()) << "no entry: no window";
    int32_t l, t, r, b;
    wnd(0)->m_S_GetEdges(l, t, r, b);
    // The edges are left, top, right and bottom, with the last two just past the window: 10 + 100
    // = 110 and 20 + 60 = 80. QRect serves only to compare four numbers at once; its width and
    // height mean nothing here.
    EXPECT_EQ(QRect(l, t, r, b), QRect(10, 20, 110, 80)) << "an untouched window reads back its own values";
}

TEST_F(MotionPicture, InitRebuildsTheArrayAndIgnoresAccessOutsideIt) {
    // QPointer turns null when the object is destroyed, so the check below doesn't touch a
    // dangling pointer.
    QPointer<CMotionWnd> old = wnd(0);
    host->m_F_p_GetTriggers()->set(1, true);
    // Asks for 100 windows to show that the count is cut to kMaxMotionWindows instead of the call
    // failing.
    EXPECT_EQ(host->m_F_p_InitMotionWnd(3, 100), host);
    EXPECT_TRUE(old.isNull()) << "the old windows are destroyed";
    EXPECT_EQ(host->m_F_n_GetCount(), kMaxMotionWindows);
    EXPECT_FALSE(host->m_F_p_GetTriggers()->isSet(1)) << "a new array starts with every flag 0";
    EXPECT_EQ(host->m_F_p_GetMotionWnd(kMaxMotionWindows), nullptr);
    EXPECT_EQ(host->m_F_p_GetMotionWnd(-1), nullptr);
    // These two calls have no result to check; the test only needs them to return without touching
    // memory outside the array.
    host->m_S_SetChecked(kMaxMotionWindows, true);
    host->m_S_SetSelected(-1, true);

    // A negative camera index is refused, and the existing array goes with it: the count drops to
    // 0, the camera becomes -1 and the trigger table is emptied.
    EXPECT_EQ(host->m_F_p_InitMotionWnd(-1, 4), nullptr);
    EXPECT_EQ(host->m_F_n_GetCount(), 0);
    EXPECT_EQ(host->m_F_n_GetCamIndex(), -1);
    host->m_S_SetChecked(0, true); // no array: ignored
    EXPECT_EQ(host->m_F_p_GetTriggers()->count(), 0);

    // m_F_b_CreateWnd was not called on this one, so it has no parent and init must return null
    // even though both arguments are valid.
    CSetMotionObj loose;
    EXPECT_EQ(loose.m_F_p_InitMotionWnd(0, 4), nullptr) << "no window without a parent";
}

TEST_F(MotionPicture, AListWithoutGridOrWindowsHidesThePicture) {
    MotionWindowList list = fixtureList();
    // Only the height is cleared, so one missing dimension is enough to hide the picture.
    list.motionWndH = 0;
    host->m_S_ShowList(0, list);
    EXPECT_FALSE(host->isVisible());
    // Reads the list afresh to restore the height; otherwise the zero height would hide the
    // picture and the window count would go untested.
    list = fixtureList();
    list.maxMotionWnd = 0;
    host->m_S_ShowList(0, list);
    EXPECT_FALSE(host->isVisible());
    EXPECT_EQ(host->m_F_n_GetCount(), 0);
    host->m_S_ShowList(0, fixtureList());
    EXPECT_TRUE(host->isVisible());
}

// ---- colours -----------------------------------------------------------------------------------

struct ColorCase {
    const char* what;
    bool selected, checked, triggered;
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red, 0xFF0000 is blue and 0x00FFFF
    // is yellow.
    uint32_t outer, inner; // COLORREF
};
// Must stay in the namespace of its type, where GoogleTest finds it by argument lookup. Without it
// a failure would print the raw bytes of the struct.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.what; }

class MotionPictureColor : public MotionPicture, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(MotionPictureColor, BandAndInsideAreBlendedOverBlack) {
    const ColorCase& c = GetParam();
    host->m_S_SetSelected(0, c.selected);
    host->m_S_SetChecked(0, c.checked);
    host->m_F_p_GetTriggers()->set(0, c.triggered);
    // Paints at once, so the colours can be checked without waiting for the timer.
    host->m_S_DrawPicture();
    // Splits the COLORREF from the low byte up and blends each channel. For 0x008000 green is 128,
    // and (128 * 100 + 127) / 255 gives 50, with red and blue at 0.
    auto expectRef = [&](QPoint at, uint32_t ref) {
        expectColor(at, blended(int(ref & 0xFF)), blended(int((ref >> 8) & 0xFF)), blended(int((ref >> 16) & 0xFF)));
    };
    // Window 0 spans (10, 20) to (109, 79): a 3-pixel band, then the inside.
    for (QPoint band : {QPoint(10, 20), QPoint(12, 50), QPoint(109, 79), QPoint(60, 77)})
        expectRef(band, c.outer);
    // (13, 23) and (106, 76) are the first and last inside pixels, next to the band: 10 + 3, 20 +
    // 3, 109 - 3 and 79 - 3. A band one pixel too wide would fail here.
    for (QPoint inside : {QPoint(13, 23), QPoint(60, 50), QPoint(106, 76)})
        expectRef(inside, c.inner);
    // The first three points lie one pixel beyond the left, right and bottom sides, so a rectangle
    // drawn one pixel too large is noticed.
    for (QPoint outside : {QPoint(9, 20), QPoint(110, 50), QPoint(60, 80), QPoint(0, 0)})
        expectColor(outside, 0, 0, 0);
}

// The cases are named by index because GoogleTest allows no spaces in a test name; the description
// reaches the output through PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionPictureColor,
    ::testing::Values(ColorCase{"plain", false, false, false, 0x008000, 0x00FF00},
                      ColorCase{"checked", false, true, false, 0xFF0000, 0x00FF00},
                      ColorCase{"selected wins over checked", true, true, false, 0x00FFFF, 0x00FF00},
                      ColorCase{"motion", false, false, true, 0x008000, 0x0000FF},
                      ColorCase{"selected with motion", true, false, true, 0x00FFFF, 0x0000FF}),
    [](const ::testing::TestParamInfo<ColorCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(MotionPicture, TheTimerPaintsSoonAfterInitAndKeepsRepainting) {
    // The first paint comes 10 ms after init (SetUp), without any call of the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->m_F_r_GetPicture().pixelColor(60, 50) != QColor(Qt::black); },
                                kHangMs));
    EXPECT_EQ(host->m_F_r_GetPicture().size(), QSize(352, 240));
    const QColor quiet = host->m_F_r_GetPicture().pixelColor(60, 50);
    EXPECT_NEAR(quiet.green(), blended(0xFF), 2);
    // A flag the poller sets shows at a later paint.
    host->m_F_p_GetTriggers()->set(0, true);
    // Red goes from 0 to about 100 once the flag is painted, so 90 tells the two apart with room
    // for rounding. Nothing here asks for a paint; the timer must do it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->m_F_r_GetPicture().pixelColor(60, 50).red() > 90; }, kHangMs));
}

// ---- the mouse ---------------------------------------------------------------------------------

TEST_F(MotionPicture, HitTestGivesTheRightAndBottomBandsToResizing) {
    // Window 0 is 100 x 60.
    struct Case {
        QPoint at;
        int area;
    };
    // The points are client coordinates. The right band starts at 100 - 3 = 97 and the bottom one
    // at 60 - 3 = 57. In the corner at (98, 58) the right edge wins, while (2, 58), at the left
    // end of the bottom band, moves the window.
    const Case cases[] = {{{0, 30}, CMotionWnd::kHitMoveArea},   {{3, 30}, CMotionWnd::kHitMoveArea},
                          {{96, 30}, CMotionWnd::kHitMoveArea},  {{97, 30}, CMotionWnd::kHitRightEdge},
                          {{100, 30}, CMotionWnd::kHitRightEdge}, {{50, 3}, CMotionWnd::kHitMoveArea},
                          {{50, 56}, CMotionWnd::kHitMoveArea},  {{50, 57}, CMotionWnd::kHitBottomEdge},
                          {{98, 58}, CMotionWnd::kHitRightEdge}, {{2, 58}, CMotionWnd::kHitMoveArea},
                          {{50, 1}, CMotionWnd::kHitMoveArea}};
    for (const Case& c : cases)
        EXPECT_EQ(wnd(0)->m_F_n_HitTest(c.at), c.area) << c.at.x() << "," << c.at.y();
}

TEST_F(MotionPicture, APressSelectsTheWindowAndTheEmptyPictureDoesNothing) {
    QSignalSpy selected(host, &CSetMotionObj::motionWndSelected);
    QTest::mouseClick(wnd(1), Qt::LeftButton, {}, QPoint(50, 50));
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 1);
    EXPECT_EQ(host->m_F_n_GetClickedIndex(), 1);
    // x = 150 lies between window 0, which ends at 109, and window 1, which starts at 200, so the
    // click lands on the picture itself.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(150, 5));
    EXPECT_EQ(selected.size(), 1);
    // An index of -1 must neither emit the signal nor overwrite the remembered index 1.
    host->OnMotionWndPressed(-1);
    EXPECT_EQ(selected.size(), 1);
    EXPECT_EQ(host->m_F_n_GetClickedIndex(), 1);
}

TEST_F(MotionPicture, AMoveIsAppliedByTheTimerAndKeptInsideThePicture) {
    CMotionWnd* w = wnd(0); // (10, 20) 100 x 60 in a 352 x 240 picture
    // Taken before the drag, while the window is still at its first position. Mapping the same
    // client point later would give another screen point and shift all the targets below.
    const QPoint press = screen(w, QPoint(50, 30));
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(w->m_nDragMode, CMotionWnd::kMoving);
    EXPECT_EQ(w->m_ptDragStart, press);
    EXPECT_EQ(w->cursor().shape(), Qt::ClosedHandCursor);

    dragTo(w, press + QPoint(25, 15));
    EXPECT_EQ(w->pos(), QPoint(10, 20)) << "the move waits for the timer";
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pos() != QPoint(10, 20); }, kHangMs));
    // The whole drag offset is applied in one step: 10 + 25 = 35 and 20 + 15 = 35, with the size
    // unchanged.
    EXPECT_EQ(w->geometry(), QRect(35, 35, 100, 60));

    // Past the left and top edges it stops at them; past the right and bottom with its far side on them.
    dragTo(w, press + QPoint(-500, -500));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pos() == QPoint(0, 0); }, kHangMs));
    dragTo(w, press + QPoint(900, 900));
    // The furthest position that keeps the window inside is 352 - 100 = 252 and 240 - 60 = 180.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pos() == QPoint(252, 180); }, kHangMs));
    EXPECT_EQ(w->size(), QSize(100, 60));

    QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(press + QPoint(900, 900)));
    EXPECT_EQ(w->m_nDragMode, CMotionWnd::kIdle);
    EXPECT_EQ(w->m_ptDragStart, QPoint(-1, -1));
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
    // The timer is gone: nothing moves after the release.
    w->m_ptCurrent += QPoint(-30, -30);
    // Three timer periods give a timer that is still running ample chance to apply the changed
    // point.
    QTest::qWait(CMotionWnd::kMoveTimerMs * 3);
    EXPECT_EQ(w->pos(), QPoint(252, 180));
    int32_t l, t, r, b;
    w->m_S_GetEdges(l, t, r, b);
    // The edges follow the drag, and the right and bottom ones now equal the picture's size, 352
    // and 240.
    EXPECT_EQ(QRect(l, t, r, b), QRect(252, 180, 352, 240));
}

TEST_F(MotionPicture, APressInTheTopLeftCornerMovesAndNeverResizes) {
    CMotionWnd* w = wnd(0);
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(w->m_nDragMode, CMotionWnd::kMoving);
    EXPECT_EQ(w->m_nResizeEdge, CMotionWnd::kNoEdge);
    // The point is within 3 pixels of the left and top sides, yet dragging it by -5 shifts the
    // window to (5, 15) and leaves its size alone.
    dragTo(w, screen(w, QPoint(1, 1)) + QPoint(-5, -5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pos() == QPoint(5, 15); }, kHangMs));
    EXPECT_EQ(w->size(), QSize(100, 60));
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(1, 1));
}

struct ResizeCase {
    const char* what;
    bool right;         // else the bottom edge
    // Negative values drag towards the left or the top and so shrink the window.
    int moveBy;         // along the edge's axis, from the press
    QSize expected;     // window 0 starts 100 x 60 at (10, 20)
};
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.what; }

class MotionPictureResize : public MotionPicture, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(MotionPictureResize, ResizeStartsThreePixelsFromThePressAndStaysInside) {
    const ResizeCase& c = GetParam();
    CMotionWnd* w = wnd(0);
    // Both points lie inside the 3-pixel bands, which start at x = 97 and y = 57, and away from
    // the corner that they share.
    const QPoint press = c.right ? QPoint(98, 30) : QPoint(50, 58);
    QTest::mousePress(w, Qt::LeftButton, {}, press);
    EXPECT_EQ(w->m_nDragMode, CMotionWnd::kResizing);
    EXPECT_EQ(w->m_nResizeEdge, c.right ? CMotionWnd::kEdgeRight : CMotionWnd::kEdgeBottom);
    EXPECT_EQ(w->m_ptDragStart, press) << "a resize remembers the client point";
    EXPECT_EQ(w->cursor().shape(), c.right ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    QTest::mouseMove(w, press + (c.right ? QPoint(c.moveBy, 0) : QPoint(0, c.moveBy)));
    // Checked without a wait: unlike a move, a resize is applied while the mouse event is handled,
    // not by the timer.
    EXPECT_EQ(w->size(), c.expected);
    EXPECT_EQ(w->pos(), QPoint(10, 20));
    QTest::mouseRelease(w, Qt::LeftButton, {}, press);
    EXPECT_EQ(w->m_nResizeEdge, CMotionWnd::kNoEdge);
}

// From the threshold on, the size is the cursor's client coordinate, not the old size plus the
// distance: a press at 98 moved by 3 gives a width of 101, and one at 58 moved by -3 a height of
// 55. The upper limits are 352 - 10 = 342 and 240 - 20 = 220; 98 - 150 falls below zero and is
// held at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotionPictureResize,
    ::testing::Values(ResizeCase{"two pixels change nothing", true, 2, {100, 60}},
                      ResizeCase{"two pixels back neither", true, -2, {100, 60}},
                      ResizeCase{"three pixels take the cursor's x", true, 3, {101, 60}},
                      ResizeCase{"shrinking stops at one pixel", true, -150, {1, 60}},
                      ResizeCase{"growing stops at the picture's right edge", true, 600, {342, 60}},
                      ResizeCase{"bottom: two pixels change nothing", false, 2, {100, 60}},
                      ResizeCase{"bottom: three pixels take the cursor's y", false, -3, {100, 55}},
                      ResizeCase{"bottom: shrinking stops at one pixel", false, -90, {100, 1}},
                      ResizeCase{"bottom: growing stops at the picture's bottom", false, 600, {100, 220}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(MotionPicture, TheCursorShowsWhatAPressWouldDo) {
    CMotionWnd* w = wnd(0);
    auto hover = [&](QPoint at) {
        // Built by hand to state that no button is held, which is what separates a hover from a
        // drag.
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers synchronously and does not take ownership, so the event can live on
        // the stack and the cursor can be read straight after.
        QApplication::sendEvent(w, &move);
        return w->cursor().shape();
    };
    EXPECT_EQ(hover(QPoint(98, 30)), Qt::SizeHorCursor);
    EXPECT_EQ(hover(QPoint(50, 58)), Qt::SizeVerCursor);
    EXPECT_EQ(hover(QPoint(50, 30)), Qt::OpenHandCursor);
    EXPECT_EQ(w->geometry(), QRect(10, 20, 100, 60)) << "hovering moves nothing";
}

} // namespace
