#pragma once
// The live stream of a recorder object: one RTSP client writing one channel's video ring and the
// camera's audio ring, and the connection state the streaming service polls. Shared by both
// recorder kinds; only how the URL is found differs.

#include "CRtspInfo_DUD.h"

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/RecorderEntry.h>
#include <skelldar/CRtspClient.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Members in this order: destroyed audio ring, video ring, information, client.
struct stDef_LiveStream {
    CRtspClient client;
    CRtspInfo_DUD info;
    CShmEncVideo_DUD video {-1, -1, 0, false};
    CShmEncAudio_DUD audio {-1, -1, 0, false};
};

class CEnvObj;

class CLiveStream {
public:
    // The recorder's entry of the environment's system.xml, read under its lock with the device
    // layer's defaults.
    static dud::consoleshared::RecorderEntry s_F_o_ReadEntry(CEnvObj& env, int nvr);

    CLiveStream() = default;
    // State 4 into the ring, then an orderly stop.
    ~CLiveStream();
    CLiveStream(const CLiveStream&) = delete;
    CLiveStream& operator=(const CLiveStream&) = delete;

    bool m_F_b_Exists() const { return m_pStream != nullptr; }
    // Makes the stream: binds the channel's video ring and the camera's stream-0 audio ring (both
    // created when missing) and starts the client with the URL. False for indexes outside the
    // channel ranges (nothing is bound). When the video ring cannot be made (no room for it), the
    // client is not started and the state is 5 until a reconnect makes the ring.
    bool m_F_b_Create(int nvr, int cam, int stream, const std::string& url, int httpPort, int streamType);
    // As m_F_b_Create with the URL built from the entry.
    bool m_F_b_Create(int nvr, int cam, int stream, const dud::consoleshared::RecorderEntry& entry);
    // Starts the client again with the information it holds, making a missing ring first.
    void m_S_Reconnect();
    // Orderly: state 3, stop, state 4. Otherwise the client is dropped at once.
    void m_S_Disconnect(bool orderly);
    // The state machine the streaming service polls (`nowMs` on the monotonic clock); the state
    // is written into the video ring header and returned.
    int32_t m_F_n_GetConnectStat(uint64_t nowMs);

    // "rtsp://user:password@host:port/stream/[S]CH<camera>", user and password percent-encoded.
    static std::string s_F_s_BuildUrl(const std::string& user, const std::string& password,
                                      const std::string& host, int rtspPort, int stream, int camera);

private:
    void m_S_SetState(int32_t state);
    // Binds the rings not bound yet; false while the video ring is missing.
    bool m_F_b_BindRings();

    std::unique_ptr<stDef_LiveStream> m_pStream;
    std::array<int, 3> m_nChannel {};   // recorder, camera, stream
};
