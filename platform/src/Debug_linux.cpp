#include <platform/Debug.h>
#include <platform/DebugRestart.h>

#include <platform/RepeatCollapser.h>
#include <platform/Tick.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>

namespace dud::platform {

namespace {

void writeLine(std::string out) {
    if (out.empty() || out.back() != '\n')
        out += '\n';
    const char* p = out.data();
    size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// What was held back, so that a peer that makes us complain cannot flood the output.
struct Limiter {
    std::mutex mutex;          // guards the fields below
    RepeatCollapser repeats {kDebugRepeatWindowMs, RepeatCollapser::kRecentLines, kDebugRepeatsWritten};
    int64_t windowStart = 0;
    int linesInWindow = 0;
    uint64_t dropped = 0;      // lines held back by the budget since the last one written
};

Limiter& limiter() {
    // Never destroyed: lines may come from static destructors.
    static Limiter* l = [] {
        auto* made = new Limiter;
        std::atexit(flushDebugLines);
        return made;
    }();
    return *l;
}

std::string withoutLineFeeds(std::string_view line) {
    while (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return std::string(line);
}

// Under the limiter's lock: `text` within the second's budget (a kept line past it too), after
// the count of the lines the budget dropped.
void writeBudgeted(Limiter& l, std::string text, bool kept) {
    const int64_t now = monotonicMs();
    if (now - l.windowStart >= 1000) {
        l.windowStart = now;
        l.linesInWindow = 0;
    }
    if (!kept && l.linesInWindow >= kDebugLinesPerSecond) {
        ++l.dropped;
        return;
    }
    if (l.dropped > 0) {
        writeLine('(' + std::to_string(l.dropped) + " diagnostic lines dropped)");
        l.dropped = 0;
        ++l.linesInWindow;
    }
    writeLine(std::move(text));
    ++l.linesInWindow;
}

} // namespace

void debugLine(std::string_view line) {
    Limiter& l = limiter();
    std::lock_guard lock(l.mutex);
    for (std::string& out : l.repeats.take(withoutLineFeeds(line), monotonicMs()))
        writeBudgeted(l, std::move(out), false);
}

void debugLineKept(std::string_view line) {
    Limiter& l = limiter();
    std::lock_guard lock(l.mutex);
    writeBudgeted(l, withoutLineFeeds(line), true);
}

void flushDebugLines() {
    Limiter& l = limiter();
    std::lock_guard lock(l.mutex);
    for (std::string& out : l.repeats.flush())
        writeBudgeted(l, std::move(out), false);
}

void restartDebugLines() {
    Limiter& l = limiter();
    std::lock_guard lock(l.mutex);
    for (std::string& out : l.repeats.flush())
        writeBudgeted(l, std::move(out), true);
    if (l.dropped > 0) {
        writeLine("(" + std::to_string(l.dropped) + " diagnostic lines dropped)");
        l.dropped = 0;
    }
    l.windowStart = 0;
    l.linesInWindow = 0;
}

} // namespace dud::platform
