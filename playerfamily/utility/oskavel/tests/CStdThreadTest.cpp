#include <oskavel/CStdThread.h>

#include <platform/Tick.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using MyLib::CStdThread;
using MyLib::DWORD;

namespace {
struct Steps {
    std::atomic<int> calls {0};
    std::atomic<int64_t> lastCallMs {0};
    DWORD waitMs = 0;
};

DWORD step(void* data) {
    auto* s = static_cast<Steps*>(data);
    const DWORD waitMs = s->waitMs;
    s->lastCallMs = dud::platform::monotonicMs();
    // Counted last: whoever sees the count sees every touch of this call (an abandoned thread's
    // steps are freed once the test has seen it).
    ++s->calls;
    return waitMs;
}

struct Counting : CStdThread {
    std::atomic<int> runs {0};
    ~Counting() override { m_F_n_CloseThread(dud::test::kHangMs); }
    DWORD m_F_n_ThredRun() override {
        ++runs;
        return 10;
    }
};
} // namespace

TEST(MyLibStdThread, CountedThreadWaitsAfterEveryRunTheLastIncluded) {
    auto steps = std::make_shared<Steps>();
    steps->waitMs = 300;
    CStdThread thread;
    const int64_t start = dud::platform::monotonicMs();
    ASSERT_EQ(thread.m_F_n_CreaetThreadByCount(2, step, steps.get()), 1);
    ASSERT_TRUE(dud::test::waitFor([&] { return steps->calls == 2; }, dud::test::kHangMs));
    // The thread is still in its last wait right after the second call.
    EXPECT_EQ(thread.m_F_n_CloseThread(dud::test::kHangMs), 0);
    EXPECT_GE(dud::platform::monotonicMs() - start, 2 * 300 - 20);
    EXPECT_GE(dud::platform::monotonicMs() - steps->lastCallMs, 300 - 20);
    EXPECT_EQ(steps->calls, 2);
}

TEST(MyLibStdThread, StopTakesEffectAfterTheCurrentWait) {
    auto steps = std::make_shared<Steps>();
    steps->waitMs = 600;
    CStdThread thread;
    ASSERT_EQ(thread.m_F_n_CreaetThread(step, steps.get()), 1);
    ASSERT_TRUE(dud::test::waitFor([&] { return steps->calls == 1; }, dud::test::kHangMs));
    const int64_t stopAt = dud::platform::monotonicMs();
    EXPECT_EQ(thread.m_F_n_CloseThread(dud::test::kHangMs), 0);
    EXPECT_GE(dud::platform::monotonicMs() - steps->lastCallMs, 600 - 20);
    EXPECT_GE(dud::platform::monotonicMs(), stopAt);
    EXPECT_EQ(steps->calls, 1);
}

TEST(MyLibStdThread, ALongWaitIsAbandonedOnCloseNeverKilledAndNeverCalledAgain) {
    auto steps = std::make_shared<Steps>();
    steps->waitMs = 1500;
    {
        CStdThread thread;
        ASSERT_EQ(thread.m_F_n_CreaetThread(step, steps.get()), 1);
        ASSERT_TRUE(dud::test::waitFor([&] { return steps->calls == 1; }, dud::test::kHangMs));
        EXPECT_EQ(thread.m_F_n_CloseThread(100), 1);   // had to be abandoned
        EXPECT_EQ(thread.m_F_n_CloseThread(100), 0);   // nothing left to close
    }
    // The abandoned thread finishes its wait and ends without another call.
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_EQ(steps->calls, 1);
}

TEST(MyLibStdThread, NullStepRunsTheVirtualStep) {
    Counting thread;
    ASSERT_EQ(thread.m_F_n_CreaetThread(nullptr, nullptr), 1);
    EXPECT_TRUE(dud::test::waitFor([&] { return thread.runs >= 3; }, dud::test::kHangMs));
    EXPECT_EQ(thread.m_F_n_CloseThread(dud::test::kHangMs), 0);
    EXPECT_EQ(CStdThread().m_F_n_ThredRun(), 1000u);
}
