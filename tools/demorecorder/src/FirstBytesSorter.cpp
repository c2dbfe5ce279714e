/*
 * Holds accepted connections until their peeked bytes classify, then passes them to the hand-on
 * callback or closes them. add() puts a connection into the epoll set with a deadline; step()
 * takes the events, lets look() peek and classify, and then closes what is overdue. The timer sits
 * in the same set, so one descriptor wakes the owner for new bytes and for the nearest deadline.
 * The list and the scratch buffer have no lock, so add() and step() belong on one thread.
 */
#include "FirstBytesSorter.h"

#include <platform/Tick.h>

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace dud::demorecorder {

namespace {
constexpr int kEventsAtOnce = 64;
}

FirstBytesSorter::FirstBytesSorter(const SortBounds& bounds, HandOn handOn)
    : bounds_(bounds), handOn_(std::move(handOn)) {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (epollFd_ < 0 || timerFd_ < 0)
        return;
    epoll_event e {};
    e.events = EPOLLIN;
    e.data.fd = timerFd_;
    // Without the timer in the set no deadline would wake the owner, so a failure here leaves
    // timerFd_ at -1 and isValid() false.
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, timerFd_, &e) != 0) {
        ::close(timerFd_);
        timerFd_ = -1;
    }
}

FirstBytesSorter::~FirstBytesSorter() {
    for (const Waiting& w : waiting_)
        ::close(w.fd);
    if (timerFd_ >= 0)
        ::close(timerFd_);
    if (epollFd_ >= 0)
        ::close(epollFd_);
}

void FirstBytesSorter::add(int fd) {
    if (waiting_.size() >= bounds_.most)
        drop(0);
    const int64_t now = platform::monotonicMs();
    // Where the kernel keeps a peek offset, each look takes only the bytes not seen yet.
    const int zero = 0;
    Waiting w;
    w.fd = fd;
    w.takenMs = now;
    w.deadlineMs = now + std::min(bounds_.firstBytesMs, bounds_.idleMs);
    w.peekOffset = ::setsockopt(fd, SOL_SOCKET, SO_PEEK_OFF, &zero, sizeof zero) == 0;
    epoll_event e {};
    // Edge-triggered: bytes already looked at do not wake the set again, only new ones.
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    e.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &e) != 0) {
        ::close(fd);
        return;
    }
    waiting_.push_back(std::move(w));
    rearm();
}

bool FirstBytesSorter::step() {
    epoll_event events[kEventsAtOnce];
    const int n = ::epoll_wait(epollFd_, events, kEventsAtOnce, 0);
    bool expired = false;
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == timerFd_) {
            uint64_t count;
            // Reading the timer clears its expiry; left unread, it would keep the set readable and
            // the owner's poll would return at once.
            [[maybe_unused]] const ssize_t r = ::read(timerFd_, &count, sizeof count);
            expired = true;
            continue;
        }
        const auto it = std::find_if(waiting_.begin(), waiting_.end(), [fd](const Waiting& w) { return w.fd == fd; });
        if (it != waiting_.end() && look(*it, events[i].events))
            waiting_.erase(it);
    }
    // Deadlines are checked after the events, so a connection whose deciding bytes are in this
    // batch is handed on even if its time has just run out.
    const int64_t now = platform::monotonicMs();
    for (size_t at = 0; at < waiting_.size();) {
        if (waiting_[at].deadlineMs <= now)
            drop(at);
        else
            ++at;
    }
    rearm();
    return n > 0 || expired;
}

bool FirstBytesSorter::look(Waiting& w, uint32_t events) {
    ssize_t n;
    // With a peek offset the loop goes on until nothing is left or kMaxHead bytes are seen,
    // because bytes left behind would not wake the edge-triggered set again. classify() decides a
    // full kMaxHead, so room stays above 0. Without an offset, one peek copies from the first
    // unread byte and the loop ends.
    do {
        // With a peek offset only the new bytes come, else all those waiting again.
        const size_t room = kMaxHead - (w.peekOffset ? w.seen.size() : 0);
        n = ::recv(w.fd, scratch_.get(), room, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0 && w.peekOffset)
            w.seen.append(scratch_.get(), size_t(n));
        else if (n > 0)
            w.seen.assign(scratch_.get(), size_t(n));
    } while (n > 0 && w.peekOffset && w.seen.size() < kMaxHead);
    if (!w.seen.empty() && w.begunMs < 0) {
        w.begunMs = platform::monotonicMs();
        // The first byte ends the idle bound and starts the request bound: taken at 0 and begun at
        // 4000, the defaults give min(5000, 64000) = 5000.
        w.deadlineMs = std::min(w.takenMs + bounds_.firstBytesMs, w.begunMs + bounds_.requestMs);
    }
    Sorted sorted = w.seen.empty() ? Sorted {} : classify(w.seen.data(), w.seen.size());
    if (sorted.use == PortUse::Undecided) {
        // A peer that has closed (or reset) will never say more.
        const bool failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        // Without a peek offset, bytes still unread are peeked again and n stays above 0, so there
        // the events are what tells that the peer closed.
        if (n == 0 || failed || (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
            ::close(w.fd);
            return true;
        }
        return false;
    }
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, w.fd, nullptr);
    if (w.peekOffset) {
        // -1 turns the peek offset off, so a peek by the next owner starts at the first unread
        // byte.
        const int off = -1;
        ::setsockopt(w.fd, SOL_SOCKET, SO_PEEK_OFF, &off, sizeof off);
    }
    // A tunnel's head goes on as framed here, its bytes off the connection.
    if (sorted.use == PortUse::RtspTunnel && !takeOff(w.fd, sorted.headBytes)) {
        ::close(w.fd);
        return true;
    }
    handOn_(w.fd, std::move(sorted), w.begunMs);
    return true;
}

bool FirstBytesSorter::takeOff(int fd, size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = ::recv(fd, scratch_.get(), std::min(bytes, kMaxHead), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes -= size_t(n);
    }
    return true;
}

void FirstBytesSorter::drop(size_t at) {
    ::close(waiting_[at].fd);
    waiting_.erase(waiting_.begin() + ptrdiff_t(at));
}

void FirstBytesSorter::rearm() {
    itimerspec when {};
    if (!waiting_.empty()) {
        // The oldest connection need not be due first, since requestMs can shorten a deadline once
        // a first byte came, so the whole list is searched.
        const int64_t next = std::min_element(waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
                                 return a.deadlineMs < b.deadlineMs;
                             })->deadlineMs;
        // At least 1 ms, because a zero time would disarm the timer and an overdue connection
        // would wait for some other event. 2500 ms becomes 2 s and 500,000,000 ns.
        const int64_t inMs = std::max<int64_t>(next - platform::monotonicMs(), 1);
        when.it_value.tv_sec = time_t(inMs / 1000);
        when.it_value.tv_nsec = long(inMs % 1000) * 1'000'000;
    }
    ::timerfd_settime(timerFd_, 0, &when, nullptr);
}

} // namespace dud::demorecorder
