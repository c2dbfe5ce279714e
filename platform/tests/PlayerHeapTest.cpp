#include <platform/PlayerHeap.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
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

// `measure` run in a child process, so that the rules stay there; its result comes back through a
// pipe (a value-initialised one when the child failed).
template <typename Result, typename Measure>
Result inChild(bool withRules, Measure measure) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (withRules && !dud::platform::usePlayerHeap())
            _exit(2);
        const Result result = measure();
        (void)!write(pipeFds[1], &result, sizeof result);
        _exit(0);
    }
    close(pipeFds[1]);
    Result result {};
    if (read(pipeFds[0], &result, sizeof result) != sizeof result)
        result = Result {};
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

// The heaps there were before and after `threads` threads allocated at once, each holding its
// block until all have one (earlier tests of a program run whole may have left heaps of their own).
struct Heaps {
    int before = -1;
    int after = -1;
};

Heaps heapsAroundThreads(bool withRules, int threads) {
    return inChild<Heaps>(withRules, [threads] {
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
        return heaps;
    });
}

// Many playback threads share the heap: without the rules, threads allocating at the same time
// are given heaps of their own.
TEST(PlayerHeap, ManyThreadsShareTheHeap) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's (run in the Release build)";
    EXPECT_GT(heapsAroundThreads(false, 8).after, dud::platform::kHeapArenas) << "the allocator's own rule";
    const Heaps shared = heapsAroundThreads(true, 8);
    ASSERT_GE(shared.before, 1);
    EXPECT_EQ(shared.after, shared.before) << "no heap made for the threads";
}

// A composition's pattern: two copies of a 1920 x 1200 window's image, written whole and freed,
// once per composition. The page faults of the second to the last composition.
struct Faults {
    bool measured = false;
    long count = 0;
};

Faults faultsOfRepeatedCopies(bool withRules, int compositions) {
    return inChild<Faults>(withRules, [compositions] {
        constexpr size_t kImage = size_t(1920) * 1200 * 4;
        Faults faults;
        for (int i = 0; i < compositions; ++i) {
            rusage before {};
            getrusage(RUSAGE_SELF, &before);
            auto* first = static_cast<char*>(std::malloc(kImage));
            auto* second = static_cast<char*>(std::malloc(kImage));
            if (!first || !second)
                return Faults {};
            std::memset(first, i, kImage);
            std::memset(second, i, kImage);
            // The writes must happen: the blocks are otherwise unused.
            asm volatile("" : : "r"(first), "r"(second) : "memory");
            std::free(second);
            std::free(first);
            rusage after {};
            getrusage(RUSAGE_SELF, &after);
            if (i > 0)
                faults.count += after.ru_minflt - before.ru_minflt;
        }
        faults.measured = true;
        return faults;
    });
}

// The window's copies are reused from the heap: after the first composition they cost no new
// pages. By default they went back to the system after each one and came back a fault a page.
TEST(PlayerHeap, WindowImageCopiesAreReusedWithoutFaults) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's (run in the Release build)";
    constexpr int kCompositions = 10;
    const long imagePages = long(size_t(1920) * 1200 * 4 / size_t(sysconf(_SC_PAGESIZE)));
    const Faults byDefault = faultsOfRepeatedCopies(false, kCompositions);
    ASSERT_TRUE(byDefault.measured);
    EXPECT_GT(byDefault.count, (kCompositions - 1) * imagePages) << "the allocator's own rule";
    const Faults withRules = faultsOfRepeatedCopies(true, kCompositions);
    ASSERT_TRUE(withRules.measured);
    EXPECT_LT(withRules.count, imagePages / 8) << "the copies were taken from the system again";
}

} // namespace
