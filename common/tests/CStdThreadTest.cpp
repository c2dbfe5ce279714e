#include <common/CStdThread.h>

#include <platform/Tick.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using dud::platform::monotonicMs;

namespace {

constexpr uint32_t kLongWaitMs = dud::test::kPastHangMs;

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

bool waitFor(const std::function<bool()>& done, int timeoutMs = dud::test::kHangMs) {
    const int64_t until = monotonicMs() + timeoutMs;
    while (!done() && monotonicMs() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

} // namespace

TEST(CStdThread, StopDuringALongWaitEndsTheThreadAtOnce) {
    Probe p;
    p.waitMs = kLongWaitMs;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &p), 1);
    ASSERT_TRUE(waitFor([&] { return p.calls == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int64_t before = monotonicMs();
    EXPECT_EQ(t.m_F_n_CloseThread(dud::test::kHangMs), 0);
    EXPECT_LT(monotonicMs() - before, dud::test::kHangMs);   // not the rest of the ten minutes
    EXPECT_EQ(p.calls, 1);
    EXPECT_FALSE(t.m_F_b_IsCreate());
}

TEST(CStdThread, ZeroWaitCallsAgainAtOnceUntilStopped) {
    Probe p;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &p), 1);
    EXPECT_TRUE(waitFor([&] { return p.calls > 200; }));
    t.m_S_SetStopFlag();
    EXPECT_EQ(t.m_F_n_CloseThread(dud::test::kHangMs), 0);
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
    EXPECT_EQ(t.m_F_n_CloseThread(dud::test::kHangMs), 0);
    // The thread ended only after its 40 ms, and did not call the step again.
    EXPECT_GE(monotonicMs() - p.lastReturnMs, 38);
    EXPECT_EQ(p.calls, 1);
}

TEST(CStdThread, CountedThreadCallsExactlyAndWaitsOnlyBetweenCalls) {
    struct Case { int32_t count; int calls; };
    for (const Case c : {Case {3, 3}, Case {0, 1}, Case {-5, 1}, Case {1, 1}}) {
        Probe p;
        p.waitMs = 100;
        // The last call asks for ten minutes: a thread that made that wait would not end in time.
        p.lastCall = c.calls;
        p.lastWaitMs = kLongWaitMs;
        CStdThread t;
        const int64_t start = monotonicMs();
        ASSERT_EQ(t.m_F_n_CreaetThreadByCount(c.count, countingStep, &p), 1);
        ASSERT_TRUE(waitFor([&] { return !t.m_F_b_IsCreate(); }, dud::test::kHangMs)) << c.count;
        const int64_t took = monotonicMs() - start;
        EXPECT_EQ(p.calls, c.calls) << c.count;
        EXPECT_GE(took, (c.calls - 1) * 100 - 2) << c.count;
        EXPECT_EQ(t.m_F_n_CloseThread(100), 0);   // IsCreate tidied the handle up
    }
}

TEST(CStdThread, CloseWaitsForAStepPastItsTimeOutAndReportsEachOne) {
    Probe p;
    CStdThread t;
    ASSERT_EQ(t.m_F_n_CreaetThread(blockingStep, &p), 1);
    ASSERT_TRUE(waitFor([&] { return p.calls == 1; }));
    // The step returns about 1.7 s from now: past the first 200 ms bound and a repeat at 1.2 s.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1700));
        p.release = true;
    });
    testing::internal::CaptureStderr();
    const int64_t before = monotonicMs();
    EXPECT_EQ(t.m_F_n_CloseThread(200), 1);
    const int64_t took = monotonicMs() - before;
    const std::string err = testing::internal::GetCapturedStderr();
    releaser.join();
    EXPECT_GE(took, 1690);   // the step had returned: nothing it uses was left to it
    EXPECT_TRUE(p.release);
    size_t lines = 0;
    for (size_t at = err.find("m_F_n_CloseThread force vm_hThread = 0x"); at != std::string::npos;
         at = err.find("m_F_n_CloseThread force vm_hThread = 0x", at + 1))
        ++lines;
    EXPECT_GE(lines, 2u) << err;   // at 200 ms, then every second
    EXPECT_NE(err.find(", TIMEOUT = 200"), std::string::npos) << err;
    EXPECT_EQ(p.calls, 1);
    EXPECT_FALSE(t.m_F_b_IsCreate());

    // The object is usable again.
    Probe q;
    q.waitMs = 5;
    ASSERT_EQ(t.m_F_n_CreaetThread(countingStep, &q), 1);
    EXPECT_TRUE(waitFor([&] { return q.calls >= 3; }));
    EXPECT_EQ(t.m_F_n_CloseThread(dud::test::kHangMs), 0);
}

namespace {
// A step that uses its derived object's members long after the owner starts destroying it.
class SlowWorker : public CStdThread {
public:
    explicit SlowWorker(std::atomic<bool>& entered) : m_rEntered(entered) {}
    ~SlowWorker() override { m_F_n_CloseThread(100); }
    uint32_t m_F_n_ThredRun() override {
        m_rEntered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        m_vSeen.assign(1024, 1);   // after the sleep: the object must still be there
        return 1000;
    }

private:
    std::atomic<bool>& m_rEntered;
    std::vector<int> m_vSeen;
};
} // namespace

TEST(CStdThread, DestroyingADerivedWorkerWaitsForItsRunningStep) {
    std::atomic<bool> entered {false};
    auto worker = std::make_unique<SlowWorker>(entered);
    ASSERT_EQ(worker->m_F_n_CreaetThread(nullptr, nullptr), 1);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    testing::internal::CaptureStderr();
    const int64_t before = monotonicMs();
    worker.reset();   // the sanitizer reports a step that writes into the freed object
    const int64_t took = monotonicMs() - before;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 250);
    EXPECT_NE(err.find(", TIMEOUT = 100"), std::string::npos) << err;
}

namespace {
struct SelfClosing {
    CStdThread thread;
    std::atomic<int> calls {0};
    static uint32_t step(void* arg) {
        auto* self = static_cast<SelfClosing*>(arg);
        ++self->calls;
        self->thread.m_F_n_CloseThread(1000);   // from its own step: must not wait for itself
        return 0;
    }
};
} // namespace

TEST(CStdThread, CloseFromItsOwnStepStopsWithoutWaitingForItself) {
    SelfClosing s;
    ASSERT_EQ(s.thread.m_F_n_CreaetThread(SelfClosing::step, &s), 1);
    EXPECT_TRUE(waitFor([&] { return s.calls == 1 && !s.thread.m_F_b_IsCreate(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s.calls, 1);
}

TEST(CStdThread, CloseWithoutAThreadReturnsZero) {
    CStdThread t;
    EXPECT_EQ(t.m_F_n_CloseThread(0), 0);
    EXPECT_FALSE(t.m_F_b_IsCreate());
}

namespace {
class SleepyWorker : public CStdThread {
public:
    ~SleepyWorker() override { m_F_n_CloseThread(dud::test::kHangMs); }
    std::atomic<int> runs {0};
    uint32_t m_F_n_ThredRun() override {
        ++runs;
        m_S_Sleep(kLongWaitMs);   // ends early on a stop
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
    EXPECT_EQ(w.m_F_n_CloseThread(dud::test::kHangMs), 0);
    EXPECT_LT(monotonicMs() - before, dud::test::kHangMs);   // not the rest of the ten minutes
    EXPECT_EQ(w.runs, 1);
}
