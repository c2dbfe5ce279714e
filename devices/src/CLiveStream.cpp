#include "CLiveStream.h"
#include "RecorderDefaults.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/ChannelLimits.h>
#include <consoleshared/CPreDef.h>

#include <common/CHTTP.h>
#include <platform/Debug.h>

#include <cstddef>

CLiveStream::~CLiveStream() {
    if (!m_pStream)
        return;
    m_S_SetState(nsDUD::emVal_Stat_Closed);
    m_pStream->client.m_S_Disconnect(false);
}

std::string CLiveStream::s_F_s_BuildUrl(const std::string& user, const std::string& password,
                                        const std::string& host, int rtspPort, int stream, int camera) {
    // Credentials are percent-encoded: a ':' or '@' in a password must not change the address.
    return "rtsp://" + CHTTP::s_F_s_EncodeQueryValue(user) + ":" + CHTTP::s_F_s_EncodeQueryValue(password) + "@" +
           host + ":" + std::to_string(rtspPort) + "/stream/" + (stream ? "S" : "") + "CH" + std::to_string(camera);
}

bool CLiveStream::m_F_b_Create(int nvr, int cam, int stream, const std::string& url, int httpPort, int streamType) {
    if (!dud::consoleshared::isChannel(nvr, cam, stream))
        return false;
    m_pStream = std::make_unique<stDef_LiveStream>();
    m_nChannel = {nvr, cam, stream};
    stDef_RtspConnectInfo info;
    info.sUrl = url;
    info.nHttpPort = httpPort;
    info.nStreamType = streamType;
    info.pVideo = &m_pStream->video;
    info.pAudio = &m_pStream->audio;
    m_pStream->info.m_S_SetInfo(info);
    if (m_F_b_BindRings())
        m_pStream->client.m_S_Connect(&m_pStream->info);
    return true;
}

bool CLiveStream::m_F_b_BindRings() {
    if (!m_pStream->video.m_F_p_GetData()) {
        const auto [nvr, cam, stream] = m_nChannel;
        m_pStream->video.m_S_Init(nvr, cam, stream, true);
        if (!m_pStream->video.m_F_p_GetData()) {
            dud::platform::debugLine("CLiveStream: no video ring for recorder " + std::to_string(nvr) + " camera " +
                                     std::to_string(cam) + " stream " + std::to_string(stream) +
                                     "; not connecting until it can be made");
            return false;
        }
    }
    // Both streams of a camera write the audio ring of stream 0; video streams without it.
    if (!m_pStream->audio.m_F_p_GetData())
        m_pStream->audio.m_S_Init(m_nChannel[0], m_nChannel[1], 0, true);
    return true;
}

dud::consoleshared::RecorderEntry CLiveStream::s_F_o_ReadEntry(CEnvObj& env, int nvr) {
    auto lock = env.m_F_o_LockSysXml();
    return dud::consoleshared::readRecorderEntry(*env.m_F_p_GetMemSysXML(), dud::consoleshared::recorderKey(nvr),
                                                 dud::devices::internal::kRecorderDefaults);
}

bool CLiveStream::m_F_b_Create(int nvr, int cam, int stream, const dud::consoleshared::RecorderEntry& entry) {
    return m_F_b_Create(nvr, cam, stream,
                        s_F_s_BuildUrl(entry.user, entry.password, entry.ip, entry.rtspPort.value, stream, cam),
                        entry.httpPort.value, entry.streamType);
}

void CLiveStream::m_S_Reconnect() {
    // The information is handed again: a stream whose ring was missing never gave it.
    if (m_pStream && m_F_b_BindRings())
        m_pStream->client.m_S_Connect(&m_pStream->info);
}

void CLiveStream::m_S_Disconnect(bool orderly) {
    if (!m_pStream)
        return;
    if (orderly) {
        m_S_SetState(nsDUD::emVal_Stat_Disconnecting);
        m_pStream->client.m_S_Disconnect(false);
        m_S_SetState(nsDUD::emVal_Stat_Closed);
    } else {
        m_pStream->client.m_S_Disconnect(true);
    }
}

int32_t CLiveStream::m_F_n_GetConnectStat(uint64_t nowMs) {
    if (!m_pStream)
        return nsDUD::emVal_Stat_NotStarted;
    // Without its ring the stream never started: a failed connection, which the streaming
    // service retries (and the retry makes the ring again).
    if (!m_pStream->video.m_F_p_GetData())
        return nsDUD::emVal_Stat_ConnectFailed;
    CRtspInfo& info = m_pStream->info;
    int32_t state;
    if (nowMs > info.m_nDeadlineMs.load()) {
        m_pStream->client.m_S_Disconnect(true);
        state = info.m_nStatus.load() == CRtspInfo::emStat_NeverStreamed ? nsDUD::emVal_Stat_ConnectFailed
                                                                         : nsDUD::emVal_Stat_Closed;
    } else if (m_pStream->client.m_F_b_ThreadRun()) {
        state = info.m_nStatus.load() == CRtspInfo::emStat_Streaming ? nsDUD::emVal_Stat_Streaming
                                                                     : nsDUD::emVal_Stat_Connecting;
    } else {
        state = info.m_nStatus.load() == CRtspInfo::emStat_StreamError ? nsDUD::emVal_Stat_StreamError
                                                                       : nsDUD::emVal_Stat_Closed;
    }
    m_S_SetState(state);
    return state;
}

void CLiveStream::m_S_SetState(int32_t state) {
    m_pStream->video.m_S_SetConnectStat(state);
}
