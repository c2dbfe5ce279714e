#pragma once
// The one-line diagnostic output: each call writes one whole line to standard error with a
// single write, so lines of concurrent threads and processes do not interleave.
//
// A peer that makes a program complain cannot flood the output: a line that repeats the one
// before it is written kDebugRepeatsWritten times in a kDebugRepeatWindowMs window and counted
// after that, and at most kDebugLinesPerSecond lines are written a second, the rest counted; the
// counts are written before the next line that is written.

#include <platform/DudPlatformExport.h>

#include <cstdint>
#include <string_view>

namespace dud::platform {

inline constexpr int kDebugRepeatWindowMs = 1000;
inline constexpr int kDebugRepeatsWritten = 10;
inline constexpr int kDebugLinesPerSecond = 50;

// Writes `line` and a line feed (one is not added twice), unless held back (see above).
DUDPLATFORM_EXPORT void debugLine(std::string_view line);

} // namespace dud::platform
