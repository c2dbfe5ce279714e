// The event overlay with a test clock, and the screen functions on two offscreen screens.
#include <sarnoth/CEnvObj.h>
#include <sarnoth/CTEventWnd.h>
#include <sarnoth/GlobalFunc.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "BuildPaths.h"

using namespace MyLib;

namespace {

// Before the test main makes the application object: two screens side by side.
const bool kScreens = [] {
    // Qt reads this variable when the application object is created. A namespace-scope initialiser
    // runs early enough, and the last argument replaces a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SARNOTH_SCREENS, 1);
    return true;
}();

// Gives each test a visible host of 400 by 300, an enabled camera 0, event display switched on and
// an overlay bound to them. Tests then set alarm flags, move the clock and call m_F_n_ShowString.
class EventOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kScreens);
        ASSERT_EQ(env.m_F_n_Init(), 1);
        system = env.m_F_p_GetShmSystem();
        system->ShowEvent = 1;
        // The numbered alarm texts in a language file of the program folder.
        const std::string folder = langDir.path().toStdString() + "/";
        // Written under the default language name, which a new environment uses, so the numbered
        // alarm texts are found without selecting a language.
        std::ofstream(folder + "Lang_Eng.dll") << "3000\tMotion\n3004\tDigital input\n3006\tVideo loss\n"
                                                  "3003\tCamera moved\n";
        // Copies at most one byte less than the array, whose last byte is zero in a fresh record
        // and ends the text.
        std::strncpy(system->ProgramFolder, folder.c_str(), sizeof system->ProgramFolder - 1);
        cam = env.m_F_p_GetShmCamInfo(0, true);
        cam->CamNo = 0;
        cam->CamEnabled = 1;
        host.setGeometry(50, 50, 400, 300);
        host.show();
        ASSERT_EQ(overlay.m_F_n_Init(&host, &env), 1);
        // The overlay reads the time through this function, so a test moves time by changing `now`
        // and never has to wait.
        overlay.m_S_SetClock([this] { return now; });
        overlay.m_S_SetCamId(cam);
    }

    QTemporaryDir langDir;
    CEnvObj env;
    SYS_INFO_S* system = nullptr;
    CAM_INFO_S* cam = nullptr;
    QWidget host;
    // Declared after the environment and the host, so it is destroyed before the objects it was
    // given.
    CTEventWnd overlay;
    // More than 1000 after tick 0, so the first call in a test already counts as a second gone by.
    uint32_t now = 5000;
};

// The lowest set index decides: with flags 0 and 9 set, the text of 0 is shown, and clearing it
// brings up the text of 9.
TEST_F(EventOverlay, FirstActiveFlagWins) {
    cam->AlarmFlags[9] = 1;
    cam->AlarmFlags[0] = 1;
    ASSERT_EQ(overlay.m_F_n_ShowString(false, true), 1);
    EXPECT_EQ(overlay.m_F_s_GetText(), "Motion");
    cam->AlarmFlags[0] = 0;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_EQ(overlay.m_F_s_GetText(), "Video loss");
    // Kinds 4 to 7 share one text.
    for (int kind = 4; kind <= 7; ++kind)
        EXPECT_EQ(overlay.m_F_s_AlarmText(kind), "Digital input");
    // These three texts are not in the language file written by the fixture, so they do not depend
    // on it.
    EXPECT_EQ(overlay.m_F_s_AlarmText(14), "HDD S.M.A.R.T");
    EXPECT_EQ(overlay.m_F_s_AlarmText(15), "RAID Error Alarm");
    EXPECT_EQ(overlay.m_F_s_AlarmText(16), "Intelligent Video Analysis");
    EXPECT_EQ(overlay.m_F_s_AlarmText(17), "");
    EXPECT_EQ(overlay.m_F_s_AlarmText(-1), "");
    // Flag 9 is still set and would win over 16, so all flags are cleared first.
    std::memset(cam->AlarmFlags, 0, sizeof cam->AlarmFlags);
    cam->AlarmFlags[16] = 1;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_EQ(overlay.m_F_s_GetText(), "Intelligent Video Analysis");
}

TEST_F(EventOverlay, TextIsCentredOnTheHost) {
    cam->AlarmFlags[16] = 1;
    overlay.m_F_n_ShowString(false, true);
    const QRect r = overlay.m_F_p_GetWnd()->geometry();
    EXPECT_TRUE(overlay.m_F_b_Centred());
    // Half of 400 and of 300, in the host's own coordinates: its position at 50, 50 does not
    // enter. Two pixels are allowed for rounding.
    EXPECT_NEAR(r.center().x(), 200, 2);
    EXPECT_NEAR(r.center().y(), 150, 2);
    EXPECT_TRUE(QRect(0, 0, 400, 300).contains(r));
}

// The clock goes 5000, 5600, 6000, 6001. The first call turns the phase on, the two at 600 and
// exactly 1000 keep it, and 1001 turns it off.
TEST_F(EventOverlay, BlinkFlipsAfterASecondWithTheColourChosenBefore) {
    cam->AlarmFlags[15] = 1;
    overlay.m_F_n_ShowString(false, true); // first call: more than 1000 ms since tick 0
    EXPECT_TRUE(overlay.m_F_b_BlinkPhase());
    const int draws = overlay.m_F_n_DrawCount();
    now += 600;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_TRUE(overlay.m_F_b_BlinkPhase());
    // An unchanged text within the same phase must not cause another draw.
    EXPECT_EQ(overlay.m_F_n_DrawCount(), draws); // same text, no redraw
    now += 400; // exactly 1000: not yet
    overlay.m_F_n_ShowString(false, true);
    EXPECT_TRUE(overlay.m_F_b_BlinkPhase());
    now += 1;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_FALSE(overlay.m_F_b_BlinkPhase());
    // The phase change draws again although the text is the same.
    EXPECT_EQ(overlay.m_F_n_DrawCount(), draws + 1); // forced redraw
    // That redraw used the colour chosen before the flip: red.
    QApplication::processEvents();
    const QImage shot = overlay.m_F_p_GetWnd()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Blended edge pixels match neither colour exactly, so one fully red pixel is enough and no
    // pixel may be fully yellow.
    bool red = false, yellow = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            red |= shot.pixelColor(x, y) == QColor(255, 0, 0);
            yellow |= shot.pixelColor(x, y) == QColor(255, 255, 0);
        }
    EXPECT_TRUE(red);
    EXPECT_FALSE(yellow);
}

TEST_F(EventOverlay, FontStepsWithTheHostWidth) {
    cam->AlarmFlags[0] = 1;
    struct Step { int width; int pixels; };
    // The pairs 199 and 200 fix the lower step: 18 pixels below a width of 200, 36 from there on.
    // The larger step to 48 lies somewhere above 250 and not beyond 320.
    for (const Step s : {Step {250, 36}, Step {320, 48}, Step {150, 18}, Step {199, 18}, Step {200, 36}}) {
        host.resize(s.width, 200);
        overlay.m_F_n_ShowString(false, true);
        EXPECT_EQ(overlay.m_F_o_GetFont().pixelSize(), s.pixels) << s.width;
    }
}

// Switches off one condition at a time and restores it before the next, so each empty text has a
// single cause. The calls still return 1, since an empty overlay is not a failure.
TEST_F(EventOverlay, StaysEmptyWhenEventsAreOffOrTheCameraIsNot) {
    cam->AlarmFlags[3] = 1;
    ASSERT_EQ(overlay.m_F_n_ShowString(false, true), 1);
    ASSERT_FALSE(overlay.m_F_s_GetText().isEmpty());
    system->ShowEvent = 0;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_TRUE(overlay.m_F_s_GetText().isEmpty());
    // Hiding the text also shrinks the window to nothing, so it covers no part of the picture.
    EXPECT_EQ(overlay.m_F_p_GetWnd()->geometry().size(), QSize(0, 0));
    system->ShowEvent = 1;
    cam->CamNo = -1;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_TRUE(overlay.m_F_s_GetText().isEmpty());
    cam->CamNo = 0;
    cam->CamEnabled = 0;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_TRUE(overlay.m_F_s_GetText().isEmpty());
    cam->CamEnabled = 1;
    overlay.m_F_n_ShowString(false, true);
    EXPECT_FALSE(overlay.m_F_s_GetText().isEmpty());
    // The second argument alone suppresses the text, even with the alarm flag set and the camera
    // enabled.
    overlay.m_F_n_ShowString(false, false);
    EXPECT_TRUE(overlay.m_F_s_GetText().isEmpty());
    std::memset(cam->AlarmFlags, 0, sizeof cam->AlarmFlags);
    EXPECT_EQ(overlay.m_F_n_ShowString(true, true), 1);
    EXPECT_TRUE(overlay.m_F_s_GetText().isEmpty());
    // Without a camera record the call still succeeds; only an overlay that was never bound to a
    // host returns 0.
    overlay.m_S_SetCamId(nullptr);
    EXPECT_EQ(overlay.m_F_n_ShowString(true, true), 1);

    CTEventWnd unbound;
    EXPECT_EQ(unbound.m_F_n_Init(nullptr, &env), 0);
    EXPECT_EQ(unbound.m_F_n_ShowString(true, true), 0);
}

TEST(Screens, RectanglesByNumber) {
    ASSERT_TRUE(kScreens);
    RECT r;
    EXPECT_EQ(g_F_n_GetScreenRectByID(0, r), 1);
    // Right and bottom are exclusive: the first screen ends at 1280, where the second begins, and
    // 1280 + 1920 gives 3200.
    EXPECT_EQ(r, (RECT {0, 0, 1280, 720}));
    EXPECT_EQ(g_F_n_GetScreenRectByID(1, r), 1);
    EXPECT_EQ(r, (RECT {1280, 0, 3200, 1080}));
    const RECT before = r;
    // There is no third screen, so the call returns 0 and the rectangle keeps its previous
    // content.
    EXPECT_EQ(g_F_n_GetScreenRectByID(2, r), 0);
    EXPECT_EQ(r, before);
}

TEST(Screens, CornersInTheirOrderElseTheDesktop) {
    // In the fourth case the top-left corner at y -500 is on no screen, while the bottom one at
    // -500 + 600 - 1 = 99 is on screen 0. The last case touches no screen and gets the whole
    // desktop, 3200 wide and as tall as the taller screen, 1080.
    struct Case { QRect geometry; RECT want; };
    const Case cases[] = {
        {QRect(100, 100, 300, 200), RECT {0, 0, 1280, 720}},
        {QRect(2000, 500, 300, 200), RECT {1280, 0, 3200, 1080}},
        // Top-left on screen 1 is tested before top-right... bottom-left on nothing, top-right on 1.
        {QRect(1100, 600, 300, 200), RECT {0, 0, 1280, 720}},
        // Only the bottom-left corner (tested second) lies on screen 0; the top-right on none.
        {QRect(1000, -500, 100, 600), RECT {0, 0, 1280, 720}},
        {QRect(5000, 5000, 100, 100), RECT {0, 0, 3200, 1080}},
    };
    for (const Case& c : cases) {
        QWidget w;
        w.setGeometry(c.geometry);
        RECT r;
        g_S_GetCurrentScreenRect(&w, r);
        EXPECT_EQ(r, c.want) << c.geometry.x() << "," << c.geometry.y();
    }
    RECT r;
    // Without a widget there are no corners to test, so the whole desktop is the answer.
    g_S_GetCurrentScreenRect(nullptr, r);
    EXPECT_EQ(r, (RECT {0, 0, 3200, 1080}));
}

} // namespace
