#pragma once
// A loopback TCP port that refuses every connection for as long as this object lives: the socket
// is bound but never listens, so a connect gets a reset, and the port stays taken, so no server
// of a test running beside this one can be given it (a port merely found free and released could
// be handed to another test's server, which would then see our connection attempts).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::test {

class ClosedPort {
public:
    ClosedPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
    }
    ~ClosedPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // The port; 0 when no socket could be bound.
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace dud::test
