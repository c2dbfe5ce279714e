#include <platform/Debug.h>

#include <platform/Tick.h>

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
    std::string last;          // the last line written
    int64_t lastRunStart = 0;  // when `last` began its current run of writings
    int writtenInRun = 0;      // writings of `last` since then
    uint64_t repeats = 0;      // of `last`, held back since it was written
    int64_t windowStart = 0;
    int linesInWindow = 0;
    uint64_t dropped = 0;      // other lines held back in earlier windows
};

Limiter& limiter() {
    static Limiter* l = new Limiter;   // never destroyed: lines may come from static destructors
    return *l;
}

} // namespace

void debugLine(std::string_view line) {
    Limiter& l = limiter();
    std::lock_guard lock(l.mutex);
    const int64_t now = monotonicMs();
    std::string text(line);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    const bool again = text == l.last;
    if (again && now - l.lastRunStart < kDebugRepeatWindowMs && l.writtenInRun >= kDebugRepeatsWritten) {
        ++l.repeats;
        return;
    }
    if (now - l.windowStart >= 1000) {
        l.windowStart = now;
        l.linesInWindow = 0;
    }
    if (l.linesInWindow >= kDebugLinesPerSecond) {
        ++l.dropped;
        return;
    }
    if (l.dropped > 0) {
        writeLine("(" + std::to_string(l.dropped) + " diagnostic lines dropped)");
        l.dropped = 0;
        ++l.linesInWindow;
    }
    if (l.repeats > 0) {
        writeLine("(the line \"" + l.last + "\" came " + std::to_string(l.repeats) + " more times)");
        l.repeats = 0;
        ++l.linesInWindow;
    }
    writeLine(text);
    ++l.linesInWindow;
    if (!again || now - l.lastRunStart >= kDebugRepeatWindowMs) {
        l.lastRunStart = now;
        l.writtenInRun = 0;
    }
    ++l.writtenInRun;
    l.last = std::move(text);
}

} // namespace dud::platform
