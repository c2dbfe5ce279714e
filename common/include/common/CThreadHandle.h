#pragma once
// A started thread that can be waited for with a time-out and, when it does not end in time,
// abandoned instead of killed: it is never joined, and what it captured stays alive until it
// returns. Stands in for a Windows thread handle.

#include <common/TundrelExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

class TUNDREL_EXPORT CThreadHandle {
public:
    CThreadHandle() = default;
    // Joins a thread that has ended, abandons one that still runs.
    ~CThreadHandle();
    CThreadHandle(const CThreadHandle&) = delete;
    CThreadHandle& operator=(const CThreadHandle&) = delete;

    // Closes what the handle held, then runs `body` on a new thread named `name` (at most 15
    // characters are kept). False when no thread could be made.
    bool m_F_b_Start(std::function<void()> body, const char* name);
    // True when the thread has ended within `timeoutMs` (below 0: no limit), or there is none.
    bool m_F_b_Wait(int32_t timeoutMs) const;
    // Joins the thread when it has ended, abandons it otherwise; the handle is null afterwards.
    void m_S_Close();
    bool m_F_b_IsNull() const { return !m_thread.joinable(); }
    // True on the handle's own thread.
    bool m_F_b_IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }
    // The system's id of the thread (0 when null), for diagnostic lines.
    uint32_t m_F_n_Id() const;

private:
    struct State;
    std::thread m_thread;
    std::shared_ptr<State> m_pState;   // shared with the thread
};
