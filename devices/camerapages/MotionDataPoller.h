#pragma once
// The live motion poller of a motion editor: a named worker thread that reads the camera's
// motion-data stream part by part and writes the trigger flags of the picture's rectangles.
//
// It has an HTTP client of its own on a copy of the recorder's connection record (the recorder
// object's client carries the PTZ commands, which releasing it would cut). After a stream error
// (no connection, a refused login, a failed reply, no boundary, a part too long, a connection the
// recorder dropped) it waits kRetryMs, ending at once on a stop, before it connects again; after an
// idle time-out it reconnects at once. stop() is prompt even while the read is blocked: it ends
// the client's waits, joins the thread, then releases the client and frees the buffer.
//
// start() and stop() belong to one controlling thread (the GUI thread).

#include "MotionProtocol.h"

#include <devices/CWndNvrBase.h>

#include <common/CHTTP.h>
#include <common/CMemManage.h>
#include <common/CStdThread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace dud::devices {

class MotionDataPoller {
public:
    static constexpr uint32_t kRetryMs = 1000;

    MotionDataPoller() = default;
    ~MotionDataPoller() { stop(); }
    MotionDataPoller(const MotionDataPoller&) = delete;
    MotionDataPoller& operator=(const MotionDataPoller&) = delete;

    // Stops a running poller, then polls `camera` of the recorder `record` into `triggers`.
    // False (nothing started) without a table or when no thread could be made.
    bool start(const stDef_NvrInit& record, int32_t camera, std::shared_ptr<MotionTriggers> triggers);
    // Stops the thread (prompt), releases the client and frees the buffer; nothing when idle.
    void stop();
    bool running() const { return m_bRunning; }
    // Stream reads finished so far, whatever their result (for tests and diagnostics).
    uint64_t reads() const { return m_nReads.load(); }

private:
    // One cycle on the worker: read a part, apply its reports; the wait before the next cycle.
    static uint32_t s_F_n_Cycle(void* self);
    uint32_t m_F_n_Cycle();

    CStdThread m_objThread;
    CHTTP m_objHttp;
    CMemManage m_objBuffer;
    std::shared_ptr<MotionTriggers> m_pTriggers;
    std::string m_sPath;
    bool m_bRunning = false;
    std::atomic<uint64_t> m_nReads{0};
};

} // namespace dud::devices
