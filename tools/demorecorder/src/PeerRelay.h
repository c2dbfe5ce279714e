#pragma once
// The RTSP side's peers, read on one thread of their own before the library sees any of their
// bytes: each peer in turn, at most kTurnBytes of it a turn, through its RequestGate, so no peer,
// whatever it sends and however fast, holds the others or grows the process past its few buffers.
// At its first bytes let through, a peer gets a loopback connection of its own to the library
// (dialled and handed on once accepted, the relay waiting on neither; the peer is closed when that
// takes over a second), and from then on what the gate lets through goes there, and what the library sends
// goes back to the peer as the peer takes it (past kMostUnsent untaken, the library's side is not
// read: its own bounds on a peer that takes nothing then hold; a peer whose connection to the
// library cannot be made in time hears 503). A peer refused by its gate hears the
// refusal and is closed (a tunnel's POST half is closed and its GET half hears it); either side
// closing closes the other.
// Peers that hold no session (a tunnel's two halves as one) are bounded here alone, by one rule:
// one that has asked nothing for kQuietMs, since it came or since its last request or answer (one
// whose request on the way to a session waits for its answer is not quiet), is closed; past
// kMostIdle of them the one that got least far toward a session goes first (fewest requests
// answered on the way to one, as the server tells; among as many, one with no such request waiting
// for its answer), and among those the one quiet longest.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace dud::demorecorder {

// What the server tells the relay of one peer's way toward a session, from any thread.
struct PeerProgress {
    std::atomic<int> answered {0};        // requests answered on the way to a session (DESCRIBE, SETUP)
    std::atomic<bool> session {false};    // it holds a session
    std::atomic<bool> gone {false};       // the relay closed the peer (set by the relay)
};

class PeerRelay {
public:
    static constexpr size_t kTurnBytes = 16 * 1024;
    static constexpr size_t kMostUnsent = 256 * 1024;
    static constexpr int kQuietMs = 3000;
    static constexpr size_t kMostIdle = 32;

    // Called on the relay's thread with the library's end of a peer's connection (the callee owns
    // it), the peer's address and its progress, which the callee keeps up to date.
    using HandOn = std::function<void(int fd, const std::string& ip, int port, std::shared_ptr<PeerProgress> progress)>;

    // `authorization`: the Authorization value that admits the account (RequestGate).
    PeerRelay(std::string authorization, HandOn handOn);
    // Closes every peer and its connection to the library.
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
