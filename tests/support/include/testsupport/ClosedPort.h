#pragma once
// A loopback TCP port that refuses every connection for as long as this object lives: the socket
// is bound but never listens, so a connect gets a reset, and the port stays taken, so no server
// of a test running beside this one can be given it (a port merely found free and released could
// be handed to another test's server, which would then see our connection attempts).

#include <testsupport/LoopbackListener.h>

namespace dud::test {

class ClosedPort {
public:
    ClosedPort() : m_fd(boundLoopback(SOCK_STREAM, m_port)) {}
    ~ClosedPort() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // The port; 0 when no socket could be bound.
    int port() const { return m_port; }

private:
    int m_port = 0;
    int m_fd;
};

} // namespace dud::test
