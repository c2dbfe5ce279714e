#include "ChildPath.h"

#include <platform/InstanceLock.h>
#include <testsupport/ChildProcess.h>

#include <gtest/gtest.h>

#include <csignal>

using dud::platform::InstanceLock;
using dud::test::ChildProcess;

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    InstanceLock a, b;
    EXPECT_FALSE(InstanceLock::isHeld("Zolv New DUD"));
    ASSERT_TRUE(a.tryAcquire("Zolv New DUD"));
    EXPECT_TRUE(InstanceLock::isHeld("Zolv New DUD"));
    EXPECT_FALSE(b.tryAcquire("Zolv New DUD"));
    a.release();
    EXPECT_FALSE(InstanceLock::isHeld("Zolv New DUD"));
    EXPECT_TRUE(b.tryAcquire("Zolv New DUD"));
}

TEST(InstanceLock, LockOfAnotherProcessIsFreedWhenItIsKilled) {
    ChildProcess child;
    ASSERT_TRUE(child.start(childProgram(), {"lock", "Zolv DUD New WDT"}));
    ASSERT_EQ(child.readLine(), "held");
    InstanceLock mine;
    EXPECT_TRUE(InstanceLock::isHeld("Zolv DUD New WDT"));
    EXPECT_FALSE(mine.tryAcquire("Zolv DUD New WDT"));

    ChildProcess second;
    ASSERT_TRUE(second.start(childProgram(), {"lock", "Zolv DUD New WDT"}));
    EXPECT_EQ(second.readLine(), "busy");

    child.kill(SIGKILL);
    ASSERT_EQ(child.waitExit(), 128 + SIGKILL);
    EXPECT_FALSE(InstanceLock::isHeld("Zolv DUD New WDT"));
    EXPECT_TRUE(mine.tryAcquire("Zolv DUD New WDT"));
}

TEST(InstanceLock, NamespacesHaveTheirOwnLocks) {
    ChildProcess other;
    ASSERT_TRUE(other.start(childProgram(), {"lock", "single"}, {"DUD_NAMESPACE=another"}));
    ASSERT_EQ(other.readLine(), "held");
    InstanceLock mine;
    EXPECT_TRUE(mine.tryAcquire("single"));
}
