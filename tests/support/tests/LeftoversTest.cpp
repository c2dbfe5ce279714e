#include <platform/Names.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/TestTempFolder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BuildPaths.h"

using dud::test::ChildProcess;

namespace {

// The check's output and exit code, run in the namespace `run` (and with TMPDIR `tmp` unless empty).
std::pair<std::string, int> leftovers(const std::string& mode, const std::string& file, const std::string& run,
                                      const std::string& tmp = "") {
    ChildProcess p;
    std::vector<std::string> env {"DUD_NAMESPACE=" + run};
    if (!tmp.empty())
        env.push_back("TMPDIR=" + tmp);
    if (!p.start(DUD_LEFTOVERS, {mode, file}, env))
        return {"no start", -1};
    std::string out;
    while (const auto line = p.readLine())
        out += *line + "\n";
    return {out, p.waitExit()};
}

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

// Runs `body` in a forked test process of the run `run` with the TMPDIR `tmp`, set up and cleaned
// up by what the test main calls; the exit code (0 when `body` said true).
int inTestProcess(const std::string& run, const std::string& tmp, const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        setenv("DUD_NAMESPACE", run.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        dud::test::setUpProcessEnvironment();
        const bool ok = body();
        dud::test::cleanUpProcessEnvironment();
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// What the run's namespace keeps after its test process ended, and what was made without a
// namespace meanwhile, fail the check; a test process still running, an older nameless file and
// other namespaces do not.
TEST(Leftovers, TheCheckFailsOnWhatTheRunLeftBehind) {
    const std::string run = dud::platform::namespaceValue() + ".run";
    const std::string user = "u" + std::to_string(getuid()) + ".";
    const std::string runtime = dud::platform::runtimeDir();
    const std::string file = dud::test::tempDir() + "/before.txt";
    ChildProcess ended;
    ASSERT_TRUE(ended.start("/bin/true", {}));
    ASSERT_EQ(ended.waitExit(), 0);

    const std::string older = runtime + "/" + user + "older.shm";
    touch(older);
    ASSERT_EQ(leftovers("record", file, run).second, 0);
    const std::string dead = "/dev/shm/dud." + user + run + ".SomeTests." + std::to_string(ended.pid()) + ".BLOCK.1-2";
    const std::string live = "/dev/shm/dud." + user + run + ".SomeTests." + std::to_string(getpid()) + ".BLOCK.1-2";
    const std::string nameless = runtime + "/" + user + "win-7.sock";
    const std::string elsewhere = runtime + "/" + user + "another.ns.win-7.sock";
    for (const std::string& path : {dead, live, nameless, elsewhere})
        touch(path);

    const auto [out, code] = leftovers("check", file, run);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(dead), std::string::npos) << out;
    EXPECT_NE(out.find(nameless), std::string::npos) << out;
    for (const std::string& kept : {live, older, elsewhere})
        EXPECT_EQ(out.find(kept), std::string::npos) << kept << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(dead));   // removed: the next run starts clean
    EXPECT_TRUE(std::filesystem::exists(live));

    std::filesystem::remove(nameless);
    std::filesystem::remove(live);
    EXPECT_EQ(leftovers("check", file, run), std::make_pair(std::string("nothing left behind\n"), 0));
}

// A test process's temporary folder holding anything once the process has ended fails the check
// and goes; an empty one goes quietly; one whose process runs, and those of other runs, stay.
TEST(Leftovers, TheCheckFailsOnWhatAnEndedTestProcessLeftInItsTemporaryFolder) {
    const std::string run = dud::platform::namespaceValue() + ".run";
    const std::string base = dud::test::tempDir() + "/tmpbase";
    const std::string file = dud::test::tempDir() + "/before.txt";
    std::filesystem::create_directories(base);
    ChildProcess ended;
    ASSERT_TRUE(ended.start("/bin/true", {}));
    ASSERT_EQ(ended.waitExit(), 0);
    const std::string prefix = base + "/" + dud::test::testTempPrefix();
    const auto folderOf = [&](const std::string& ns, pid_t pid) {
        const std::string f = prefix + ns + ".SomeTests." + std::to_string(pid) + ".a1B2c3";
        std::filesystem::create_directories(f);
        return f;
    };
    ASSERT_EQ(leftovers("record", file, run, base).second, 0);
    const std::string dead = folderOf(run, ended.pid());
    const std::string deadEmpty = folderOf(run, ended.pid()) + "x";
    std::filesystem::create_directories(deadEmpty);
    const std::string live = folderOf(run, getpid());
    const std::string elsewhere = folderOf("another.ns", ended.pid());
    std::filesystem::create_directories(dead + "/dud-rpb-Xy12Zq");
    touch(live + "/still-in-use");
    touch(elsewhere + "/theirs");

    const auto [out, code] = leftovers("check", file, run, base);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(dead + "/dud-rpb-Xy12Zq"), std::string::npos) << out;
    for (const std::string& kept : {live, elsewhere, deadEmpty})
        EXPECT_EQ(out.find(kept), std::string::npos) << kept << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(dead));   // removed: the next run starts clean
    EXPECT_FALSE(std::filesystem::exists(deadEmpty));
    EXPECT_TRUE(std::filesystem::exists(live + "/still-in-use"));
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/theirs"));

    std::filesystem::remove(live + "/still-in-use");
    EXPECT_EQ(leftovers("check", file, run, base), std::make_pair(std::string("nothing left behind\n"), 0));
}

// A test process's runtime folder (a case's is made alike) once the process has ended: what was
// in it fails the check and it goes; one whose process runs, one of another run and one whose
// owner is not written yet stay.
TEST(Leftovers, TheCheckFailsOnWhatAnEndedTestProcessLeftInItsRuntimeFolder) {
    const std::string run = dud::platform::namespaceValue() + ".run";
    const std::string file = dud::test::tempDir() + "/before.txt";
    ChildProcess ended;
    ASSERT_TRUE(ended.start("/bin/true", {}));
    ASSERT_EQ(ended.waitExit(), 0);
    const auto folderOf = [](const std::string& owner) {
        std::string pattern = std::string(dud::test::kRuntimeFolderBase) + "/" + dud::test::kRuntimeFolderPrefix + "XXXXXX";
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        if (!owner.empty())
            std::ofstream(pattern + "/" + dud::test::kRuntimeFolderOwner) << owner;
        return pattern;
    };
    ASSERT_EQ(leftovers("record", file, run).second, 0);
    const std::string dead = folderOf(run + ".SomeTests." + std::to_string(ended.pid()) + ".3");
    const std::string deadEmpty = folderOf(run + ".SomeTests." + std::to_string(ended.pid()));
    const std::string live = folderOf(run + ".SomeTests." + std::to_string(getpid()) + ".3");
    const std::string elsewhere = folderOf("another.ns.SomeTests." + std::to_string(ended.pid()));
    const std::string unowned = folderOf("");
    std::filesystem::create_directories(dead + "/dud");
    const std::string socket = dead + "/dud/u" + std::to_string(getuid()) + "." + run + ".SomeTests.1.3.win-7.sock";
    touch(socket);

    const auto [out, code] = leftovers("check", file, run);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(socket), std::string::npos) << out;
    for (const std::string& kept : {live, elsewhere, unowned, deadEmpty})
        EXPECT_EQ(out.find(kept), std::string::npos) << kept << "\n" << out;
    EXPECT_FALSE(std::filesystem::exists(dead));   // removed: the next run starts clean
    EXPECT_FALSE(std::filesystem::exists(deadEmpty));
    for (const std::string& kept : {live, elsewhere, unowned}) {
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
        std::filesystem::remove_all(kept);
    }
    EXPECT_EQ(leftovers("check", file, run), std::make_pair(std::string("nothing left behind\n"), 0));
}

// A test process's runtime folder is short however long its TMPDIR: the sockets named after
// its namespace fit a socket path. It names its owner and goes when the process ends.
TEST(Leftovers, ATestProcessRuntimeFolderIsShortWhateverItsTmpdirAndGoesWithIt) {
    const std::string run = dud::platform::namespaceValue() + ".run";
    const std::string base = dud::test::tempDir() + "/" + std::string(60, 'x');
    const std::string seenFile = dud::test::tempDir() + "/runtime.txt";
    std::filesystem::create_directories(base);
    ASSERT_EQ(inTestProcess(run, base, [&] {
                  const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
                  std::string owner;
                  std::getline(std::ifstream(runtime + "/" + dud::test::kRuntimeFolderOwner), owner);
                  std::ofstream(seenFile) << runtime << '\n' << owner << '\n' << dud::platform::namespaceValue() << '\n';
                  return true;
              }),
              0);
    std::ifstream in(seenFile);
    std::string runtime, owner, ns;
    std::getline(in, runtime);
    std::getline(in, owner);
    std::getline(in, ns);
    EXPECT_EQ(runtime.rfind(std::string(dud::test::kRuntimeFolderBase) + "/" + dud::test::kRuntimeFolderPrefix, 0), 0u)
        << runtime;
    EXPECT_LE(runtime.size(), 18u) << runtime;
    EXPECT_EQ(owner, ns);
    EXPECT_EQ(ns.rfind(run + ".", 0), 0u) << ns;
    EXPECT_FALSE(std::filesystem::exists(runtime)) << runtime;
}

// A test process gets a TMPDIR of its own where the check looks; the test main removes it at exit
// when it is empty and leaves it when not, and then the check fails on what is in it.
TEST(Leftovers, EachTestProcessHasItsOwnTemporaryFolderAndWhatItLeavesThereFailsTheCheck) {
    const std::string run = dud::platform::namespaceValue() + ".run";
    const std::string base = dud::test::tempDir() + "/tmpbase";
    const std::string file = dud::test::tempDir() + "/before.txt";
    std::filesystem::create_directories(base);
    ASSERT_EQ(leftovers("record", file, run, base).second, 0);
    for (const bool leave : {false, true}) {
        ASSERT_EQ(inTestProcess(run, base, [&] {
                      const std::string tmp = std::getenv("TMPDIR");
                      const std::string own = base + "/" + dud::test::testTempPrefix() + run + ".LeftoversTests." +
                                              std::to_string(getpid()) + ".";
                      const bool named = tmp.rfind(own, 0) == 0 && std::filesystem::is_directory(tmp) &&
                                         std::filesystem::is_empty(tmp);
                      if (leave)
                          touch(tmp + "/left.txt");
                      return named;
                  }),
                  0)
            << "leave " << leave;
    }
    std::vector<std::filesystem::path> folders;
    for (const auto& e : std::filesystem::directory_iterator(base))
        folders.push_back(e.path());
    ASSERT_EQ(folders.size(), 1u);   // the empty one went at exit
    EXPECT_TRUE(std::filesystem::exists(folders[0] / "left.txt"));

    const auto [out, code] = leftovers("check", file, run, base);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find((folders[0] / "left.txt").string()), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_empty(base));
}
