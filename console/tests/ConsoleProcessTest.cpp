// The real DUD program in a temporary program folder with fake companions: the start and close
// order of the services, its announcements in the shared records, single instance and a crash.
// The login is skipped with an automatic-login fixture.

#include "ConsoleFixture.h"
#include "ProgramFolder.h"

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <platform/Process.h>
#include <platform/Tick.h>
#include <platform/WindowMessages.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using dud::test::kHangMs;

using namespace dud::test;

namespace {

class ConsoleProcess : public ::testing::Test {
protected:
    void SetUp() override { installFixture("autologin.xml"); }

    // Starts a console and waits until it has announced its window.
    void startConsole(ChildProcess& console) {
        ASSERT_TRUE(console.start(folder.bin + "/DUD", {}));
        ASSERT_TRUE(waitFor([&] { return sys() && sys()->nPidConsole == static_cast<uint32_t>(console.pid()) &&
                                         sys()->hWndConsole != 0; },
                            20000));
    }
    nsDUD::stDef_SYS_INFO* sys() {
        if (!shm.m_F_p_GetData())
            shm.m_F_n_Init(false);
        return shm.m_F_p_GetData();
    }

    ProgramFolder folder{true};
    CShareMemSystem shm;
};

TEST_F(ConsoleProcess, StartsTheServicesInOrderAndWatchesItself) {
    ChildProcess console;
    startConsole(console);
    ASSERT_TRUE(folder.waitForLines("start ", 3));
    const auto starts = folder.startsInOrder();
    ASSERT_EQ(starts.size(), 3u);
    const std::string where = " cwd=" + folder.bin + " args=";
    EXPECT_EQ(ProgramFolder::startOf(starts[0]), "start Gallimont" + where);
    EXPECT_EQ(ProgramFolder::startOf(starts[1]), "start Rivenholt" + where);
    EXPECT_EQ(ProgramFolder::startOf(starts[2]), "start Ostrebel" + where);

    EXPECT_EQ(CSFunc::s_F_s_UnicodeToUtf8(sys()->szProgramFolder.get()), folder.bin + "/");
    EXPECT_GE(sys()->byMonitorCount, 1);
    EXPECT_LE(sys()->byMonitorCount, 10);
    EXPECT_GT(sys()->stMonitor[0].get().width(), 0);
    EXPECT_EQ(sys()->byAudioSource, 1);
    EXPECT_TRUE(dud::platform::isWindowAlive(sys()->hWndConsole));
    EXPECT_TRUE(waitFor([&] { return recordRights(sys()) == "111111111"; }, kHangMs)) << "no automatic login";
    EXPECT_EQ(recordAccount(sys()), "admin");

    CShmWDT_DUD wdt;
    ASSERT_TRUE(wdt.m_F_n_Init(false));
    EXPECT_EQ(CSFunc::s_F_s_UnicodeToUtf8(wdt.m_F_p_GetData()->szPath[0].get()), folder.bin + "/DUD");
    EXPECT_EQ(wdt.m_F_p_GetData()->nTimeoutMs[0], 10000u);
    const uint32_t first = wdt.m_F_n_GetHeartbeat(0);
    EXPECT_TRUE(waitFor([&] { return wdt.m_F_n_GetHeartbeat(0) != first; }, kHangMs)) << "the heartbeat stands still";
}

TEST_F(ConsoleProcess, ClosesTheServicesInOrderAndLeavesOtherFoldersAlone) {
    ChildProcess elsewhere;
    ASSERT_TRUE(elsewhere.start(testsBinDir() + "/fakes/Ostrebel", {}));
    ASSERT_TRUE(folder.waitForLines("start Ostrebel", 1));
    ChildProcess console;
    startConsole(console);
    ASSERT_TRUE(folder.waitForLines("start ", 4));

    console.kill(SIGTERM);
    EXPECT_EQ(console.waitExit(kHangMs), 0);
    const auto ends = folder.lines("end ");
    EXPECT_EQ(ends, (std::vector<std::string>{"end Ostrebel", "end Gallimont", "end Rivenholt"}));
    EXPECT_TRUE(elsewhere.running());
    EXPECT_EQ(elsewhere.waitExit(300), -1) << "the same-named program of another folder was ended";
    EXPECT_EQ(sys()->hWndConsole, 0u);
    const CXmlObj saved = savedXml();
    EXPECT_EQ(saved.m_F_s_GetValue("/root/System", "AutoConnet", ""), "0");
    EXPECT_EQ(saved.m_F_s_GetValue("/root/NVR/N000", "IP", ""), "127.0.0.1");
}

TEST_F(ConsoleProcess, ASecondStartRaisesTheLiveConsoleAndEnds) {
    ChildProcess first;
    startConsole(first);
    const uint64_t window = sys()->hWndConsole;
    ChildProcess second;
    ASSERT_TRUE(second.start(folder.bin + "/DUD", {}));
    EXPECT_EQ(second.waitExit(kHangMs), 0);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(sys()->hWndConsole, window);
    EXPECT_EQ(sys()->nPidConsole, static_cast<uint32_t>(first.pid()));
}

TEST_F(ConsoleProcess, ASecondStartEndsAConsoleThatDoesNotAnswer) {
    ChildProcess first;
    startConsole(first);
    sys()->hWndConsole = 0x7fff0000u;   // no window answers there
    ChildProcess second;
    ASSERT_TRUE(second.start(folder.bin + "/DUD", {}));
    EXPECT_NE(first.waitExit(kHangMs), -1) << "the earlier console still runs";
    ASSERT_TRUE(waitFor([&] { return sys()->nPidConsole == static_cast<uint32_t>(second.pid()); }, kHangMs));
    ASSERT_TRUE(waitFor([&] { return sys()->hWndConsole != 0 && sys()->hWndConsole != 0x7fff0000u; }, kHangMs));
    const uint64_t window = sys()->hWndConsole;

    second.kill(SIGTERM);
    EXPECT_EQ(second.waitExit(kHangMs), 0);
    EXPECT_EQ(sys()->hWndConsole, window) << "a second instance leaves the window id as it is";
}

TEST_F(ConsoleProcess, ACrashClearsTheWindowIdAndEndsWith255) {
    ChildProcess console;
    startConsole(console);
    console.kill(SIGSEGV);
    EXPECT_EQ(console.waitExit(kHangMs), 255);
    EXPECT_EQ(sys()->hWndConsole, 0u);
}

// A full disk: the start-up's save of system.xml fails and its modal error box is up when a
// termination request comes. The console ends as it does without the box: the box goes, the
// services end in order, the save at exit fails without a box, and system.xml stays as it was.
TEST_F(ConsoleProcess, ATerminationRequestEndsInOrderWhileASaveErrorIsUp) {
    namespace fs = std::filesystem;
    // The document is larger than the console may write (the shell's limit, in 512-byte blocks,
    // with the signal for it ignored), so every save fails as on a full disk; reading is as ever.
    std::string text = fixtureText("autologin.xml");
    text.insert(text.rfind("</root>"), "  <Padding Data=\"" + std::string(2 << 20, 'x') + "\"/>\n");
    replaceSystemXml(text);
    const std::string log = tempDir() + "/stderr-full-disk.txt";
    fs::remove(log);
    ChildProcess console;
    ASSERT_TRUE(console.start("/bin/sh", {"-c", "ulimit -f 2048 && trap '' XFSZ && exec \"$0\" 2>\"$1\"",
                                          folder.bin + "/DUD", log}));
    ASSERT_TRUE(waitFor([&] { return sys() && sys()->nPidConsole == static_cast<uint32_t>(console.pid()) &&
                                     sys()->hWndConsole != 0; },
                        20000));
    // The fixture has no users: the automatic login makes the default account and saves it,
    // right after starting the services; the failure's line comes just before its box.
    ASSERT_TRUE(folder.waitForLines("start ", 3));
    ASSERT_TRUE(waitFor([&] { return readText(log).find("DUD: cannot save " + systemXmlFile()) != std::string::npos; },
                        20000))
        << readText(log);

    console.kill(SIGTERM);
    EXPECT_EQ(console.waitExit(kHangMs), 0) << "the console still waits for a click";
    EXPECT_EQ(folder.lines("end "), (std::vector<std::string>{"end Ostrebel", "end Gallimont", "end Rivenholt"}));
    EXPECT_EQ(sys()->hWndConsole, 0u);
    EXPECT_TRUE(readText(systemXmlFile()) == text) << "system.xml changed";
    for (const auto& entry : fs::directory_iterator(fs::path(systemXmlFile()).parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("system.xml.tmp", 0), std::string::npos) << entry.path();
}

// A first start, from an empty configuration folder, writes the configuration before anything
// reads it: one line names the file created and none reports a file that cannot be loaded.
TEST_F(ConsoleProcess, AFirstStartNamesTheConfigurationItCreatedAndLoadsNoMissingFile) {
    namespace fs = std::filesystem;
    installFixture("");
    for (const auto& entry : fs::directory_iterator(fs::path(systemXmlFile()).parent_path()))
        fs::remove_all(entry.path());
    const std::string log = tempDir() + "/stderr-first-start.txt";
    ChildProcess console;
    ASSERT_TRUE(console.start("/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", folder.bin + "/DUD", log}));
    ASSERT_TRUE(waitFor([&] { return sys() && sys()->nPidConsole == static_cast<uint32_t>(console.pid()) &&
                                     sys()->hWndConsole != 0; },
                        20000));
    ASSERT_TRUE(folder.waitForLines("start ", 3));
    console.kill(SIGTERM);
    EXPECT_EQ(console.waitExit(kHangMs), 0);

    const std::string text = readText(log);
    std::vector<std::string> naming;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(systemXmlFile()) != std::string::npos)
            naming.push_back(line);
    }
    EXPECT_EQ(naming, std::vector<std::string>{"DUD: created the configuration file " + systemXmlFile()}) << text;
    EXPECT_EQ(text.find("cannot load"), std::string::npos) << text;
    EXPECT_TRUE(savedXml().m_F_b_IsOpen());
}

// Started from another working folder the console reads the language files of its own program
// folder; without them it says so, even when the working folder holds some.
TEST_F(ConsoleProcess, FindsItsLanguageFilesWhateverTheWorkingFolder) {
    namespace fs = std::filesystem;
    for (const bool ownFiles : {true, false}) {
        SCOPED_TRACE(ownFiles ? "own files" : "none beside it");
        const std::string cwd = tempDir() + (ownFiles ? "/cwd-a" : "/cwd-b");
        fs::create_directories(cwd + "/Language");
        if (!ownFiles) {
            for (const auto& file : fs::directory_iterator(folder.bin + "/Language"))
                fs::rename(file.path(), cwd + "/Language/" + file.path().filename().string());
        }
        const std::string log = cwd + "/../stderr-" + (ownFiles ? "a" : "b") + ".txt";
        ChildProcess console;
        ASSERT_TRUE(console.start("/bin/sh", {"-c", "cd \"$0\" && exec \"$1\" 2>\"$2\"", cwd, folder.bin + "/DUD", log}));
        ASSERT_TRUE(waitFor([&] { return sys() && sys()->nPidConsole == static_cast<uint32_t>(console.pid()) &&
                                         sys()->hWndConsole != 0; },
                            20000));
        console.kill(SIGTERM);
        EXPECT_EQ(console.waitExit(kHangMs), 0);
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("DUD: no language file in " + folder.bin + "/Language/") != std::string::npos, !ownFiles)
            << text;
    }
}

} // namespace
