#include <platform/LargeBlocks.h>

#include <malloc.h>

namespace dud::platform {

bool keepLargeBlocksMapped() {
    // A threshold set by hand is never moved by the allocator again.
    return mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlockBytes)) == 1;
}

} // namespace dud::platform
