// The main frame: command states by the engine's state, play controls, speeds, information
// switches, snapshots, the console's messages and the engine's notices, closing.

#include "FrameFixture.h"

#include <consoleplayer/CAboutDlg.h>
#include <consoleplayer/CMainFrame.h>
#include <consoleplayer/CQuilletApp.h>
#include <consoleplayer/CQuilletView.h>

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/ConsoleMessages.h>
#include <consoleshared/DisplayStyles.h>

#include <panes/CCMS_PB_WndCtrl.h>

#include <testsupport/ModalAnswerer.h>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <common/CSFunc.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <cstring>
#include <filesystem>
#include <thread>

namespace dud::test {
namespace {

using Control = FakeEngine::Control;
using namespace consoleplayer;

class FrameTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // stateOf needs the actions, so the menus are built here and not left to a later event.
        frame->m_S_BuildMenus();
        // Each test then compares only the controls that its own commands caused.
        engine->controls.clear();
    }

    struct ActionState {
        bool enabled;
        bool checked;
    };
    // Refreshes the commands first, because tests change the engine and the app behind the frame's
    // back. An unknown id fails the test and returns a disabled, unticked state, so the caller
    // goes on without a null pointer.
    ActionState stateOf(int id) {
        frame->m_S_UpdateCommandUI();
        QAction* a = frame->m_F_p_Action(id);
        EXPECT_NE(a, nullptr) << id;
        return a ? ActionState{a->isEnabled(), a->isChecked()} : ActionState{};
    }
};

// The expected command states for one engine state. search stands for the whole group of search,
// backup, export and 2022 to 2024, pre for both step commands, 2008 and 2013; the Ticked fields
// are the check marks of reverse and play.
struct StateCase {
    const char* name;
    int state;          // -2: nothing loaded
    bool search, pre, back, backTicked, play, playTicked, pause, stop;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StateCase; failures then print the name instead of raw bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// FrameTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrameStates : public FrameTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(FrameStates, FollowTheEngine) {
    const StateCase& c = GetParam();
    // Without load the engine is also in kStop, but its times are zero. Unloaded and Stopped
    // therefore differ only in the times, and those alone have to disable the play controls.
    if (c.state != -2)
        engine->load(c.state);
    for (int id : {1008, 1009, 1010, 2022, 2023, 2024})
        EXPECT_EQ(stateOf(id).enabled, c.search) << id;
    EXPECT_EQ(stateOf(2008).enabled, c.pre);
    EXPECT_EQ(stateOf(2013).enabled, c.pre);
    EXPECT_EQ(stateOf(2009).enabled, c.back);
    EXPECT_EQ(stateOf(2009).checked, c.backTicked);
    EXPECT_EQ(stateOf(2012).enabled, c.play);
    EXPECT_EQ(stateOf(2012).checked, c.playTicked);
    EXPECT_EQ(stateOf(2011).enabled, c.pause);
    EXPECT_EQ(stateOf(2010).enabled, c.stop);
}

// While one direction runs, its command is ticked yet disabled, the opposite one is disabled too,
// and only pause and stop can be used. Paused and stopped give equal states. The last argument
// makes the names part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Engine, FrameStates,
    ::testing::Values(StateCase{"Unloaded", -2, true, false, false, false, false, false, false, false},
                      StateCase{"Playing", kPlay, false, false, false, false, false, true, true, true},
                      StateCase{"Reverse", kBack, false, false, false, true, false, false, true, true},
                      StateCase{"Paused", kPause, true, true, true, false, true, false, true, true},
                      StateCase{"Stopped", kStop, true, true, true, false, true, false, true, true}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(FrameTest, PlayControlsNeedAPlayList) {
    // Runs through all six play controls, 2008 to 2013, with the times still zero.
    for (int id = 2008; id <= 2013; ++id)
        frame->m_S_OnCommand(id);
    EXPECT_TRUE(engine->controls.empty());
}

TEST_F(FrameTest, PlayControlsAndStepsWhilePlayingPauseFirst) {
    engine->load(kPlay);
    // The speed is kept as an index, not a factor: index 3 is sent as 2, as the kPlay and kBack
    // entries below show.
    app.vm_nSpeed = 3;
    frame->m_S_OnCommand(2013);
    // The second step has to meet a running engine as well, this time in reverse, so the state is
    // set by hand.
    engine->state = kBack;
    frame->m_S_OnCommand(2008);
    frame->m_S_OnCommand(2012);
    frame->m_S_OnCommand(2009);
    frame->m_S_OnCommand(2011);
    frame->m_S_OnCommand(2010);
    // Only the steps get a pause in front of them; going from play to reverse sends kBack
    // directly.
    const std::vector<Control> want = {{kPause, 0}, {kNext, 0}, {kPause, 0}, {kPre, 0}, {kPlay, 2},
                                       {kBack, 2},  {kPause, 0}, {kStop, 0}};
    EXPECT_EQ(engine->controls, want);
}

TEST_F(FrameTest, SpeedWhilePlayingContinuesTheSameWay) {
    engine->load(kBack);
    // The speed commands count up from 2014, so 2018 stores index 4 and 2021 stores index 7. A
    // running engine is paused and restarted in the direction it had, here kBack.
    frame->m_S_OnCommand(2018);   // x4
    EXPECT_EQ(app.vm_nSpeed, 4);
    EXPECT_EQ(engine->controls, (std::vector<Control>{{kPause, 0}, {kBack, 4}}));
    EXPECT_TRUE(stateOf(2018).checked);
    EXPECT_FALSE(stateOf(2016).checked);

    engine->controls.clear();
    frame->m_S_OnCommand(2018);   // the current speed: nothing
    EXPECT_TRUE(engine->controls.empty());

    engine->state = kPlay;
    frame->m_S_OnCommand(2014);
    EXPECT_EQ(engine->controls, (std::vector<Control>{{kPause, 0}, {kPlay, 0.25}}));

    engine->controls.clear();
    engine->state = kPause;
    frame->m_S_OnCommand(2021);   // paused: only the mark moves
    EXPECT_TRUE(engine->controls.empty());
    EXPECT_EQ(app.vm_nSpeed, 7);
    EXPECT_TRUE(stateOf(2021).checked);
}

TEST_F(FrameTest, InformationSwitchesFollowSlotZeroOnAllSlots) {
    auto* slot0 = app.m_objCamInfo[0].m_F_p_GetData();
    // Slots 5 and 9 start out different from slot 0. If each slot flipped its own flag, slot 5
    // would end with the date on and slot 9 with the text off; instead all take the inverse of
    // slot 0.
    app.m_objCamInfo[5].m_F_p_GetData()->byShowDate = 0;
    app.m_objCamInfo[9].m_F_p_GetData()->byShowText = 1;
    EXPECT_TRUE(stateOf(1016).checked);
    frame->m_S_OnCommand(1016);   // slot 0 shows the date: off everywhere
    frame->m_S_OnCommand(1019);   // slot 0 hides its text line: on everywhere (no menu item)
    for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(app.m_objCamInfo[slot].m_F_p_GetData()->byShowDate, 0) << slot;
        EXPECT_EQ(app.m_objCamInfo[slot].m_F_p_GetData()->byShowText, 1) << slot;
        // The time flag belongs to neither command and has to stay on.
        EXPECT_EQ(app.m_objCamInfo[slot].m_F_p_GetData()->byShowTime, 1) << slot;
    }
    EXPECT_FALSE(stateOf(1016).checked);
    EXPECT_TRUE(stateOf(1017).checked);
    EXPECT_EQ(slot0->byShowCamera, 1);
}

// The slots' records outlive a player object in the process: a new one starts them as a new
// player process does, whatever the one before left in them.
TEST(QuilletApp, StartsEverySlotAsANewPlayerDoes) {
    {
        // The inner scope destroys the first player before the next one is built, as with two
        // players run one after the other.
        CQuilletApp first;
        auto* info = first.m_objCamInfo[3].m_F_p_GetData();
        ASSERT_NE(info, nullptr);
        // Each value is the opposite of the start value checked below, so anything left over would
        // show.
        info->byShowDate = 0;
        info->byShowText = 1;
        info->byZoom = 1;
        std::strcpy(info->szAddress, "10.0.0.9");
    }
    CQuilletApp next;
    const auto* info = next.m_objCamInfo[3].m_F_p_GetData();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->byShowDate, 1);
    EXPECT_EQ(info->byShowTime, 1);
    EXPECT_EQ(info->byShowCamera, 1);
    EXPECT_EQ(info->byShowText, 0);
    EXPECT_EQ(info->byZoom, 0);
    EXPECT_STREQ(info->szAddress, "");
}

TEST_F(FrameTest, AudioSourceAndZoomSwitch) {
    nsDUD::stDef_SYS_INFO* sys = app.m_F_p_Sys();
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->byAudioSource, 2);   // the player's sound while it runs
    EXPECT_TRUE(stateOf(1015).checked);
    frame->m_S_OnCommand(1013);
    EXPECT_EQ(sys->byAudioSource, 0);
    EXPECT_TRUE(stateOf(1013).checked);
    EXPECT_FALSE(stateOf(1015).checked);

    // Command 2028 acts on the slot that nPlayerFocus names.
    sys->nPlayerFocus = 3;
    auto* info = app.m_objCamInfo[3].m_F_p_GetData();
    info->byZoom = 0;
    frame->m_S_UpdateCommandUI();
    EXPECT_EQ(frame->m_F_p_Action(2028)->text(), "Switch Windows");
    frame->m_S_OnCommand(2028);
    EXPECT_EQ(info->byZoom, 1);
    // The text is read without another m_S_UpdateCommandUI, so the command itself has to refresh
    // it.
    EXPECT_EQ(frame->m_F_p_Action(2028)->text(), "Digital Zoom");
    sys->nPlayerFocus = 40;   // no such slot: nothing changes
    frame->m_S_OnCommand(2028);
    EXPECT_EQ(info->byZoom, 1);
}

TEST_F(FrameTest, TheDisplayStyleIsKeptForTheNextStart) {
    // The fixture removed the stored look before it built the frame, so this is the default and
    // not a value from an earlier test.
    EXPECT_EQ(app.vm_nLook, 217);
    EXPECT_TRUE(stateOf(217).checked);
    frame->m_S_OnCommand(215);
    EXPECT_TRUE(stateOf(215).checked);
    EXPECT_FALSE(stateOf(217).checked);
    frame = std::make_unique<CMainFrame>();
    // Clears the value held by the app, so the 215 below has to come from the stored settings that
    // a new frame reads.
    app.vm_nLook = 0;
    frame = std::make_unique<CMainFrame>();
    EXPECT_EQ(app.vm_nLook, 215);
}

// The window takes the console's palette of the stored style at start and of each style command;
// the older looks show the style's standard palette.
TEST_F(FrameTest, TheDisplayStyleRecoloursTheWindowAtStartAndOnTheCommand) {
    // The expected colour comes from the same palette function the console uses, so the test
    // checks that a style is applied, not which colour it has.
    const auto windowOf = [](int id) {
        QPalette p;
        EXPECT_TRUE(dud::consoleshared::displayStylePalette(id, p)) << id;
        return p.color(QPalette::Window);
    };
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), windowOf(217)) << "silver at the first start";
    for (int id : {215, 216, 218}) {
        frame->m_S_OnCommand(id);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), windowOf(id)) << id;
        // The application's palette is checked at once, the frame's own only after the queued
        // events have been delivered.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(frame->palette().color(QPalette::Window), windowOf(id)) << id;
    }
    frame->m_S_OnCommand(211);
    EXPECT_EQ(app.vm_nLook, 211);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
    // Stores 216 for the frame built below.
    frame->m_S_OnCommand(216);
    // Another style in between; the next start applies the stored black again.
    QApplication::setPalette(QApplication::style()->standardPalette());
    frame = std::make_unique<CMainFrame>();
    EXPECT_EQ(app.vm_nLook, 216);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), windowOf(216));
}

TEST_F(FrameTest, AboutShowsTheTitleAndVersion) {
    QString line;
    ModalAnswerer answers;
    // Registered before the command, which does not return while the dialog is open. The text is
    // copied while the dialog exists, and accept then ends it.
    answers.expectDialog("About Keldrax DOZ Aredar", [&](QDialog* d) {
        line = static_cast<CAboutDlg*>(d)->m_F_p_Line()->text();
        d->accept();
    });
    frame->m_S_OnCommand(57664);
    EXPECT_EQ(line, QStringLiteral("Keldrax DOZ Aredar , Ver.") + DUD_VERSION);
}

TEST_F(FrameTest, SnapshotOfAllPanesWithoutPicturesSavesNothing) {
    ModalAnswerer answers;
    answers.expectBox("Snapshot", "There is no picture to save yet.");
    frame->m_S_OnCommand(2026);
}

TEST_F(FrameTest, LayoutCommandsReachTheGrid) {
    frame->resize(800, 600);
    frame->show();
    CCMS_PB_WndCtrl* grid = frame->m_F_p_View()->m_F_p_Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(app.pm_pGrid, grid);
    // Layout commands come from two id ranges: 1003 selects layout 3 and 2001 layout 1 on the same
    // grid.
    frame->m_S_OnCommand(1003);
    EXPECT_EQ(grid->m_F_n_CurrentLayout(), 3);
    frame->m_S_OnCommand(2001);
    EXPECT_EQ(grid->m_F_n_CurrentLayout(), 1);
}

TEST(FrameLayout, FollowsTheChannelCount) {
    // Both sides of each step are covered: 1 and 2, 4 and 5, 6 and 7, 9 and 10. No channels give
    // the same layout as one.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2},
                                         {7, 3}, {9, 3}, {10, 4}, {16, 4}};
    for (auto [channels, layout] : cases)
        EXPECT_EQ(CMainFrame::m_S_LayoutForChannels(channels), layout) << channels;
}

// ---- messages

QByteArray utf16(const char16_t* text, bool terminator) {
    // Each unit is written low byte first, whatever the host's byte order: 'N' becomes 4E 00.
    std::u16string s(text);
    QByteArray bytes;
    for (char16_t c : s)
        bytes.append(char(c & 0xFF)).append(char(c >> 8));
    // Two zero bytes, one UTF-16 unit; without them the text ends only where the message does.
    if (terminator)
        bytes.append(2, '\0');
    return bytes;
}

TEST_F(FrameTest, TheConsoleNamesANewTargetOverTheEndpoint) {
    // Starts on another target, so the title checked below has to come from the message.
    CMainFrame::m_S_ParseCmdLine(app, "NVR_ID=1");
    frame->m_S_SetTitle();
    ASSERT_NE(frame->m_F_n_WindowId(), 0u);
    bool sent = false;
    // Sent from a second thread, because this one has to keep running its event loop to receive
    // the message. The key is in mixed case here and in other cases in the next test: case does
    // not matter.
    std::thread console([&] {
        sent = platform::sendMessage(frame->m_F_n_WindowId(), consoleshared::kMsgPlayerCommand,
                                     utf16(u"Group_ID=1", true));
    });
    QTRY_VERIFY_WITH_TIMEOUT(frame->windowTitle() == "Keldrax DOZ Aredar  <G001>  <Lobby>", dud::test::kHangMs);
    // sent is a plain bool, so it is read only after the join.
    console.join();
    EXPECT_TRUE(sent);
}

TEST_F(FrameTest, CommandTextsWithoutTerminatorOrOfRandomBytesAreRead) {
    // Read up to the message's end: no terminator needed, an odd last byte ignored.
    frame->m_S_OnConsoleMessage(1, utf16(u"division_id=2", false) + QByteArray(1, 'x'));
    EXPECT_EQ(frame->windowTitle().toStdString(), "Keldrax DOZ Aredar  <D002>  <North>");
    // Stops at the terminator.
    frame->m_S_OnConsoleMessage(1, utf16(u"NVR_ID=3", true) + utf16(u"GROUP_ID=1", false));
    EXPECT_EQ(frame->windowTitle().toStdString(), "Keldrax DOZ Aredar  <N003>  <Yard>");
    // A fixed pattern, so each run sends the same bytes. 97 is odd, so the first 256 bytes take
    // every value once, and the length of 301 leaves half a unit at the end.
    QByteArray noise;
    for (int i = 0; i < 301; ++i)
        noise.append(char((i * 97 + 13) & 0xFF));
    frame->m_S_OnConsoleMessage(1, noise);
    // An empty message has to be accepted as well; the target is checked after both.
    frame->m_S_OnConsoleMessage(1, QByteArray());
    EXPECT_EQ(app.vm_nTargetKind, CQuilletApp::None);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Keldrax DOZ Aredar  <>  <>");
    frame->m_S_OnConsoleMessage(77, utf16(u"NVR_ID=1", true));   // other kinds: nothing
    EXPECT_EQ(app.vm_nTargetKind, CQuilletApp::None);
}

TEST_F(FrameTest, ALanguageChangeRebuildsTheMenusAfterAMoment) {
    // Connected before the message goes out, so the signal cannot be missed.
    QSignalSpy built(frame.get(), &CMainFrame::menusBuilt);
    frame->m_S_OnConsoleMessage(0, {});
    EXPECT_EQ(built.count(), 0);   // not at once
    EXPECT_TRUE(built.wait(dud::test::kHangMs));
    EXPECT_NE(frame->m_F_p_Action(1008), nullptr);
    // The menus were already built once in SetUp; the exact count shows that a rebuild replaces
    // the buttons and does not add a second set.
    EXPECT_EQ(frame->m_F_p_ToolBar(3002)->actions().size(), 8);
}

TEST_F(FrameTest, EngineNoticesShowTheirTexts) {
    const QString caption = QApplication::applicationName();
    ModalAnswerer answers;
    // The boxes are expected in this order. Slot 2 appears as C003, counted from one and padded to
    // three digits; slot -1 names no camera, so its text has no prefix.
    answers.expectBox(caption, "C003 Select Time Over Range")
        .expectBox(caption, "Select Time Over Range")
        .expectBox(caption, "Recorder busy");
    frame->m_S_OnNoRecording(2);
    frame->m_S_OnNoRecording(-1);
    frame->m_S_OnPlaybackText(u"Recorder busy");
    frame->m_S_OnConnection(1, nullptr);   // no notice: ignored
    auto notice = std::make_unique<stDef_ConnectionNotice>();
    notice->nSocket = 17;
    // The frame takes ownership of the notice; no box is expected for it.
    frame->m_S_OnConnection(2, std::move(notice));
}

TEST_F(FrameTest, ClosingPausesAndGivesTheSoundBackToTheConsole) {
    engine->load(kPlay);
    frame->show();
    frame->close();
    // The pause is sent because load set a play time; the next test closes with a play time of
    // zero.
    EXPECT_EQ(engine->controls, (std::vector<Control>{{kPause, 0}}));
    EXPECT_EQ(app.m_F_p_Sys()->byAudioSource, 1);
}

TEST_F(FrameTest, ClosingWithoutAPlayTimeSendsNoControl) {
    frame->close();
    EXPECT_TRUE(engine->controls.empty());
    EXPECT_EQ(app.m_F_p_Sys()->byAudioSource, 1);
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

// Adds nothing to FrameTest; the name of its own lets the language tests be run as a group.
class FrameLanguage : public FrameTest {};

TEST_F(FrameLanguage, MenusComeInTheNamedLanguage) {
    useFolderWithLanguages("lang_de.xml");
    // SetUp built the menus before the language was named, so they have to be built again to pick
    // it up.
    frame->m_S_BuildMenus();
    EXPECT_EQ(frame->m_F_p_Action(1008)->text(), "Suchen");
    EXPECT_EQ(frame->m_F_p_ToolBar(3003)->windowTitle(), "Funktion");
}

TEST_F(FrameLanguage, AFileThatDoesNotOpenFallsBackToEnglish) {
    // German menus come first, so a failed load that merely kept the old texts would be noticed.
    useFolderWithLanguages("lang_de.xml");
    frame->m_S_BuildMenus();
    useFolderWithLanguages("lang_xx.xml");
    frame->m_S_BuildMenus();
    EXPECT_EQ(frame->m_F_p_Action(1008)->text(), "Search");
    useFolderWithLanguages("../../etc/passwd");
    frame->m_S_BuildMenus();
    EXPECT_EQ(frame->m_F_p_Action(1008)->text(), "Search");
}

// The language name follows the console's one rule: any plain file name of the folder, nothing else.
TEST_F(FrameLanguage, OnlyAPlainFileNameOfTheFolderIsLoaded) {
    const struct {
        std::string name;
        const char* search;   // the text of command 1008
    } cases[] = {
        {"lang..de.xml", "Suchen"},       // dots inside a name: a file like any other
        {"x\\lang_de.xml", "Search"},   // a Windows path, though Linux would open such a name
        {"", "Search"},
        {".", "Search"},
        {"..", "Search"},
        {"../Language/lang_de.xml", "Search"},
    };
    // Each round goes back to German first, so "Search" proves that the name was refused in this
    // round.
    for (const auto& c : cases) {
        useFolderWithLanguages("lang_de.xml");
        frame->m_S_BuildMenus();
        ASSERT_EQ(frame->m_F_p_Action(1008)->text(), "Suchen");
        const std::string languages = tempDir() + "/prog/Language/";
        // Both copies hold the German texts and exist on disk, so the backslash name has to be
        // turned down for its form, not because the file is missing. They are made after the
        // helper has created the folder, and its next call leaves them in place.
        for (const char* copy : {"lang..de.xml", "x\\lang_de.xml"})
            std::filesystem::copy_file(languages + "lang_de.xml", languages + copy,
                                       std::filesystem::copy_options::overwrite_existing);
        useFolderWithLanguages(c.name);
        frame->m_S_BuildMenus();
        // The quotes make the empty name visible in a failure message.
        EXPECT_EQ(frame->m_F_p_Action(1008)->text(), c.search) << '"' << c.name << '"';
    }
}

} // namespace
} // namespace dud::test
