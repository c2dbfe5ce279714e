#include <platform/HeapArenas.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <atomic>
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
    int count = 0;
    for (std::string s(text, size); s.find("<heap nr=") != std::string::npos; s.erase(0, s.find("<heap nr=") + 1))
        ++count;
    std::free(text);
    return count;
}

// In a fresh process, so that no heap exists before the setting: `threads` threads allocating at
// once, each holding its block until all have one; the number of heaps then.
int heapsAfterThreads(bool shared, int threads) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (shared && !dud::platform::shareHeapArenas())
            _exit(2);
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
        const int count = heapCount();
        (void)!write(pipeFds[1], &count, sizeof count);
        _exit(0);
    }
    close(pipeFds[1]);
    int count = -1;
    if (read(pipeFds[0], &count, sizeof count) != sizeof count)
        count = -1;
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return count;
}

// Many playback threads share the heap: without the setting, threads allocating at the same time
// are given heaps of their own.
TEST(HeapArenas, ManyThreadsShareTheHeap) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's (run in the Release build)";
    EXPECT_GT(heapsAfterThreads(false, 8), dud::platform::kHeapArenas) << "the allocator's own rule";
    const int shared = heapsAfterThreads(true, 8);
    EXPECT_GE(shared, 1);
    EXPECT_LE(shared, dud::platform::kHeapArenas);
}

} // namespace
