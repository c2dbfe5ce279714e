#pragma once
// The waits of one request-and-reply exchange with a peer: each wait at most the caller's time-out,
// and all of them together ending at the exchange's deadline, so a peer that sends a byte now and
// then cannot hold the caller past it. Both HTTP clients time their exchanges with it.

#include <platform/Tick.h>

#include <algorithm>
#include <cstdint>

namespace dud::platform {

class ExchangeClock {
public:
    // A whole exchange of the HTTP clients ends within this many times the caller's time-out.
    static constexpr int32_t kTimeoutFactor = 4;

    // `overallMs` < 0: no deadline. The deadline runs from now.
    ExchangeClock(int32_t waitMs, int64_t overallMs)
        : waitMs_(std::max(0, waitMs)), deadline_(overallMs < 0 ? INT64_MAX : monotonicMs() + overallMs) {}
    // The bound of an exchange under a caller's time-out: kTimeoutFactor times it.
    static ExchangeClock forTimeout(int32_t timeoutMs) {
        return ExchangeClock(timeoutMs, int64_t{kTimeoutFactor} * std::max(0, timeoutMs));
    }
    // The next wait: the time-out, cut to what is left before the deadline (0 once past it).
    int32_t waitMs() const {
        const int64_t left = deadline_ - monotonicMs();
        return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(waitMs_, left)));
    }
    bool inTime() const { return monotonicMs() < deadline_; }
    int64_t deadlineMs() const { return deadline_; }

private:
    int32_t waitMs_;
    int64_t deadline_;
};

} // namespace dud::platform
