#pragma once
// The RTSP side's peers, read on one thread of their own before the library sees any of their
// bytes: each peer in turn, at most kTurnBytes of it a turn, through its RequestGate, so no peer,
// whatever it sends and however fast, holds the others or grows the process past its few buffers.
// At its first bytes let through, a peer gets a loopback connection of its own to the library
// (dialled and handed on once accepted, the relay waiting on neither; the peer is closed when that
// takes over a second), and from then on what the gate lets through goes there, and what the library sends
// goes back to the peer as the peer takes it (past kMostUnsent untaken, the library's side is not
// read: its own bounds on a peer that takes nothing then hold). A peer refused by its gate hears the
// refusal and is closed (a tunnel's POST half is closed and its GET half, which hears the answers,
// hears the refusal and is closed too); one let through nothing within kQuietMs of coming, or the oldest past
// kMostUnheard such peers, is closed; either side closing closes the other.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace dud::demorecorder {

class PeerRelay {
public:
    static constexpr size_t kTurnBytes = 16 * 1024;
    static constexpr size_t kMostUnsent = 256 * 1024;
    static constexpr int kQuietMs = 3000;
    static constexpr size_t kMostUnheard = 32;

    // Called on the relay's thread with the library's end of a peer's connection (the callee owns
    // it) and the peer's address.
    using HandOn = std::function<void(int fd, const std::string& ip, int port)>;

    // `authorization`: the Authorization value that admits the account (RequestGate).
    PeerRelay(std::string authorization, HandOn handOn);
    // Closes every peer and its connection to the library.
    ~PeerRelay();
    PeerRelay(const PeerRelay&) = delete;
    PeerRelay& operator=(const PeerRelay&) = delete;

    // False when the system refused what the relay needs (its thread is then not started).
    bool isValid() const;
    // Takes an accepted peer (its bytes still unread); any thread may call.
    void add(int fd);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace dud::demorecorder
