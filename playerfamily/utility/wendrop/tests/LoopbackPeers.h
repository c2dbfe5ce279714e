#pragma once
// Loopback peers for the HTTP client's tests: the loopback address, a port nobody listens on, and
// a listener that accepts connections but never says a word.

#include <testsupport/ClosedPort.h>
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::test {

constexpr const char* kHost = "127.0.0.1";

inline int boundLoopback(int type, uint16_t& port) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Connections complete through the backlog; nothing is ever answered.
class SilentPeer {
public:
    SilentPeer() : fd_(boundLoopback(SOCK_STREAM, port_)) { ::listen(fd_, 8); }
    ~SilentPeer() { ::close(fd_); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    int port() const { return port_; }

private:
    uint16_t port_ = 0;
    int fd_;
};

} // namespace dud::test
