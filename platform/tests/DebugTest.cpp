#include <platform/Debug.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using dud::platform::debugLine;

namespace {

// The lines written to standard error while `work` runs.
std::vector<std::string> stderrLinesOf(const std::function<void()>& work) {
    const std::string path = dud::test::tempDir() + "/debug-lines.txt";
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    work();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The number in "(<prefix><n><suffix>", 0 when the line is not one.
uint64_t countIn(const std::string& line, const std::string& pattern) {
    std::smatch m;
    return std::regex_match(line, m, std::regex(pattern)) ? std::stoull(m[1]) : 0;
}

} // namespace

// A peer that makes a program say the same thing over and over.
TEST(DebugLine, ARepeatedLineIsCountedNotWritten) {
    const auto lines = stderrLinesOf([] {
        for (int i = 0; i < 10000; ++i)
            debugLine("MessageEndpoint: dropped a malformed message");
        debugLine("something else");
    });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LT(lines.size(), 40u);
    uint64_t seen = 0;
    for (const std::string& line : lines) {
        if (line == "MessageEndpoint: dropped a malformed message")
            ++seen;
        seen += countIn(line, R"(\(the line "MessageEndpoint: dropped a malformed message" came (\d+) more times\))");
    }
    EXPECT_EQ(seen, 10000u) << "every repeat is accounted for";
    EXPECT_EQ(lines.back(), "something else");
}

// A peer that makes a program say a different thing each time.
TEST(DebugLine, AFloodOfDifferentLinesIsCutToABudgetWithACount) {
    const auto lines = stderrLinesOf([] {
        for (int i = 0; i < 10000; ++i)
            debugLine("peer " + std::to_string(i) + " refused");
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        debugLine("after the flood");
    });
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LE(lines.size(), size_t(2 * dud::platform::kDebugLinesPerSecond + 2));
    uint64_t written = 0, dropped = 0;
    for (const std::string& line : lines) {
        if (line.rfind("peer ", 0) == 0)
            ++written;
        dropped += countIn(line, R"(\((\d+) diagnostic lines dropped\))");
    }
    EXPECT_EQ(written + dropped, 10000u);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(lines.back(), "after the flood");
}
