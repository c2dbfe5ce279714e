#pragma once
// What the peer of a connection has not taken of the bytes sent to it. Over a Unix socket the
// socket's own send queue tells it all: it counts what lies unread at the peer. Over TCP it holds
// only what the peer's kernel has not acknowledged, which on loopback is at once nothing; the
// rest lies unread in the peer's socket, which on this host the kernel is asked about
// (sock_diag), as `ss` shows it.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace dud::nvrhttp {

// Bytes sent on `fd` that its peer has not read, as far as can be told: a peer elsewhere (or a
// kernel that does not answer) counts what its kernel has not acknowledged alone.
int64_t untakenBytes(int fd);

// Whether the peer of a connection takes the replies sent to it fast enough: over each window
// during which it leaves bytes untaken it takes at least `floorBytesPerSecond` of them a second
// (or all it had left at the window's start), and it takes each reply whole within `replyMs` of
// its sending. A peer that takes a byte now and then holds the connection no longer than one
// that takes nothing.
class TakeWatch {
public:
    struct Bounds {
        int64_t windowMs;
        int64_t floorBytesPerSecond;
        int64_t replyMs;
    };
    TakeWatch(int fd, Bounds bounds) : fd_(fd), bounds_(bounds) {}

    // A reply of `bytes` about to be sent.
    void replyBegun(size_t bytes, int64_t nowMs);
    // `bytes` of it handed to the socket.
    void handed(size_t bytes) { handed_ += int64_t(bytes); }
    // Looks at what the peer has taken: false once it has fallen behind.
    bool keepsUp(int64_t nowMs);
    // What the peer had left untaken at the last look.
    int64_t untaken() const { return untaken_; }

private:
    struct Reply {
        int64_t end; // its last byte's place among all sent
        int64_t sentMs;
    };
    int fd_;
    Bounds bounds_;
    int64_t planned_ = 0; // bytes of the replies begun
    int64_t handed_ = 0;  // bytes handed to the socket
    int64_t untaken_ = 0;
    std::deque<Reply> replies_; // those not taken whole yet, oldest first
    int64_t windowMs_ = -1;     // when the window under way began, -1: none (nothing untaken)
    int64_t windowTaken_ = 0;   // taken before it
    int64_t windowOwed_ = 0;    // untaken at its start
};

} // namespace dud::nvrhttp
