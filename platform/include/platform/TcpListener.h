#pragma once
// A listening IPv4 TCP socket whose accept waits also wake on a stop descriptor, so the thread
// that accepts can be ended without closing the socket under it. Peers never take the process's
// last descriptors: a peer accepted while fewer than the listener's reserve (kReserveDescriptors
// unless told otherwise) would be left is closed at once, so the work of the connections already
// taken (their files, their threads' wake-up descriptors, the sanitizers' own checks) still finds
// descriptors. A listener whose peers must not starve another port keeps a larger reserve than
// that port's listener: its peers then leave that port room to accept and serve. When the process runs out of
// descriptors all the same, accept closes the peers it cannot take (with a descriptor held in
// reserve) and waits for the next one, or backs off up to a second at a time; it never spins.

#include <platform/DudPlatformExport.h>

#include <cstdint>
#include <memory>

namespace dud::platform {

namespace internal {
class SpareDescriptor;
}

class DUDPLATFORM_EXPORT TcpListener {
public:
    // Descriptors left free for the process whatever its peers do.
    static constexpr int kReserveDescriptors = 8;
    static constexpr int kMostReserveDescriptors = 64;

    // `reserveDescriptors` (kReserveDescriptors to kMostReserveDescriptors, clamped) stay free
    // whatever this listener's peers do.
    explicit TcpListener(int reserveDescriptors = kReserveDescriptors);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds `address` (host byte order) and `port` (0: any free one) and listens; false when it
    // cannot (the reason is in errno).
    bool listen(uint32_t address, uint16_t port, int protocol = 0);
    // The bound port, 0 when not listening.
    uint16_t port() const { return port_; }
    bool isListening() const { return fd_ >= 0; }
    // Waits for one connection: its descriptor, or -1 when `stopFd` became readable (a stop),
    // on an error, or when not listening. Peers that come while no descriptor is left are closed.
    int accept(int stopFd);
    // Whether this listener's reserve is still free beside `fd`: a connection that came another
    // way (handed over from another port) is kept only while it is.
    bool leavesReserve(int fd) const;
    void close();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    int reserve_;
    std::unique_ptr<internal::SpareDescriptor> spare_;
};

} // namespace dud::platform
