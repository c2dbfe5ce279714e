// The main frame in the test process, with the fake companions in a temporary program folder:
// window and panes, what it writes into the shared records, the start-up, the raise message, the
// messages to the console player and the services, and the language at start.

#include "ConsoleFixture.h"
#include "ProgramFolder.h"
#include <common/TimeZoneRecord.h>

#include <console/CLoginDlg.h>
#include <console/CMainFrame.h>
#include <console/CPTZView.h>

#include <consoleshared/CShmWDT_DUD.h>
#include <consoleshared/ConsoleMessages.h>

#include <platform/Process.h>
#include <testsupport/ModalAnswerer.h>

#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QPushButton>
#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <unistd.h>
#include <testsupport/WaitFor.h>

using dud::test::kHangMs;

using namespace dud::test;

namespace {

// gtest builds a new fixture object for each test, so a test may delete a program from the folder
// or rewrite a language file without touching the next one.
class MainFrame : public ::testing::Test {
protected:
    // Runs the frame's start-up (timer 1124) to its end.
    void runStartUp(CMainFrame& frame) {
        // The spy has to exist before show(), since it records only signals emitted after it is
        // connected. wait() then runs the event loop, which the start-up timer needs in order to
        // fire.
        QSignalSpy done(&frame, &CMainFrame::startUpDone);
        frame.show();
        ASSERT_TRUE(done.wait(kHangMs));
    }
    ProgramFolder folder{false};
};

TEST_F(MainFrame, HasItsTitleAndFourPanesTabbedOnTheLeft) {
    installFixture("autologin.xml");
    CMainFrame frame(folder.bin);
    frame.show();
    EXPECT_EQ(frame.windowTitle(), "Keldrax DUD");
    const QStringList titles = {"NVR View", "Division View", "Group View", "PTZ View"};
    for (int i = 0; i < 4; ++i) {
        // The panes carry consecutive numbers as object names: i = 0 finds "1662", the NVR pane,
        // and i = 3 finds "1665", the PTZ pane.
        QDockWidget* pane = frame.findChild<QDockWidget*>(QString::number(1662 + i));
        ASSERT_NE(pane, nullptr) << i;
        EXPECT_EQ(pane->windowTitle(), titles[i]);
        EXPECT_EQ(frame.dockWidgetArea(pane), Qt::LeftDockWidgetArea);
    }
    QStringList tabs;
    // Gathers the tabs of all tab bars in the frame into one list, so an extra tab, a missing one
    // or another order fails the comparison.
    for (QTabBar* bar : frame.findChildren<QTabBar*>())
        for (int i = 0; i < bar->count(); ++i)
            tabs << bar->tabText(i);
    EXPECT_EQ(tabs, titles);
}

// Escape and Return in a dialog shown inside a pane (the PTZ page, picked from the tour list or
// with the focus on the page): the page stays shown and the side panel keeps its width.
TEST_F(MainFrame, NoKeyClosesADialogShownInsideAPane) {
    installFixture("autologin.xml");
    CMainFrame frame(folder.bin);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    std::vector<QDialog*> pages;
    // Dialogs that are not windows of their own are the embedded ones. The exact comparison below
    // makes a newly embedded dialog fail here until it is considered too.
    for (QDialog* d : frame.findChildren<QDialog*>())
        if (!d->isWindow())
            pages.push_back(d);
    ASSERT_EQ(pages, std::vector<QDialog*>{frame.m_F_p_GetPTZDlg()});
    for (QDialog* page : pages) {
        auto* pane = qobject_cast<QDockWidget*>(page->parentWidget());
        ASSERT_NE(pane, nullptr);
        // The panes are tabbed, so a page behind another tab is hidden; it has to be in front
        // before its visibility says anything about the keys.
        pane->raise();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->isVisible(); }, kHangMs));
        const int width = pane->width();
        QWidget* tours = frame.m_F_p_GetPTZDlg()->m_F_p_Control(CPTZ_Dlg::IDC_TOUR);
        // Both routes matter: a key the tour list does not use is passed up to its parents and can
        // reach the dialog, while the second target gets it directly. A plain QDialog closes on
        // Escape and presses its default button on Return or Enter.
        for (QWidget* target : {tours, static_cast<QWidget*>(page)}) {
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
                QTest::keyClick(target, key);
                // Lets posted events, such as a new layout, take effect before the page and the
                // pane's width are checked.
                QCoreApplication::processEvents();
                EXPECT_TRUE(page->isVisible()) << target->objectName().toStdString() << " key " << key;
                // An accepted dialog would give 1 here. A rejected one also gives 0, and that case
                // is caught by the visibility check above.
                EXPECT_EQ(page->result(), 0);
                EXPECT_EQ(pane->width(), width);
            }
        }
    }
}

TEST_F(MainFrame, WritesTheSystemRecordAndTheWatchdogSlot) {
    installFixture("autologin.xml");
    ASSERT_NE(record(), nullptr);
    record()->hWndConsole = 0;   // an earlier test's frame of this process wrote its window there
    CMainFrame frame(folder.bin);
    nsDUD::stDef_SYS_INFO* sys = record();
    EXPECT_EQ(CSFunc::s_F_s_UnicodeToUtf8(sys->szProgramFolder.get()), folder.bin + "/");
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The record takes at most 10 monitors, so with 12 screens the count would be 10. The equality
    // is fatal because the first monitor's entry is read next.
    ASSERT_EQ(sys->byMonitorCount, std::min<qsizetype>(screens.size(), 10));
    const QRect g = screens[0]->geometry();
    // Right and bottom are position plus size, one past the last pixel: a screen of 800x600 at the
    // origin gives 0, 0, 800, 600. QRect::right() would give 799.
    EXPECT_EQ(sys->stMonitor[0].get(), (RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()}));
    EXPECT_EQ(sys->byAudioSource, 1);
    // The expected zone data is worked out for the current year and compared byte for byte with
    // the record.
    const TIME_ZONE_INFORMATION zone =
        dud::common::timeZoneInformation(QTimeZone::systemTimeZone(), QDate::currentDate().year());
    EXPECT_EQ(std::memcmp(sys->byTimeZoneConsole, &zone, sizeof zone), 0);

    EXPECT_EQ(sys->hWndConsole, 0u) << "the window id is written when the window first shows";
    frame.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sys->hWndConsole != 0; }, kHangMs));
    EXPECT_EQ(sys->hWndConsole, frame.m_F_n_GetWindowId());
    // The frame runs inside the test program, so the process id, and the program path in the
    // watchdog's slot 0 below, are the test's own.
    EXPECT_EQ(sys->nPidConsole, static_cast<uint32_t>(getpid()));

    CShmWDT_DUD* wdt = CAppEnv::s_objEnv.m_F_p_GetWdtBinding();
    ASSERT_NE(wdt, nullptr);
    EXPECT_EQ(CSFunc::s_F_s_UnicodeToUtf8(wdt->m_F_p_GetData()->szPath[0].get()), dud::platform::programPath());
    EXPECT_EQ(wdt->m_F_p_GetData()->nTimeoutMs[0], 10000u);
}

TEST_F(MainFrame, StartUpStartsTheServicesThenLogsInAutomatically) {
    installFixture("autologin.xml");
    CMainFrame frame(folder.bin);
    runStartUp(frame);
    EXPECT_TRUE(frame.vm_bLoggedIn);
    EXPECT_EQ(recordRights(record()), "111111111");
    // The end of the start-up does not mean that the children have got as far as writing their log
    // lines, so the test waits for all three.
    ASSERT_TRUE(folder.waitForLines("start ", 3));
    const auto starts = folder.startsInOrder();
    ASSERT_EQ(starts.size(), 3u);
    // A companion logs its process id after its name; the expected text has none, since startOf
    // gives the line without that changing part.
    EXPECT_EQ(ProgramFolder::startOf(starts[0]), "start Gallimont cwd=" + folder.bin + " args=");
    EXPECT_EQ(ProgramFolder::startOf(starts[1]), "start Rivenholt cwd=" + folder.bin + " args=");
    EXPECT_EQ(ProgramFolder::startOf(starts[2]), "start Ostrebel cwd=" + folder.bin + " args=");
}

TEST_F(MainFrame, AMissingServiceLeavesTheConsoleRunning) {
    installFixture("autologin.xml");
    // Removed before the frame is built, so the start-up meets a missing program. The service
    // after it must still be started and the login must still happen.
    std::filesystem::remove(folder.bin + "/Rivenholt");
    CMainFrame frame(folder.bin);
    runStartUp(frame);
    ASSERT_TRUE(folder.waitForLines("start ", 2));
    const auto starts = folder.startsInOrder();
    ASSERT_EQ(starts.size(), 2u);
    // The first 15 characters are "start Gallimont" and the first 14 of the other line are "start
    // Ostrebel"; the process id behind them differs from run to run.
    EXPECT_EQ(starts[0].substr(0, 15), "start Gallimont");
    EXPECT_EQ(starts[1].substr(0, 14), "start Ostrebel");
    EXPECT_TRUE(frame.vm_bLoggedIn);
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(MainFrame, TheHeartbeatGoesOnWhileTheLoginDialogIsOpen) {
    installFixture("users.xml");
    // Full rights beforehand, so the zeros at the end show that the cancelled login took them
    // away.
    record()->szRights.set(u"111111111", false);
    CMainFrame frame(folder.bin);
    CShmWDT_DUD* wdt = CAppEnv::s_objEnv.m_F_p_GetWdtBinding();
    ASSERT_NE(wdt, nullptr);
    uint32_t opened = 0, later = 0;
    ModalAnswerer answerer;
    answerer.expectDialog("Login", [&](QDialog* dialog) {
        opened = wdt->m_F_n_GetHeartbeat(0);
        // The count is read again after 2.5 seconds with the dialog still open, then Cancel is
        // pressed so the start-up can end. With the dialog as context object, the timer's function
        // is dropped if the dialog goes first.
        QTimer::singleShot(2500, dialog, [&, dialog] {
            later = wdt->m_F_n_GetHeartbeat(0);
            dialog->findChild<QPushButton*>("2")->click();
        });
    });
    runStartUp(frame);
    // The unsigned difference stays right even if the counter wraps in between. If the dialog
    // never came up, both values would still be 0 and this would fail.
    EXPECT_GE(later - opened, 1000u);
    EXPECT_FALSE(frame.vm_bLoggedIn);
    EXPECT_EQ(recordRights(record()), "000000000");
}

TEST_F(MainFrame, AnUnreadableConfigurationIsKeptAndToldOnce) {
    // The System element is never closed, so the text is not well-formed XML. The temporary stream
    // is destroyed at the end of the statement, which puts the text on disk before the frame reads
    // it.
    std::ofstream(systemXmlFile()) << "<root><System></root>";
    // Drops the document held in memory; otherwise the frame could go on using that one and not
    // read the broken file.
    CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
    CMainFrame frame(folder.bin);
    const QDir config(QString::fromStdString(CAppEnv::s_objEnv.m_F_s_GetConfigFolder()));
    // The kept copy is already there once the frame is constructed. The end of its name varies,
    // hence the pattern, and the found name goes into the expected message.
    const QStringList kept = config.entryList({"system.xml.unreadable-*"});
    ASSERT_EQ(kept.size(), 1);
    ModalAnswerer answerer;
    answerer.expectBox("Error",
                       "The configuration file could not be read. It was kept as " + config.filePath(kept[0]) +
                           " and the console starts with an empty configuration.",
                       QMessageBox::Ok);
    // An empty configuration logs nobody in automatically, so the login dialog follows the error
    // box. Closing it lets the start-up finish.
    answerer.expectDialog("Login", [](QDialog* dialog) { dialog->reject(); });
    runStartUp(frame);
    EXPECT_EQ(answerer.pending(), 0);
}

TEST_F(MainFrame, ARaiseMessageRestoresTheWindow) {
    installFixture("autologin.xml");
    CMainFrame frame(folder.bin);
    // A post is given a second to be taken: sent once the start-up no longer holds the thread.
    QSignalSpy done(&frame, &CMainFrame::startUpDone);
    // runStartUp is not used here because it calls show(), while this test needs the frame to go
    // through its start-up minimized.
    frame.showMinimized();
    ASSERT_TRUE(done.wait(kHangMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.isMinimized(); }, kHangMs));
    // From another thread: the message is taken by this thread's event loop.
    auto posted = std::async(std::launch::async, [id = frame.m_F_n_GetWindowId()] {
        return dud::platform::postMessage(id, dud::consoleshared::kMsgRaise);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frame.isMinimized() && frame.isVisible(); }, kHangMs));
    // Fetched only after the wait above: get() blocks this thread, whose event loop has to take
    // the message.
    EXPECT_TRUE(posted.get());
}

TEST_F(MainFrame, PlayerCommandsAndReloadRequestsReachTheirPrograms) {
    installFixture("autologin.xml");
    CMainFrame frame(folder.bin);
    runStartUp(frame);
    // The services write their window ids into the record only after they have started to listen,
    // and the reload request at the end needs those ids.
    ASSERT_TRUE(QTest::qWaitFor(ProgramFolder::servicesListening, kHangMs));

    // No player is running yet, so this command starts one and reaches it as a program argument.
    frame.m_S_SendPlayerCmd("NVR_ID=003");
    ASSERT_TRUE(folder.waitForLines("start Quillet", 1));
    EXPECT_EQ(ProgramFolder::startOf(folder.lines("start Quillet")[0]),
              "start Quillet cwd=" + folder.bin + " args=NVR_ID=003");
    // The player logs its start before it listens, so the log line alone does not show that it can
    // receive a message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dud::platform::isWindowAlive(record()->hWndPlayer); }, kHangMs));

    frame.m_S_SendPlayerCmd("Group_ID=001");
    // UTF-16LE text and its terminator.
    const QString text = "Group_ID=001";
    // Twelve characters make 24 bytes, and size() leaves out the terminator, so two zero bytes are
    // added by hand: 26 bytes, or 52 hex digits in the log.
    QByteArray expected(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    expected.append(2, '\0');
    EXPECT_EQ(folder.lines("msg Quillet"), std::vector<std::string>{"msg Quillet 1 " + expected.toHex().toStdString()});
    EXPECT_EQ(folder.lines("start Quillet").size(), 1u) << "a live player is not started again";

    frame.m_S_NotifyServicesReload();
    EXPECT_EQ(folder.lines("msg "), (std::vector<std::string>{"msg Quillet 1 " + expected.toHex().toStdString(),
                                                              "msg Gallimont 2 ", "msg Rivenholt 2 "}));
}

// One row of the language table. The three titles follow the order of search: the chosen file,
// then the English file, then the text built into the program.
struct LanguageCase {
    const char* name;
    const char* language;   // "" leaves the attribute out
    int index;
    const char* nvrTitle;   // key present in the chosen file
    const char* groupTitle; // missing from the chosen file: the English file's text
    const char* ptzTitle;   // missing from both files: the built-in text
};

// WithParamInterface adds only the parameter, as MainFrame already brings in the gtest base class;
// TestWithParam would bring it in twice.
class StartLanguage : public MainFrame, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(StartLanguage, ComesFromSystemXmlWithEnglishBehind) {
    const LanguageCase& c = GetParam();
    // German without GroupView and PTZView, English with its own GroupView and without PTZView.
    auto drop = [&](const std::string& file, const char* key, const char* replacement) {
        // Edits the file in this test's own program folder. A replacement of nullptr leaves the
        // key missing, which forces the search on to the next source.
        CXmlObj xml;
        ASSERT_TRUE(xml.m_F_b_LoadXMLFile(folder.bin + "/Language/" + file));
        xml.m_F_b_RemoveNods("/root", key);
        if (replacement)
            xml.m_F_b_SetValue(std::string("/root/") + key, "str", replacement);
        ASSERT_TRUE(xml.m_F_b_Save(folder.bin + "/Language/" + file));
    };
    drop("lang_de.xml", "GroupView", nullptr);
    drop("lang_de.xml", "PTZView", nullptr);
    drop("lang_eng.xml", "GroupView", "Groups (English file)");
    drop("lang_eng.xml", "PTZView", nullptr);
    installFixture("");
    if (*c.language) {
        // Only the document in memory is changed, under its lock. The braces release the lock
        // before the frame is built and reads the language.
        auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
        CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_SetValue("/root/System", "Language", c.language);
    }
    // A starting value of 5 shows that the frame sets the index itself, since the other rows
    // expect 1 or 3. In the Polish row, which expects 5, the titles tell.
    CAppEnv::s_objEnv.vm_nLanguage = 5;
    CMainFrame frame(folder.bin);
    EXPECT_EQ(CAppEnv::s_objEnv.vm_nLanguage, c.index);
    EXPECT_EQ(frame.m_F_p_GetPane(CMainFrame::vs_nPaneNvr)->windowTitle(), QString::fromUtf8(c.nvrTitle));
    EXPECT_EQ(frame.m_F_p_GetPane(CMainFrame::vs_nPaneGroup)->windowTitle(), QString::fromUtf8(c.groupTitle));
    EXPECT_EQ(frame.m_F_p_GetPane(CMainFrame::vs_nPanePtz)->windowTitle(), QString::fromUtf8(c.ptzTitle));
}

// The Polish file is left whole, so its three titles come from it. "../Language/lang_de.xml" would
// lead to an existing German file, yet English is expected: a value with a path in it is refused
// for its form, not because the file is absent.
const LanguageCase kLanguages[] = {
    {"Default", "", 1, "NVR View", "Groups (English file)", "PTZ View"},
    {"German", "lang_de.xml", 3, "NVR-Ansicht", "Groups (English file)", "PTZ View"},
    {"Polish", "lang_pl.xml", 5, "Widok NVR", "Widok grup", "Widok PTZ"},
    {"MissingFile", "lang_xx.xml", 1, "NVR View", "Groups (English file)", "PTZ View"},
    {"NotAFileName", "../Language/lang_de.xml", 1, "NVR View", "Groups (English file)", "PTZ View"},
    {"Backslash", "..\\lang_de.xml", 1, "NVR View", "Groups (English file)", "PTZ View"},
};
INSTANTIATE_TEST_SUITE_P(Table, StartLanguage, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
