#include <common/CStdThread.h>

#include <platform/Tick.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using dud::platform::monotonicMs;

namespace {

struct Probe {
    std::atomic<int> calls {0};
    std::atomic<int64_t> firstCallMs {0};
    std::atomic<int64_t> lastReturnMs {0};
    uint32_t waitMs = 0;
    // The call that asks for `lastWaitMs` instead (0: none), to show a wait that is never made.
    int lastCall = 0;
    uint32_t lastWaitMs = 0;
    std::atomic<bool> release {false};   // for steps that block
};

uint32_t countingStep(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    const int call = ++p->calls;
    if (call == 1)
        p->firstCallMs = monotonicMs();
    p->lastReturnMs = monotonicMs();
    return call == p->lastCall ? p->lastWaitMs : p->waitMs;
}

uint32_t blockingStep(void* arg) {
    auto* p = static_cast<Probe*>(arg);
    ++p->calls;
    const int64_t until = monotonicMs() + 30000;
    while (!p->release && monotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1000;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 3000) {
    const int64_t until = monotonicMs() + timeoutMs;
    while (!done() && monotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST(CStdThread, StopDuringALongWaitEndsTheThreadAtOnce) {
    Probe p;
    p.waitMs = 60000;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &p), 1);
    ASSERT_TRUE(waitFor([&] { return p.calls == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int64_t before = monotonicMs();
    EXPECT_EQ(t.m_F_n_CloseThread(30000), 0);
    EXPECT_LT(monotonicMs() - before, 20000);   // not the rest of the minute
    EXPECT_EQ(p.calls, 1);
    EXPECT_FALSE(t.m_F_b_IsCreate());
}

TEST(CStdThread, ZeroWaitCallsAgainAtOnceUntilStopped) {
    Probe p;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &p), 1);
    EXPECT_TRUE(waitFor([&] { return p.calls > 200; }));
    t.m_S_SetStopFlag();
    EXPECT_EQ(t.m_F_n_CloseThread(3000), 0);
    const int after = p.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(p.calls, after);
}

TEST(CStdThread, ShortWaitIsSleptInOnePiece) {
    Probe p;
    p.waitMs = 40;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &p), 1);
    ASSERT_TRUE(waitFor([&] { return p.calls == 1; }));
    t.m_S_SetStopFlag();
    EXPECT_EQ(t.m_F_n_CloseThread(3000), 0);
    // The thread ended only after its 40 ms, and did not call the step again.
    EXPECT_GE(monotonicMs() - p.lastReturnMs, 38);
    EXPECT_EQ(p.calls, 1);
}

TEST(CStdThread, CountedThreadCallsExactlyAndWaitsOnlyBetweenCalls) {
    struct Case { int32_t count; int calls; };
    for (const Case c : {Case {3, 3}, Case {0, 1}, Case {-5, 1}, Case {1, 1}}) {
        Probe p;
        p.waitMs = 100;
        // The last call asks for a minute: a thread that made that wait would not end in time.
        p.lastCall = c.calls;
        p.lastWaitMs = 60000;
        CStdThread t;
        const int64_t start = monotonicMs();
        ASSERT_EQ(t.m_F_n_CreaetThreadByCount(c.count, countingStep, &p), 1);
        ASSERT_TRUE(waitFor([&] { return !t.m_F_b_IsCreate(); }, 20000)) << c.count;
        const int64_t took = monotonicMs() - start;
        EXPECT_EQ(p.calls, c.calls) << c.count;
        EXPECT_GE(took, (c.calls - 1) * 100 - 2) << c.count;
        EXPECT_EQ(t.m_F_n_CloseThread(100), 0);   // IsCreate tidied the handle up
    }
}

TEST(CStdThread, CloseAbandonsAThreadThatDoesNotStopAndReportsIt) {
    Probe p;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(blockingStep, &p), 1);
    ASSERT_TRUE(waitFor([&] { return p.calls == 1; }));
    testing::internal::CaptureStderr();
    const int64_t before = monotonicMs();
    EXPECT_EQ(t.m_F_n_CloseThread(300), 1);
    const int64_t took = monotonicMs() - before;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 295);
    EXPECT_LT(took, 20000);   // not the blocked step's 30 s
    EXPECT_NE(err.find("m_F_n_CloseThread force vm_hThread = 0x"), std::string::npos) << err;
    EXPECT_NE(err.find(", TIMEOUT = 300"), std::string::npos) << err;
    EXPECT_FALSE(t.m_F_b_IsCreate());

    // The object is usable again while the abandoned step still runs; that step, once it
    // returns, is never called again.
    Probe q;
    q.waitMs = 5;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &q), 1);
    EXPECT_TRUE(waitFor([&] { return q.calls >= 3; }));
    p.release = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(p.calls, 1);
    EXPECT_EQ(t.m_F_n_CloseThread(3000), 0);
}

TEST(CStdThread, CloseWithoutAThreadReturnsZero) {
    CStdThread t;
    EXPECT_EQ(t.m_F_n_CloseThread(0), 0);
    EXPECT_FALSE(t.m_F_b_IsCreate());
}

namespace {
class SleepyWorker : public CStdThread {
public:
    ~SleepyWorker() override { m_F_n_CloseThread(30000); }
    std::atomic<int> runs {0};
    uint32_t m_F_n_ThredRun() override {
        ++runs;
        m_S_Sleep(60000);   // ends early on a stop
        return 0;
    }
};
} // namespace

TEST(CStdThread, DefaultStepIsTheVirtualOneAndItsSleepEndsOnStop) {
    SleepyWorker w;
    ASSERT_EQ(w.m_F_n_CreaetThread(nullptr, nullptr), 1);
    EXPECT_TRUE(w.m_F_b_IsCreate());
    ASSERT_TRUE(waitFor([&] { return w.runs == 1; }));
    const int64_t before = monotonicMs();
    EXPECT_EQ(w.m_F_n_CloseThread(30000), 0);
    EXPECT_LT(monotonicMs() - before, 20000);   // not the rest of the minute
    EXPECT_EQ(w.runs, 1);
}
