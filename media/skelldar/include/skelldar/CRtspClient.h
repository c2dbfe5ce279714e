#pragma once
// The RTSP client: connects to a recorder's stream over TCP, UDP or HTTP tunnelling and writes
// its video and audio into the shared rings named in its CRtspInfo, from a thread of its own.

#include <skelldar/SkelldarExport.h>

#include <memory>

class CRtspInfo;

class SKELLDAR_EXPORT CRtspClient {
public:
    CRtspClient();
    // Stops the thread (as m_S_Disconnect(true)).
    ~CRtspClient();
    CRtspClient(const CRtspClient&) = delete;
    CRtspClient& operator=(const CRtspClient&) = delete;

    // Starts (or restarts) the stream with `info`, which the caller keeps alive until the client
    // is disconnected; null reconnects with the information held from the last call. Returns at
    // once; progress shows in the info's status and deadline. Caller's thread only.
    void m_S_Connect(CRtspInfo* info);
    // Stops the thread and waits for it. `force` drops the connection at once; otherwise the
    // session is torn down politely first. Either way the call returns promptly.
    void m_S_Disconnect(bool force);
    // True while the receiving thread runs. A connection that fails before its first frame
    // (refused login, nobody listening) keeps the thread until the client is stopped, so the
    // failure shows as "never streamed" past the deadline rather than as an ended stream.
    bool m_F_b_ThreadRun() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
