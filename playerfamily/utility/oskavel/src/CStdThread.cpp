/*
 * Calls a step function repeatedly on its own thread, until stopped or for a set count, and sleeps
 * after each call for the milliseconds it returned. Without a step function the thread calls
 * m_F_n_ThredRun. The loop's state sits in a block the thread shares, so a thread left behind by a
 * timed-out close still sees its own stop flag.
 */
#include <oskavel/CStdThread.h>

#include <oskavel/MyFunc.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace MyLib {

namespace {
constexpr int kDefaultCloseMs = 3000;
}

struct CStdThread::Shared {
    std::atomic<bool> stop {true};
    StepFunc step = nullptr;
    void* data = nullptr;
    int count = 0;   // 0: until stopped
};

CStdThread::CStdThread() : m_pShared(std::make_shared<Shared>()) {}

CStdThread::~CStdThread() {
    m_F_n_CloseThread(kDefaultCloseMs);
}

int CStdThread::m_F_n_CreaetThread(StepFunc step, void* data) {
    return start(0, step, data, "m_F_n_CreaetThread error");
}

int CStdThread::m_F_n_CreaetThreadByCount(int count, StepFunc step, void* data) {
    // A count of 0 would mean "until stopped", so anything below 1 becomes a single call.
    return start(count < 1 ? 1 : count, step, data, "m_F_n_CreaetThreadByCount error");
}

int CStdThread::start(int count, StepFunc step, void* data, const char* errorText) {
    m_F_n_CloseThread(kDefaultCloseMs);
    // A fresh block: a thread abandoned earlier keeps its own.
    auto shared = std::make_shared<Shared>();
    shared->step = step;
    shared->data = data;
    shared->count = count;
    shared->stop = false;
    m_pShared = shared;
    const bool started = m_hThread.m_F_b_Start([shared, self = this] {
        int calls = 0;
        while (!shared->stop) {
            const DWORD waitMs = shared->step ? shared->step(shared->data) : self->m_F_n_ThredRun();
            // One wait, not watched: the stop is seen when it has run out.
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            // Counted after the sleep: three calls that each return 100 keep the thread alive for
            // at least 300 ms.
            if (shared->count > 0 && ++calls >= shared->count)
                break;
        }
    }, "MyLibStdThread");
    if (!started) {
        g_S_Debug("%s", errorText);
        return 0;
    }
    return 1;
}

int CStdThread::m_F_n_CloseThread(int ms) {
    m_pShared->stop = true;
    if (m_hThread.m_F_b_IsNull())
        return 0;
    int forced = 0;
    // A step that returned 5000 can outlast the default 3000 ms, and the result is then 1.
    if (!m_hThread.m_F_b_Wait(ms)) {
        g_S_Debug("m_F_n_CloseThread force vm_hThread = 0x%08x, TIMEOUT = %d", m_hThread.m_F_n_Id(), ms);
        forced = 1;
    }
    m_hThread.m_S_Close();
    return forced;
}

DWORD CStdThread::m_F_n_ThredRun() {
    return 1000;
}

} // namespace MyLib
