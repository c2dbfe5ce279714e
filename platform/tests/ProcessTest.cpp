/*
 * Starts real child processes and checks that they can be found by name, ended, waited for and
 * limited in file size. The children mostly sleep until killed or exit at once with a given code.
 * What a child does shows up in /proc only after a delay, so the tests poll with a bound instead
 * of looking once.
 */
#include "ChildPath.h"

#include <platform/Process.h>
#include <testsupport/ChildProcess.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dud::platform;
using dud::test::ChildProcess;

namespace {
// Signal 0 delivers nothing and just asks whether the pid exists. The state letter is the third
// field of the stat line, after the pid and the name in parentheses; %*s stops at a blank, so the
// program's name must hold none.
bool alive(pid_t pid) {
    // A killed child may linger as a zombie until its reaper runs: that counts as ended.
    if (kill(pid, 0) != 0)
        return false;
    // Reaped since the signal found it: gone as well.
    FILE* f = fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f)
        return false;
    char state = 'Z';
    const bool read = fscanf(f, "%*d %*s %c", &state) == 1;
    fclose(f);
    return read && state != 'Z';
}

// A bound only to catch a hang: a sanitizer build on a loaded machine can take seconds to exit.
bool waitUntilEnded(pid_t pid) {
    // 6000 rounds of 5 ms allow at least 30 seconds; the loop leaves as soon as the process has
    // ended.
    for (int i = 0; i < 6000 && alive(pid); ++i)
        usleep(5000);
    return !alive(pid);
}
} // namespace

TEST(Process, ProgramPathAndFolder) {
    const std::string path = programPath();
    EXPECT_EQ(path, dud::test::testsBinDir() + "/PlatformTests");
    EXPECT_EQ(programFolder(), dud::test::testsBinDir());
}

TEST(Process, StartWaitingGivesTheExitCodeAndMissingProgramsFail) {
    // The last argument asks to wait for the end, so the child's code 7 is already in the result.
    const StartResult r = startProgram("DudPlatformChild", {"exit", "7"}, dud::test::testsBinDir(), true);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, 7);
    const StartResult missing = startProgram("no-such-program", {}, dud::test::testsBinDir(), true);
    EXPECT_FALSE(missing.started);
}

TEST(Process, HiddenChildIsFoundAndEndedByNameButOtherNamespacesAreLeftAlone) {
    const StartResult r = startProgram(childProgram(), {"sleep"}, "", false);
    ASSERT_TRUE(r.started);
    ChildProcess foreign;
    ASSERT_TRUE(foreign.start(childProgram(), {"sleep"}, {"DUD_NAMESPACE=foreign"}));
    // The "ready" line proves that the foreign child runs under the searched name. Without this
    // wait, its absence from the results below could just mean that it had not got that far.
    ASSERT_EQ(foreign.readLine(), "ready");

    std::vector<pid_t> found;
    // The new child may not show under its own name at once, so the search is repeated for about a
    // second, 200 times 5 ms.
    for (int i = 0; i < 200 && found.empty(); ++i) {
        found = findProcesses("DudPlatformChild");
        if (found.empty())
            usleep(5000);
    }
    ASSERT_EQ(found, std::vector<pid_t>{r.pid});
    EXPECT_TRUE(findProcesses("DudPlatformChil").empty());   // exact names only
    EXPECT_TRUE(findProcesses("PlatformChild").empty());

    EXPECT_EQ(endProcesses("DudPlatformChild"), 1);
    EXPECT_TRUE(waitUntilEnded(r.pid));
    // The foreign child has the same program name but another DUD_NAMESPACE, so it must survive
    // the call and still stay out of the search.
    EXPECT_TRUE(foreign.running());
    EXPECT_TRUE(alive(foreign.pid()));
    EXPECT_TRUE(findProcesses("DudPlatformChild").empty());
}

TEST(Process, ChildStartsWithStandardInputFromDevNull) {
    const StartResult r = startProgram(childProgram(), {"sleep"}, "", false);
    ASSERT_TRUE(r.started);
    char buf[256] = {};
    std::string link;
    for (int i = 0; i < 200 && link.empty(); ++i) {
        // readlink writes no terminating NUL, so the text is taken by the returned length.
        const ssize_t n = readlink(("/proc/" + std::to_string(r.pid) + "/fd/0").c_str(), buf, sizeof buf - 1);
        if (n > 0)
            link.assign(buf, static_cast<size_t>(n));
        else
            usleep(5000);
    }
    EXPECT_EQ(link, "/dev/null");
    // The sleeping child never ends by itself and would outlive the test.
    kill(r.pid, SIGKILL);
}

TEST(Process, WaitForExitSeesTheEndOfAChildAnotherThreadReaps) {
    const StartResult sleeper = startProgram(childProgram(), {"sleep"}, "", false);
    ASSERT_TRUE(sleeper.started);
    // The child is still asleep when the 100 ms run out, so the wait reports false.
    EXPECT_FALSE(waitForExit(sleeper.pid, 100));
    EXPECT_EQ(endProcess(sleeper.pid), 0);
    EXPECT_TRUE(waitForExit(sleeper.pid, 60000));

    const StartResult quick = startProgram(childProgram(), {"exit", "0"}, "", false);
    ASSERT_TRUE(quick.started);
    // This child may be gone before the wait begins; that counts as an end seen too.
    EXPECT_TRUE(waitForExit(quick.pid, 60000));
}

// The limit holds across exec, and the program writing past it gets an error it can report
// rather than SIGXFSZ: it exits by itself, with the file cut at the limit.
TEST(Process, FileSizeLimitOfAChildCutsItsFilesAndLetsItReportTheFailure) {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char folder[] = "/tmp/dud-fsize-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/out";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set between fork and exec, the limit binds the shell and what it starts but not the test
        // program.
        limitFileSizeInChild(4096);
        const std::string command = "head -c 10000 /dev/zero > '" + file + "'";
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit keeps the forked copy from running the test
        // program's exit handlers.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_NE(WIFEXITED(status) ? WEXITSTATUS(status) : 0, 0);
    struct stat written {};
    // A failed exec would also give a nonzero code, 127, but would leave no file, so this check
    // tells the two apart.
    ASSERT_EQ(stat(file.c_str(), &written), 0);
    EXPECT_EQ(written.st_size, 4096);
    unlink(file.c_str());
    rmdir(folder);
}
