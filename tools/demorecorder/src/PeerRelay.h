#pragma once
// The RTSP side's peers, read on one thread of their own, each through its RequestGate: each peer
// in turn, at most kTurnBytes of it a turn, so no peer, whatever it sends and however fast, holds
// the others or grows the process past its few buffers. The library reads none of their bytes and
// holds none of their descriptors: what the gate frames goes to the server whole (a PeerLink per
// peer, a tunnel's halves sharing their GET half's), and what the server sends comes back through
// the link and goes to the peer as the peer takes it (interleaved data past kMostUnsent untaken is
// dropped, as a datagram would be, and a peer is not read while that much lies untaken on its way:
// one that asks without reading the answers holds no more). A peer that takes too little of what it
// is sent is closed by the rule the HTTP side keeps (nvrhttp::TakeWatch): while it leaves bytes
// untaken it takes takeFloorBytesPerSecond of them a second over each takeWindowMs.
// A peer's stage (Stage in the source) changes by one transition alone, which ends what the old
// one held: it is read; it ended its sending (it hears what it is owed, then is closed: at once when
// it is owed nothing); it was refused (its refusal goes after the answers to what it asked before,
// in order, then it is closed); the server let it go (it hears the rest, then is closed); or it is
// closed, and with it its link to the server and, for a tunnel's GET half, its POST half. A refused
// tunnel's POST half is closed with its GET half, which hears why; a POST half that leaves leaves its
// GET half open for another with the same cookie. The tunnel's pairing is the relay's: a GET half is
// answered here and its cookie taken by one GET half at a time (another hears 503); a POST half
// joins the GET half of its cookie when that has none, or else replaces its POST half only with a
// request it carries that passes the credentials (until then the tunnel is untouched, and a
// request that does not pass hears 401 on the POST half's own connection, then closed); a POST
// half without a GET half is closed.
// A newcomer holds no place and lets no peer go until it has asked (its first head); until then
// it is closed when it has said nothing for quietMs, or, short of descriptors, when it has waited
// longest. Peers that asked and hold no session (a tunnel's halves as one) are bounded here alone,
// by one rule: one that has asked nothing for quietMs, since its last request or answer, with
// nothing unread (one owed an answer is not quiet), is closed; past mostIdle of them a newcomer
// takes the place of one that got no further toward a session than it (no DESCRIBE or SETUP
// answered, as the server tells), the one quiet longest, never one owed an answer, one whose
// request waits unread, or a tunnel's GET half whose POST half has not come, unless every place
// is such a half and the newcomer showed the credentials (then the oldest half goes); but a peer
// that reads nothing of its answers (they wait at its socket) goes first. A newcomer that finds
// none to take the place of hears 503. A newcomer that would leave too few descriptors free takes
// that of the newcomer waiting longest, or else, as it asks, the place of one of them the same
// way, and is taken before its caller hands on another. A
// tunnel's POST half joining its open GET half adds no peer and lets none go. Before one is let
// go or a newcomer refused, the relay looks whether the peers it counts (or the GET half holding
// a cookie asked for) have hung up, their close not come round yet: those leave first.

#include "RequestGate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dud::demorecorder {

// What the server tells the relay of one peer's way toward a session, from any thread.
struct PeerProgress {
    std::atomic<int> answered {0};        // requests on the way to a session (DESCRIBE, SETUP), counted before their answers leave
    std::atomic<bool> session {false};    // it holds a session
};

struct RelayWake;

// One peer as the server sees it, with two ends: the relay frames the peer's units in and hands on
// what the server sent; the server takes the units and sends, from any thread. Every answer the
// peer is owed is counted: one per request framed (or answered here), one per answer sent.
class PeerLink : public std::enable_shared_from_this<PeerLink> {
public:
    PeerLink(std::string ip, int port, std::shared_ptr<PeerProgress> progress, std::shared_ptr<RelayWake> wake);
    const std::string ip;
    const int port;
    const std::shared_ptr<PeerProgress> progress;

    // The server's end, any thread.
    // `bytes` for the peer to hear; interleaved `data` finding kMostUnsent untaken is dropped.
    // With `close` the peer is closed once it heard them. Nothing once the peer is gone.
    void send(std::string_view bytes, bool data, bool close);
    // The units framed since the last call; `gone` once the peer is closed (no more come).
    std::vector<Framed> take(bool& gone);

    // The relay's end, on the relay's thread.
    // Adds the units framed: true when none waited before (the server is then to be told).
    bool frame(std::vector<Framed>& units);
    struct Sent {
        std::string bytes;
        bool close = false;
    };
    // What the server sent since the last call, and whether the peer is closed after it.
    Sent sent();
    // The peer took `bytes` of what it was sent.
    void taken(size_t bytes);
    // The peer is not read on: the server has not taken what was framed, or kMostUnsent lie untaken.
    bool holdsPeer() const;
    // The peer is owed an answer, or what the server sent it has not reached the relay yet.
    bool owes() const;
    // The peer is gone: the server sends nothing more. False when it was already.
    bool letGo();

private:
    friend struct RelayWake;
    void ready();   // puts it on the relay's list of links to look at
    const std::shared_ptr<RelayWake> wake_;
    mutable std::mutex lock_;   // guards the seven below
    std::vector<Framed> framed_;
    std::string out_;
    size_t untaken_ = 0;    // of what it was sent, not yet taken by the peer (out_ and the relay's)
    size_t asked_ = 0;      // units framed that are owed an answer
    size_t answered_ = 0;   // answers sent
    bool closeAfter_ = false;
    bool gone_ = false;
    std::atomic<bool> queued_ {false};   // on the relay's list of links to look at
};

// The relay's waits and its bound on peers without a session, settable for tests; the defaults are
// what the recorder ships with.
struct PeerRelayBounds {
    int quietMs = 3000;           // a peer without a session asking nothing that long is closed
    size_t mostIdle = 96;         // peers without a session at once: a 64-viewer wall, and half again
    int refusedMs = 1000;         // a refused, closing or ended peer's time to hear what it is owed
    int64_t takeWindowMs = 5000;  // the slow-peer rule's window (nvrhttp::TakeWatch)
    int64_t takeFloorBytesPerSecond = 4096;
};

class PeerRelay {
public:
    static constexpr size_t kTurnBytes = 16 * 1024;
    static constexpr size_t kMostUnsent = 256 * 1024;

    // The relay's waits and its bound on peers without a session (PeerRelayBounds).
    using Bounds = PeerRelayBounds;

    // Called on the relay's thread when a link has units framed or its peer has gone; the callee
    // takes them (PeerLink::take) on its own thread, never waiting here.
    using Deliver = std::function<void(const std::shared_ptr<PeerLink>& link)>;

    // `authorization`: the Authorization value that admits the account (RequestGate).
    PeerRelay(std::string authorization, Deliver deliver, Bounds bounds = {});
    // Closes every peer.
    ~PeerRelay();
    PeerRelay(const PeerRelay&) = delete;
    PeerRelay& operator=(const PeerRelay&) = delete;

    // False when the system refused what the relay needs (its thread is then not started).
    bool isValid() const;
    // Takes an accepted peer (its bytes still unread, but for a tunnel's `head` that the HTTP port
    // framed and cut, which its gate takes as cut); any thread may call. With `unavailable` (it
    // would leave too few descriptors free) it waits in the place of the newcomer waiting longest
    // that said nothing (closed for it); with none, as it asks it takes the place of a peer without
    // a session, or hears 503 (in HTTP when it is a tunnel's half) and is closed when there is none
    // to let go; the call then returns once the relay has taken it, so that peers waiting to be
    // taken never hold the descriptors the relay has yet to make room for.
    void add(int fd, bool unavailable = false, std::optional<HeadLines> head = {});

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dud::demorecorder
