#pragma once
// The worker thread of the console family: one object runs one thread that calls a step
// function over and over; the step returns how many milliseconds to wait before the next call.
// A wait of up to vs_nMaxSleepMS is slept in one piece; a longer one ends at once on a stop.
// A close waits for a running step to return however long it takes, so nothing the step uses is
// freed under it; each time the close's time-out passes, a diagnostic line says so.
//
// Create, close and IsCreate belong to one controlling thread; m_S_SetStopFlag may be called
// from any thread. A derived class that overrides m_F_n_ThredRun must close the thread in its
// own destructor, before its members go away.

#include <common/CThreadHandle.h>
#include <common/TundrelExport.h>

#include <cstdint>
#include <memory>

class TUNDREL_EXPORT CStdThread {
public:
    using StepFunc = uint32_t (*)(void* arg);
    static constexpr int32_t vs_nMaxSleepMS = 50;

    CStdThread();
    // Closes with a time-out of 3000 ms.
    virtual ~CStdThread();
    CStdThread(const CStdThread&) = delete;
    CStdThread& operator=(const CStdThread&) = delete;

    // Closes a running thread (3000 ms), then starts one calling `step(arg)` (or m_F_n_ThredRun
    // when `step` is null) until stopped. 1 when started, 0 when no thread could be made.
    int32_t m_F_n_CreaetThread(StepFunc step, void* arg);
    // As above, but the thread ends by itself after `count` calls (one call when count <= 0),
    // without waiting after the last one.
    int32_t m_F_n_CreaetThreadByCount(int32_t count, StepFunc step, void* arg);
    // Sets the stop flag and waits for the thread to end, writing the line "m_F_n_CloseThread
    // force ..." each time `timeoutMs` passes (then every max(timeoutMs, 1000) ms). 1 when the
    // time-out passed at least once, 0 otherwise (also without a thread). Called from the
    // thread's own step, it only stops the thread, which ends when that step returns.
    int32_t m_F_n_CloseThread(int32_t timeoutMs);
    void m_S_SetStopFlag();
    // True while the thread runs; tidies up a thread that has ended by itself.
    bool m_F_b_IsCreate();

    // The default step: nothing, 1000 ms.
    virtual uint32_t m_F_n_ThredRun();

protected:
    // On the worker: waits `ms`, ending early when the stop flag is set.
    void m_S_Sleep(uint32_t ms);

private:
    struct Shared;
    int32_t start(int32_t count, StepFunc step, void* arg, const char* errorLine);

    std::shared_ptr<Shared> m_pShared;   // also held by the thread, so an abandoned one is safe
    CThreadHandle m_hThread;
};
