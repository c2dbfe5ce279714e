// The monotonic tick and the wall clock.
#include <platform/Tick.h>
#include <platform/WallClock.h>

#include <time.h>

namespace dud::platform {

int64_t monotonicMs() {
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Setting the system time does not move it, so deadlines can rest on it.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t wallClockMs() {
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t tickCountMs() {
    // Wraps after 2^32 ms, about 49.7 days, so compare ticks by unsigned subtraction.
    return static_cast<uint32_t>(monotonicMs());
}

} // namespace dud::platform
