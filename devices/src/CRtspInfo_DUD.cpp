#include "CRtspInfo_DUD.h"

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>

void CRtspInfo_DUD::m_S_SetInfo(const stDef_RtspConnectInfo& info) {
    m_nTimeoutMs1 = 5000;
    m_nTimeoutMs2 = 10000;
    m_pVideoRing = info.pVideo;
    m_pVideoHeader = info.pVideo ? info.pVideo->m_F_p_GetData() : nullptr;
    m_pAudioRing = info.pAudio;
    m_pAudioHeader = info.pAudio ? info.pAudio->m_F_p_GetData() : nullptr;
    m_sUrl = info.sUrl;
    m_nTunnelPort = 0;
    switch (info.nStreamType) {
    case 0:
        m_nTransport = emTrans_HTTP;
        m_nTunnelPort = info.nHttpPort;
        break;
    case 1: m_nTransport = emTrans_TCP; break;
    case 2: m_nTransport = emTrans_UDP; break;
    default: break;
    }
}
