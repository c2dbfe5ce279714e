#pragma once
// The system's millisecond tick: 32 bits from the monotonic clock, wrapping every ~49.7 days
// like the tick that heartbeats and demand stamps in shared memory are written with.

#include <platform/DudPlatformExport.h>

#include <cstdint>

namespace dud::platform {

DUDPLATFORM_EXPORT uint32_t tickCountMs();

// Milliseconds from `earlier` to `later`, correct across one wrap of the tick.
constexpr uint32_t tickElapsedMs(uint32_t later, uint32_t earlier) { return later - earlier; }

// True when at least `intervalMs` have passed from `since` to `now` (wrap-safe).
constexpr bool tickReached(uint32_t now, uint32_t since, uint32_t intervalMs) {
    return tickElapsedMs(now, since) >= intervalMs;
}

// Monotonic milliseconds that never wrap, for deadlines and waits inside one process.
DUDPLATFORM_EXPORT int64_t monotonicMs();

} // namespace dud::platform
