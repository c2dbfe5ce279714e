#include <common/CStdThread.h>

#include <common/CSFunc.h>

#include <platform/CancelToken.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {
constexpr uint32_t kIdPending = ~0u;   // started, the thread has not published its id yet
constexpr int32_t kDefaultCloseMs = 3000;
constexpr int32_t kReportEveryMs = 1000;   // the least time between two lines of a late close
} // namespace

struct CStdThread::Shared {
    explicit Shared(bool stopped) {
        if (stopped)
            stop.cancel();
    }
    dud::platform::CancelToken stop;
    std::atomic<uint32_t> threadId {0};
    StepFunc step = nullptr;
    void* arg = nullptr;
    int32_t count = 0;     // 0: run until stopped

    void requestStop() { stop.cancel(); }
    // Waits up to `ms` on the monotonic clock; returns early on a stop.
    void stoppableWait(uint32_t ms) { stop.waitFor(ms); }
};

CStdThread::CStdThread() : m_pShared(std::make_shared<Shared>(true)) {}

CStdThread::~CStdThread() {
    m_F_n_CloseThread(kDefaultCloseMs);
}

int32_t CStdThread::m_F_n_CreaetThread(StepFunc step, void* arg) {
    return start(0, step, arg, "m_F_n_CreaetThread error");
}

int32_t CStdThread::m_F_n_CreaetThreadByCount(int32_t count, StepFunc step, void* arg) {
    return start(count <= 0 ? 1 : count, step, arg, "m_F_n_CreaetThreadByCount error");
}

int32_t CStdThread::start(int32_t count, StepFunc step, void* arg, const char* errorLine) {
    m_F_n_CloseThread(kDefaultCloseMs);
    // A fresh block: a thread abandoned earlier keeps the old one.
    auto shared = std::make_shared<Shared>(false);
    shared->step = step;
    shared->arg = arg;
    shared->count = count;
    shared->threadId = kIdPending;
    m_pShared = shared;

    const bool started = m_hThread.m_F_b_Start([shared, self = this] {
        uint32_t pending = kIdPending;
        shared->threadId.compare_exchange_strong(pending, static_cast<uint32_t>(gettid()));
        int32_t calls = 0;
        while (!shared->stop.isCancelled()) {
            const uint32_t waitMs = shared->step ? shared->step(shared->arg) : self->m_F_n_ThredRun();
            if (shared->count > 0 && ++calls >= shared->count)
                break;
            if (waitMs <= static_cast<uint32_t>(vs_nMaxSleepMS)) {
                if (waitMs == 0)
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            } else {
                shared->stoppableWait(waitMs);
            }
        }
        shared->threadId = 0;
    }, "CStdThread");
    if (!started) {
        shared->threadId = 0;
        CSFunc::s_S_Debug("%s", errorLine);
        return 0;
    }
    return 1;
}

int32_t CStdThread::m_F_n_CloseThread(int32_t timeoutMs) {
    m_pShared->requestStop();
    if (m_hThread.m_F_b_IsNull())
        return 0;
    if (m_hThread.m_F_b_IsCurrent()) {
        // Closed from its own step: the thread ends when that step returns, calling nothing more.
        m_hThread.m_S_Close();
        return 0;
    }
    // A running step may use what the owner is about to free (a derived object, the argument):
    // the close waits for it however long it takes, and says so each time the bound passes (at
    // most once a second); the watchdog deals with a program that hangs here.
    int32_t late = 0;
    for (int32_t bound = timeoutMs; !m_hThread.m_F_b_Wait(bound); bound = std::max(timeoutMs, kReportEveryMs)) {
        CSFunc::s_S_Debug("m_F_n_CloseThread force vm_hThread = 0x%08x, TIMEOUT = %d",
                          m_hThread.m_F_n_Id(), timeoutMs);
        late = 1;
    }
    m_hThread.m_S_Close();
    m_pShared->threadId = 0;
    return late;
}

void CStdThread::m_S_SetStopFlag() {
    m_pShared->requestStop();
}

bool CStdThread::m_F_b_IsCreate() {
    if (m_pShared->threadId != 0)
        return true;
    if (!m_hThread.m_F_b_IsNull())
        m_F_n_CloseThread(100);
    return false;
}

uint32_t CStdThread::m_F_n_ThredRun() {
    return 1000;
}

void CStdThread::m_S_Sleep(uint32_t ms) {
    m_pShared->stoppableWait(ms);
}
