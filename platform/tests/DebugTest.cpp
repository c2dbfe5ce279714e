// The diagnostic lines' limits, and the one rule by which our logs collapse repeated lines: each
// case of the rule a sequence of lines logged at given times, and the lines written for them (with
// what is left at the end).
#include <platform/Debug.h>
#include <platform/DebugRestart.h>
#include <platform/RepeatCollapser.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using dud::platform::debugLine;
using dud::platform::debugLineKept;
using dud::platform::RepeatCollapser;

namespace {

struct Logged {
    const char* line;
    int64_t atMs;
};

// The lines written to standard error while `work` runs (counts held from before written first).
std::vector<std::string> stderrLinesOf(const std::function<void()>& work) {
    dud::platform::flushDebugLines();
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

TEST(RepeatCollapser, WritesARepeatedLineOnceWithItsCount) {
    constexpr int64_t kWindowMs = 1000;
    const struct {
        const char* name;
        std::vector<Logged> logged;
        std::vector<std::string> written;   // then at the end
        int perWindow = 1;                  // writings of a line a window
    } cases[] = {
        {"distinct lines", {{"a", 0}, {"b", 1}, {"c", 2}}, {"a", "b", "c"}},
        {"one repeat", {{"a", 0}, {"a", 1}}, {"a", "a (repeated 1 time)"}},
        {"a run, then another line",
         {{"a", 0}, {"a", 1}, {"a", 2}, {"b", 3}},
         {"a", "b", "a (repeated 2 times)"}},
        {"a loop of two lines", {{"a", 0}, {"b", 1}, {"a", 2}, {"b", 3}, {"a", 4}},
         {"a", "b", "b (repeated 1 time)", "a (repeated 2 times)"}},
        {"a count at the end of each window while it repeats",
         {{"a", 0}, {"a", 500}, {"a", 999}, {"a", 1000}, {"a", 1500}, {"a", 2100}},
         {"a", "a (repeated 2 times)", "a (repeated 2 times)", "a (repeated 1 time)"}},
        {"a line that stopped repeating is written anew after its window",
         {{"a", 0}, {"b", 1500}, {"a", 1600}},
         {"a", "b", "a"}},
        {"a line that repeated, then stopped, has its count at the next line",
         {{"a", 0}, {"a", 10}, {"b", 5000}},
         {"a", "a (repeated 1 time)", "b"}},
        {"two writings a window, then a count",
         {{"a", 0}, {"a", 1}, {"a", 2}, {"b", 3}, {"a", 4}, {"c", 1000}},
         {"a", "a", "b", "a (repeated 2 times)", "c"},
         2},
        {"the count stands for one writing in the next window",
         {{"a", 0}, {"a", 1}, {"a", 2}, {"a", 1000}, {"a", 1001}, {"a", 1002}},
         {"a", "a", "a (repeated 1 time)", "a", "a (repeated 2 times)"},
         2},
    };
    for (const auto& c : cases) {
        RepeatCollapser collapser(kWindowMs, 4, c.perWindow);
        std::vector<std::string> written;
        for (const Logged& l : c.logged)
            for (std::string& line : collapser.take(l.line, l.atMs))
                written.push_back(std::move(line));
        for (std::string& line : collapser.flush())
            written.push_back(std::move(line));
        EXPECT_EQ(written, c.written) << c.name;
    }
}

TEST(RepeatCollapser, KeepsAFloodToALineAWindowAndRemembersOnlyTheRecentLines) {
    // 200,000 repeats over ten windows cost eleven lines.
    RepeatCollapser flood(1000, 4);
    size_t lines = 0;
    for (int64_t i = 0; i < 200'000; ++i)
        lines += flood.take("g_pollable_input_stream_read_nonblocking: assertion failed", i / 20).size();
    lines += flood.flush().size();
    EXPECT_EQ(lines, 11u);

    // Past the lines remembered, the least recent goes, its count written first.
    RepeatCollapser few(1000, 2);
    std::vector<std::string> written;
    for (const char* line : {"a", "a", "b", "c", "a"})
        for (std::string& out : few.take(line, 0))
            written.push_back(std::move(out));
    EXPECT_EQ(written, (std::vector<std::string> {"a", "b", "a (repeated 1 time)", "c", "a"}));
}

// A peer that makes a program say the same thing over and over, or two things in turn: the
// diagnostic lines collapse by the same rule.
TEST(DebugLine, RepeatedLinesAreCountedNotWritten) {
    const std::string one = "MessageEndpoint: dropped a malformed message", other = "MessageEndpoint: peer gone";
    const auto lines = stderrLinesOf([&] {
        for (int i = 0; i < 1000; ++i)
            debugLine(one);
        for (int i = 0; i < 1000; ++i)
            debugLine(i % 2 ? one : other);
        debugLine("something else");
        dud::platform::flushDebugLines();
    });
    EXPECT_LT(lines.size(), size_t(dud::platform::kDebugLinesPerSecond));
    uint64_t seenOne = 0, seenOther = 0;
    for (const std::string& line : lines) {
        seenOne += line == one ? 1 : countIn(line, "MessageEndpoint: dropped a malformed message \\(repeated (\\d+) times?\\)");
        seenOther += line == other ? 1 : countIn(line, "MessageEndpoint: peer gone \\(repeated (\\d+) times?\\)");
    }
    EXPECT_EQ(seenOne, 1500u) << "every repeat is accounted for";
    EXPECT_EQ(seenOther, 500u) << "every repeat is accounted for";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "something else"), 1);
}

// A peer that makes a program say a different thing each time: the flood is cut to the budget
// with a count, and the line after it is written after that count, once the next second begins or
// at once when it is a kept line (the one that says why a job failed).
TEST(DebugLine, AFloodOfDifferentLinesIsCutToABudgetWithACount) {
    const struct {
        const char* after;
        bool kept;
        int pauseMs;
    } cases[] = {
        {"Backup: /b/VCH002.img not backed up: cancelled", true, 0},
        // Last, so that the tests after this one start with the budget of a new second.
        {"after the flood", false, 1100},
    };
    for (const auto& c : cases) {
        // Each flood begins with the budget of a second of its own, not what the one before left.
        if (&c != &cases[0])
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const auto lines = stderrLinesOf([&] {
            for (int i = 0; i < 10000; ++i)
                debugLine("peer " + std::to_string(i) + " refused");
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            (c.kept ? debugLineKept : debugLine)(c.after);
        });
        ASSERT_GE(lines.size(), 3u) << c.after;
        EXPECT_LE(lines.size(), size_t(2 * dud::platform::kDebugLinesPerSecond + 3)) << c.after;
        uint64_t written = 0, dropped = 0;
        for (const std::string& line : lines) {
            if (line.rfind("peer ", 0) == 0)
                ++written;
            dropped += countIn(line, R"(\((\d+) diagnostic lines dropped\))");
        }
        EXPECT_EQ(written + dropped, 10000u) << c.after;
        EXPECT_GT(dropped, 0u) << c.after;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.after), 1) << c.after;
        EXPECT_EQ(lines.back(), c.after);
    }
}

// What one case wrote holds nothing back in the next: a restart writes the counts held, and the
// lines after it are written as in a new process, a repeat of a line written before as well as a
// line past the second's budget.
TEST(DebugLine, ARestartWritesWhatIsHeldAndForgetsRepeatsAndBudget) {
    constexpr int kRepeats = 3 * dud::platform::kDebugRepeatsWritten;
    const auto lines = stderrLinesOf([] {
        for (int i = 0; i < kRepeats; ++i)
            debugLine("the same complaint");
        dud::platform::restartDebugLines();
        debugLine("the same complaint");
        for (int i = 0; i < 2 * dud::platform::kDebugLinesPerSecond; ++i)
            debugLine("complaint " + std::to_string(i));
        dud::platform::restartDebugLines();
        debugLine("a new complaint");
    });
    const std::string counted = "the same complaint (repeated " +
                                std::to_string(kRepeats - dud::platform::kDebugRepeatsWritten) + " times)";
    const auto at = std::find(lines.begin(), lines.end(), counted);
    ASSERT_NE(at, lines.end()) << "the repeats held are written";
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), "the same complaint") << "a repeat of a line written before the restart";
    uint64_t dropped = 0;
    for (const std::string& line : lines)
        dropped += countIn(line, R"(\((\d+) diagnostic lines dropped\))");
    EXPECT_GT(dropped, 0u) << "the count of the dropped lines is written";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "a new complaint") << "past the budget the lines before the restart used";
}
