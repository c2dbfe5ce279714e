#pragma once
// A test's own loopback peer: a TCP socket listening on 127.0.0.1 on a port the system picks, so
// tests running side by side never meet on a port; closed when the object goes away.
// boundLoopback() is the same socket before it listens (or a UDP one).

#include <testsupport/WaitFor.h>

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dud::test {

// How many of the connections `fds` the other end still holds: it has neither closed nor reset
// its end. Reads nothing, so a peer that must not read stays so. A case shows that an answer came
// while a peer was held by counting after the answer, not by a clock.
inline size_t stillHeld(const std::vector<int>& fds) {
    size_t held = 0;
    for (const int fd : fds) {
        pollfd p {fd, POLLRDHUP, 0};
        held += ::poll(&p, 1, 0) == 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
    }
    return held;
}

// A socket of `type` (SOCK_STREAM, SOCK_DGRAM; flags such as SOCK_NONBLOCK may be or-ed in) bound
// to 127.0.0.1 on an ephemeral port, its number in `port`; -1 (and `port` 0) when none.
// `reusePort` lets a later socket of this process take the same port (LoopbackListener::refuse).
inline int boundLoopback(int type, int& port, bool reusePort = false) {
    port = 0;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if ((reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// 127.0.0.1:`port`, to connect to.
inline sockaddr_in loopbackAddress(int port) {
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

class LoopbackListener {
public:
    // Connections up to `backlog` complete before they are accepted (0: about one, then further
    // attempts go unanswered).
    explicit LoopbackListener(int backlog = 16) {
        m_fd = boundLoopback(SOCK_STREAM, m_port, true);
        if (m_fd >= 0 && ::listen(m_fd, backlog) != 0) {
            ::close(m_fd);
            m_fd = -1;
            m_port = 0;
        }
    }
    ~LoopbackListener() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_holder >= 0)
            ::close(m_holder);
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // The port; 0 when no socket could listen (then fd() is -1).
    int port() const { return m_port; }
    int fd() const { return m_fd; }
    sockaddr_in address() const { return loopbackAddress(m_port); }

    // The next connection (close-on-exec), or -1 when none came within `timeoutMs` (a bound that
    // only catches a hang, as a rule) or the listener no longer listens.
    int accept(int timeoutMs = kHangMs) const {
        if (m_fd < 0)
            return -1;
        pollfd waiting {m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, timeoutMs) == 1 ? ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    }

    // Stops listening: from now on a connection to the port is refused. The port stays taken (a
    // socket bound to it that never listens), so no other test's server is given it meanwhile.
    void refuse() {
        if (m_fd < 0)
            return;
        m_holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        const sockaddr_in addr = address();
        if (m_holder >= 0 && (::setsockopt(m_holder, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
                              ::bind(m_holder, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)) {
            ::close(m_holder);
            m_holder = -1;
        }
        ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    int m_holder = -1; // the port kept after refuse()
};

} // namespace dud::test
