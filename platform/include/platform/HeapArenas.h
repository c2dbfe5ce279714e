#pragma once
// The C library's allocator gives threads heaps of their own, up to eight per core. A player's
// many playback threads free pictures, GOPs and packets made on other threads; spread over that
// many heaps, the freed holes are seldom reused, and the players' resident size grew for as long
// as their slots played while the memory in use stayed the same. The players call this first in
// main(), before any thread allocates: all threads share one heap, whose holes are reused.

#include <platform/DudPlatformExport.h>

namespace dud::platform {

constexpr int kHeapArenas = 1;

// True when the allocator took the setting (a sanitizer's allocator ignores it).
DUDPLATFORM_EXPORT bool shareHeapArenas();

} // namespace dud::platform
