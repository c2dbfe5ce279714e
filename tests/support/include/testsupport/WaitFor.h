#pragma once
// Polls a condition until it holds or the time runs out, for tests that watch another process.

#include <platform/Tick.h>

#include <chrono>
#include <thread>

namespace dud::test {

// The one bound a test waits on for something that must come: it only catches a hang, so a case
// on a busy machine, under the sanitizers, never meets it. Claims about time are shown by the order
// of events, never by a shorter bound.
inline constexpr int kHangMs = 60'000;
// A product's own time-out that a case sets far past the hang bound, so that a wait which a stop
// or a cancel must cut short shows as a hang when it is not.
inline constexpr int kPastHangMs = 10 * 60'000;

// True as soon as `pred()` is; false when it still is not after `timeoutMs`, which the caller
// checks: a wait that ran out fails its case.
template <typename Pred>
[[nodiscard]] bool waitFor(Pred pred, int timeoutMs = kHangMs, int pollMs = 20) {
    const int64_t end = platform::monotonicMs() + timeoutMs;
    while (platform::monotonicMs() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return pred();
}

} // namespace dud::test
