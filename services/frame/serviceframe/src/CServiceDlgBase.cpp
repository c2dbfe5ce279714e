/*
 * Ties a background program to the shared memory records and to two timers on the event loop.
 * m_F_b_Init enters the program into the watchdog table and publishes its window id; the work
 * timer stays idle until m_S_StartWork, after which each pass stamps the heartbeat and arms the
 * timer again. A reload message only arms the second timer, whose end calls m_S_Reload. The
 * system.xml helpers hold that document's lock while they use it.
 */
#include <serviceframe/CServiceDlgBase.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmWDT_DUD.h>
#include <consoleshared/RecorderEntry.h>

#include <common/CSFunc.h>
#include <common/CXmlObj.h>
#include <platform/Process.h>
#include <platform/Tick.h>

#include <algorithm>
#include <unistd.h>

CServiceDlgBase::CServiceDlgBase(Role role, QObject* parent) : QObject(parent), m_eRole(role) {
    m_tmWork.setSingleShot(true);
    m_tmReload.setSingleShot(true);
    connect(&m_tmWork, &QTimer::timeout, this, &CServiceDlgBase::m_S_OnWorkTimer);
    connect(&m_tmReload, &QTimer::timeout, this, [this] { m_S_Reload(); });
    connect(&m_objEndpoint, &dud::platform::MessageEndpoint::messageReceived, this,
            &CServiceDlgBase::m_S_OnMessage);
}

// Takes the window id out of the shared record before the endpoint, a member, is destroyed after
// this body.
CServiceDlgBase::~CServiceDlgBase() {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false);
    if (!sys)
        return;
    if (m_eRole == Role::Decoder)
        sys->hWndDecoder = 0;
    else if (m_eRole == Role::Streaming)
        sys->hWndStreaming = 0;
}

// The role's fixed row in the watchdog table; -1 means no row, which callers test before they
// touch the table.
int CServiceDlgBase::m_F_n_WatchdogSlot() const {
    switch (m_eRole) {
    case Role::Decoder: return 1;
    case Role::Streaming: return 2;
    case Role::Watchdog: return -1;
    }
    return -1;
}

bool CServiceDlgBase::m_F_b_Init() {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys) {
        CSFunc::s_S_Debug("service: the shared system record is not available");
        return false;
    }
    const int slot = m_F_n_WatchdogSlot();
    if (slot >= 0) {
        CAppEnv::s_objEnv.m_F_p_GetShmWdt(true);
        CShmWDT_DUD* wdt = CAppEnv::s_objEnv.m_F_p_GetWdtBinding();
        // A cut path would make the watchdog start some other program: refuse instead.
        if (!wdt || !wdt->m_F_b_SetSlot(slot, CSFunc::s_F_s_Utf8ToUnicode(dud::platform::programPath()),
                                        vs_nHeartbeatTimeoutMs)) {
            CSFunc::s_S_Debug("service: cannot enter %s into the watchdog table (path too long or table missing)",
                              dud::platform::programPath().c_str());
            return false;
        }
        // The first stamp is written here because no work pass has run yet to write one.
        m_S_Heartbeat();
    }
    // The watchdog opens no endpoint, so reload messages do not reach it.
    if (m_eRole == Role::Watchdog)
        return true;

    // The endpoint must listen before its id is published below, or a sender could pick up an id
    // nobody serves.
    if (!m_objEndpoint.listen()) {
        CSFunc::s_S_Debug("service: cannot open its message endpoint");
        return false;
    }
    if (m_eRole == Role::Decoder) {
        sys->hWndDecoder = m_objEndpoint.id();
        sys->nPidDecoder = static_cast<uint32_t>(getpid());
    } else {
        sys->hWndStreaming = m_objEndpoint.id();
        sys->nPidStreaming = static_cast<uint32_t>(getpid());
    }
    return true;
}

dud::platform::WindowId CServiceDlgBase::m_F_n_GetWindowId() const { return m_objEndpoint.id(); }

void CServiceDlgBase::m_S_Heartbeat() {
    if (CShmWDT_DUD* wdt = CAppEnv::s_objEnv.m_F_p_GetWdtBinding(); wdt && m_F_n_WatchdogSlot() >= 0)
        wdt->m_F_b_StampHeartbeat(m_F_n_WatchdogSlot(), dud::platform::tickCountMs());
}

void CServiceDlgBase::m_S_StopWork() { m_tmWork.stop(); }

void CServiceDlgBase::m_S_StartWork() { m_tmWork.start(vs_nWorkIntervalMs); }

void CServiceDlgBase::m_S_OnWorkTimer() {
    // Single shot, restarted after the pass: passes never overlap.
    m_S_WorkPass();
    // Stamped only once the pass returns, so a pass that may near vs_nHeartbeatTimeoutMs has to
    // call m_S_Heartbeat itself.
    m_S_Heartbeat();
    // The interval counts from the end of the pass: a 50 ms pass starts about every 250 ms.
    m_tmWork.start(vs_nWorkIntervalMs);
}

void CServiceDlgBase::m_S_OnMessage(quint32 kind, const QByteArray&) {
    if (kind != vs_nMsgReload)
        return;
    // Each request restarts the delay: one reload after a burst of requests.
    m_tmReload.start(vs_nReloadDelayMs);
}

void CServiceDlgBase::s_S_CloseSystemXml() {
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    CAppEnv::s_objEnv.m_F_p_GetMemSysXML()->m_F_b_Close();
}

void CServiceDlgBase::s_S_ReadCamCounts(std::array<int, dud::consoleshared::kMaxRecorders>& counts) {
    auto lock = CAppEnv::s_objEnv.m_F_o_LockSysXml();
    CXmlObj* sys = CAppEnv::s_objEnv.m_F_p_GetMemSysXML();
    for (int nvr = 0; nvr < dud::consoleshared::kMaxRecorders; ++nvr) {
        // A missing count reads as 0, -3 becomes 0 and 500 becomes 64.
        counts[nvr] = std::clamp(sys->m_F_n_GetValueInt(dud::consoleshared::recorderEntryPath(nvr), "CamCount", 0), 0,
                                 dud::consoleshared::kMaxCameras);
    }
}
