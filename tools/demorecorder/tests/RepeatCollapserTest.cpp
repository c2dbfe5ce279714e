// How the demo recorder's log collapses lines that libraries repeat: each case a sequence of lines
// logged at given times, and the lines written for them (with what is left at the end).
#include "RepeatCollapser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dud::demorecorder::RepeatCollapser;

struct Logged {
    const char* line;
    int64_t atMs;
};

TEST(RepeatCollapser, WritesARepeatedLineOnceWithItsCount) {
    constexpr int64_t kWindowMs = 1000;
    const struct {
        const char* name;
        std::vector<Logged> logged;
        std::vector<std::string> written;   // then at the end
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
    };
    for (const auto& c : cases) {
        RepeatCollapser collapser(kWindowMs, 4);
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

} // namespace
