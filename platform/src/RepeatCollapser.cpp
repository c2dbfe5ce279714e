#include <platform/RepeatCollapser.h>

#include <algorithm>

namespace dud::platform {

std::string RepeatCollapser::counted(const Recent& r) {
    return r.line + " (repeated " + std::to_string(r.held) + (r.held == 1 ? " time)" : " times)");
}

std::vector<std::string> RepeatCollapser::take(std::string_view line, int64_t nowMs) {
    std::vector<std::string> out;
    // Windows that ended: a line still repeating starts a new one with its count written, a line
    // that did not repeat is forgotten.
    for (auto it = recent_.begin(); it != recent_.end();) {
        if (nowMs - it->sinceMs < windowMs_) {
            ++it;
        } else if (it->held > 0) {
            out.push_back(counted(*it));
            it->sinceMs = nowMs;
            it->held = 0;
            it->written = 1;   // the count stands for one writing in the new window
            ++it;
        } else {
            it = recent_.erase(it);
        }
    }
    const auto seen = std::find_if(recent_.begin(), recent_.end(), [&](const Recent& r) { return r.line == line; });
    if (seen != recent_.end()) {
        Recent again = std::move(*seen);
        if (again.written < writtenPerWindow_) {
            ++again.written;
            out.emplace_back(line);
        } else {
            ++again.held;
        }
        recent_.erase(seen);
        recent_.push_back(std::move(again));
        return out;
    }
    out.emplace_back(line);
    recent_.push_back({std::string(line), nowMs});
    if (recent_.size() > recentLines_) {
        if (recent_.front().held > 0)
            out.insert(out.end() - 1, counted(recent_.front()));
        recent_.erase(recent_.begin());
    }
    return out;
}

std::vector<std::string> RepeatCollapser::flush() {
    std::vector<std::string> out;
    for (const Recent& r : recent_)
        if (r.held > 0)
            out.push_back(counted(r));
    recent_.clear();
    return out;
}

} // namespace dud::platform
