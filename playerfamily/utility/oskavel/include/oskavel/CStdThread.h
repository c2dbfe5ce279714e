#pragma once
// The player family's worker thread: calls a step function over and over and sleeps the number
// of ms it returns in one wait, so a stop takes effect only once the current wait has run out.
// A thread that does not end within a close's time-out is abandoned (never called again, it
// ends after its current wait), never killed.
//
// Create and close belong to one controlling thread. A derived class that overrides
// m_F_n_ThredRun must close the thread in its own destructor, before its members go away.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <common/CThreadHandle.h>

#include <memory>

namespace MyLib {

class OSKAVEL_EXPORT CStdThread {
public:
    using StepFunc = DWORD (*)(void* data);

    // Idle.
    CStdThread();
    // Closes with a 3000 ms wait.
    virtual ~CStdThread();
    CStdThread(const CStdThread&) = delete;
    CStdThread& operator=(const CStdThread&) = delete;

    // Closes a running thread (3000 ms), then runs step(data) (m_F_n_ThredRun when step is null)
    // until stopped, each call followed by its wait. 1, or 0 when no thread could be made.
    int m_F_n_CreaetThread(StepFunc step, void* data);
    // The same, ending after `count` calls, each followed by its wait, the last one included.
    int m_F_n_CreaetThreadByCount(int count, StepFunc step, void* data);
    // Sets the stop flag and waits up to `ms` for the thread: 1 when it had to be abandoned,
    // 0 otherwise (also without a thread).
    int m_F_n_CloseThread(int ms);

    // The default step: nothing, 1000 ms.
    virtual DWORD m_F_n_ThredRun();

private:
    struct Shared;
    int start(int count, StepFunc step, void* data, const char* errorText);

    std::shared_ptr<Shared> m_pShared;   // also held by the thread, so an abandoned one is safe
    CThreadHandle m_hThread;
};

} // namespace MyLib
