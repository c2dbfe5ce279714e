// The status pane (lines, button states, the stop at the range's end, x1 at opening) and the
// view's time slider (follow, tool tip, release cases, geometry).

#include "FakeEngine.h"
#include "PlayerFixture.h"

#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>
#include <consoleplayer/CStatusView.h>

#include <panes/CCMS_PB_WndCtrl.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace dud::test {
namespace {

using Control = FakeEngine::Control;
using namespace consoleplayer;

// Drives the status dialog and the main frame's time slider against a fake engine held by the
// application object. StatusTest installs that engine; its tests build their own dialog and
// collect the command ids it sends through the callback. SliderTest adds a shown main frame whose
// view holds the slider. The tests change the fake's fields directly and then call the timer or
// release handler themselves instead of waiting for events. SetUp puts the engine in place before
// a dialog or frame is built, since building the frame already talks to it.
class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<FakeEngine>();
        // Taken before the move below, which leaves owned null; from then on this borrowed pointer
        // is how the tests reach the fake, and it must not be deleted here.
        engine = owned.get();
        app.m_S_SetEngine(std::move(owned));
    }
    std::map<int, bool> enabled(CStatusDlg& dlg) {
        std::map<int, bool> out;
        for (int id : {1026, 1027, 1028, 1038, 1039, 1040, 1041, 1042, 1043})
            out[id] = dlg.m_F_p_Button(id)->isEnabled();
        return out;
    }

    CQuilletApp app;
    FakeEngine* engine = nullptr;
    std::vector<int> sent;
};

TEST_F(StatusTest, OpeningSelectsSpeedX1) {
    // The constructor itself sends the command. StatusLines turns ids into speed indexes as id -
    // 2014, so 2016 is index 2, shown as x1.
    CStatusDlg dlg([&](int id) { sent.push_back(id); });
    EXPECT_EQ(sent, std::vector<int>{2016});
}

TEST_F(StatusTest, ButtonsFollowTheState) {
    CStatusDlg dlg([&](int id) { sent.push_back(id); });
    // Nothing loaded (-2): only the selection commands.
    EXPECT_EQ(dlg.m_F_n_LastState(), -2);
    EXPECT_EQ(enabled(dlg), (std::map<int, bool>{{1026, true}, {1027, true}, {1028, true}, {1038, false}, {1039, false},
                                                  {1040, false}, {1041, false}, {1042, false}, {1043, false}}));
    // The dialog takes the engine's state over on its timer, so a tick follows each change. While
    // playing, 1040 and 1041 alone are enabled; on pause all nine buttons are.
    engine->load(kPlay);
    dlg.m_S_OnTimer();
    EXPECT_EQ(enabled(dlg), (std::map<int, bool>{{1026, false}, {1027, false}, {1028, false}, {1038, false}, {1039, false},
                                                  {1040, true}, {1041, true}, {1042, false}, {1043, false}}));
    engine->state = kPause;
    dlg.m_S_OnTimer();
    EXPECT_EQ(enabled(dlg), (std::map<int, bool>{{1026, true}, {1027, true}, {1028, true}, {1038, true}, {1039, true},
                                                  {1040, true}, {1041, true}, {1042, true}, {1043, true}}));
}

TEST_F(StatusTest, ButtonsSendTheirCommands) {
    CStatusDlg dlg([&](int id) { sent.push_back(id); });
    sent.clear();
    for (const auto& [button, command] : CStatusDlg::vs_mapButtons()) {
        QPushButton* b = dlg.m_F_p_Button(button);
        ASSERT_NE(b, nullptr) << button;
        // With nothing loaded 1038 to 1043 are disabled, and Qt drops clicks on a disabled button.
        b->setEnabled(true);
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_FALSE(sent.empty()) << button;
        EXPECT_EQ(sent.back(), command) << button;
    }
    // Equal totals rule out a button that sends its command twice, which the check of the last id
    // would miss.
    EXPECT_EQ(sent.size(), CStatusDlg::vs_mapButtons().size());
}

// The stop depends on direction as well as position: forward play gets 2010 at the range's end,
// reverse at its start.
TEST_F(StatusTest, PlayReachingTheEndIsStoppedOnTheNextTick) {
    CStatusDlg dlg([&](int id) { sent.push_back(id); });
    sent.clear();
    engine->load(kPlay);
    dlg.m_S_OnTimer();
    EXPECT_TRUE(sent.empty());   // not at the end yet
    engine->play = engine->end;
    dlg.m_S_OnTimer();
    EXPECT_EQ(sent, std::vector<int>{2010});
    sent.clear();
    engine->state = kBack;   // reverse at the end: goes on
    dlg.m_S_OnTimer();
    EXPECT_TRUE(sent.empty());
    engine->play = engine->start;
    dlg.m_S_OnTimer();
    EXPECT_EQ(sent, std::vector<int>{2010});
}

TEST_F(StatusTest, StatusLines) {
    // Storing the speed here lets the opening command 2016 set index 2, so the first check already
    // reads x1.
    CStatusDlg dlg([&](int id) { app.vm_nSpeed = id - 2014; });
    EXPECT_EQ(dlg.m_F_p_Status()->m_F_s_Lines(),
              (QStringList{"Playback Time", "--/--/-- --:--:--", "Stop    x1"}));
    engine->load(kBack);
    EXPECT_EQ(dlg.m_F_p_Status()->m_F_s_Lines(),
              (QStringList{"Playback Time", "2026/03/02 10:01:00", "Reverse    x1"}));
    // Each step of the index doubles the rate, with index 2 as x1: 0 is x1/4, 6 is x16, 7 is x32.
    // State 5 shows the text passed as the third argument.
    const struct {
        int state, speed;
        const char* line;
    } cases[] = {{kPlay, 0, "Play    x1/4"}, {kPause, 1, "Pause    x1/2"}, {kStop, 7, "Stop    x32"},
                 {5, 6, "T    x16"}};
    for (const auto& c : cases)
        EXPECT_EQ(CMyStatic::m_S_sStateLine(c.state, c.speed, "T").toStdString(), c.line);
}

// ---- the view's slider

class SliderTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        frame = std::make_unique<CMainFrame>();
        frame->resize(900, 600);
        frame->show();
        view = frame->m_F_p_View();
        // Drops the controls recorded while the frame was built, so a test sees its own calls
        // alone.
        engine->controls.clear();
    }
    // The frame goes while app and its engine are still alive; view points into the frame and
    // dangles from here on.
    void TearDown() override { frame.reset(); }
    std::unique_ptr<CMainFrame> frame;
    CQuilletView* view = nullptr;
};

TEST_F(SliderTest, SitsThirtyPixelsHighAtTheBottomAndTellsTheEngineItsScale) {
    EXPECT_EQ(engine->maxSlider, 2000);
    CMySliderCtrl* slider = view->m_F_p_Slider();
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 2000);
    // At 640 x 480 the slider starts at y 450 and the grid fills the 450 pixels above it, with no
    // gap or overlap. The second size shows that the layout follows a further resize.
    for (QSize size : {QSize(640, 480), QSize(1000, 700)}) {
        view->resize(size);
        EXPECT_EQ(slider->geometry(), QRect(0, size.height() - 30, size.width(), 30));
        EXPECT_EQ(view->m_F_p_Grid()->geometry(), QRect(0, 0, size.width(), size.height() - 30));
    }
    EXPECT_EQ(app.m_F_p_Sys()->hWndPlayer, frame->m_F_n_WindowId());
}

TEST_F(SliderTest, FollowsThePlayPositionUnlessItHasTheFocus) {
    engine->slider = 500;
    view->m_S_OnTimer();
    EXPECT_EQ(view->m_F_p_Slider()->value(), 500);
    // A widget has the keyboard focus only inside the active window, so the frame is activated
    // first.
    QApplication::setActiveWindow(frame.get());
    view->m_F_p_Slider()->setFocus();
    if (!view->m_F_p_Slider()->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    engine->slider = 900;
    view->m_S_OnTimer();
    EXPECT_EQ(view->m_F_p_Slider()->value(), 500);
}

TEST_F(SliderTest, ToolTipShowsTheTimeUnderTheThumb) {
    EXPECT_TRUE(view->m_F_p_Slider()->m_F_s_ToolTipText().isEmpty());   // no play list
    engine->load(kPause);
    view->m_F_p_Slider()->setValue(90);
    EXPECT_EQ(view->m_F_p_Slider()->m_F_s_ToolTipText(), "2026/03/02 10:01:30");
}

// A seek during playback is wrapped in a pause and a resume in the old direction; from pause the
// seek stands alone. The entry with -1 is the seek, carrying the slider value 700.
TEST_F(SliderTest, ReleaseWhilePlayingPausesSeeksAndResumesTheSameWay) {
    struct Case {
        int state;
        std::vector<Control> controls;
    } cases[] = {
        {kPlay, {{kPause, 0}, {-1, 700}, {kPlay, 1}}},
        {kBack, {{kPause, 0}, {-1, 700}, {kBack, 1}}},
        {kPause, {{-1, 700}}},
    };
    app.vm_nSpeed = 2;
    for (const Case& c : cases) {
        engine->load(c.state);
        engine->controls.clear();
        view->m_F_p_Slider()->setValue(700);
        view->m_S_OnSliderReleased();
        EXPECT_EQ(engine->controls, c.controls) << c.state;
        EXPECT_EQ(engine->state, c.state);
    }
}

} // namespace
} // namespace dud::test
