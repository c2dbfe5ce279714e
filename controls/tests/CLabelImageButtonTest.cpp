/*
 * Checks a picture label and a four-state picture button by writing small one-colour or framed
 * pictures to a temporary folder, loading them through the controls and reading pixels from a grab
 * of the widget. For the label, the parent's blue background shows where the colour key lets it
 * through. For the button, each picture has its own colour, so the pixel read tells which state
 * was drawn, and the state number is checked beside it.
 */
#include "PromptCatcher.h"
#include "TestMouse.h"
#include "TestPictures.h"

#include <controls/CImageButton_Base.h>
#include <controls/CLabel.h>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

// The 4 x 4 picture grows tenfold to fill the 40 x 40 label. Its 1 px magenta rim becomes 10 px
// wide, and the red block covers 20 to 39 in the parent's coordinates. So (30, 30) is red, while
// (12, 12) and (49, 12), the label's last column, fall on the rim.
TEST(CLabel, PaintsThePictureStretchedWithItsColourKey)
{
    QTemporaryDir dir;
    const QString path = savePicture(dir, "l.png", solidPicture(4, 4, QColor(255, 0, 255), Qt::red, QRect(1, 1, 2, 2)));
    QWidget parent;
    parent.resize(60, 60);
    parent.setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::blue);
    parent.setPalette(pal);
    // Owned by the parent, which deletes it.
    auto* label = new CLabel(&parent);
    label->setGeometry(10, 10, 40, 40);
    label->m_S_LoadBitmap(path, true, QColor(255, 0, 255));
    QSize size;
    label->m_S_GetBitmapSize(size);
    EXPECT_EQ(size, QSize(4, 4));
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(rgbAt(shot, 30, 30), 0xFF0000u);
    EXPECT_EQ(rgbAt(shot, 12, 12), 0x0000FFu);   // keyed corner shows the parent
    EXPECT_EQ(rgbAt(shot, 49, 12), 0x0000FFu);

    // A missing file changes nothing and shows no box.
    PromptCatcher prompts;
    label->m_S_LoadBitmap(dir.filePath("none.png"), false, Qt::white);
    label->m_S_GetBitmapSize(size);
    EXPECT_EQ(size, QSize(4, 4));
    EXPECT_EQ(rgbAt(parent.grab().toImage(), 12, 12), 0x0000FFu);
    EXPECT_TRUE(prompts.texts.isEmpty());

    CLabel empty;
    // The variable still holds 4 x 4 from above, so 0 x 0 shows that a label without a picture
    // writes the size and does not leave it alone.
    empty.m_S_GetBitmapSize(size);
    EXPECT_EQ(size, QSize(0, 0));
}

class CImageButtonTest : public ::testing::Test {
protected:
    // The pictures must be on disk before m_S_Init gets the folder and the name prefix; the files
    // are Play_Enable.png, Play_Hover.png and Play_Click.png. They are 10 x 10 in a 20 x 20
    // button, which leaves ground visible to the right and below.
    void SetUp() override
    {
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
        const char* names[] = {"Enable", "Hover", "Click", "Disable"};
        for (int i = 0; i < 4; ++i) {
            if (i != 3)   // no Disable picture
                savePicture(dir, QStringLiteral("Play_%1.png").arg(QLatin1String(names[i])),
                            solidPicture(10, 10, colours[i]));
        }
        button.resize(20, 20);
        button.m_S_Init(dir.path(), QStringLiteral("Play"));
    }

    // The default point lies inside the picture area; (15, 15) lies outside it.
    QRgb shown(int x = 5, int y = 5) { return rgbAt(button.grab().toImage(), x, y); }

    QTemporaryDir dir;
    CImageButton_Base button;
};

TEST_F(CImageButtonTest, StatesFollowTheMouseAndPressedStaysOnMove)
{
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateEnable);
    EXPECT_EQ(shown(), 0xFF0000u);
    EXPECT_EQ(shown(15, 15), 0xF0F0F0u);   // light-grey ground beyond the picture

    // A move with no button held counts as hovering, unlike the held move after the press, which
    // must keep the pressed state.
    moveHeld(&button, QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateHover);
    EXPECT_EQ(shown(), 0x00FF00u);
    press(&button, QPoint(5, 5));
    EXPECT_EQ(shown(), 0x0000FFu);
    moveHeld(&button, QPoint(6, 6));
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateClick);
    release(&button, QPoint(6, 6));
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateHover);
    // Sent by hand because synthetic mouse events do not make the pointer leave the widget.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateEnable);
}

TEST_F(CImageButtonTest, MissingPictureAndUnknownStatesLeaveTheGreyGround)
{
    // Disabling changes both the widget's enabled flag and the drawn state. As no Disable picture
    // was saved, only the ground is left to see.
    button.m_S_State(false);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateDisable);
    EXPECT_EQ(shown(), 0xF0F0F0u);

    button.m_S_State(true);
    // The redraw code asks for a repaint and is not stored as a state: the button stays in Enable.
    button.m_S_Paint(CImageButton_Base::vs_nStateRedraw);
    EXPECT_EQ(button.m_F_n_State(), CImageButton_Base::vs_nStateEnable);
    EXPECT_EQ(shown(), 0xFF0000u);   // also what a repaint after being covered shows

    // An unknown number, by contrast, is stored as it is, and having no picture it shows the
    // ground.
    button.m_S_Paint(7);
    EXPECT_EQ(button.m_F_n_State(), 7);
    EXPECT_EQ(shown(), 0xF0F0F0u);
}

} // namespace
} // namespace dud::test
