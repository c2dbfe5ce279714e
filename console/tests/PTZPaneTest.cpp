// The PTZ pane against the fake recorder on 127.0.0.1: the capability table, relative and
// continuous moves, the stop after a slow move (while the GUI thread keeps serving timers), and
// the tour and preset lists.

#include "ConsoleFixture.h"
#include "Eventually.h"

#include <console/CPTZView.h>

#include <fakenvr/FakeNvr.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <set>

namespace dud::test {
namespace {

// Every control the capability can enable.
const std::vector<int> kAll = {1020, 1021, 1022, 1032, 1034, 1035, 1036, 1037, 1033, 1025, 1296,
                               1024, 1038, 1039, 1023, 1040, 1041, 1026, 1027, 1028, 1029, 1030,
                               1031, 1042, 1043};

// Each test calls start() to bring up the fake recorder, the configuration and the dialog, then
// select() to pick a camera. It works the controls by number and compares the requests that
// reached the recorder. start() has to come first, since dlg is null and sys unset until then.
class PtzPane : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& fakeArgs = {}) {
        ASSERT_TRUE(fake.start(fakeArgs));
        fake.putFile("cgi-bin/param.cgi?action=list&camera=0&group=preset",
                     "<root><Cam000><preset count=\"3\" Name000=\"Gate\" Name001=\"Door\" Name002=\"Yard\"/></Cam000></root>");
        fake.putFile("cgi-bin/param.cgi?action=list&camera=0&group=tourset",
                     "<root><Cam000><tourset count=\"2\" Name000=\"Round\" Name001=\"Night\"/></Cam000></root>");
        fake.putFile("cgi-bin/ptz.cgi", "OK");
        installFixture("");
        {
            // The lock covers the six values written below and is released at the closing brace,
            // before the dialog is built.
            auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
            CXmlObj* xml = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
            xml->m_F_b_SetValue("/root/NVR/N000", "Type", 1);
            xml->m_F_b_SetValue("/root/NVR/N000", "IP", "127.0.0.1");
            // The port comes from the running fake, so the recorder has to be started before this
            // entry is written.
            xml->m_F_b_SetValue("/root/NVR/N000", "HttpPort", int(fake.port()));
            xml->m_F_b_SetValue("/root/NVR/N000", "UID", "admin");
            xml->m_F_b_SetValue("/root/NVR/N000", "PWD", CWinAES_DUD::s_F_s_Encrypt("pw"));
        }
        const std::string folder = CAppEnv::s_objEnv.m_F_s_GetConfigFolder() + "Embedded/N000";
        std::filesystem::create_directories(folder);
        // The temporary stream closes at the end of this statement, so the file is complete on
        // disk before the dialog exists. Its three cameras give a mixed capability, a single digit
        // and no attribute.
        std::ofstream(folder + "/Camera.xml") << "<root><Cam000 Capability=\"1110110011\"/><Cam001 Capability=\"1\"/>"
                                                 "<Cam002/></root>";
        sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        sys->szRights.set(u"111111111", false);
        dlg = std::make_unique<CPTZ_Dlg>(&CAppEnv::s_objEnv);
        dlg->resize(260, 440);
        dlg->show();
    }
    void select(int nvr, int cam) {
        // The spy is attached before the camera is set, so a signal emitted inside that call still
        // counts. A new spy per call keeps an earlier selection from satisfying the wait.
        QSignalSpy applied(dlg.get(), &CPTZ_Dlg::capabilityApplied);
        dlg->m_S_SetCamera(nvr, cam);
        ASSERT_TRUE(eventually([&] { return applied.count() > 0; }));
    }
    std::set<int> enabled() const {
        std::set<int> on;
        for (int id : kAll)
            if (dlg->m_F_p_Control(id)->isEnabled())
                on.insert(id);
        return on;
    }
    // The PTZ request targets so far, in order.
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const std::string& raw : fake.requests()) {
            const std::string line = raw.substr(0, raw.find("\r\n"));
            // In "GET /cgi-bin/ptz.cgi HTTP/1.1" the first blank is at 3, so from is 5, past the
            // slash. The last blank is at 20, which leaves the 15 characters of the target.
            // Requests aren't filtered by path, so list fetches count too.
            const size_t from = line.find(' ') + 2, to = line.rfind(' ');
            out.push_back(line.substr(from, to - from));
        }
        return out;
    }
    bool waitTargets(size_t count) {
        return eventually([&] { return targets().size() >= count; });
    }
    void setMode(int mode) {
        auto* list = static_cast<QComboBox*>(dlg->m_F_p_Control(1296));
        list->setCurrentIndex(mode);
        // Qt doesn't emit activated when the index is set from code, so it is emitted here as a
        // user's choice would.
        emit list->activated(mode);
    }

    // Declared before dlg, so the dialog is destroyed while the recorder still exists.
    FakeNvr fake;
    nsDUD::stDef_SYS_INFO* sys = nullptr;
    std::unique_ptr<CPTZ_Dlg> dlg;
};

TEST_F(PtzPane, CapabilityEnablesExactlyItsControls) {
    start();
    EXPECT_TRUE(enabled().empty());
    select(0, 0);
    // Of the controls in kAll, 1023, 1026, 1040 and 1041 stay disabled for this capability.
    EXPECT_EQ(enabled(), (std::set<int>{1020, 1021, 1022, 1032, 1034, 1035, 1036, 1037, 1033, 1296, 1030, 1031,
                                        1027, 1028, 1029, 1025, 1024, 1038, 1039, 1042, 1043}));
    select(0, 1);
    EXPECT_EQ(enabled(), (std::set<int>{1032, 1035, 1034, 1296}));
    select(0, 2);
    EXPECT_TRUE(enabled().empty());
    EXPECT_EQ(dlg->m_F_n_RecorderObjectsMade(), 1);   // same recorder: one object

    // A tile without camera, and a user without the live right, disable everything.
    select(0, 0);
    dlg->m_S_SetCamera(-1, -1);
    EXPECT_TRUE(enabled().empty());
    select(0, 0);
    sys->szRights.set(u"011111111", false);
    // The capability is unchanged, so just the cleared first digit of the rights can account for
    // the empty set.
    dlg->m_S_EnableByCapability(dlg->m_F_s_GetCapability());
    EXPECT_TRUE(enabled().empty());
}

TEST_F(PtzPane, RelativeAndContinuousMoves) {
    start();
    select(0, 0);
    static_cast<QSlider*>(dlg->m_F_p_Control(1025))->setValue(7);
    auto* up = static_cast<QPushButton*>(dlg->m_F_p_Control(1021));
    QTest::mouseClick(up, Qt::LeftButton);
    ASSERT_TRUE(waitTargets(1));
    EXPECT_EQ(targets().back(), "cgi-bin/ptz.cgi?move=up&camera=0&speed=70");

    setMode(1);
    EXPECT_EQ(dlg->m_F_n_GetMoveMode(), 1);
    QTest::mousePress(up, Qt::LeftButton);
    QTest::mouseRelease(up, Qt::LeftButton);
    static_cast<QSlider*>(dlg->m_F_p_Control(1025))->setValue(3);
    auto* out = static_cast<QPushButton*>(dlg->m_F_p_Control(1031));
    QTest::mousePress(out, Qt::LeftButton);
    QTest::mouseRelease(out, Qt::LeftButton);
    // One request from the click, then a move and a stop from each of the two press and release
    // pairs.
    ASSERT_TRUE(waitTargets(5));
    const std::vector<std::string> t = targets();
    // The values match the slider times 3276.7, rounded: 7 gives 22937 here and 3 gives 9830 for
    // the zoom below, negative for zooming out.
    EXPECT_EQ(t[1], "cgi-bin/ptz.cgi?continuouspantiltmove=0:22937&camera=0&speed=0");
    EXPECT_EQ(t[2], "cgi-bin/ptz.cgi?continuouspantiltmove=0:0&camera=0&speed=0");
    EXPECT_EQ(t[3], "cgi-bin/ptz.cgi?continuouszoommove=-9830,0&camera=0");
    EXPECT_EQ(t[4], "cgi-bin/ptz.cgi?continuouszoommove=0,0&camera=0");

    // The mode survives a language change.
    dlg->m_S_ReloadLanguage();
    EXPECT_EQ(static_cast<QComboBox*>(dlg->m_F_p_Control(1296))->currentData().toInt(), 1);
}

TEST_F(PtzPane, AStopFollowsASlowMoveAndTheGuiKeepsRunning) {
    // The pattern matches the move to the right but not the stop, whose target has 0:0, so the
    // move alone is delayed.
    start({"--path-delay-ms", "cgi-bin/ptz.cgi?continuouspantiltmove=16384*", "1500"});
    select(0, 0);
    setMode(1);
    auto* right = static_cast<QPushButton*>(dlg->m_F_p_Control(1035));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QTest::mousePress(right, Qt::LeftButton);   // 24 with (5, 0): answered after 1.5 s
    QTest::mouseRelease(right, Qt::LeftButton); // 25 must not be dropped
    ASSERT_TRUE(waitTargets(2));
    const std::vector<std::string> t = targets();
    EXPECT_EQ(t[0], "cgi-bin/ptz.cgi?continuouspantiltmove=16384:0&camera=0&speed=0");
    EXPECT_EQ(t[1], "cgi-bin/ptz.cgi?continuouspantiltmove=0:0&camera=0&speed=0");
    // 1500 ms hold about 75 ticks of 20 ms. The low bound leaves room for a slow machine, yet a
    // GUI thread blocked for the whole delay would miss it.
    EXPECT_GT(ticks, 10);   // timers ran while the move was in flight
}

TEST_F(PtzPane, ListsFillOnTheFirstDropAndPresetsAndToursAreSent) {
    start();
    select(0, 0);
    auto* presets = static_cast<CPTZComboBox*>(dlg->m_F_p_Control(1023));
    auto* tours = static_cast<CPTZComboBox*>(dlg->m_F_p_Control(1024));
    QSignalSpy filled(dlg.get(), &CPTZ_Dlg::listFilled);
    // Control 1023 is disabled for this camera, but a signal emitted by hand reaches its receivers
    // regardless.
    emit presets->aboutToDrop();
    emit tours->aboutToDrop();
    ASSERT_TRUE(eventually([&] { return filled.count() == 2; }));
    ASSERT_EQ(presets->count(), 3);
    EXPECT_EQ(presets->itemText(2), "Yard");
    ASSERT_EQ(tours->count(), 2);
    EXPECT_EQ(tours->currentIndex(), 0);
    // The list fetches are already in the targets, so the requests checked below are counted from
    // here. A second fetch of the presets would take the place of the preset request at t[lists].
    const size_t lists = targets().size();
    emit presets->aboutToDrop();   // fetched once per camera
    emit presets->activated(2);
    QTest::mouseClick(static_cast<QPushButton*>(dlg->m_F_p_Control(1038)), Qt::LeftButton);
    ASSERT_TRUE(waitTargets(lists + 2));
    const std::vector<std::string> t = targets();
    // Presets are numbered from 1 in the request, so index 2 is sent as 3. Tours are numbered from
    // 0, so the preselected first tour is sent as 0.
    EXPECT_EQ(t[lists], "cgi-bin/ptz.cgi?gotoserverpresetno=3&camera=0");
    EXPECT_EQ(t[lists + 1], "cgi-bin/ptz.cgi?tournum=0&tour=on&camera=0");
}

// The pane's dialog is a page of its dock, not a window of its own (which would leave the pane empty).
TEST(PtzPaneDock, HoldsTheDialogAsItsPage) {
    CPTZView pane(&CAppEnv::s_objEnv);
    pane.show();
    EXPECT_EQ(pane.widget(), pane.m_F_p_GetDlg());
    EXPECT_FALSE(pane.m_F_p_GetDlg()->isWindow());
    // A child widget is visible only when its ancestors are shown too, so this also covers the
    // dock.
    EXPECT_TRUE(pane.m_F_p_GetDlg()->isVisible());
}

} // namespace
} // namespace dud::test
