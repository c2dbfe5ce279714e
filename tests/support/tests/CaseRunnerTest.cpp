// How the test main runs cases: the cases of one suite share a process, each in an environment of
// its own that ends with it; a suite marked for a fresh process runs each case in a child the
// started process forked; a case that outlasts its bound is named and ended.

#include <platform/Names.h>
#include <platform/Process.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/FreshProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// What the first case of SharedProcess saw; the second compares.
CaseSeen g_first;
ChildProcess* g_firstChild = nullptr;

std::string exeOf(pid_t pid) {
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").string();
}

// Cases of FreshProcess run here so far.
int g_freshCasesHere = 0;

} // namespace

DUD_FRESH_PROCESS_PER_CASE(FreshProcess);

// A suite's own set-up runs in the process's environment, its cases each in one inside it.
class SharedProcess : public ::testing::Test {
protected:
    static void SetUpTestSuite() { processNamespace = dud::platform::namespaceValue(); }
    static inline std::string processNamespace;
};

// Runs first (gtest keeps the order of a file): leaves a file in its folders and a child running.
TEST_F(SharedProcess, AFirstCaseLeavesAChildAndFilesInItsFolders) {
    g_first = seen();
    for (const std::string& folder : {g_first.config, g_first.runtime, g_first.temp})
        std::ofstream(folder + "/mark") << "x";
    g_firstChild = new ChildProcess;   // left running on purpose: the case's end must end it
    ASSERT_TRUE(g_firstChild->start("/bin/sleep", {"600"}));
    g_first.child = g_firstChild->pid();
    EXPECT_EQ(g_first.ns.rfind(processNamespace + ".", 0), 0u) << g_first.ns << " in " << processNamespace;
}

TEST_F(SharedProcess, TheNextCaseRunsInTheSameProcessWithFoldersAndANamespaceOfItsOwn) {
    ASSERT_NE(g_first.process, 0) << "the first case did not run in this process";
    const CaseSeen now = seen();
    EXPECT_EQ(now.process, g_first.process);
    EXPECT_NE(now.ns, g_first.ns);
    EXPECT_NE(now.config, g_first.config);
    EXPECT_NE(now.runtime, g_first.runtime);
    EXPECT_NE(now.tmp, g_first.tmp);
    EXPECT_NE(now.temp, g_first.temp);
    for (const std::string& folder : {now.config, now.runtime, now.tmp, now.temp})
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // The first case's folders went with it, and so did the child it left.
    for (const std::string& folder : {g_first.config, g_first.runtime, g_first.temp, g_first.tmp})
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    EXPECT_TRUE(dud::test::waitFor([] { return ::kill(g_first.child, 0) != 0; }, dud::test::kHangMs));
    delete g_firstChild;
}

TEST(FreshProcess, AFirstCaseRunsInAChildOfTheStartedProcess) {
    EXPECT_EQ(++g_freshCasesHere, 1);
    EXPECT_EQ(exeOf(getppid()), exeOf(getpid()));
}

TEST(FreshProcess, ASecondCaseRunsInAChildOfItsOwn) {
    EXPECT_EQ(++g_freshCasesHere, 1);
    EXPECT_EQ(exeOf(getppid()), exeOf(getpid()));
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
