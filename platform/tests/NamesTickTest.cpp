#include <platform/Debug.h>
#include <platform/Names.h>
#include <platform/Tick.h>

#include <gtest/gtest.h>

#include <cstdlib>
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
