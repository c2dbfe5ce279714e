#include <platform/Names.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using dud::test::ChildProcess;

namespace {

// The check's output and exit code, run in the namespace `run`.
std::pair<std::string, int> leftovers(const std::string& mode, const std::string& file, const std::string& run) {
    ChildProcess p;
    if (!p.start(DUD_LEFTOVERS, {mode, file}, {"DUD_NAMESPACE=" + run}))
        return {"no start", -1};
    std::string out;
    while (const auto line = p.readLine())
        out += *line + "\n";
    return {out, p.waitExit()};
}

void touch(const std::string& path) {
    std::ofstream(path) << "x";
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
