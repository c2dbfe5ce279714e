/*
 * Tests how a slider draws its track and thumb from bitmap strips. The item tests check how a
 * strip is cut into frames and that a frame beyond them leaves the canvas alone. The slider tests
 * share a fixture with a 0 to 100 range, a track and a thumb, and read back pixels, frames and
 * values after painting or after mouse and wheel events.
 */
#include "TestMouse.h"
#include "TestPictures.h"

#include <controls/CBitSlider.h>

#include <QWheelEvent>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// One strip and the frame size asked for. A width of 25 fits twice into 60 pixels, so 2 frames are
// expected and 10 pixels stay over; a size of 0 x 0 means one frame, and a frame larger than the
// strip gives none.
struct ItemCase {
    unsigned id;
    int fw;
    int fh;
    int frames;
    bool vertical;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.id << " " << c.fw << "x" << c.fh; }

class CBitItemFrames : public ::testing::TestWithParam<ItemCase> {};

TEST_P(CBitItemFrames, FramesCutFromTheStrip)
{
    const ItemCase c = GetParam();
    CBitItem item(c.id, c.fw, c.fh);
    EXPECT_EQ(item.GetFrameCount(), c.frames);
    // With no frames the direction has no meaning, so it is not compared.
    if (c.frames) {
        EXPECT_EQ(item.IsVertical(), c.vertical);
    }
}

// 7002 is 60 x 20 (red, green, blue frames side by side), 7003 the same stacked.
INSTANTIATE_TEST_SUITE_P(Strips, CBitItemFrames,
                         ::testing::Values(ItemCase{7002, 20, 20, 3, false}, ItemCase{7003, 20, 20, 3, true},
                                           ItemCase{7002, 0, 0, 1, false}, ItemCase{7002, 25, 20, 2, false},
                                           ItemCase{7002, 20, 30, 0, false}, ItemCase{7002, 80, 20, 0, false},
                                           ItemCase{7999, 20, 20, 0, false}));

TEST(CBitItem, DrawsTheChosenFrameOnlyWhenItExists)
{
    for (unsigned id : {7002u, 7003u}) {
        CBitItem item(id, 20, 20);
        for (int frame : {0, 1, 2, 3}) {
            QImage c = canvas(20, 20, Qt::black);
            QPainter p(&c);
            item.DrawFrame(&p, frame);
            p.end();
            // Frame 3 does not exist in a strip of three, so the black canvas must show through.
            const QRgb expected[] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0x000000u};
            EXPECT_EQ(rgbAt(c, 10, 10), expected[frame]) << id << " " << frame;
        }
    }
}

class CBitSliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        slider.setRange(0, 100);
        slider.BuildBackItem(7005u, 7004u);   // after grey, before yellow, 120 x 20
        slider.BuildThumbItem(7002u, 20, 20);
    }

    CBitSlider slider;
};

TEST_F(CBitSliderTest, SizedToTheTrackAndThumbShiftedByHalfTheDifference)
{
    EXPECT_EQ(slider.size(), QSize(120, 20));
    ASSERT_NE(slider.m_F_p_Thumb(), nullptr);
    EXPECT_EQ(slider.m_F_p_Thumb()->size(), QSize(20, 20));
    slider.setValue(50);
    slider.SetTopOffset(3);
    QRect r;
    slider.GetNewThumbRect(r);
    const QRect t = slider.m_F_o_NativeThumbRect();
    // The bitmap thumb is 20 wide; beside a native one 12 wide it would start 4 pixels right of
    // the native left edge.
    EXPECT_EQ(r.left(), t.left() + (20 - t.width()) / 2);
    EXPECT_EQ(r.top(), 3);
    EXPECT_EQ(r.size(), QSize(20, 20));

    const QImage shot = slider.grab().toImage();
    EXPECT_EQ(slider.m_F_p_Thumb()->geometry(), r);
    // Two pixels beside the thumb, so the colours come from the track alone.
    EXPECT_EQ(rgbAt(shot, r.left() - 2, 10), 0xFFFF00u);        // passed part
    EXPECT_EQ(rgbAt(shot, r.right() + 2, 10), 0x808080u);       // part still to come
    EXPECT_EQ(rgbAt(shot, r.center().x(), r.top() + 5), 0xFF0000u);   // resting thumb frame
    EXPECT_EQ(slider.toolTip(), QStringLiteral("50%"));
    EXPECT_EQ(slider.m_F_p_Thumb()->toolTip(), QStringLiteral("50%"));
}

TEST_F(CBitSliderTest, ThumbFramesByHoverAndPressAndMouseReachesTheSlider)
{
    slider.setValue(0);
    ASSERT_TRUE(showAndWait(&slider));
    slider.grab();
    CBitWnd* thumb = slider.m_F_p_Thumb();
    // Sent by hand, so the hover does not depend on where the real mouse is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(thumb, &enter);
    EXPECT_EQ(thumb->GetFrame(), 1);
    const QPoint grip(10, 10);
    press(thumb, grip);
    EXPECT_EQ(thumb->GetFrame(), 2);
    EXPECT_EQ(rgbAt(thumb->grab().toImage(), 10, 10), 0x0000FFu);
    moveHeld(thumb, grip + QPoint(50, 0));
    release(thumb, grip + QPoint(50, 0));
    // No leave event has come yet, so the thumb goes back to the hover frame, not to rest.
    EXPECT_EQ(thumb->GetFrame(), 1);
    EXPECT_GT(slider.value(), 20);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(thumb, &leave);
    EXPECT_EQ(thumb->GetFrame(), 0);
}

TEST_F(CBitSliderTest, WheelDoesNotMoveItAndMissingBitmapsDrawNothing)
{
    slider.setValue(40);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_EQ(slider.value(), 40);

    CBitSlider bare;
    bare.resize(50, 20);
    // Id 0 builds no thumb at all, while the missing 7999 below still builds one, with no frames.
    bare.BuildThumbItem(0u, 20, 20);
    EXPECT_EQ(bare.m_F_p_Thumb(), nullptr);
    bare.BuildBackItem(7998u, 7999u);
    bare.BuildThumbItem(7999u, 20, 20);
    ASSERT_NE(bare.m_F_p_Thumb(), nullptr);
    EXPECT_EQ(bare.m_F_p_Thumb()->GetItem()->GetFrameCount(), 0);
    bare.grab();   // nothing to draw, nothing crashes
}

} // namespace
} // namespace dud::test
