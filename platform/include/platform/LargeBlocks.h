#pragma once
// The C library's allocator gives a block of 128 KiB or more pages of its own at first, but raises
// that threshold to the size of each such block freed; from then on pictures, GOPs and packets
// passing through a player's many playback threads come from the per-thread heaps, whose freed
// holes stay resident: the players' resident size grew for as long as their slots played. The
// players call this first in main(): large blocks keep pages of their own, handed back when freed.

#include <platform/DudPlatformExport.h>

namespace dud::platform {

constexpr unsigned kLargeBlockBytes = 128 * 1024;   // the allocator's own first threshold

// True when the allocator took the setting (a sanitizer's allocator ignores it).
DUDPLATFORM_EXPORT bool keepLargeBlocksMapped();

} // namespace dud::platform
