// The player as a process: one instance per user, a stale holder ended, the crash route.

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <platform/Names.h>
#include <platform/WindowMessages.h>

#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace dud::test {
namespace {

class PlayerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
        ASSERT_NE(sys, nullptr);
    }
    bool start(ChildProcess& child) {
        return child.start(binDir() + "/Quillet", {"NVR_ID=1"}, {"QT_QPA_PLATFORM=offscreen"});
    }
    // Waits until the record names a live player window of `child`.
    bool waitForWindow(const ChildProcess& child) {
        return waitFor([&] { return sys->nPidPlayer == uint32_t(child.pid()) && sys->hWndPlayer != 0 &&
                                    platform::isWindowAlive(sys->hWndPlayer); },
                       20000);
    }
    nsDUD::stDef_SYS_INFO* sys = nullptr;
};

TEST_F(PlayerProcess, ASecondStartRaisesTheFirstAndEnds) {
    ChildProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(waitForWindow(first));
    const uint64_t window = sys->hWndPlayer;
    ChildProcess second;
    ASSERT_TRUE(start(second));
    EXPECT_EQ(second.waitExit(dud::test::kHangMs), 0);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(sys->hWndPlayer, window);   // the second process left the record alone
}

TEST_F(PlayerProcess, AHolderWithoutAWindowIsEndedAndTheNewPlayerStarts) {
    ChildProcess stale;
    ASSERT_TRUE(start(stale));
    ASSERT_TRUE(waitForWindow(stale));
    sys->hWndPlayer = 0;   // the holder's window is gone
    ChildProcess fresh;
    ASSERT_TRUE(start(fresh));
    EXPECT_EQ(stale.waitExit(dud::test::kHangMs), 128 + SIGKILL);
    EXPECT_TRUE(waitForWindow(fresh));
    EXPECT_TRUE(fresh.running());
}

TEST_F(PlayerProcess, ACrashClearsTheWindowAndGivesTheSoundBack) {
    ChildProcess player;
    ASSERT_TRUE(start(player));
    ASSERT_TRUE(waitForWindow(player));
    EXPECT_EQ(sys->byAudioSource, 2);
    player.kill(SIGSEGV);
    EXPECT_EQ(player.waitExit(dud::test::kHangMs), 255);
    EXPECT_EQ(sys->hWndPlayer, 0u);
    EXPECT_EQ(sys->byAudioSource, 1);
}

// A player ended by a request (SIGTERM, as the demo ends one an earlier demo left, or SIGINT) or
// by a crash leaves no lock file behind in the runtime folder.
TEST_F(PlayerProcess, AnEndedPlayerLeavesNoLockFile) {
    const std::filesystem::path lockFile =
        platform::runtimeDir() + "/" + platform::scopedName("Zolv New Quillet") + ".mutex";
    for (const int signal : {SIGTERM, SIGINT, SIGSEGV}) {
        SCOPED_TRACE(signal);
        ChildProcess player;
        ASSERT_TRUE(start(player));
        ASSERT_TRUE(waitForWindow(player));
        EXPECT_TRUE(std::filesystem::exists(lockFile));
        player.kill(signal);
        EXPECT_EQ(player.waitExit(dud::test::kHangMs), 255);
        EXPECT_FALSE(std::filesystem::exists(lockFile));
    }
}

} // namespace
} // namespace dud::test
