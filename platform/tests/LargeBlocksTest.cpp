#include <platform/LargeBlocks.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

// Large blocks keep pages of their own however large a block freed before them: by the
// allocator's own rule the threshold follows each large block freed, and blocks below it came
// from the heaps from then on.
TEST(LargeBlocks, ABlockFreedDoesNotMoveLaterLargeBlocksIntoTheHeap) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's (run in the Release build)";
    ASSERT_TRUE(dud::platform::keepLargeBlocksMapped());
    void* volatile freed = std::malloc(8u << 20);
    std::free(freed);
    struct Case {
        size_t bytes;
        bool mapped;
    };
    for (const Case& c : {Case {dud::platform::kLargeBlockBytes, true}, Case {1u << 20, true}, Case {6u << 20, true},
                          Case {dud::platform::kLargeBlockBytes / 2, false}}) {
        SCOPED_TRACE(c.bytes);
        const size_t before = mallinfo2().hblkhd;
        void* volatile block = std::malloc(c.bytes);
        const size_t after = mallinfo2().hblkhd;
        std::free(block);
        EXPECT_EQ(after >= before + c.bytes, c.mapped);
        EXPECT_EQ(mallinfo2().hblkhd, before) << "handed back when freed";
    }
}

} // namespace
