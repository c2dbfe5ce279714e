#include <platform/TcpListener.h>

#include "SpareDescriptor.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::platform {

namespace {
constexpr int kFirstBackoffMs = 10;
constexpr int kLastBackoffMs = 1000;

// Whether at least `reserve` more descriptors can still be had (taken and given back at once:
// the kernel has no cheaper count of free ones). Fresh ones, not copies: a number reused after a
// close made inside a library ThreadSanitizer does not watch is then seen as made anew.
bool reserveFree(int reserve) {
    int taken[TcpListener::kMostReserveDescriptors];
    int n = 0;
    while (n < reserve && (taken[n] = ::eventfd(0, EFD_CLOEXEC)) >= 0)
        ++n;
    for (int i = 0; i < n; ++i)
        ::close(taken[i]);
    return n == reserve;
}

} // namespace

TcpListener::TcpListener(int reserveDescriptors)
    : reserve_(std::clamp(reserveDescriptors, kReserveDescriptors, kMostReserveDescriptors)) {}
TcpListener::~TcpListener() { close(); }

bool TcpListener::listen(uint32_t address, uint16_t port, int protocol) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd_ < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, SOMAXCONN) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int error = errno;
        close();
        errno = error;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    // Held from the start: when descriptors run out there is none left to make it.
    spare_ = std::make_unique<internal::SpareDescriptor>();
    return true;
}

int TcpListener::accept(int stopFd) {
    int backoffMs = 0;
    for (;;) {
        if (fd_ < 0)
            return -1;
        // Backing off, only the stop is waited for; otherwise a peer or the stop.
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd_, POLLIN, 0}};
        const int n = backoffMs > 0 ? ::poll(fds, stopFd >= 0 ? 1 : 0, backoffMs)
                                    : ::poll(stopFd >= 0 ? fds : fds + 1, stopFd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (stopFd >= 0 && fds[0].revents))
            return -1;
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            if (leavesReserve(fd))
                return fd;
            // The peer hears a close; the next one may find descriptors again.
            ::close(fd);
            backoffMs = 0;
            continue;
        }
        // The peer left before it was taken, or nothing was there after all: wait again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR || errno == EPROTO) {
            backoffMs = 0;
            continue;
        }
        if (errno == EMFILE || errno == ENFILE) {
            // Out of descriptors: the waiting peer is closed rather than left hanging, and the
            // next accept waits for the next peer. Without a spare, wait longer each time.
            if (!spare_)
                spare_ = std::make_unique<internal::SpareDescriptor>();
            if (spare_->dropOne(fd_)) {
                backoffMs = 0;
                continue;
            }
            backoffMs = std::clamp(backoffMs * 2, kFirstBackoffMs, kLastBackoffMs);
            continue;
        }
        return -1;
    }
}

// The connection's own descriptor is already taken: only the reserve is counted.
bool TcpListener::leavesReserve(int) const {
    return reserveFree(reserve_);
}

void TcpListener::close() {
    spare_.reset();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

} // namespace dud::platform
