#pragma once
// The C library allocator's rules for the players, set first in their main() before any thread
// allocates.
// - One heap for all threads. By default threads get heaps of their own, up to eight per core. The
//   playback threads free pictures, GOPs and packets made on other threads; spread over that many
//   heaps the holes were seldom reused, and the resident size grew for as long as slots played.
// - Large blocks stay in the heap once freed. Each composition of a window with OpenGL children
//   copies the window's image twice. By default those copies were returned to the system after
//   use and taken back, page by page, at the next composition: a fault per page, which made
//   compositions several times dearer at random (by the heap's history).

#include <platform/DudPlatformExport.h>

#include <cstddef>

namespace dud::platform {

constexpr int kHeapArenas = 1;
// Blocks below this come from the heap: a 3840 x 2160 window's image (33.2 MB) is one. It is
// the largest value the allocator takes.
constexpr size_t kHeapMmapThreshold = size_t(32) << 20;
// Free space at the heap's top kept for reuse: two such images.
constexpr size_t kHeapTrimThreshold = size_t(64) << 20;

// True when the allocator took every rule (a sanitizer's allocator ignores them).
DUDPLATFORM_EXPORT bool usePlayerHeap();

} // namespace dud::platform
