#include <platform/HeapArenas.h>

#include <malloc.h>

namespace dud::platform {

bool shareHeapArenas() { return mallopt(M_ARENA_MAX, kHeapArenas) == 1; }

} // namespace dud::platform
