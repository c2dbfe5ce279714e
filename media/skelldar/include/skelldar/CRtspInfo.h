#pragma once
// What an RTSP client connects with, and the two values it keeps there for its caller: the
// deadline by which the stream must show progress and the stream status.

#include <skelldar/SkelldarExport.h>

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>

#include <atomic>
#include <cstdint>
#include <string>

class SKELLDAR_EXPORT CRtspInfo {
public:
    // Transport codes.
    enum emTransport { emTrans_UDP = 0, emTrans_TCP = 1, emTrans_HTTP = 2 };
    // Stream status kept by the client.
    enum emStatus { emStat_NeverStreamed = 0, emStat_Streaming = 1, emStat_Stopped = 2, emStat_StreamError = 3 };

    CRtspInfo() = default;
    virtual ~CRtspInfo() = default;
    CRtspInfo(const CRtspInfo&) = delete;
    CRtspInfo& operator=(const CRtspInfo&) = delete;

    // Longest silence of a running stream, and longest wait from a connect to the first frame.
    uint32_t m_nTimeoutMs1 = 5000;
    uint32_t m_nTimeoutMs2 = 10000;
    // The rings the client writes (owned by the caller, bound before the connect).
    CShmEncVideo* m_pVideoRing = nullptr;
    CShmEncVideo::st_VideoInfo* m_pVideoHeader = nullptr;
    CShmEncAudio* m_pAudioRing = nullptr;
    CShmEncAudio::st_AudioInfo* m_pAudioHeader = nullptr;
    // rtsp://user:password@host:port/path, user and password percent-encoded. Never logged.
    std::string m_sUrl;
    // With emTrans_HTTP the stream is tunnelled through this port of the same host.
    int m_nTunnelPort = 0;
    int m_nTransport = emTrans_TCP;

    // Written by the client's thread. The deadline is on the monotonic clock
    // (dud::platform::monotonicMs); a caller past it gives the stream up.
    std::atomic<uint64_t> m_nDeadlineMs {0};
    std::atomic<int> m_nStatus {emStat_NeverStreamed};
};
