#pragma once
// The client's finish callback as the tests watch it: a plain function, so what it was last called
// with, and how often, is kept once for the process (a test sets `calls` to 0 before it starts).

#include <atomic>
#include <cstdint>

namespace dud::test {

struct FinishedCalls {
    std::atomic<int> result {0};
    std::atomic<uint32_t> value2 {0};
    std::atomic<uint32_t> value1 {0};
    std::atomic<int> calls {0};
};

inline FinishedCalls g_finished;

inline void onFinished(int result, uint32_t value2, uint32_t value1) {
    g_finished.result = result;
    g_finished.value2 = value2;
    g_finished.value1 = value1;
    ++g_finished.calls;
}

} // namespace dud::test
