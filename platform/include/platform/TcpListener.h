#pragma once
// A listening IPv4 TCP socket whose accept waits also wake on a stop descriptor, so the thread
// that accepts can be ended without closing the socket under it.

#include <platform/DudPlatformExport.h>

#include <cstdint>

namespace dud::platform {

class DUDPLATFORM_EXPORT TcpListener {
public:
    TcpListener() = default;
    ~TcpListener() { close(); }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds `address` (host byte order) and `port` (0: any free one) and listens; false when it
    // cannot (the reason is in errno).
    bool listen(uint32_t address, uint16_t port, int protocol = 0);
    // The bound port, 0 when not listening.
    uint16_t port() const { return port_; }
    bool isListening() const { return fd_ >= 0; }
    // Waits for one connection: its descriptor, or -1 when `stopFd` became readable (a stop),
    // on an error, or when not listening.
    int accept(int stopFd);
    void close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

} // namespace dud::platform
