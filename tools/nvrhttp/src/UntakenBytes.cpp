#include <nvrhttp/UntakenBytes.h>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace dud::nvrhttp {

namespace {

// One netlink socket for the process, asked by one connection at a time: looking costs no
// descriptor per connection, nor one per look.
class DiagSocket {
public:
    DiagSocket() = default;
    ~DiagSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    DiagSocket(const DiagSocket&) = delete;
    DiagSocket& operator=(const DiagSocket&) = delete;

    // The unread bytes of the TCP socket of this host whose own address is `peer` and whose
    // other end `local`; 0 when there is none.
    int64_t unreadAt(const sockaddr_storage& peer, const sockaddr_storage& local) {
        struct {
            nlmsghdr head;
            inet_diag_req_v2 request;
        } ask {};
        ask.head.nlmsg_len = sizeof ask;
        ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        ask.head.nlmsg_flags = NLM_F_REQUEST;
        ask.request.sdiag_family = uint8_t(local.ss_family);
        ask.request.sdiag_protocol = IPPROTO_TCP;
        ask.request.idiag_states = ~0u;
        inet_diag_sockid& id = ask.request.id;
        if (local.ss_family == AF_INET) {
            const auto& from = reinterpret_cast<const sockaddr_in&>(peer);
            const auto& to = reinterpret_cast<const sockaddr_in&>(local);
            id.idiag_sport = from.sin_port;
            id.idiag_dport = to.sin_port;
            id.idiag_src[0] = from.sin_addr.s_addr;
            id.idiag_dst[0] = to.sin_addr.s_addr;
        } else {
            const auto& from = reinterpret_cast<const sockaddr_in6&>(peer);
            const auto& to = reinterpret_cast<const sockaddr_in6&>(local);
            id.idiag_sport = from.sin6_port;
            id.idiag_dport = to.sin6_port;
            std::memcpy(id.idiag_src, &from.sin6_addr, sizeof id.idiag_src);
            std::memcpy(id.idiag_dst, &to.sin6_addr, sizeof id.idiag_dst);
        }
        id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

        std::lock_guard lock(mutex_);
        if (!openLocked())
            return 0;
        ask.head.nlmsg_seq = ++sequence_;
        if (::send(fd_, &ask, sizeof ask, 0) != ssize_t(sizeof ask))
            return 0;
        // The kernel answers while the request is sent; an answer to an earlier request that
        // was given up on is passed over.
        alignas(nlmsghdr) char reply[1024];
        for (;;) {
            const ssize_t n = ::recv(fd_, reply, sizeof reply, MSG_DONTWAIT);
            if (n < ssize_t(sizeof(nlmsghdr)))
                return 0;
            const auto* head = reinterpret_cast<const nlmsghdr*>(reply);
            if (head->nlmsg_seq != sequence_)
                continue;
            if (head->nlmsg_type != SOCK_DIAG_BY_FAMILY || size_t(n) < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return 0;
            inet_diag_msg found;
            std::memcpy(&found, NLMSG_DATA(head), sizeof found);
            // Only the connection's own other end (a listener on that port is not it).
            return found.id.idiag_dport == id.idiag_dport ? int64_t(found.idiag_rqueue) : 0;
        }
    }

    // Whether the socket is open, opening it when not.
    bool open() {
        std::lock_guard lock(mutex_);
        return openLocked();
    }

private:
    bool openLocked() {
        return fd_ >= 0 || (fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) >= 0;
    }

    std::mutex mutex_;
    int fd_ = -1;        // guarded by mutex_
    uint32_t sequence_ = 0; // guarded by mutex_
};

DiagSocket& diagSocket() {
    static DiagSocket diag;
    return diag;
}

} // namespace

bool openUntakenLooks() {
    return diagSocket().open();
}

int64_t untakenBytes(int fd) {
    int queued = 0;
    int64_t untaken = ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
    sockaddr_storage local {}, peer {};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
        (local.ss_family == AF_INET || local.ss_family == AF_INET6) &&
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.ss_family == local.ss_family) {
        untaken += diagSocket().unreadAt(peer, local);
    }
    return untaken;
}

bool TakeWatch::keepsUp(int64_t nowMs) {
    const int64_t untaken = untakenBytes(fd_);
    roomLookMs_ = untaken != untaken_ ? 1 : std::min(roomLookMs_ * 2, kLookMs);
    untaken_ = untaken;
    return floor_.keepsUp(nowMs, handed_ - untaken_, untaken_);
}

int64_t TakeWatch::lookWithin(int64_t waitMs, bool forRoom) const {
    if (untaken_ <= 0)
        return waitMs;
    return std::min(waitMs, forRoom ? roomLookMs_ : kLookMs);
}

} // namespace dud::nvrhttp
