#pragma once
// Polls a condition until it holds or the time runs out, for tests that watch another process.

#include <platform/Tick.h>

#include <chrono>
#include <thread>

namespace dud::test {

// True as soon as `pred()` is; false when it still is not after `timeoutMs`.
template <typename Pred>
bool waitFor(Pred pred, int timeoutMs, int pollMs = 20) {
    const int64_t end = platform::monotonicMs() + timeoutMs;
    while (platform::monotonicMs() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return pred();
}

} // namespace dud::test
