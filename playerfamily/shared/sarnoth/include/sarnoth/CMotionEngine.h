#pragma once
// The player family's name for the block motion detector: the console family's class itself
// (same blocks, sampling, hit limit and region rule), so there is one detector in the system.

#include <consoleshared/CMotionEngine.h>

namespace MyLib {
using ::CMotionEngine;
} // namespace MyLib
