// How the test main runs cases: the cases of one suite share a process, each in an environment of
// its own that ends with it; a case that outlasts its bound is named and ended.

#include <platform/Names.h>
#include <platform/Process.h>
#include <testsupport/CaseRunner.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

using dud::test::ChildProcess;

namespace {

struct CaseSeen {
    pid_t process = 0;
    std::string ns, config, runtime, tmp, temp;
    pid_t child = 0;
};

CaseSeen seen() {
    return {getpid(), dud::platform::namespaceValue(), std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_RUNTIME_DIR"),
            std::getenv("TMPDIR"), dud::test::tempDir()};
}

// What the case-end hook last saw: the namespace in force and whether the case's files were there.
struct EndSeen {
    std::string ns;
    bool filesThere = false;
};
EndSeen g_lastEnd;
[[maybe_unused]] const bool g_endsWatched = dud::test::atEachCaseEnd([] {
    g_lastEnd = {dud::platform::namespaceValue(), std::filesystem::exists(std::string(std::getenv("XDG_CONFIG_HOME")) + "/mark")};
});

// What the case of SharedProcess before this one saw (none yet: process 0), and the child it left.
CaseSeen g_before;
std::unique_ptr<ChildProcess> g_beforeChild;

// Each case compares itself with the one before it in this process, whichever ran first (the
// order may be shuffled, the cases repeated), and leaves a file in its folders and a child
// running, which the case's end must end.
void meetTheCaseBefore(const std::string& processNamespace) {
    const CaseSeen now = seen();
    EXPECT_EQ(now.ns.rfind(processNamespace + ".", 0), 0u) << now.ns << " in " << processNamespace;
    for (const std::string& folder : {now.config, now.runtime, now.tmp, now.temp})
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    if (g_before.process != 0) {
        EXPECT_EQ(now.process, g_before.process);
        EXPECT_NE(now.ns, g_before.ns);
        EXPECT_NE(now.config, g_before.config);
        EXPECT_NE(now.runtime, g_before.runtime);
        EXPECT_NE(now.tmp, g_before.tmp);
        EXPECT_NE(now.temp, g_before.temp);
        // The end hook ran for the case before in its environment, before its folders went.
        EXPECT_EQ(g_lastEnd.ns, g_before.ns);
        EXPECT_TRUE(g_lastEnd.filesThere);
        // The case before's folders went with it, and so did the child it left.
        for (const std::string& folder : {g_before.config, g_before.runtime, g_before.temp, g_before.tmp})
            EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
        EXPECT_TRUE(dud::test::waitFor([] { return ::kill(g_before.child, 0) != 0; }, dud::test::kHangMs));
    }
    for (const std::string& folder : {now.config, now.runtime, now.temp})
        std::ofstream(folder + "/mark") << "x";
    g_before = now;
    g_beforeChild = std::make_unique<ChildProcess>();   // left running on purpose
    ASSERT_TRUE(g_beforeChild->start("/bin/sleep", {"600"}));
    g_before.child = g_beforeChild->pid();
}


} // namespace

// A suite's own set-up runs in the process's environment, its cases each in one inside it.
class SharedProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() { processNamespace = dud::platform::namespaceValue(); }
    static inline std::string processNamespace;
};

TEST_F(SharedProcess, AFirstCaseLeavesAChildAndFilesInItsFolders) {
    meetTheCaseBefore(processNamespace);
}

TEST_F(SharedProcess, TheNextCaseRunsInTheSameProcessWithFoldersAndANamespaceOfItsOwn) {
    meetTheCaseBefore(processNamespace);
}

// Run only as a child of the case below: it hangs, with a child of its own.
TEST(CaseBound, DISABLED_HangsWithAChild) {
    ChildProcess child;
    ASSERT_TRUE(child.start("/bin/sleep", {"600"}));
    std::printf("child %d\n", child.pid());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(600));
}

TEST(CaseBound, ACaseOverItsBoundIsNamedAndEndedWithItsChildren) {
    ChildProcess hung;
    const std::string errors = dud::test::tempDir() + "/errors.txt";
    ASSERT_TRUE(hung.start(dud::platform::programPath(),
                           {"--gtest_also_run_disabled_tests", "--gtest_filter=CaseBound.DISABLED_HangsWithAChild"},
                           {"DUD_TEST_CASE_TIMEOUT=2"}, errors));
    pid_t child = 0;
    while (const auto line = hung.readLine()) {
        if (line->rfind("child ", 0) == 0)
            child = std::stoi(line->substr(6));
    }
    EXPECT_NE(hung.waitExit(), 0);
    std::ifstream in(errors);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("CaseBound.DISABLED_HangsWithAChild did not end within 2 s"), std::string::npos) << said;
    ASSERT_NE(child, 0);
    EXPECT_TRUE(dud::test::waitFor([&] { return ::kill(child, 0) != 0; }, dud::test::kHangMs));
}
