// The watchdog as a real program: single instance, restarts of a killed or hung program, and
// the sound handed back to the console when the console player is gone.

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <platform/InstanceLock.h>
#include <platform/Process.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include "COstrebelDlg.h"
#include "ServiceTestSupport.h"

#include <csignal>
#include <filesystem>
#include <thread>

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::waitFor;

namespace {

std::string watchdog() { return dud::test::binDir() + "/Ostrebel"; }
std::string child() { return dud::test::testsBinDir() + "/DudServiceChild"; }
// Short enough for quick tests, long enough for a child started under a loaded machine's
// sanitizers to reach its first heartbeat before the watchdog looks at its slot again.
const std::vector<std::string> kFastTimeout = {"DUD_TEST_WDT_TIMEOUT_MS=3000"};

bool startWatchdog(ChildProcess& proc) {
    if (!proc.start(watchdog(), {}, kFastTimeout))
        return false;
    return waitFor([] { return dud::platform::InstanceLock::isHeld("Zolv DUD New WDT"); }, dud::test::kHangMs, 10);
}

// What a "started <slot> <pid> <folder>" line says; pid -1 on time-out.
struct Started {
    int pid = -1;
    std::string folder;
};

Started started(ChildProcess& out, int slot, int timeoutMs) {
    const std::string prefix = "started " + std::to_string(slot) + " ";
    const int64_t end = monotonicMs() + timeoutMs;
    while (monotonicMs() < end) {
        const auto line = out.readLine(static_cast<int>(end - monotonicMs()));
        if (!line)
            return {};
        if (line->rfind(prefix, 0) == 0) {
            const std::string rest = line->substr(prefix.size());
            const size_t space = rest.find(' ');
            return {std::stoi(rest), space == std::string::npos ? std::string() : rest.substr(space + 1)};
        }
    }
    return {};
}

int startedPid(ChildProcess& out, int slot, int timeoutMs) { return started(out, slot, timeoutMs).pid; }

// A program the watchdog started again is the watchdog's child, not the test's: it is ended with
// the test (after the watchdog), so it keeps no slot, instance lock or ring for a later test.
class EndedWithTheTest {
public:
    explicit EndedWithTheTest(std::string name) : m_name(std::move(name)) {}
    ~EndedWithTheTest() {
        for (const pid_t pid : dud::platform::findProcesses(m_name)) {
            if (::kill(pid, SIGKILL) == 0)
                dud::platform::waitForExit(pid, dud::test::kHangMs);
        }
    }
    EndedWithTheTest(const EndedWithTheTest&) = delete;
    EndedWithTheTest& operator=(const EndedWithTheTest&) = delete;

private:
    std::string m_name;
};

} // namespace

TEST(Ostrebel, ASecondInstanceEndsAtOnce) {
    ChildProcess first;
    ASSERT_TRUE(startWatchdog(first));
    ChildProcess second;
    ASSERT_TRUE(second.start(watchdog(), {}));
    EXPECT_EQ(second.waitExit(dud::test::kHangMs), 0);
    EXPECT_TRUE(first.running());
}

TEST(Ostrebel, RestartsAKilledServiceWithItsSlotNumber) {
    const EndedWithTheTest restartedChild("DudServiceChild");
    // The table is held as the console holds it: were the killed child its only holder before
    // the watchdog mapped it, the block would be made anew, empty, and nothing would be watched.
    CShmWDT_DUD wdt;
    ASSERT_EQ(wdt.m_F_n_Init(true), 1);
    ChildProcess service;
    ASSERT_TRUE(service.start(child(), {"heartbeat", "1"}, kFastTimeout));
    const int firstPid = startedPid(service, 1, 5000);
    ASSERT_GT(firstPid, 0);
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));

    service.kill(SIGKILL);
    ASSERT_EQ(service.waitExit(), 128 + SIGKILL);
    // Time-out 3 s, a check every second and the 5 s pause before the start; the generous bound
    // only catches a watchdog that never restarts it (a loaded machine starts programs slowly).
    const Started restarted = started(dog, 1, 60000);
    EXPECT_GT(restarted.pid, 0);
    EXPECT_NE(restarted.pid, firstPid);
    EXPECT_EQ(dud::platform::findProcesses("DudServiceChild"), std::vector<pid_t>{restarted.pid});
    // It runs in its own folder, not in the watchdog's.
    EXPECT_EQ(std::filesystem::canonical(restarted.folder), std::filesystem::canonical(dud::test::testsBinDir()));
    ASSERT_NE(std::filesystem::canonical(std::filesystem::current_path()),
              std::filesystem::canonical(dud::test::testsBinDir()));
}

TEST(Ostrebel, EndsAHungProgramByNameAndStartsItAgain) {
    const EndedWithTheTest restartedChild("DudServiceChild");
    ChildProcess hung;
    ASSERT_TRUE(hung.start(child(), {"hang", "2"}, kFastTimeout));
    const int hungPid = startedPid(hung, 2, 5000);
    ASSERT_GT(hungPid, 0);
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));

    EXPECT_EQ(hung.waitExit(40000), 128 + SIGKILL);
    const int restarted = startedPid(dog, 2, 40000);
    EXPECT_GT(restarted, 0);
    EXPECT_NE(restarted, hungPid);
}

TEST(Ostrebel, HandsTheSoundBackWhenThePlayerIsGone) {
    CShareMemSystem sys;
    ASSERT_TRUE(sys.m_F_n_Init(true));
    sys.m_F_p_GetData()->byAudioSource = 2;
    sys.m_F_p_GetData()->hWndPlayer = 12345;   // no such window
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));
    EXPECT_TRUE(waitFor([&] { return sys.m_F_p_GetData()->byAudioSource == 1; }, dud::test::kHangMs));
    EXPECT_EQ(sys.m_F_p_GetData()->byAudioSource, 1);
}

TEST(Ostrebel, RestartsTheRealStreamingServiceAfterAKill) {
    const EndedWithTheTest restartedService("Rivenholt");
    ChildProcess service;
    CShmWDT_DUD wdt;
    // Killed only once it is in the watchdog table: a slot without a path is not watched.
    ASSERT_TRUE(dud::test::startRivenholt(service, wdt));
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));
    service.kill(SIGKILL);
    ASSERT_EQ(service.waitExit(), 128 + SIGKILL);
    // The service's own time-out (10 s), the next check and the 5 s pause before the start.
    std::vector<pid_t> restarted;
    EXPECT_TRUE(waitFor([&] {
        restarted = dud::platform::findProcesses("Rivenholt");
        return !restarted.empty();
    }, 60000, 100));
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_NE(restarted[0], service.pid());
}

TEST(Ostrebel, RestartsOnlyWhenTheHeartbeatIsOlderThanTheTimeOut) {
    struct Case { uint32_t now, heartbeat, timeout; bool overdue; };
    const Case cases[] = {
        {10000, 0, 10000, false},            // exactly the time-out
        {10001, 0, 10000, true},             // one millisecond more
        {9000, 0xFFFFFED8u, 10000, false},   // written 296 ms before the counter wrapped: 9296 ms
        {9705, 0xFFFFFED8u, 10000, true},    // 10001 ms across the wrap
        {5, 5, 0, false},
        {6, 5, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COstrebelDlg::s_F_b_Overdue(c.now, c.heartbeat, c.timeout), c.overdue)
            << c.now << " " << c.heartbeat << " " << c.timeout;
}
