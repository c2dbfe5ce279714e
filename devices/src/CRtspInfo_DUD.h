#pragma once
// What a recorder object hands its RTSP client: the URL, the transport from the recorder's
// StreamType, the HTTP port for tunnelling and the two rings of the channel.

#include <skelldar/CRtspInfo.h>

#include <string>

class CShmEncVideo;
class CShmEncAudio;

struct stDef_RtspConnectInfo {
    std::string sUrl;
    int nHttpPort = 80;
    int nStreamType = 1;            // 0 HTTP, 1 TCP, 2 UDP (CPreDef::s_sNVRStreamTypeName)
    CShmEncVideo* pVideo = nullptr;
    CShmEncAudio* pAudio = nullptr;
};

class CRtspInfo_DUD : public CRtspInfo {
public:
    // Fills the client information: time-outs 5000 and 10000 ms, the rings and their headers,
    // the URL, tunnel port 0, then the transport code for the StreamType (0 -> HTTP tunnel through
    // the HTTP port, 1 -> TCP, 2 -> UDP; any other value keeps the code as it was).
    virtual void m_S_SetInfo(const stDef_RtspConnectInfo& info);
};
