/*
 * Drives the player's main window through PlayerRig and checks its skin placement, start-up
 * record, commands, playback start, slider, information panel and speed dial. Tests that need
 * running playback use the PlayingRig fixture, which records camera 1 and starts it through the
 * command line. The clock is the rig's own tick, moved forward by hand, so the rules on delays are
 * tested without waiting. Many checks compare the window's mode with the engine's state, because
 * the two can differ, as during a slider drag.
 */
#include "CSpeedBtn.h"
#include "CPBWndCtrl.h"
#include "PlayerTestKit.h"

#include <sarnoth/CEnvObj.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/ShareRecords.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using namespace dud::player;

TEST(PlayerSkin, EmptySkinFilePutsEveryControlAtItsDefault) {
    PlayerRig rig;
    for (int id = kCmdLayout1; id <= kCmdNext; ++id) {
        MyGUI::CWzpButton* b = rig.wnd->m_F_p_Button(id);
        // The command ids have two gaps, after kCmdLayout16 and after kCmdInfo, where no button
        // may exist.
        if ((id > kCmdLayout16 && id < kCmdExit) || (id > kCmdInfo && id < kCmdPrevious)) {
            EXPECT_EQ(b, nullptr) << id;
            continue;
        }
        ASSERT_NE(b, nullptr) << id;
        // Exit and minimize share a default place of their own; the other buttons share another.
        const QPoint expected = (id == kCmdExit || id == kCmdMinimize) ? QPoint(971, 660) : QPoint(957, 343);
        EXPECT_EQ(b->pos(), expected) << id;
    }
    EXPECT_EQ(rig.wnd->m_F_p_Slider()->geometry(), QRect(957, 343, 1, 1));
    EXPECT_EQ(rig.wnd->m_F_o_PreviewRect(), QRect(971, 635, 1, 1));
    // No logo picture: the logo shrinks to nothing.
    EXPECT_EQ(rig.wnd->m_F_p_Logo()->geometry(), QRect(0, 0, 0, 0));
    EXPECT_EQ(rig.wnd->m_F_o_LogoColour(), QColor(255, 255, 255));
    EXPECT_EQ(rig.wnd->size(), QSize(1024, 768));
}

TEST(PlayerSkin, KeysPlaceControlsAndLogoColourWrapsAt256) {
    PlayerRig rig("[Main]\r\nexit_x=10\r\nexit_y=20\r\nplay_x=300\r\nplay_y=700\r\nslider_x=5\r\nslider_y=6\r\n"
                  "slider_cx=500\r\nslider_cy=20\r\nlogo_r=300\r\nlogo_g=7\r\npreview_x=8\r\npreview_y=9\r\n"
                  "preview_cx=800\r\npreview_cy=600\r\n");
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdExit)->pos(), QPoint(10, 20));
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdPlay)->pos(), QPoint(300, 700));
    // The skin text has no keys for minimize, so it keeps its default place beside the placed
    // ones.
    EXPECT_EQ(rig.wnd->m_F_p_Button(kCmdMinimize)->pos(), QPoint(971, 660));
    EXPECT_EQ(rig.wnd->m_F_p_Slider()->geometry(), QRect(5, 6, 500, 20));
    EXPECT_EQ(rig.wnd->m_F_o_PreviewRect(), QRect(8, 9, 800, 600));
    // 300 - 256 = 44 for red; blue has no key and keeps its default of 255.
    EXPECT_EQ(rig.wnd->m_F_o_LogoColour(), QColor(44, 7, 255));
}

TEST(PlayerConstruction, IconAndCursorsAreOurOwnPictures) {
    PlayerRig rig;
    EXPECT_FALSE(rig.wnd->windowIcon().isNull());
    for (int id : {128}) {
        const QPixmap icon(QStringLiteral(":/icon/%1").arg(id));
        EXPECT_EQ(icon.size(), QSize(32, 32));
    }
    for (int id = 132; id <= 136; ++id) {
        const QImage cursor(QStringLiteral(":/cursor/%1").arg(id));
        // A picture that failed to load has size 0 x 0, so the size check stops the test before
        // the alpha check.
        ASSERT_EQ(cursor.size(), QSize(32, 32)) << id;
        EXPECT_TRUE(cursor.hasAlphaChannel()) << id;
    }
}

TEST(PlayerConstruction, FillsTheSystemRecord) {
    PlayerRig rig;
    MyLib::SYS_INFO_S* sys = rig.wnd->m_F_p_System();
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->PlayCount, 0);
    EXPECT_EQ(sys->MaxPlaySecs[0], 90000);
    EXPECT_EQ(sys->MaxPlaySecs[2], 90000);
    EXPECT_EQ(std::string(sys->CamMask, 64), std::string(64, '1'));
    EXPECT_EQ(sys->ViewByScale, 1);
    EXPECT_NE(sys->HostName[0], 0);
    // The 8 bytes at MainWnd read as the window id, low half first.
    uint64_t id = 0;
    std::memcpy(&id, &sys->MainWnd, sizeof id);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(dud::sarnoth::windowToken(*sys), id);
    EXPECT_EQ(id, rig.wnd->m_F_n_WindowId());
    MyLib::BMP_INFO_S* standBy = rig.fixture->env().m_F_p_GetShmBMP(6, false);
    ASSERT_NE(standBy, nullptr);
    EXPECT_EQ(standBy->Bih.biWidth, 100);
    EXPECT_EQ(standBy->Bih.biSizeImage, 30000u);
    // The exit must take the window's id out of the system record and put the audio mode to 1,
    // which is checked before the loop below runs.
    rig.wnd->m_S_Exit();
    EXPECT_EQ(sys->MainWnd, 0u);
    EXPECT_EQ(sys->AudioMode, 1);
    // The exit request ends the application's loop as it ends the program's (a minute bounds a
    // lost request). Taken here, it does not end at once every modal loop of later tests.
    QTimer lost;
    lost.setSingleShot(true);
    QObject::connect(&lost, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    lost.start(60000);
    // Code 0 shows that the exit request ended the loop; the timer would end it with 1.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(PlayerConstruction, HostNameFromTheSettingsCarriesNoPathParts) {
    // Written before the rig is built, because the host name is expected in the record right after
    // construction.
    MyLib::CMyRegKey().m_S_WriteSZ("System", "HostName", "../up/and\\away..");
    PlayerRig rig;
    // Dots and both kinds of slash become underscores one for one: "../" gives three, the trailing
    // ".." two.
    EXPECT_STREQ(rig.wnd->m_F_p_System()->HostName, "___up_and_away__");
}

TEST(PlayerCommands, LayoutButtonsSwitchTheGrid) {
    PlayerRig rig;
    EXPECT_EQ(rig.wnd->m_F_n_Layout(), 4);   // 16 panes at start
    // The layout buttons' ids run in layout order, so an offset of 2 from the first selects layout
    // 2.
    rig.wnd->m_F_p_Button(kCmdLayout1 + 2)->click();
    EXPECT_EQ(rig.wnd->m_F_n_Layout(), 2);
    // Outside full screen the grid fills the preview rectangle, which is one pixel here because
    // the skin gives none. That is why a width above 1 below proves the switch to full screen.
    EXPECT_EQ(rig.wnd->m_F_p_Grid()->geometry(), QRect(971, 635, 1, 1));
    rig.wnd->OnCommand(kCmdFullScreen);
    EXPECT_TRUE(rig.wnd->m_F_b_FullScreen());
    EXPECT_GT(rig.wnd->m_F_p_Grid()->width(), 1);
    // Full screen again changes nothing.
    const QRect full = rig.wnd->m_F_p_Grid()->geometry();
    rig.wnd->OnCommand(kCmdFullScreen);
    EXPECT_EQ(rig.wnd->m_F_p_Grid()->geometry(), full);
}

// Without loaded recordings play and back must leave the mode at stop and the slider timer idle,
// while the exit button stays usable.
TEST(PlayerCommands, NothingHappensBeforeALoad) {
    PlayerRig rig;
    QTimer* slider = rig.wnd->m_F_p_Timer(kTimerSlider);
    rig.wnd->m_F_p_Button(kCmdPlay)->click();
    rig.wnd->OnCommand(kCmdBack);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdStop);
    EXPECT_FALSE(slider->isActive());
    EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(kCmdExit)));
    // An empty command line leaves the player idle.
    rig.wnd->m_S_ParseCommandLine("");
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetPlayTime(), 0u);
}

TEST(PlayerPlayStart, CommandLinePlaysTheCamerasInSlotsAndPicksTheLayout) {
    PlayerRig rig;
    // Cameras 0 and 3 leave a gap on purpose: slots are filled without gaps, so camera 3 must land
    // in slot 1 and slot 2 stay empty.
    rig.record({0, 3});
    rig.wnd->m_S_ParseCommandLine(PlayerRig::commandLine("0,3").c_str());
    EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(0)->Channel, 0);
    EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(1)->Channel, 3);
    EXPECT_NE(rig.wnd->m_F_p_SlotVideo(1), nullptr);
    EXPECT_EQ(rig.wnd->m_F_p_SlotVideo(2), nullptr);
    EXPECT_EQ(rig.wnd->m_F_n_Layout(), 1);   // 4 panes for 2 cameras
    ASSERT_NE(rig.wnd->m_F_r_Engine().m_F_n_GetPlayTime(), 0u);
    // Forward play started: the play buttons' states of play.
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPlay);
    EXPECT_EQ(rig.wnd->m_F_p_Timer(kTimerSlider)->interval(), 100);
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PLAY);
    // While playing, only the buttons of the second list stay usable; leaving the program,
    // searching or exporting needs a pause or stop first.
    for (int id : std::initializer_list<int> {kCmdExit, kCmdMinimize, kCmdSearch, kCmdSnapshot, kCmdBackup, kCmdConvert, kCmdPrevious, kCmdBack,
                   kCmdPlay, kCmdNext})
        EXPECT_FALSE(isEnabled(rig.wnd->m_F_p_Button(id))) << id;
    for (int id : std::initializer_list<int> {kCmdFullScreen, kCmdMute, kCmdInfo, kCmdStop, kCmdPause, int(kCmdLayout1), int(kCmdLayout16)})
        EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(id))) << id;

    rig.wnd->m_F_p_Button(kCmdPause)->click();
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPause);
    // The slider timer slows from 100 ms to 1000 ms in a pause.
    EXPECT_EQ(rig.wnd->m_F_p_Timer(kTimerSlider)->interval(), 1000);
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PAUSE);
    for (int id = kCmdExit; id <= kCmdInfo; ++id)
        EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(id))) << id;

    // Previous and next step without changing the mode.
    rig.wnd->m_F_p_Button(kCmdNext)->click();
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPause);
}

// The smallest layout with enough panes is chosen: 5 cameras need the 6 panes at index 2, 7 need
// the 9 at index 3. With 17 no layout is large enough and the last one is taken.
TEST(PlayerPlayStart, LayoutFitsTheCameraCount) {
    const int panes[] = {1, 4, 6, 9, 16};
    const std::pair<int, int> table[] = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 2}, {7, 3}, {10, 4}, {16, 4}, {17, 4}};
    for (auto [count, layout] : table)
        EXPECT_EQ(layoutForCount(count, panes, 5), layout) << count;
}

TEST(PlayerPlayStart, MoreThanSixteenCamerasUseTheLowestSixteen) {
    PlayerRig rig;
    // The mask selects 64 cameras for 16 slots, so slot n must show camera n and cameras 16 to 63
    // are left out. The last argument asks for the second stream.
    rig.wnd->m_S_StartPlay(std::string(64, '1').c_str(), kPlayerT0, kPlayerT0 + 1000, "11111", true);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(slot)->Channel, slot);
        EXPECT_EQ(rig.wnd->m_F_p_SlotInfo(slot)->SecondStream, 1);
    }
    EXPECT_EQ(rig.wnd->m_F_n_Layout(), 4);
}

TEST(PlayerPlayStart, StartClearsOldPictures) {
    PlayerRig rig;
    // Record 9 gets leftover values although the play below selects only camera 0. Its clearing
    // shows that the start also resets records which the new play does not fill.
    MyLib::VIDEO_D_S* old = rig.fixture->env().m_F_p_GetPBVideoDec(9, true);
    old->Time = 77;
    old->Bih.biWidth = 320;
    rig.wnd->m_S_StartPlay(std::string("1").c_str(), kPlayerT0, kPlayerT0 + 1000, "11111", false);
    EXPECT_EQ(old->Time, 0u);
    EXPECT_EQ(old->Bih.biWidth, 0);
}

TEST(PlayerSettings, FloatsIgnoreTheLocale) {
    const char* saved = setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the pointer leads to.
    const std::string keep = saved ? saved : "C";
    // German number rules use a comma as the decimal sign, so a parser that follows the locale
    // would stop at the point and read "0.5" as 0.
    setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_FLOAT_EQ(readSettingFloat("0.5"), 0.5f);
    EXPECT_FLOAT_EQ(readSettingFloat("-1.25e-2"), -0.0125f);
    EXPECT_FLOAT_EQ(readSettingFloat("abc"), 0.0f);
    EXPECT_FLOAT_EQ(readSettingFloat(""), 0.0f);
    setlocale(LC_NUMERIC, keep.c_str());
}

// Starts each test with camera 1 in forward play.
class PlayingRig : public ::testing::Test {
protected:
    void SetUp() override {
        rig.record({1});
        rig.wnd->m_S_ParseCommandLine(PlayerRig::commandLine("1").c_str());
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on play
        // mode.
        ASSERT_EQ(rig.wnd->m_F_n_Mode(), kCmdPlay);
    }
    PlayerRig rig;
};

TEST_F(PlayingRig, SliderDragPausesSeeksAtMostEvery400MsAndResumes) {
    CGSlider* slider = rig.wnd->m_F_p_Slider();
    MyLib::CPlayBack& engine = rig.wnd->m_F_r_Engine();
    // The range must be wide enough for a quarter and a half to differ clearly from the tolerance
    // of 1.
    ASSERT_GT(engine.m_F_n_GetMaxSlider(), 100);
    // A press pauses the engine and stops the slider timer, but the window's mode stays at play;
    // that mode decides on release whether playback resumes.
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgPress, slider);
    EXPECT_EQ(engine.m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PAUSE);
    EXPECT_FALSE(rig.wnd->m_F_p_Timer(kTimerSlider)->isActive());
    EXPECT_FALSE(isEnabled(rig.wnd->m_F_p_Button(kCmdStop)));
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPlay);

    const int quarter = engine.m_F_n_GetMaxSlider() / 4;
    slider->setValue(quarter);
    rig.tick += 300;   // too soon: no seek
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgMove, slider);
    EXPECT_LT(engine.m_F_n_GetSliderPos(), quarter / 2);
    rig.tick += 101;   // 401 ms after the press
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgMove, slider);
    EXPECT_NEAR(engine.m_F_n_GetSliderPos(), quarter, 1);
    slider->setValue(2 * quarter);
    // Only 10 ms after the last seek, so the engine must stay at the first quarter.
    rig.tick += 10;
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgMove, slider);
    EXPECT_NEAR(engine.m_F_n_GetSliderPos(), quarter, 1);

    // The release seeks without regard to the 400 ms limit, so the final position is not lost.
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgRelease, slider);
    EXPECT_NEAR(engine.m_F_n_GetSliderPos(), 2 * quarter, 1);
    EXPECT_EQ(engine.m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PLAY);
    EXPECT_EQ(rig.wnd->m_F_p_Timer(kTimerSlider)->interval(), 100);
    EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(kCmdStop)));
    EXPECT_FALSE(isEnabled(rig.wnd->m_F_p_Button(kCmdExit)));
}

// Here the mode is stop before the drag, so the release still seeks but leaves the engine paused,
// with the slow timer and the buttons of the idle state.
TEST_F(PlayingRig, SliderReleaseWhileStoppedStaysPaused) {
    rig.wnd->OnCommand(kCmdStop);
    CGSlider* slider = rig.wnd->m_F_p_Slider();
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgPress, slider);
    slider->setValue(slider->maximum() / 2);
    rig.wnd->OnSliderMsg(CGSlider::vs_nMsgRelease, slider);
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PAUSE);
    EXPECT_NEAR(rig.wnd->m_F_r_Engine().m_F_n_GetSliderPos(), slider->maximum() / 2, 1);
    EXPECT_EQ(rig.wnd->m_F_p_Timer(kTimerSlider)->interval(), 1000);
    EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(kCmdExit)));
    EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(kCmdPlay)));
}

TEST_F(PlayingRig, EngineMessagesPauseAndStop) {
    // Message 9 must be ignored, while 2 pauses and 3 stops. Play is resumed between the last two,
    // so that the stop is seen to come from running playback.
    rig.wnd->m_S_OnPlaybackMessage(9, 0);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPlay);
    rig.wnd->m_S_OnPlaybackMessage(2, 0);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPause);
    rig.wnd->OnCommand(kCmdPlay);
    rig.wnd->m_S_OnPlaybackMessage(3, 0);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdStop);
    EXPECT_TRUE(rig.wnd->m_F_p_Slider()->isEnabled());
    EXPECT_TRUE(isEnabled(rig.wnd->m_F_p_Button(kCmdSearch)));
}

TEST_F(PlayingRig, InformationPanelShowsPlayTimeAndSpeed) {
    rig.wnd->m_S_ShowInfoText();
    // Only the date and the blank after it are compared, since the time of day depends on the
    // playback position.
    EXPECT_EQ(rig.wnd->m_F_s_InfoText(3).left(11), QStringLiteral("2020/01/02 "));
    EXPECT_TRUE(rig.wnd->m_F_s_InfoText(4).endsWith(QStringLiteral("    x1"))) << rig.wnd->m_F_s_InfoText(4).toStdString();
    // Full screen empties the information text, hides the buttons and stops the information timer;
    // Escape must bring the text back.
    rig.wnd->m_S_SetFullScreen(true);
    EXPECT_TRUE(rig.wnd->m_F_s_InfoText(1).isEmpty());
    EXPECT_FALSE(rig.wnd->m_F_p_Button(kCmdPlay)->isVisible());
    EXPECT_FALSE(rig.wnd->m_F_p_Timer(kTimerInfo)->isActive());
    QTest::keyClick(rig.wnd.get(), Qt::Key_Escape);
    EXPECT_FALSE(rig.wnd->m_F_b_FullScreen());
    EXPECT_FALSE(rig.wnd->m_F_s_InfoText(1).isEmpty());
}

struct AngleCase {
    int angle;
    int index;
};

class SpeedSectors : public ::testing::TestWithParam<AngleCase> {};

// The table fits eight sectors of 45 degrees counted upwards from 159. Angle 23 lies 224 degrees
// past 159, and 224 / 45 rounds down to 4; angle 24 lies 225 past it and gives 5. Angles below 0
// and from 360 on are wrapped, so -21 counts as 339 and starts sector 4.
TEST_P(SpeedSectors, AnglePicksTheSector) {
    PlayerRig rig;
    rig.wnd->m_S_SetSpeedByAngle(GetParam().angle);
    EXPECT_EQ(rig.wnd->m_F_n_SpeedIndex(), GetParam().index);
    // The marks must follow the index: the chosen one is selected and the other seven are not.
    for (int i = 0; i < kSpeedCount; ++i)
        EXPECT_EQ(rig.wnd->m_F_p_SpeedMark(i)->m_F_b_Selected(), i == GetParam().index) << i;
}

INSTANTIATE_TEST_SUITE_P(Table, SpeedSectors,
                         ::testing::Values(AngleCase {270, 2}, AngleCase {340, 4}, AngleCase {158, 7},
                                           AngleCase {159, 0}, AngleCase {203, 0}, AngleCase {204, 1},
                                           AngleCase {0, 4}, AngleCase {23, 4}, AngleCase {24, 5},
                                           AngleCase {-21, 4}, AngleCase {360, 4}),
                         [](const ::testing::TestParamInfo<AngleCase>& info) {
                             // info.index is the case's position in the table, not
                             // AngleCase::index. Test names must be unique and may not hold a
                             // minus sign, which rules out the repeated sector index and the angle
                             // -21.
                             return "Angle" + std::to_string(info.index);
                         });

TEST_F(PlayingRig, WheelSeriesIsAppliedHalfASecondAfterTheLastStep) {
    CSpeedBtn* dial = rig.wnd->m_F_p_SpeedBtn();
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(dial, &event);
    };
    // Starting at index 2, five steps reach 7. The sixth is ignored at the upper end and does not
    // renew the delay, so the last step that counts falls at 200 ms and the loop ends at 300.
    for (int i = 0; i < 6; ++i) {
        wheel(120);
        rig.tick += 50;
    }
    EXPECT_EQ(rig.wnd->m_F_n_SpeedIndex(), 7);
    // The pending index keeps the value from before the series, and the engine still runs at the
    // old speed.
    EXPECT_EQ(dial->m_F_n_PendingIndex(), 2);
    EXPECT_DOUBLE_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetSpeed(), 1.0);
    // Now 700 ms, which is exactly 500 after the last counted step; the delay must be exceeded, so
    // nothing is applied yet. The 60 ms added below take it past the limit.
    rig.tick += 400;
    // Called directly instead of waiting for the timer, so that only the rig's tick decides.
    dial->m_S_OnWheelTimer();
    EXPECT_DOUBLE_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetSpeed(), 1.0);   // 450 ms: not yet
    rig.tick += 60;
    dial->m_S_OnWheelTimer();
    EXPECT_EQ(dial->m_F_n_PendingIndex(), -1);
    EXPECT_DOUBLE_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetSpeed(), 32.0);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdPlay);
}

TEST_F(PlayingRig, WheelDownAndBackAppliesNothing) {
    rig.wnd->OnCommand(kCmdPause);
    rig.wnd->OnCommand(kCmdPlay);
    CSpeedBtn* dial = rig.wnd->m_F_p_SpeedBtn();
    // One step down and one up return to index 2, which equals the pending index.
    for (int delta : {-120, 120}) {
        QWheelEvent event(QPointF(0, 0), QPointF(0, 0), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(dial, &event);
    }
    // Past the 500 ms delay, so the slot reaches its comparison of the two indices instead of
    // returning early.
    rig.tick += 600;
    const int modeBefore = rig.wnd->m_F_n_Mode();
    rig.wnd->m_F_r_Engine().m_S_SetControl(MyLib::CPlayBack::PBC_PAUSE, nullptr);   // would show a restart
    dial->m_S_OnWheelTimer();
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetCurState(), MyLib::CPlayBack::PBC_PAUSE);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), modeBefore);
    EXPECT_EQ(dial->m_F_n_PendingIndex(), -1);
}

TEST(PlayerSpeed, ChangeWhileStoppedOnlyMovesTheNeedle) {
    PlayerRig rig;
    // 45 lies 246 degrees past 159, and 246 / 45 rounds down to 5. Applying the change must not
    // start the stopped engine.
    rig.wnd->m_S_SetSpeedByAngle(45);
    rig.wnd->m_S_ApplySpeedChange();
    EXPECT_EQ(rig.wnd->m_F_n_SpeedIndex(), 5);
    EXPECT_EQ(rig.wnd->m_F_r_Engine().m_F_n_GetCurState(), MyLib::CPlayBack::PBC_STOP);
    EXPECT_EQ(rig.wnd->m_F_n_Mode(), kCmdStop);
}

} // namespace
} // namespace dud::test
