#include "MotionDataPoller.h"

#include <platform/CancelToken.h>
#include <platform/Tick.h>

namespace dud::devices {

bool MotionDataPoller::start(const stDef_NvrInit& record, int32_t camera, std::shared_ptr<MotionTriggers> triggers) {
    stop();
    if (!triggers)
        return false;
    m_pTriggers = std::move(triggers);
    m_sPath = motionDataPath(camera);
    m_objBuffer.m_F_p_MemAlloc(kMotionPartBytes);
    m_objHttp.m_S_Init(record.m_sIP.c_str(), record.m_sUser.c_str(), record.m_sPassword.c_str(), record.m_nHttpPort);
    m_bRunning = m_objThread.m_F_n_CreaetThread(&MotionDataPoller::s_F_n_Cycle, this) == 1;
    if (!m_bRunning)
        stop();
    return m_bRunning;
}

void MotionDataPoller::stop() {
    // The stop flag first, so a cycle that ends now starts no other; then the read is woken.
    m_objThread.m_S_SetStopFlag();
    m_objHttp.m_S_StopWaits();
    m_objThread.m_F_n_CloseThread(-1);
    m_objHttp.m_S_Release();
    m_objBuffer.m_S_DelMem();
    m_pTriggers.reset();
    m_bRunning = false;
}

uint32_t MotionDataPoller::s_F_n_Cycle(void* self) {
    return static_cast<MotionDataPoller*>(self)->m_F_n_Cycle();
}

uint32_t MotionDataPoller::m_F_n_Cycle() {
    static thread_local bool named = false;
    if (!named) {
        dud::platform::setThreadName("MotionPoller");
        named = true;
    }
    m_objBuffer.m_S_ZeroMem();
    char* part = m_objBuffer.m_F_p_GetStrCHAR();
    const int64_t began = dud::platform::monotonicMs();
    // One byte less than the buffer: a part that would fill it is refused, so the text stays
    // zero-terminated.
    const int32_t result =
        m_objHttp.m_F_n_MultiPartStreamGet(m_sPath.c_str(), part, kMotionPartBytes - 1, kMotionStreamIdleMs);
    ++m_nReads;
    if (result > 0)
        m_pTriggers->apply(parseMotionPart(std::string_view(part, size_t(kMotionPartBytes))));
    if (result > 1)
        return 0;
    // Idle for the whole time-out: connect again at once. Anything quicker is a failure.
    if (result == 1 && dud::platform::monotonicMs() - began >= kMotionStreamIdleMs)
        return 0;
    return kRetryMs;
}

} // namespace dud::devices
