#include <platform/Debug.h>
#include <platform/Names.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include "ChildPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace dud::platform;

TEST(Names, ScopedNamesCarryUserAndNamespaceAndEscapeUnsafeBytes) {
    const std::string tag = std::string("u") + std::to_string(getuid()) + "." + std::getenv("DUD_NAMESPACE");
    EXPECT_EQ(namespaceTag(), tag);
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"DUD_SYS_INFO", "DUD_SYS_INFO"},
        {"Zolv New DUD", "Zolv%20New%20DUD"},
        {"a/b", "a%2Fb"},
        {"a%20", "a%2520"},   // the escape character itself is escaped: no collisions
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scopedName(c.in), tag + "." + c.out) << c.in;
}

TEST(Names, NamespaceSeparatesFamilies) {
    const std::string mine = scopedName("X");
    const std::string saved = std::getenv("DUD_NAMESPACE");
    unsetenv("DUD_NAMESPACE");
    const std::string none = scopedName("X");
    setenv("DUD_NAMESPACE", saved.c_str(), 1);
    EXPECT_NE(mine, none);
    EXPECT_EQ(none, std::string("u") + std::to_string(getuid()) + ".X");
}

TEST(Names, RuntimeFolderIsPrivate) {
    const std::string dir = runtimeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/dud");
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

namespace {

// The runtime folder a program finds without a session folder, with this home and TMPDIR.
std::string runtimeFolderOf(const std::string& home, const std::string& tmp) {
    dud::test::ChildProcess child;
    if (!child.start(childProgram(), {"runtime"},
                     {"XDG_RUNTIME_DIR=", "XDG_STATE_HOME=", "HOME=" + home, "TMPDIR=" + tmp}))
        return "(not started)";
    return child.readLine().value_or("(no answer)");
}

} // namespace

// Without XDG_RUNTIME_DIR the folder used to be /tmp/dud-<uid>: another user who made it first
// made every program give up, silently. Now no name can be taken in advance, and every program
// finds the same folder.
TEST(Names, RuntimeFolderWithoutASessionFolderCannotBeTakenInAdvance) {
    const std::string root = dud::test::tempDir() + "/nosession";
    const std::string home = root + "/home", tmp = root + "/tmp";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(tmp);
    ::chmod(tmp.c_str(), 01777);
    const std::string uid = std::to_string(getuid());
    // Another user's folder under the old name (made as that user when the test may).
    const std::string squatted = tmp + "/dud-" + uid;
    ::mkdir(squatted.c_str(), 0777);
    if (getuid() == 0) {
        ASSERT_EQ(::chown(squatted.c_str(), 4242, 4242), 0);
    }

    const std::string runUser = "/run/user/" + uid;
    struct stat st {};
    if (::stat(runUser.c_str(), &st) == 0 && st.st_uid == getuid()) {
        EXPECT_EQ(runtimeFolderOf(home, tmp), runUser + "/dud") << "the session's own folder comes first";
        return;
    }
    const std::string first = runtimeFolderOf(home, tmp);
    ASSERT_EQ(first.rfind(squatted + "-", 0), 0u) << first;
    EXPECT_EQ(first.size(), squatted.size() + 7) << "a random suffix of six characters";
    ASSERT_EQ(::lstat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(runtimeFolderOf(home, tmp), first) << "every program finds the same folder";

    // Gone (a cleaned /tmp), or replaced by someone else's: a new one is made and recorded.
    std::filesystem::remove_all(first);
    const std::string second = runtimeFolderOf(home, tmp);
    ASSERT_EQ(second.rfind(squatted + "-", 0), 0u) << second;
    EXPECT_NE(second, first);
    EXPECT_EQ(runtimeFolderOf(home, tmp), second);
    if (getuid() == 0) {
        ASSERT_EQ(::chown(second.c_str(), 4242, 4242), 0);
        const std::string third = runtimeFolderOf(home, tmp);
        EXPECT_NE(third, second) << "a recorded folder that is not ours is never used";
        ASSERT_EQ(third.rfind(squatted + "-", 0), 0u) << third;
    }

    // No folder can be made at all: the program is told, with nothing.
    const std::string notAFolder = root + "/file";
    std::ofstream(notAFolder) << "x";
    EXPECT_EQ(runtimeFolderOf(root + "/home2", notAFolder), "");
}

TEST(Tick, ElapsedAndReachedAreWrapSafe) {
    struct Case { uint32_t now, since, interval; uint32_t elapsed; bool reached; };
    const Case cases[] = {
        {1000, 0, 1000, 1000, true},
        {999, 0, 1000, 999, false},
        {5, 0xFFFFFFF0u, 20, 21, true},        // across the wrap
        {5, 0xFFFFFFF0u, 22, 21, false},
        {0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tickElapsedMs(c.now, c.since), c.elapsed);
        EXPECT_EQ(tickReached(c.now, c.since, c.interval), c.reached);
    }
}

TEST(Tick, FollowsTheMonotonicClock) {
    const uint32_t t0 = tickCountMs();
    const int64_t m0 = monotonicMs();
    usleep(30000);
    const uint32_t dt = tickElapsedMs(tickCountMs(), t0);
    EXPECT_GE(dt, 30u);
    EXPECT_LT(dt, 5000u);
    EXPECT_GE(monotonicMs() - m0, 30);
}

TEST(Debug, WritesOneLine) {
    testing::internal::CaptureStderr();
    debugLine("first");
    debugLine("second\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nsecond\n");
}
