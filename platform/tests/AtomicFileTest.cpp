#include "ChildPath.h"

#include <platform/AtomicFile.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using dud::platform::removeStaleTemporaries;
using dud::platform::writeFileAtomically;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(AtomicFile, NewFilesArePrivateAndReplacedFilesKeepTheirMode) {
    const std::string folder = dud::test::tempDir() + "/atomic-mode";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/system.xml";
    ASSERT_TRUE(writeFileAtomically(path, "<root/>", 7));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(path, "<root><A/></root>", 17));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(contents(path), "<root><A/></root>");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"system.xml"});
    EXPECT_FALSE(writeFileAtomically(folder + "/missing/system.xml", "x", 1));
    EXPECT_EQ(contents(path), "<root><A/></root>");
}

// Files that hold passwords: 0600 after every write, whatever mode a copy or a restore left.
TEST(AtomicFile, OwnerOnlyWritesMakeEveryFilePrivate) {
    const std::string folder = dud::test::tempDir() + "/atomic-private";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/system.xml";
    for (const mode_t before : {mode_t(0), mode_t(0644), mode_t(0666), mode_t(0400), mode_t(0600)}) {
        std::filesystem::remove(path);
        if (before) {
            ASSERT_TRUE(writeFileAtomically(path, "old", 3));
            ASSERT_EQ(::chmod(path.c_str(), before), 0);
        }
        ASSERT_TRUE(writeFileAtomically(path, "<root/>", 7, dud::platform::FileAccess::OwnerOnly)) << before;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << before;
        EXPECT_EQ(contents(path), "<root/>");
    }
}

// A writer killed at any moment leaves the old or the new contents, whole, and no other copy once
// the next program starts.
TEST(AtomicFile, AWriterKilledMidSaveLeavesNoCopyBehind) {
    const std::string folder = dud::test::tempDir() + "/atomic-kill";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/system.xml";
    std::mt19937 rng(11);
    for (int round = 0; round < 8; ++round) {
        dud::test::ChildProcess writer;
        ASSERT_TRUE(writer.start(childProgram(), {"save", path, "3000000"}));
        ASSERT_TRUE(writer.waitForLine("saving"));
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 80));
        writer.kill(SIGKILL);
        ASSERT_EQ(writer.waitExit(), 128 + SIGKILL);
        const std::string text = contents(path);
        if (!text.empty()) {
            ASSERT_EQ(text.size(), 3000000u) << round;
            EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "one whole version";
        }
        removeStaleTemporaries(path);   // what the next start does
        const auto names = namesIn(folder);
        EXPECT_TRUE(names.empty() || names == std::vector<std::string>{"system.xml"}) << names.size();
    }
}
