/*
 * Limits malloc's arenas and sets its mmap and trim thresholds; all three are tried even if one
 * fails.
 */
#include <platform/PlayerHeap.h>

#include <malloc.h>

namespace dud::platform {

bool usePlayerHeap() {
    const bool arenas = mallopt(M_ARENA_MAX, kHeapArenas) == 1;
    const bool mmap = mallopt(M_MMAP_THRESHOLD, int(kHeapMmapThreshold)) == 1;
    const bool trim = mallopt(M_TRIM_THRESHOLD, int(kHeapTrimThreshold)) == 1;
    return arenas && mmap && trim;
}

} // namespace dud::platform
