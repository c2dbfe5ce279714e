// Icons: the turned box, the pointing angle, the inverse mapping, dragging and turning.
#include "EMapTestSupport.h"

#include <emap/CWndMapContainer.h>
#include <emap/CWndPosition.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace dud::test {
namespace {

// One turn of the 32 by 25 camera picture and the whole-pixel box it needs. The projected sides
// are cut down, not rounded: at 30 degrees the width is 27.71 + 12.5 = 40.21, so 40, and the
// height is 16 + 21.65 = 37.65, so 37.
struct BoxCase {
    int angle;
    int width;
    int height;
};

class TurnedBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(TurnedBoxTest, HasTheKnownSize) {
    const auto box = CWndPosition::s_S_CalcRotatedBox(GetParam().angle);
    EXPECT_EQ(box.width, GetParam().width);
    EXPECT_EQ(box.height, GetParam().height);
}

// The angle also makes the test name, such as deg30. GoogleTest needs these names to be unique and
// free of characters such as a minus sign, so a repeated or negative angle would need another
// naming function.
INSTANTIATE_TEST_SUITE_P(Angles, TurnedBoxTest,
                         ::testing::Values(BoxCase{0, 32, 25}, BoxCase{30, 40, 37}, BoxCase{45, 40, 40},
                                           BoxCase{90, 25, 32}, BoxCase{135, 40, 40}, BoxCase{180, 32, 25},
                                           BoxCase{270, 25, 32}),
                         [](const auto& info) { return "deg" + std::to_string(info.param.angle); });

TEST(TurnedBoxTest, EveryWholeAngleMatchesTheProjectedSides) {
    for (int angle = 0; angle < 360; ++angle) {
        // Keep this shortened pi. The 1e-9 check on the corners below holds only while both sides
        // use the same value: at 90 degrees the full pi would shift the sum by about 32 * 2.7e-8 =
        // 8.6e-7.
        const double r = angle / 180.0 * 3.1415926;
        const double w = 32 * std::fabs(std::cos(r)) + 25 * std::fabs(std::sin(r));
        const double h = 32 * std::fabs(std::sin(r)) + 25 * std::fabs(std::cos(r));
        const auto box = CWndPosition::s_S_CalcRotatedBox(angle);
        // Exactly the truncated sides, except where rounding meets a whole number.
        if (std::fabs(w - std::round(w)) > 1e-6) {
            EXPECT_EQ(box.width, int(w)) << angle;
        }
        // At 90 degrees the shortened pi puts the height less than 1e-6 above 32, so the check is
        // skipped there and the fixed cases above hold the exact size.
        if (std::fabs(h - std::round(h)) > 1e-6) {
            EXPECT_EQ(box.height, int(h)) << angle;
        }
        // The picture turns about its own (0, 0) corner, and the extremes of a rectangle lie
        // evenly round its centre, so they add up to the x of the corner opposite the origin. At
        // 90 degrees that is -25 + 0.
        EXPECT_NEAR(box.minX + box.maxX, 32 * std::cos(r) - 25 * std::sin(r), 1e-9) << angle;
    }
}

// Angles run clockwise from straight up, with y growing downwards as on the screen: (10, 0) is 90
// and (-10, 0) is 270. A cursor exactly on the pivot has no direction and must give 0.
TEST(PointingAngleTest, QuadrantsAndAxes) {
    struct Case {
        int dx, dy;
        float degrees;
    };
    const Case cases[] = {{0, -10, 0},  {10, -10, 45}, {10, 0, 90},    {10, 10, 135}, {0, 10, 180},
                          {-10, 10, 225}, {-10, 0, 270}, {-10, -10, 315}, {0, 0, 0},     {3, -100, 1.718358f}};
    for (const Case& c : cases)
        EXPECT_NEAR(CWndPosition::s_F_f_PointingAngle(c.dx, c.dy), c.degrees, 1e-3) << c.dx << "," << c.dy;
    for (int angle = 0; angle < 360; angle += 7) {
        const double r = angle * 3.14159265358979 / 180;
        // Rounding to whole coordinates at radius 10000 moves the angle by roughly 0.004 degrees
        // at most, which is why 0.02 is a wide enough tolerance. The cosine is negated because up
        // is negative y.
        const int dx = int(std::lround(10000 * std::sin(r))), dy = int(-std::lround(10000 * std::cos(r)));
        EXPECT_NEAR(CWndPosition::s_F_f_PointingAngle(dx, dy), angle, 0.02) << angle;
    }
}

QImage cameraPicture() {
    // Every pixel its own colour, none of them white.
    QImage image(32, 25, QImage::Format_ARGB32_Premultiplied);
    // The factors keep the channels below 255 (31 * 7 = 217, 24 * 9 = 216), so no two pixels share
    // a colour, and a wrongly mapped pixel cannot match by chance.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 9, 100));
    return image;
}

TEST(TurnPictureTest, QuarterAndHalfTurnsMapEveryPixel) {
    const QImage source = cameraPicture();
    QImage out;
    CWndPosition::s_S_TurnPicture(source, 0, out);
    // QImage equality compares the format as well as the pixels, so a turn by 0 must also come
    // back as premultiplied ARGB.
    EXPECT_EQ(out, source);
    // The same output image is passed in again, still 32 by 25 from the last turn, so the function
    // has to give it a new size.
    CWndPosition::s_S_TurnPicture(source, 90, out);
    ASSERT_EQ(out.size(), QSize(25, 32));
    // Checks the inverse mapping, from a target pixel back to its source. Source (0, 0) must land
    // on target (24, 0), the top right, which makes this a clockwise quarter turn.
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 25; ++j)
            ASSERT_EQ(out.pixel(j, i), source.pixel(i, 24 - j)) << j << "," << i;
    CWndPosition::s_S_TurnPicture(source, 180, out);
    ASSERT_EQ(out.size(), QSize(32, 25));
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 32; ++j)
            ASSERT_EQ(out.pixel(j, i), source.pixel(31 - j, 24 - i)) << j << "," << i;
}

TEST(TurnPictureTest, WhiteAndTheCornersOutsideAreTransparent) {
    QImage source = cameraPicture();
    source.setPixel(10, 10, qRgb(255, 255, 255));
    QImage out;
    CWndPosition::s_S_TurnPicture(source, 0, out);
    EXPECT_EQ(qAlpha(out.pixel(10, 10)), 0);
    CWndPosition::s_S_TurnPicture(source, 30, out);
    ASSERT_EQ(out.size(), QSize(40, 37));
    for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 36), QPoint(39, 36)})
        EXPECT_EQ(qAlpha(out.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(out.pixel(20, 18)), 255) << "the centre is the picture";
}

// Puts icons on a plain blue map in a 640 by 640 container. With one colour everywhere, a
// transparent icon pixel can be recognised by its blue at any position.
class IconTest : public ::testing::Test {
protected:
    void SetUp() override {
        container.resize(640, 640);
        QImage blue(64, 64, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("blue.bmp"));
        ASSERT_TRUE(blue.save(path));
        container.m_S_LoadMap(path, 0, 0);
        ASSERT_EQ(container.vm_nLoaded, 1);
        container.show();
    }

    // The container is the icon's parent and deletes it, so tests keep only a borrowed pointer.
    // The stored item pointer does not lead to a real tree item and must never be followed.
    CWndPosition* makeCamera(int x, int y, int rotation, bool editable) {
        auto* icon = new CWndPosition(&container);
        stDef_Position node;
        node.nType = 3;
        node.nX = x;
        node.nY = y;
        node.nRotate = rotation;
        node.hItem = reinterpret_cast<QTreeWidgetItem*>(&item);
        icon->m_S_SetInfo(node, editable);
        icon->show();
        return icon;
    }

    QPoint centreOf(const CWndPosition* icon) const { return icon->geometry().topLeft() + QPoint(icon->width() / 2, icon->height() / 2); }

    // Declared before the container, so the folder with the map picture is removed only after the
    // container is gone.
    QTemporaryDir dir;
    CWndMapContainer container;
    int item = 0;   // stands for a tree item: only its address is passed on
};

TEST_F(IconTest, TurnedIconHasNoWhiteBoxOnTheMap) {
    CWndPosition* icon = makeCamera(100, 100, 30, false);
    EXPECT_EQ(icon->size(), QSize(40, 37));
    settle();
    const QImage shot = container.grab().toImage();
    QImage face;
    QImage camera(QStringLiteral(":/marrowin/bitmap/6023"));
    ASSERT_FALSE(camera.isNull());
    CWndPosition::s_S_TurnPicture(camera, 30, face);
    int transparent = 0, drawn = 0;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = 0; x < face.width(); ++x) {
            // The mask drops the alpha byte: the comparison is about the visible colour, and a
            // grabbed pixel need not carry the same alpha as the icon's own picture.
            const QRgb on = shot.pixel(100 + x, 100 + y) & RGB_MASK;
            if (qAlpha(face.pixel(x, y)) == 0) {
                EXPECT_EQ(on, qRgb(0, 0, 255) & RGB_MASK) << x << "," << y;
                ++transparent;
            } else {
                EXPECT_EQ(on, face.pixel(x, y) & RGB_MASK) << x << "," << y;
                ++drawn;
            }
        }
    }
    // Without these counts a face that is wholly transparent or wholly opaque could pass the loop.
    // The box has 40 * 37 = 1480 pixels and the picture covers only about 800 of them.
    EXPECT_GT(transparent, 100);
    EXPECT_GT(drawn, 100);
}

TEST_F(IconTest, SelectedCameraShowsTheOtherPicture) {
    CWndPosition* icon = makeCamera(10, 10, 0, false);
    settle();
    const QImage normal = container.grab(icon->geometry()).toImage();
    icon->m_S_SetSelected(true);
    EXPECT_NE(container.grab(icon->geometry()).toImage(), normal);
}

TEST_F(IconTest, DragKeepsTheCentreInsideTheContainer) {
    CWndPosition* icon = makeCamera(100, 100, 0, true);
    // The press is at (32 / 2, 25 / 2), the icon's centre, so during the drag the cursor marks the
    // centre and the icon's corner follows at cursor minus (16, 12).
    sendMouse(icon, QEvent::MouseButtonPress, QPoint(16, 12), Qt::LeftButton, Qt::LeftButton);
    struct Step {
        QPoint cursor;   // container coordinates
        QPoint topLeft;  // expected icon place afterwards
    };
    // A move counts only if half the icon fits on each side of the cursor: x from 16 to 623 and y
    // from 12 to 627. One bad coordinate refuses the whole move rather than clamping it, so (15,
    // 200) leaves the icon at (284, 188).
    const Step steps[] = {{{300, 200}, {284, 188}}, {{15, 200}, {284, 188}},  {{16, 200}, {0, 188}},
                          {{16, 11}, {0, 188}},     {{16, 12}, {0, 0}},       {{624, 627}, {0, 0}},
                          {{623, 627}, {607, 615}}, {{623, 628}, {607, 615}}, {{700, 900}, {607, 615}}};
    for (const Step& s : steps) {
        // Mouse events carry positions relative to the icon, which may have moved in the last
        // step, so its position is read afresh each time.
        sendMouse(icon, QEvent::MouseMove, s.cursor - icon->pos(), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(icon->pos(), s.topLeft) << s.cursor.x() << "," << s.cursor.y();
        EXPECT_EQ(QPoint(icon->m_F_o_GetInfo().nX, icon->m_F_o_GetInfo().nY), s.topLeft);
    }
}

TEST_F(IconTest, ViewerIconsNeitherMoveNorTurn) {
    CWndPosition* icon = makeCamera(100, 100, 0, false);
    sendMouse(icon, QEvent::MouseButtonPress, QPoint(16, 12), Qt::LeftButton, Qt::LeftButton);
    sendMouse(icon, QEvent::MouseMove, QPoint(200, 100), Qt::NoButton, Qt::LeftButton);
    sendMouse(icon, QEvent::MouseButtonRelease, QPoint(200, 100), Qt::LeftButton, Qt::NoButton);
    sendMouse(icon, QEvent::MouseButtonPress, QPoint(16, 12), Qt::RightButton, Qt::RightButton);
    // Straight to the right of the centre, a move that would turn an editable icon to 90 degrees.
    sendMouse(icon, QEvent::MouseMove, QPoint(100, 12), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(icon->pos(), QPoint(100, 100));
    EXPECT_EQ(icon->m_F_o_GetInfo().nX, 100);
    EXPECT_EQ(icon->m_F_o_GetInfo().nRotate, 0);
}

TEST_F(IconTest, RightDragTurnsAboutThePivotInStepsOverFiveDegrees) {
    CWndPosition* icon = makeCamera(200, 200, 0, true);
    sendMouse(icon, QEvent::MouseButtonPress, QPoint(16, 12), Qt::RightButton, Qt::RightButton);
    const QPoint pivot = icon->m_F_o_GetPivot();
    // The pivot is the icon's centre in container coordinates, (200 + 16, 200 + 12).
    EXPECT_EQ(pivot, QPoint(216, 212));
    int last = 0, changes = 0;
    for (int degrees = 0; degrees <= 90; ++degrees) {
        const double r = degrees * 3.14159265358979 / 180;
        // Sweeps the cursor clockwise round the pivot, one degree at a time, starting straight
        // above it.
        const QPoint cursor = pivot + QPoint(int(std::lround(150 * std::sin(r))), int(-std::lround(150 * std::cos(r))));
        sendMouse(icon, QEvent::MouseMove, cursor - icon->pos(), Qt::NoButton, Qt::RightButton);
        const int rotation = icon->m_F_o_GetInfo().nRotate;
        if (rotation != last) {
            EXPECT_GT(rotation - last, 5) << degrees;
            last = rotation;
            ++changes;
        }
        const auto box = CWndPosition::s_S_CalcRotatedBox(rotation);
        // The box changes size with the angle, so the corner has to move to keep the centre on the
        // pivot. A rotation of 30, with its 40 by 37 box, would put the icon at (216 - 20, 212 -
        // 18) = (196, 194).
        EXPECT_EQ(icon->pos(), pivot - QPoint(box.width / 2, box.height / 2)) << degrees;
        EXPECT_EQ(icon->size(), QSize(box.width, box.height));
    }
    // Rotation follows in steps of six or more, so it ends within five degrees of the cursor.
    EXPECT_GE(last, 85);
    // Turns of six degrees would make 15 changes. Whole-pixel cursor positions can delay a turn by
    // a degree, and turns of seven still make 12, so 10 leaves some room.
    EXPECT_GE(changes, 10);
    // Less than six whole degrees does not turn it.
    sendMouse(icon, QEvent::MouseMove, pivot + QPoint(150, -12) - icon->pos(), Qt::NoButton,
              Qt::RightButton);
    // The cursor now points to about 85.4 degrees, and the icon stands between 85 and 90, so the
    // difference stays under six.
    EXPECT_EQ(icon->m_F_o_GetInfo().nRotate, last);
}

TEST_F(IconTest, RightDragStraightRightTurnsToNinety) {
    CWndPosition* icon = makeCamera(200, 200, 0, true);
    sendMouse(icon, QEvent::MouseButtonPress, QPoint(16, 12), Qt::RightButton, Qt::RightButton);
    const QPoint pivot = icon->m_F_o_GetPivot();
    sendMouse(icon, QEvent::MouseMove, pivot + QPoint(0, -100) - icon->pos(), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(icon->m_F_o_GetInfo().nRotate, 0);
    // A single jump of 90 degrees is taken at once; the threshold sets only the smallest turn, not
    // the largest.
    sendMouse(icon, QEvent::MouseMove, pivot + QPoint(100, 0) - icon->pos(), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(icon->m_F_o_GetInfo().nRotate, 90);
    EXPECT_EQ(icon->size(), QSize(25, 32));
    EXPECT_EQ(QPoint(icon->m_F_o_GetInfo().nX, icon->m_F_o_GetInfo().nY), pivot - QPoint(12, 16));
    EXPECT_EQ(icon->pos(), pivot - QPoint(12, 16));
}

TEST_F(IconTest, DoubleClicksOpenOnlyWhenNotEditable) {
    CWndPosition* viewer = makeCamera(10, 10, 0, false);
    CWndPosition* editor = makeCamera(100, 10, 0, true);
    QSignalSpy viewerOpen(viewer, &CWndPosition::sigOpenCamera);
    QSignalSpy editorOpen(editor, &CWndPosition::sigOpenCamera);
    QSignalSpy clicks(viewer, &CWndPosition::sigClick);
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(16, 12));
    QTest::mouseDClick(viewer, Qt::LeftButton, {}, QPoint(16, 12));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(16, 12));
    EXPECT_EQ(viewerOpen.count(), 1);
    EXPECT_EQ(editorOpen.count(), 0);
    // By default QWidget hands a double click on to mousePressEvent, which would add a second
    // sigClick here.
    ASSERT_EQ(clicks.count(), 1) << "the double click itself presses nothing";
    EXPECT_EQ(clicks.first().at(1).toInt(), 0);
    QTest::mousePress(viewer, Qt::RightButton, {}, QPoint(16, 12));
    EXPECT_EQ(clicks.last().at(1).toInt(), 1) << "a right press on a camera";
    EXPECT_TRUE(viewer->m_F_b_IsSelected());
}

TEST_F(IconTest, PlaceIconsByLayer) {
    QImage last;
    for (int layer : {1, 2, 3, 4}) {
        auto* icon = new CWndPosition(&container);
        icon->setGeometry(0, 0, 25, 30);
        stDef_Position node;
        // Places on layer 1 have type 1 and deeper ones type 2; type 3 is a camera.
        node.nType = layer == 1 ? 1 : 2;
        node.nLayer = layer;
        icon->m_S_SetInfo(node, false);
        icon->show();
        settle();
        const QImage face = container.grab(icon->geometry()).toImage();
        if (layer == 4) {
            EXPECT_EQ(face.pixel(12, 10) & RGB_MASK, qRgb(0, 0, 255) & RGB_MASK) << "no picture above layer 3";
        } else {
            EXPECT_NE(face, last) << layer;
            EXPECT_EQ(face.pixel(0, 29) & RGB_MASK, qRgb(0, 0, 255) & RGB_MASK) << "white is transparent";
        }
        icon->m_S_SetSelected(true);
        EXPECT_EQ(container.grab(icon->geometry()).toImage(), face) << "a place shows no selection";
        last = face;
        // The icons share one spot, so each must go before the next is grabbed, or it could show
        // through the transparent parts.
        delete icon;
    }
    // A record without a type leaves the icon as it was.
    CWndPosition* icon = makeCamera(5, 5, 0, false);
    // The editable flag passed along must be dropped together with the record, hence the check
    // that the icon is still not editable.
    icon->m_S_SetInfo(stDef_Position{}, true);
    EXPECT_EQ(icon->m_F_o_GetInfo().nType, 3);
    EXPECT_FALSE(icon->m_F_b_IsEditable());
}

} // namespace
} // namespace dud::test
