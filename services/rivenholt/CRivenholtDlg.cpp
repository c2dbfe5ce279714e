#include "CRivenholtDlg.h"

#include <devices/CWndNvrBase.h>

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShmRunTick.h>

#include <common/CXmlObj.h>
#include <platform/Tick.h>

#include <QThread>

#include <algorithm>
#include <cstdio>

CRivenholtDlg::CRivenholtDlg(QObject* parent) : CServiceDlgBase(Role::Streaming, parent) {}

CRivenholtDlg::~CRivenholtDlg() {
    for (CWndNvrBase*& object : m_pObjects) {
        if (object)
            object->m_S_DeleteSelf(&object);
    }
}

void CRivenholtDlg::m_S_FlushJobs() {
    CShmRunTick* demand = CAppEnv::s_objEnv.m_F_p_GetRunTick();
    for (int slot = 0; slot < vs_nSlots; ++slot) {
        m_nLastStamp[slot] = demand ? demand->m_F_n_GetStreamTick(slot) : 0;
        m_nIdle[slot] = 0;
        m_nRetryMs[slot] = 0;
        if (m_pObjects[slot])
            m_pObjects[slot]->m_S_DeleteSelf(&m_pObjects[slot]);
    }
    m_nCamCount.fill(0);
}

void CRivenholtDlg::m_S_LoadCamCount() {
    m_S_StopWork();
    s_S_CloseSystemXml();
    m_S_FlushJobs();
    s_S_ReadCamCounts(m_nCamCount);
    m_S_StartWork();
}

void CRivenholtDlg::m_S_PollRunTick() {
    CShmRunTick* demand = CAppEnv::s_objEnv.m_F_p_GetRunTick();
    if (!demand)
        return;
    const uint64_t now = static_cast<uint64_t>(dud::platform::monotonicMs());
    for (int nvr = 0; nvr < vs_nMaxNvr; ++nvr) {
        for (int cam = 0; cam < m_nCamCount[nvr]; ++cam) {
            for (int stream = 0; stream < 2; ++stream) {
                const int slot = CShmRunTick::s_F_n_CalcID(nvr, cam, stream);
                const uint32_t stamp = demand->m_F_n_GetStreamTick(slot);
                CWndNvrBase*& object = m_pObjects[slot];
                if (stamp != m_nLastStamp[slot]) {
                    m_nIdle[slot] = 0;
                    m_nLastStamp[slot] = stamp;
                    if (!object) {
                        object = CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(nvr, nullptr, &CAppEnv::s_objEnv);
                        if (object)
                            object->m_S_Connect(nvr, cam, stream);
                        m_nRetryMs[slot] = 0;
                        return;   // at most one new recorder object a pass
                    }
                    if (m_nRetryMs[slot] == 0) {
                        switch (object->m_F_n_GetConnectStat(now)) {
                        case nsDUD::emVal_Stat_Closed: m_nRetryMs[slot] = now + vs_nRetryClosedMs; break;
                        case nsDUD::emVal_Stat_ConnectFailed: m_nRetryMs[slot] = now + vs_nRetryFailedMs; break;
                        case nsDUD::emVal_Stat_StreamError: m_nRetryMs[slot] = now + vs_nRetryStreamErrorMs; break;
                        default: break;
                        }
                    } else if (now > m_nRetryMs[slot]) {
                        object->m_S_Connect(nvr, cam, stream);
                        m_nRetryMs[slot] = 0;
                        m_S_Heartbeat();
                        QThread::msleep(vs_nAfterReconnectMs);
                    }
                } else if (m_nIdle[slot] < vs_nIdlePasses) {
                    ++m_nIdle[slot];
                } else if (object) {
                    object->m_S_DeleteSelf(&object);
                    return;
                }
            }
        }
    }
}
