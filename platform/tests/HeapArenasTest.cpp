#include <platform/HeapArenas.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// The heaps the allocator has made so far: one "<heap nr=" element each in its report.
int heapCount() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    const std::string report(text, size);
    std::free(text);
    int count = 0;
    for (size_t at = report.find("<heap nr="); at != std::string::npos; at = report.find("<heap nr=", at + 1))
        ++count;
    return count;
}

// In a child process, so that the setting stays there: `threads` threads allocating at once, each
// holding its block until all have one. The heaps there were before and after (earlier tests of a
// program run whole may have left heaps of their own).
struct Heaps {
    int before = -1;
    int after = -1;
};

Heaps heapsAroundThreads(bool shared, int threads) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (shared && !dud::platform::shareHeapArenas())
            _exit(2);
        Heaps heaps;
        heaps.before = heapCount();
        std::vector<std::thread> pool;
        std::atomic<int> holding {0};
        for (int i = 0; i < threads; ++i)
            pool.emplace_back([&] {
                void* volatile block = std::malloc(4096);
                ++holding;
                while (holding.load() < threads)
                    std::this_thread::yield();
                std::free(block);
            });
        for (std::thread& t : pool)
            t.join();
        heaps.after = heapCount();
        (void)!write(pipeFds[1], &heaps, sizeof heaps);
        _exit(0);
    }
    close(pipeFds[1]);
    Heaps heaps;
    if (read(pipeFds[0], &heaps, sizeof heaps) != sizeof heaps)
        heaps = Heaps {};
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return heaps;
}

// Many playback threads share the heap: without the setting, threads allocating at the same time
// are given heaps of their own.
TEST(HeapArenas, ManyThreadsShareTheHeap) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's (run in the Release build)";
    EXPECT_GT(heapsAroundThreads(false, 8).after, dud::platform::kHeapArenas) << "the allocator's own rule";
    const Heaps shared = heapsAroundThreads(true, 8);
    ASSERT_GE(shared.before, 1);
    EXPECT_EQ(shared.after, shared.before) << "no heap made for the threads";
}

} // namespace
