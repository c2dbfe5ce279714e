// The watchdog as a real program: single instance, restarts of a killed or hung program, and
// the sound handed back to the console when the console player is gone.

#include <consoleshared/CShareMemSystem.h>

#include <platform/InstanceLock.h>
#include <platform/Process.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::waitFor;

namespace {

std::string watchdog() { return dud::test::binDir() + "/Ostrebel"; }
std::string child() { return dud::test::testsBinDir() + "/DudServiceChild"; }
const std::vector<std::string> kFastTimeout = {"DUD_TEST_WDT_TIMEOUT_MS=1000"};

bool startWatchdog(ChildProcess& proc) {
    if (!proc.start(watchdog(), {}, kFastTimeout))
        return false;
    return waitFor([] { return dud::platform::InstanceLock::isHeld("Zolv DUD New WDT"); }, 5000, 10);
}

// The pid of a "started <slot> <pid>" line, -1 on time-out.
int startedPid(ChildProcess& out, int slot, int timeoutMs) {
    const std::string prefix = "started " + std::to_string(slot) + " ";
    const int64_t end = monotonicMs() + timeoutMs;
    while (monotonicMs() < end) {
        const auto line = out.readLine(static_cast<int>(end - monotonicMs()));
        if (!line)
            return -1;
        if (line->rfind(prefix, 0) == 0)
            return std::stoi(line->substr(prefix.size()));
    }
    return -1;
}

} // namespace

TEST(Ostrebel, ASecondInstanceEndsAtOnce) {
    ChildProcess first;
    ASSERT_TRUE(startWatchdog(first));
    ChildProcess second;
    ASSERT_TRUE(second.start(watchdog(), {}));
    EXPECT_EQ(second.waitExit(3000), 0);
    EXPECT_TRUE(first.running());
}

TEST(Ostrebel, RestartsAKilledServiceWithItsSlotNumber) {
    ChildProcess service;
    ASSERT_TRUE(service.start(child(), {"heartbeat", "1"}, kFastTimeout));
    const int firstPid = startedPid(service, 1, 5000);
    ASSERT_GT(firstPid, 0);
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));

    service.kill(SIGKILL);
    ASSERT_EQ(service.waitExit(), 128 + SIGKILL);
    // Time-out 1 s, a check every second and the 5 s pause before the start.
    const int restarted = startedPid(dog, 1, 20000);
    EXPECT_GT(restarted, 0);
    EXPECT_NE(restarted, firstPid);
    EXPECT_EQ(dud::platform::findProcesses("DudServiceChild"), std::vector<pid_t>{restarted});
}

TEST(Ostrebel, EndsAHungProgramByNameAndStartsItAgain) {
    ChildProcess hung;
    ASSERT_TRUE(hung.start(child(), {"hang", "2"}, kFastTimeout));
    const int hungPid = startedPid(hung, 2, 5000);
    ASSERT_GT(hungPid, 0);
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));

    EXPECT_EQ(hung.waitExit(15000), 128 + SIGKILL);
    const int restarted = startedPid(dog, 2, 20000);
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
    waitFor([&] { return sys.m_F_p_GetData()->byAudioSource == 1; }, 5000);
    EXPECT_EQ(sys.m_F_p_GetData()->byAudioSource, 1);
}

TEST(Ostrebel, RestartsTheRealStreamingServiceAfterAKill) {
    ChildProcess service;
    ASSERT_TRUE(service.start(dud::test::binDir() + "/Rivenholt", {}));
    ASSERT_TRUE(waitFor([] { return dud::platform::InstanceLock::isHeld("Zolv DUD New Rivenholt"); }, 5000, 10));
    ChildProcess dog;
    ASSERT_TRUE(startWatchdog(dog));
    service.kill(SIGKILL);
    ASSERT_EQ(service.waitExit(), 128 + SIGKILL);
    // The service's own time-out (10 s), the next check and the 5 s pause before the start.
    std::vector<pid_t> restarted;
    waitFor([&] {
        restarted = dud::platform::findProcesses("Rivenholt");
        return !restarted.empty();
    }, 25000, 100);
    ASSERT_EQ(restarted.size(), 1u);
    EXPECT_NE(restarted[0], service.pid());
}
