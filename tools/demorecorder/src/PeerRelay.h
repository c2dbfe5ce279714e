#pragma once
// The RTSP side's peers, read on one thread of their own, each through its RequestGate: each peer
// in turn, at most kTurnBytes of it a turn, so no peer, whatever it sends and however fast, holds
// the others or grows the process past its few buffers. The library reads none of their bytes and
// holds none of their descriptors: what the gate frames goes to the server whole (a PeerLink per
// peer, a tunnel's two halves sharing their GET half's), and what the server sends comes back
// through the link and goes to the peer as the peer takes it (interleaved data past kMostUnsent
// untaken is dropped, as a datagram would be, and a peer is not read while that much lies untaken
// on its way: one that asks without reading the answers holds no more). A peer that takes too little of what it is sent is
// closed by the rule the HTTP side keeps (nvrhttp::TakeWatch): while it leaves bytes untaken it
// takes kTakeFloorBytesPerSecond of them a second over each kTakeWindowMs. A peer refused by its gate hears the refusal and is closed (a tunnel's POST half is
// closed and its GET half hears it); either half of a tunnel closing closes the other. The tunnel's
// pairing is the relay's: a GET half is answered here and its cookie taken by one GET half at a
// time (another hears 503); a POST half joins the GET half of its cookie, or is closed.
// Peers that hold no session (a tunnel's two halves as one) are bounded here alone, by one rule:
// one that has asked nothing for kQuietMs, since it came or since its last request or answer (one
// whose request on the way to a session waits for its answer is not quiet), is closed; past
// kMostIdle of them the one that got least far toward a session goes first (fewest requests
// answered on the way to one, as the server tells; among as many, one with no such request waiting
// for its answer), and among those the one quiet longest.

#include "RequestGate.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dud::demorecorder {

// What the server tells the relay of one peer's way toward a session, from any thread.
struct PeerProgress {
    std::atomic<int> answered {0};        // requests answered on the way to a session (DESCRIBE, SETUP)
    std::atomic<bool> session {false};    // it holds a session
};

struct RelayWake;

// One peer as the server sees it: the units the relay framed of it come in, what the server sends
// goes out, from any thread.
class PeerLink : public std::enable_shared_from_this<PeerLink> {
public:
    PeerLink(std::string ip, int port, std::shared_ptr<PeerProgress> progress, std::shared_ptr<RelayWake> wake);
    const std::string ip;
    const int port;
    const std::shared_ptr<PeerProgress> progress;

    // Any thread: `bytes` for the peer to hear; interleaved `data` finding kMostUnsent untaken is
    // dropped. With `close` the peer is closed once it heard them. Nothing once the peer is gone.
    void send(std::string_view bytes, bool data, bool close);
    // The units framed since the last call; `gone` once the peer is closed (no more come).
    std::vector<Framed> take(bool& gone);

    // The relay's side.
    void ready();   // puts it on the relay's list of links to look at
    const std::shared_ptr<RelayWake> wake_;
    std::mutex lock_;   // guards the five below
    std::vector<Framed> framed_;
    std::string out_;
    size_t untaken_ = 0;     // of what it was sent, not yet taken by the peer (out_ and the relay's)
    bool closeAfter_ = false;
    bool gone_ = false;
    std::atomic<bool> queued_ {false};   // on the relay's list of links to look at
};

class PeerRelay {
public:
    static constexpr size_t kTurnBytes = 16 * 1024;
    static constexpr size_t kMostUnsent = 256 * 1024;
    static constexpr int kQuietMs = 3000;
    static constexpr size_t kMostIdle = 32;
    static constexpr int64_t kTakeWindowMs = 5000;
    static constexpr int64_t kTakeFloorBytesPerSecond = 4096;

    // Called on the relay's thread when a link has units framed or its peer has gone; the callee
    // takes them (PeerLink::take) on its own thread, never waiting here.
    using Deliver = std::function<void(const std::shared_ptr<PeerLink>& link)>;

    // `authorization`: the Authorization value that admits the account (RequestGate).
    PeerRelay(std::string authorization, Deliver deliver);
    // Closes every peer.
    ~PeerRelay();
    PeerRelay(const PeerRelay&) = delete;
    PeerRelay& operator=(const PeerRelay&) = delete;

    // False when the system refused what the relay needs (its thread is then not started).
    bool isValid() const;
    // Takes an accepted peer (its bytes still unread); any thread may call. With `unavailable` the
    // peer only hears 503 (in HTTP when `http`) and is closed: the recorder cannot take it.
    void add(int fd, bool unavailable = false, bool http = false);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dud::demorecorder
