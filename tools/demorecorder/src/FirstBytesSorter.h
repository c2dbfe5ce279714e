#pragma once
// The connections to the HTTP port whose first bytes do not yet tell what they carry (FirstBytes.h),
// held in one epoll set on the accepting thread, with no thread of their own. A connection is looked
// at only when new bytes came (edge-triggered), and then only its new bytes are copied where the
// kernel keeps a peek offset (Linux 6.9 and later; else all those waiting are peeked again). Its
// bytes are only peeked, so the side it is handed to reads the request whole; only a tunnel's head,
// framed and cut here, is read off and handed on as cut, so nothing frames it again. A peer
// that closes while its bytes are undecided is closed at once; one that has not told within its
// bound is closed then; past `most` undecided connections the oldest is closed.

#include "FirstBytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dud::demorecorder {

struct SortBounds {
    size_t most = 64;          // undecided connections held at once
    int firstBytesMs = 5000;   // from being taken to telling what it carries
    int idleMs = 30'000;       // the HTTP side's bound before a first byte
    int requestMs = 60'000;    // the HTTP side's bound on a request from its first byte
};

class FirstBytesSorter {
public:
    // Called on the sorting thread with a connection whose first bytes told what it carries (still
    // unread but for a tunnel's head, which `sorted` holds as cut; the callee owns `fd` from then on)
    // and when its first byte came (monotonic ms).
    using HandOn = std::function<void(int fd, Sorted sorted, int64_t begunMs)>;

    FirstBytesSorter(const SortBounds& bounds, HandOn handOn);
    // Closes the connections still undecided.
    ~FirstBytesSorter();
    FirstBytesSorter(const FirstBytesSorter&) = delete;
    FirstBytesSorter& operator=(const FirstBytesSorter&) = delete;

    // False when the system refused the epoll set or its timer.
    bool isValid() const { return epollFd_ >= 0 && timerFd_ >= 0; }
    // Readable while step() has something to do: poll it beside the listening socket.
    int fd() const { return epollFd_; }
    // Takes an accepted connection (closing the oldest undecided one past the bound).
    void add(int fd);
    // Looks at the connections with new bytes or a closing peer, and closes those past their bound;
    // false when there was nothing to do. One thread calls add() and step().
    bool step();
    size_t undecided() const { return waiting_.size(); }

private:
    struct Waiting {
        int fd = -1;
        int64_t takenMs = 0;
        int64_t begunMs = -1;   // its first byte, -1 before
        int64_t deadlineMs = 0;
        bool peekOffset = false;   // the kernel keeps our place in its bytes
        std::string seen;          // its bytes looked at so far
    };
    // What new bytes and `events` tell of `w`; true when it is no longer held.
    bool look(Waiting& w, uint32_t events);
    // Reads `bytes` of `fd` that were peeked; false when they could not be.
    bool takeOff(int fd, size_t bytes);
    void drop(size_t at);
    void rearm();

    SortBounds bounds_;
    HandOn handOn_;
    int epollFd_ = -1;
    int timerFd_ = -1;
    std::vector<Waiting> waiting_;   // oldest first
    std::unique_ptr<char[]> scratch_ = std::make_unique_for_overwrite<char[]>(kMaxHead);
};

} // namespace dud::demorecorder
