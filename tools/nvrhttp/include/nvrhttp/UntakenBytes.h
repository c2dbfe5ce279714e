#pragma once
// What the peer of a connection has not taken of the bytes sent to it. Over a Unix socket the
// socket's own send queue tells it all: it counts what lies unread at the peer. Over TCP it holds
// only what the peer's kernel has not acknowledged, which on loopback is at once nothing; the
// rest lies unread in the peer's socket, which on this host the kernel is asked about
// (sock_diag), as `ss` shows it.

#include <platform/ProgressFloor.h>

#include <cstddef>
#include <cstdint>

namespace dud::nvrhttp {

// Bytes sent on `fd` that its peer has not read, as far as can be told: a peer elsewhere (or a
// kernel that does not answer) counts what its kernel has not acknowledged alone.
int64_t untakenBytes(int fd);

// Opens now the one descriptor the looks cost the process (otherwise opened at the first look),
// so that a count of what the process holds takes it in; false when it could not be opened.
// Any thread.
bool openUntakenLooks();

// The looks a peer that takes too little of what it is sent needs: while it leaves bytes
// untaken, what it takes of them keeps the one progress floor (platform::ProgressFloor), and no next reply is
// made while it leaves more than kMostUntakenBytes untaken. A peer that takes nothing, or a byte
// now and then, is let go within a window or two; one that takes steadily keeps its connection
// however long its reply; one that pipelines requests and reads nothing gets a few answers, not
// as many as the buffers on the way hold, each made for nobody.
class TakeWatch {
public:
    static constexpr int64_t kMostUntakenBytes = 16 << 10;
    using Bounds = dud::platform::ProgressFloor::Bounds;
    TakeWatch(int fd, Bounds bounds) : fd_(fd), floor_(bounds) {}

    // `bytes` handed to the socket.
    void handed(size_t bytes) { handed_ += int64_t(bytes); }
    // Looks at what the peer has taken: false once it has fallen below the floor.
    bool keepsUp(int64_t nowMs);
    // Whether anything was handed yet (nothing to look at before).
    bool handedAny() const { return handed_ > 0; }
    // What the peer had not taken at the last look.
    int64_t untaken() const { return untaken_; }
    // Whether the next reply may be made, as at the last look.
    bool roomForReply() const { return untaken_ <= kMostUntakenBytes; }
    // How long a wait of up to `waitMs` may last before the next look: nothing wakes a wait when
    // the peer reads, so while it leaves bytes untaken the look comes within kLookMs, and for a
    // reply waiting for room (`forRoom`) soon after the peer took some, then less often.
    int64_t lookWithin(int64_t waitMs, bool forRoom) const;

private:
    static constexpr int64_t kLookMs = 250;
    int fd_;
    dud::platform::ProgressFloor floor_;
    int64_t handed_ = 0;      // bytes handed to the socket
    int64_t untaken_ = 0;     // of them, not taken at the last look
    int64_t roomLookMs_ = 1;  // the next look's delay while a reply waits for room
};

} // namespace dud::nvrhttp
