#pragma once
// The wall clock, read in one place so that every reading of the system time goes through the
// platform layer.

#include <platform/DudPlatformExport.h>

#include <cstdint>

namespace dud::platform {

// UTC milliseconds since 1970, one reading (seconds and milliseconds belong together). It jumps
// when the system time is set: never for waits or time-outs (use monotonicMs()).
DUDPLATFORM_EXPORT int64_t wallClockMs();

} // namespace dud::platform
