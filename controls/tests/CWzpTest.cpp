/*
 * Checks CWzpBmp, which cuts a bitmap into four slices and draws one with a key colour and an
 * angle, and CWzpButton, which shows a slice for its state and can be turned by dragging. Bitmap
 * tests draw onto a small canvas and read pixels back. Button tests place the button on a black
 * parent, send it mouse events and compare the current slice, the angle and the parent's pixels.
 * Most rely on fourSlices(), whose colours tell which slice was drawn.
 */
#include "PromptCatcher.h"
#include "TestMouse.h"
#include "TestPictures.h"

#include <controls/CWzpBmp.h>
#include <controls/CWzpButton.h>

#include <QPainter>
#include <QSignalSpy>
#include <QWindow>

#include <cmath>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// The target point is taken as seen from (10, 10), with y growing downwards as on screen.
struct AngleCase {
    QPoint to;
    float degrees;
};

void PrintTo(const AngleCase& c, std::ostream* os) { *os << "(" << c.to.x() << "," << c.to.y() << ")"; }

class CWzpBmpAngle : public ::testing::TestWithParam<AngleCase> {};

// The comparison is exact, without tolerance. The small excess of 45.000004 vanishes for the upper
// left point: 360 - 45.000004 rounds to 315 in float.
TEST_P(CWzpBmpAngle, CompassAngleFromTheCentreIsExact)
{
    EXPECT_EQ(CWzpBmp::m_F_n_GetAngle(QPoint(10, 10), GetParam().to), GetParam().degrees);
}

// 45 comes out as 45.000004 because pi is taken as 3.1415925.
INSTANTIATE_TEST_SUITE_P(Compass, CWzpBmpAngle,
                         ::testing::Values(AngleCase{{10, 0}, 0.0f}, AngleCase{{20, 10}, 90.0f},
                                           AngleCase{{10, 20}, 180.0f}, AngleCase{{0, 10}, 270.0f},
                                           AngleCase{{20, 0}, 45.000004f}, AngleCase{{0, 0}, 315.0f},
                                           AngleCase{{10, 10}, 0.0f},
                                           AngleCase{{20, 20}, 180.0f - 45.000004f},
                                           AngleCase{{0, 20}, 180.0f + 45.000004f}));

// A 4-slice face, 40 x 10: slices red, green, blue, grey; each with white (key) corners.
QImage fourSlices()
{
    QImage img(40, 10, QImage::Format_RGB32);
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};
    QPainter p(&img);
    for (int i = 0; i < 4; ++i) {
        p.fillRect(QRect(i * 10, 0, 10, 10), Qt::white);
        // The upright and the level bar form a cross, which leaves a 2 x 2 square of key colour in
        // each corner of the slice.
        p.fillRect(QRect(i * 10 + 2, 0, 6, 10), colours[i]);
        p.fillRect(QRect(i * 10, 2, 10, 6), colours[i]);
    }
    return img;
}

TEST(CWzpBmp, SlicesAndKeyedDrawing)
{
    QTemporaryDir dir;
    CWzpBmp bmp;
    ASSERT_TRUE(bmp.LoadBitmapW(savePicture(dir, "f.bmp", solidPicture(403, 50, Qt::red))));
    EXPECT_EQ(bmp.GetWidth(), 403);
    EXPECT_EQ(bmp.GetHeight(), 50);
    // 403 / 4 is cut to 100; the 3 columns left over belong to no slice.
    EXPECT_EQ(bmp.GetSliceWidth(), 100);

    ASSERT_TRUE(bmp.LoadBitmapW(savePicture(dir, "s.bmp", fourSlices())));
    QImage c = canvas(30, 20, Qt::black);
    {
        QPainter p(&c);
        // Slice 2 lands on pixels 5 to 14 in both directions, so (5, 5) and (14, 14) are its key
        // corners and column 4 lies outside.
        bmp.Draw(&p, 2, 5, 5, Qt::white);
    }
    EXPECT_EQ(rgbAt(c, 10, 10), 0x0000FFu);   // slice 2 is blue
    EXPECT_EQ(rgbAt(c, 5, 5), 0x000000u);     // key corner leaves what was below
    EXPECT_EQ(rgbAt(c, 14, 14), 0x000000u);
    EXPECT_EQ(rgbAt(c, 4, 10), 0x000000u);
}

TEST(CWzpBmp, RotatedBitmapTurnsClockwiseAboutTheCentre)
{
    // 9 x 9 white with a red mark straight above the centre.
    const QImage source = solidPicture(9, 9, Qt::white, Qt::red, QRect(4, 0, 1, 2));
    // The rotation takes radians, while m_fAngle and the button work in degrees.
    const float quarter = 90.0f * CWzpBmp::vs_fPi / 180.0f;
    // Pixel (4, 0) lies 3 to 4 units above the corner point, so after a quarter turn it lies 3 to
    // 4 units to the right of it, in column 7. Turning about the middle of pixel (4, 4) would give
    // column 8.
    const QImage turned = CWzpBmp::m_F_h_GetRotatedBitmap(source, quarter, Qt::green);
    ASSERT_EQ(turned.size(), QSize(9, 9));
    // About the corner point (4, 4): the pixel above it lands on the right, at column 7.
    EXPECT_EQ(rgbAt(turned, 7, 4), 0xFF0000u);
    EXPECT_EQ(rgbAt(turned, 4, 0), 0xFFFFFFu);

    // A wide source is turned in a square of its larger side; uncovered parts get the ground.
    const QImage wide = CWzpBmp::m_F_h_GetRotatedBitmap(solidPicture(8, 4, Qt::white), quarter, Qt::green);
    // The 8 x 4 source stands upright after the turn and fills the middle columns 2 to 5, so (0,
    // 0) shows the ground.
    ASSERT_EQ(wide.size(), QSize(8, 8));
    EXPECT_EQ(rgbAt(wide, 0, 0), 0x00FF00u);
    EXPECT_EQ(rgbAt(wide, 4, 2), 0xFFFFFFu);
}

TEST(CWzpBmp, DrawTurnsOnlyAboveZeroDegrees)
{
    QTemporaryDir dir;
    CWzpBmp bmp;
    // 36 pixels make four slices of 9 x 9; the red mark is in slice 0, the one drawn below.
    const QImage face = solidPicture(36, 9, Qt::white, Qt::red, QRect(4, 0, 1, 2));
    ASSERT_TRUE(bmp.LoadBitmapW(savePicture(dir, "m.bmp", face)));
    for (float angle : {0.0f, -90.0f, 90.0f}) {
        bmp.m_fAngle = angle;
        QImage c = canvas(9, 9, Qt::black);
        QPainter p(&c);
        bmp.Draw(&p, 0, 0, 0, Qt::white);
        p.end();
        // A negative angle draws the face unturned, just like 0. White is the key, so wherever the
        // mark is absent the black canvas shows.
        const bool turned = angle > 0;
        EXPECT_EQ(rgbAt(c, 4, 0), turned ? 0x000000u : 0xFF0000u) << angle;
        EXPECT_EQ(rgbAt(c, 7, 4), turned ? 0xFF0000u : 0x000000u) << angle;
    }
}

class CWzpButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(120, 60);
        parent.setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, Qt::black);
        parent.setPalette(pal);
        path = savePicture(dir, "b.bmp", fourSlices());
        // The parent owns the button and deletes it, so the fixture must not.
        button = new CWzpButton(&parent);
        // Moved by (10, 10), the button's point (5, 5) is (15, 15) in the parent's image.
        button->move(10, 10);
    }

    QImage grabParent() { return parent.grab().toImage(); }

    QTemporaryDir dir;
    QWidget parent;
    QString path;
    CWzpButton* button = nullptr;
};

TEST_F(CWzpButtonTest, SizedToOneSliceAndSliceByState)
{
    button->SetButtonImage(path, Qt::white, false, 0, false);
    EXPECT_EQ(button->size(), QSize(10, 10));
    ASSERT_TRUE(showAndWait(&parent));
    EXPECT_EQ(button->m_F_n_CurrentSlice(), 0);
    EXPECT_EQ(rgbAt(grabParent(), 15, 15), 0xFF0000u);

    // Sent straight to the button, so the result does not depend on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(button->m_F_n_CurrentSlice(), 1);
    EXPECT_EQ(rgbAt(grabParent(), 15, 15), 0x00FF00u);

    press(button, QPoint(5, 5));
    EXPECT_EQ(button->m_F_n_CurrentSlice(), 2);
    EXPECT_EQ(rgbAt(grabParent(), 15, 15), 0x0000FFu);
    release(button, QPoint(5, 5));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(button->m_F_n_CurrentSlice(), 0);

    button->SetButtonDisable();
    EXPECT_EQ(button->m_F_n_CurrentSlice(), 3);
    EXPECT_EQ(rgbAt(grabParent(), 15, 15), QColor(Qt::gray).rgb() & RGB_MASK);
    EXPECT_EQ(rgbAt(grabParent(), 10, 10), 0x000000u);   // key corner shows the parent
}

TEST_F(CWzpButtonTest, KeyCornersOfAShapedButtonBelongToTheParent)
{
    button->SetButtonImage(path, Qt::white, false, 0, false);
    // Showing comes first, because the parent has no window handle until its native window exists.
    ASSERT_TRUE(showAndWait(&parent));
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    // Clicks through the window, so Qt picks the widget under the pointer.
    QWindow* window = parent.windowHandle();
    // This is the button's own point (0, 0), a white corner, so the click must not reach it.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(10, 10));   // key corner
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(15, 15));   // face
    EXPECT_EQ(clicks.count(), 1);

    button->SetButtonDisable();
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(15, 15));
    // This press addresses the button itself instead of going through the window; a disabled
    // button still must not show its pressed slice.
    press(button, QPoint(5, 5));
    EXPECT_NE(button->m_F_n_CurrentSlice(), 2);
    release(button, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
}

// One drag: which button is set to turn, which one is really held, how far it moves and the angle
// that should result.
struct TurnCase {
    bool dragWithLeft;
    Qt::MouseButton button;
    QPoint to;          // from the centre (5, 5) of the 10 x 10 button
    float expected;     // angle after the move
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.dragWithLeft << "," << c.to.x() << "," << c.to.y(); }

class CWzpButtonTurn : public CWzpButtonTest, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CWzpButtonTurn, TurnsAfterMoreThanFiveDegreesWithTheChosenButton)
{
    const TurnCase c = GetParam();
    button->SetButtonImage(path, Qt::white, true, 0, c.dragWithLeft);
    EXPECT_TRUE(button->mask().isEmpty());   // a rotatable button keeps its rectangle
    press(button, QPoint(5, 5), c.button);
    // True when the held button is the chosen one: left with dragWithLeft, right without it.
    const bool turning = c.dragWithLeft == (c.button == Qt::LeftButton);
    EXPECT_EQ(button->m_F_b_Rotating(), turning);
    if (turning) {
        EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    }
    moveHeld(button, QPoint(5, 5) + c.to, c.button);
    // The angle is read while the button is still held, so the turn follows the move and does not
    // wait for the release.
    EXPECT_EQ(button->m_F_n_GetAngle(), c.expected);
    release(button, QPoint(5, 5) + c.to, c.button);
    EXPECT_FALSE(button->m_F_b_Rotating());
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
}

// From the centre (5, 5): (9, -100) is 5.14 degrees (kept), (11, -100) 6.28 degrees (taken as 6),
// (100, 0) 90 degrees; the wrong button never turns.
INSTANTIATE_TEST_SUITE_P(Drags, CWzpButtonTurn,
                         ::testing::Values(TurnCase{false, Qt::RightButton, {9, -100}, 0.0f},
                                           TurnCase{false, Qt::RightButton, {11, -100}, 6.0f},
                                           TurnCase{true, Qt::LeftButton, {100, 0}, 90.0f},
                                           TurnCase{true, Qt::RightButton, {100, 0}, 0.0f},
                                           TurnCase{false, Qt::LeftButton, {100, 0}, 0.0f}));

TEST_F(CWzpButtonTest, TurnedFaceAndMissingFileBox)
{
    button->SetButtonImage(path, Qt::white, true, 90, false);
    ASSERT_TRUE(showAndWait(&parent));
    EXPECT_EQ(button->m_F_n_GetAngle(), 90.0f);
    button->SetAngle(45);
    EXPECT_EQ(button->m_F_n_GetAngle(), 45.0f);

    PromptCatcher prompts;
    // Being a local, this child is destroyed before the parent and takes itself off the parent's
    // list, so it is not deleted twice.
    CWzpButton other(&parent);
    other.SetButtonImage(dir.filePath("none.bmp"), Qt::white, false, 0, false);
    EXPECT_EQ(prompts.titles, QStringList{QStringLiteral("CPicture Error")});
    // Without a bitmap there is no slice to take a size from, and the button stays at 0 x 0.
    EXPECT_EQ(other.size(), QSize(0, 0));
}

} // namespace
} // namespace dud::test
