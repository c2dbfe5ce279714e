#pragma once
// The one rule by which our logs collapse repeated lines (the diagnostic lines of Debug.h and the
// demo recorder's library lines alike, each with its own bounds): a line is written at most a
// given number of times a window (once by default), and its further repeats are counted and
// written as one line, "<line> (repeated N times)", when the line's window ends (at the first line
// logged after it) or at the end. A line repeating for good so costs a few lines a window. Lines
// written in turn (a loop of a few) collapse alike: the most recent few distinct lines are
// remembered.

#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dud::platform {

class DUDPLATFORM_EXPORT RepeatCollapser {
public:
    static constexpr int64_t kWindowMs = 10'000;
    static constexpr size_t kRecentLines = 16;

    explicit RepeatCollapser(int64_t windowMs = kWindowMs, size_t recentLines = kRecentLines, int writtenPerWindow = 1)
        : windowMs_(windowMs), recentLines_(recentLines), writtenPerWindow_(writtenPerWindow) {}

    // What to write, in order, for `line` (without its line feed) logged at `nowMs` (monotonic).
    std::vector<std::string> take(std::string_view line, int64_t nowMs);
    // The counts still held back, as lines to write (the least recently logged first): at the end.
    std::vector<std::string> flush();

private:
    struct Recent {
        std::string line;
        int64_t sinceMs;     // its window's start
        int written = 1;     // in this window
        uint64_t held = 0;   // repeats not written
    };
    static std::string counted(const Recent& r);

    int64_t windowMs_;
    size_t recentLines_;
    int writtenPerWindow_;
    std::vector<Recent> recent_;   // least recently logged first
};

} // namespace dud::platform
