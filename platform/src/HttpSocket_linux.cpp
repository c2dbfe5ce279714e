#include <platform/HttpSocket.h>

#include <platform/HttpReplyHead.h>
#include <platform/Tick.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dud::platform {

namespace {

HttpSocket::Connect connectError(int error) {
    switch (error) {
    case ECONNREFUSED: case ECONNRESET: return HttpSocket::Connect::Refused;
    case ETIMEDOUT: return HttpSocket::Connect::TimedOut;
    case ENETUNREACH: case EHOSTUNREACH: case ENETDOWN: case EHOSTDOWN: case EADDRNOTAVAIL: case EACCES:
        return HttpSocket::Connect::Unreachable;
    default: return HttpSocket::Connect::Failed;
    }
}

} // namespace

const char* HttpSocket::describe(Connect how) {
    switch (how) {
    case Connect::Connected: return "connected";
    case Connect::Stopped: return "stopped";
    case Connect::Refused: return "connection refused";
    case Connect::TimedOut: return "no answer to the connect";
    case Connect::Unreachable: return "host unreachable";
    case Connect::Failed: break;
    }
    return "connect failed";
}

bool HttpSocket::connect(uint32_t address, uint16_t port, int32_t timeoutMs, Connect* how) {
    const auto ended = [&](Connect outcome) {
        if (how)
            *how = outcome;
        if (outcome != Connect::Connected)
            close();
        return outcome == Connect::Connected;
    };
    close();
    // Stopped: no connection is opened at all (a peer would see one come and go).
    if (stopFd_ >= 0) {
        pollfd stop {stopFd_, POLLIN, 0};
        if (::poll(&stop, 1, 0) > 0 && stop.revents)
            return ended(Connect::Stopped);
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return ended(Connect::Failed);
    // Requests are written in one piece and answered at once; no reason to hold small segments.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(address);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
        return ended(Connect::Connected);
    if (errno != EINPROGRESS)
        return ended(connectError(errno));
    // The stop descriptor wakes the wait at once.
    switch (waitWritable(std::max<int32_t>(timeoutMs, 0))) {
    case Wait::Ready: break;
    case Wait::Stopped: return ended(Connect::Stopped);
    case Wait::TimedOut: return ended(Connect::TimedOut);
    case Wait::Failed: return ended(Connect::Failed);
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
        return ended(connectError(errno));
    return ended(error == 0 ? Connect::Connected : connectError(error));
}

HttpSocket::Wait HttpSocket::wait(bool readable, int32_t timeoutMs) {
    if (fd_ < 0)
        return Wait::Failed;
    const int64_t deadline = platform::monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        pollfd fds[2] = {{fd_, short(readable ? POLLIN : POLLOUT), 0}, {stopFd_, POLLIN, 0}};
        const int64_t left = deadline - platform::monotonicMs();
        const int n = ::poll(fds, stopFd_ >= 0 ? 2 : 1, left > 0 ? int(left) : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Wait::Failed;
        if (stopFd_ >= 0 && fds[1].revents)
            return Wait::Stopped;
        // An error or hang-up is "ready": the following call reports it.
        if (fds[0].revents)
            return Wait::Ready;
        if (left <= 0)
            return Wait::TimedOut;
    }
}

bool HttpSocket::sendAll(const char* data, size_t length, int32_t timeoutMs, int32_t* sent) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::send(fd_, data + done, length - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            if (sent)
                *sent += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(timeoutMs) == Wait::Ready)
            continue;
        return false;
    }
    return true;
}

std::string HttpSocket::readHead(size_t limit, int32_t timeoutMs, int64_t deadlineMs) {
    std::string head;
    char chunk[4096];
    while (replyBodyOffset(head) == std::string::npos && head.size() < limit) {
        const int64_t left = deadlineMs - monotonicMs();
        if (left <= 0)
            break;
        if (waitReadable(static_cast<int32_t>(std::min<int64_t>(timeoutMs, left))) != Wait::Ready)
            break;
        const ssize_t n = receive(chunk, std::min(sizeof chunk, limit - head.size()));
        if (n == 0 || n == -2)
            break;
        if (n > 0)
            head.append(chunk, static_cast<size_t>(n));
    }
    return head;
}

size_t HttpSocket::receiveUpTo(char* data, size_t have, size_t want, const ExchangeClock& clock) {
    while (have < want && clock.inTime()) {
        if (waitReadable(clock.waitMs()) != Wait::Ready)
            break;
        const ssize_t n = receive(data + have, want - have);
        if (n == 0 || n == -2)
            break;
        if (n > 0)
            have += static_cast<size_t>(n);
    }
    return have;
}

HttpSocket::Sent HttpSocket::sendSome(const char* data, size_t length, size_t& count) {
    count = 0;
    for (;;) {
        const ssize_t n = ::send(fd_, data, length, MSG_NOSIGNAL);
        if (n > 0) {
            count = static_cast<size_t>(n);
            return Sent::Bytes;
        }
        if (n == 0)
            return Sent::Failed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Sent::Full;
        return errno == ECONNRESET ? Sent::Reset : errno == EPIPE ? Sent::Closed : Sent::Failed;
    }
}

HttpSocket::Received HttpSocket::receiveSome(char* data, size_t length, size_t& count) {
    count = 0;
    for (;;) {
        const ssize_t n = ::recv(fd_, data, length, 0);
        if (n > 0) {
            count = static_cast<size_t>(n);
            return Received::Bytes;
        }
        if (n == 0)
            return Received::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Received::Nothing;
        // A reset that follows the peer's orderly close is told as EPIPE once its bytes are read:
        // the close is what ended the stream.
        return errno == ECONNRESET ? Received::Reset : errno == EPIPE ? Received::Closed : Received::Failed;
    }
}

ssize_t HttpSocket::receive(char* data, size_t length) {
    size_t count = 0;
    switch (receiveSome(data, length, count)) {
    case Received::Bytes: return static_cast<ssize_t>(count);
    case Received::Closed: return 0;
    case Received::Nothing: return -1;
    case Received::Reset: case Received::Failed: break;
    }
    return -2;
}

int64_t HttpSocket::unacknowledgedBytes() const {
    int queued = 0;
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

void HttpSocket::adopt(int fd) {
    close();
    fd_ = fd;
    if (fd_ < 0)
        return;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // As for connect: what is written goes whole, and a reply held for an acknowledgement
    // (small segments after the first of a message) would wait for the peer's delayed ACK.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void HttpSocket::close() {
    if (fd_ < 0)
        return;
    // Linger 0: the connection is reset rather than closed in order, leaving no TIME_WAIT behind.
    const linger abort = {1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd_);
    fd_ = -1;
}

} // namespace dud::platform
