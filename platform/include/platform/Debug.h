#pragma once
// The one-line diagnostic output: each call writes one whole line to standard error with a
// single write, so lines of concurrent threads and processes do not interleave.
//
// A peer that makes a program complain cannot flood the output: repeated lines collapse by the
// rule of RepeatCollapser.h, each of the recent few written kDebugRepeatsWritten times in a
// kDebugRepeatWindowMs window and counted after that (the counts still held are written at exit),
// and at most kDebugLinesPerSecond lines are written a second, the rest counted; that count is
// written before the next line that is written.

#include <platform/DudPlatformExport.h>

#include <string_view>

namespace dud::platform {

inline constexpr int kDebugRepeatWindowMs = 1000;
inline constexpr int kDebugRepeatsWritten = 10;
inline constexpr int kDebugLinesPerSecond = 50;

// Writes `line` and a line feed (one is not added twice), unless held back (see above).
DUDPLATFORM_EXPORT void debugLine(std::string_view line);
// Writes `line` once, whatever was written before it: neither collapsed nor dropped. For the few
// lines a reader must find, such as the one line that says why a job failed; it takes its place
// in the second's budget all the same, so the other lines stay bounded.
DUDPLATFORM_EXPORT void debugLineKept(std::string_view line);
// Writes the repeat counts still held back (done at exit as well).
DUDPLATFORM_EXPORT void flushDebugLines();

} // namespace dud::platform
