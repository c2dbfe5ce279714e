/*
 * Runs a function on its own thread and lets the owner wait for its end with a time limit, which
 * std::thread::join cannot do. The thread and the handle share one State through a shared_ptr, so
 * either may go first. The thread sets ended under the mutex once the body returns; waiting reads
 * it, and closing uses it to choose between join and detach.
 */
#include <common/CThreadHandle.h>

#include <platform/CancelToken.h>
#include <platform/Debug.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <unistd.h>

struct CThreadHandle::State {
    std::mutex mutex;   // guards `ended`; ended_cv pairs with it
    std::condition_variable ended_cv;
    bool ended = false;                // guarded by mutex
    std::atomic<uint32_t> systemId {0};
};

CThreadHandle::~CThreadHandle() {
    m_S_Close();
}

bool CThreadHandle::m_F_b_Start(std::function<void()> body, const char* name) {
    m_S_Close();
    auto state = std::make_shared<State>();
    // Linux takes at most 15 characters and a terminator as a thread name.
    std::string threadName = name ? std::string(name).substr(0, 15) : std::string();
    try {
        m_thread = std::thread([state, body = std::move(body), threadName] {
            state->systemId = static_cast<uint32_t>(gettid());
            if (!threadName.empty())
                dud::platform::setThreadName(threadName.c_str());
            body();
            std::lock_guard lock(state->mutex);
            state->ended = true;
            state->ended_cv.notify_all();
        });
    } catch (const std::system_error& e) {
        dud::platform::debugLine(std::string("CThreadHandle: cannot start a thread: ") + e.what());
        return false;
    }
    m_pState = std::move(state);
    return true;
}

// A null State (never started, or closed) counts as ended. A negative timeout waits without limit,
// and 0 only polls.
bool CThreadHandle::m_F_b_Wait(int32_t timeoutMs) const {
    if (!m_pState)
        return true;
    std::unique_lock lock(m_pState->mutex);
    if (timeoutMs < 0) {
        m_pState->ended_cv.wait(lock, [&] { return m_pState->ended; });
        return true;
    }
    return m_pState->ended_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return m_pState->ended; });
}

void CThreadHandle::m_S_Close() {
    if (!m_thread.joinable())
        return;
    // Setting ended is nearly the last thing the thread does, so this join is short. One of the
    // two must happen: destroying a std::thread that is still joinable ends the program.
    if (m_F_b_Wait(0))
        m_thread.join();
    else
        m_thread.detach();   // abandoned: it owns its State through the lambda
    m_pState.reset();
}

uint32_t CThreadHandle::m_F_n_Id() const {
    return m_pState ? m_pState->systemId.load() : 0;
}
