#pragma once
// The demo recorder's RTSP side: GStreamer's RTSP server on 127.0.0.1 (TCP, UDP and HTTP
// tunnelling), "/stream/CH<n>" and "/stream/SCH<n>" per camera, each a shared pipeline that sends
// the camera's encoded loop (and its sound) paced by the clock, without encoding anything.
// Its peers, those of its own port and tunnels handed over from the HTTP port, cost their own
// descriptor alone and are taken only while they leave the process's reserve free (DescriptorRoom:
// more than the HTTP port's listener keeps): peers of the RTSP port, however many, leave the HTTP
// port its room, and its pipelines theirs; a
// newcomer that would not takes the place of a peer without a session (the relay's rule for those)
// or, with none to let go, hears 503 (in HTTP for a tunnel) and is closed. Every peer is read by a
// PeerRelay: one peer cannot hold the others, and the server gets only whole requests the relay's
// gate framed (RequestGate), so their heads and bodies are bounded and every request shows its
// credentials (one that does not is answered 401 in its turn). The server's client of a peer is
// never attached: it is handed each request on the server's loop and sends through the relay, and
// is let go only when the relay let the peer go. A session answers only to its own: a request that
// names it gets 454 unless it carries the credentials it was made with, and only the connection
// that made it sets up streams in it (a tunnel's halves are one connection); a connection makes at
// most kMostSessionsPerConnection (past them its SETUP hears 503). A leaving connection ends the
// interleaved sessions it made; its UDP sessions live out their time-out.
// Its sessions end: one not kept alive within its time-out is removed (its connection, without a
// session then, is let go by the relay's rule for those), and at most kMaxSessions live at once
// (a SETUP past them is refused with 503). Its connections are bounded too: those without a
// session by the relay's one rule, and one whose peer takes too little of what it is sent by the
// relay's floor (PeerRelay). A shared pipeline once watched stays prepared, so a viewer coming
// back finds it whole; what it holds is counted in the reserve's room as it opens it.

#include "DescriptorRoom.h"
#include "PeerRelay.h"

#include <recfixture/RecFixture.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace dud::demorecorder {

struct CameraLoops {
    std::vector<test::EncodedFrame> main, sub;
    const std::vector<test::EncodedFrame>* sound = nullptr;   // none for a camera without sound
};

class LiveSide {
public:
    // Sessions at once: every stream of the most cameras served, twice over.
    static constexpr unsigned kMaxSessions = 128;
    // Sessions one connection makes (live at once): far above what a client asks (one per camera it
    // plays, the console's player one), far below kMaxSessions, so one peer cannot take them all.
    static constexpr size_t kMostSessionsPerConnection = 16;
    // The time-out a session announces when none is given.
    static constexpr unsigned kSessionTimeoutS = 60;

    // Serves the loops (kept by the caller) on `port` (0: a free one) for `user` and `password`,
    // its sessions announcing `sessionTimeoutS`, its streams' RTCP reports at least
    // `rtcpIntervalMs` apart (0: the server's default, for tests), its peers read by a relay of
    // `relayBounds` (shorter waits for tests), its peers taken while they leave `room` (which
    // outlives it, and is told what its pipelines hold); runs GStreamer's loop, which serves every client,
    // the peers' relay and the port's accepting on threads of their own. port() is 0 when it could
    // not listen.
    LiveSide(const std::vector<CameraLoops>& cameras, int port, const std::string& user, const std::string& password,
             unsigned sessionTimeoutS, unsigned rtcpIntervalMs,
             PeerRelay::Bounds relayBounds, DescriptorRoom& room);
    ~LiveSide();
    LiveSide(const LiveSide&) = delete;
    LiveSide& operator=(const LiveSide&) = delete;

    int port() const;
    // Takes over an accepted connection of RTSP tunnelled through HTTP that came to another port,
    // whose head that port framed and cut (`head`, off the connection; its bytes after it unread);
    // the RTSP side closes it when done. Any thread may call.
    void adopt(int fd, HeadLines head);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dud::demorecorder
