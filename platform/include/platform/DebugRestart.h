#pragma once
// A new start for the diagnostic lines' limits (Debug.h), for a test harness between cases.

#include <platform/DudPlatformExport.h>

namespace dud::platform {

// Writes what is held back (the repeat counts, the count of dropped lines) and starts afresh, as
// in a new process: no line remembered, the second's budget whole. The test main calls it as each
// case starts, so a case's lines do not depend on what the cases before it wrote.
DUDPLATFORM_EXPORT void restartDebugLines();

} // namespace dud::platform
