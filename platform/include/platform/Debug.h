#pragma once
// The one-line diagnostic output: each call writes one whole line to standard error with a
// single write, so lines of concurrent threads and processes do not interleave.

#include <platform/DudPlatformExport.h>

#include <string_view>

namespace dud::platform {

// Writes `line` and a line feed (one is not added twice).
DUDPLATFORM_EXPORT void debugLine(std::string_view line);

} // namespace dud::platform
