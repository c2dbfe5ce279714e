#include <platform/WindowMessages.h>

#include <platform/Debug.h>
#include <platform/Names.h>
#include <platform/Tick.h>

#include "MessageWire.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <atomic>
#include <unordered_map>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dud::platform {

using namespace internal;

std::string internal::endpointPath(uint64_t id) {
    const std::string dir = runtimeDir();
    if (dir.empty())
        return {};
    std::string path = dir + "/" + scopedName("win-" + std::to_string(id)) + ".sock";
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

namespace {

bool peerIsOurUser(int fd) {
    ucred cred {};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// A connected socket to the endpoint of `id`, or -1.
int connectTo(WindowId id) {
    const std::string path = endpointPath(id);
    if (path.empty())
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !peerIsOurUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* p, size_t n, int64_t deadline) {
    while (n > 0) {
        pollfd pfd {fd, POLLOUT, 0};
        const int64_t left = deadline - monotonicMs();
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0)
            return false;
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool waitForAck(int fd, char wanted, int64_t deadline) {
    for (;;) {
        pollfd pfd {fd, POLLIN, 0};
        const int64_t left = deadline - monotonicMs();
        if (left <= 0)
            return false;
        const int rc = poll(&pfd, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        char c = 0;
        const ssize_t r = ::recv(fd, &c, 1, 0);
        if (r <= 0)
            return false;
        if (c == wanted)
            return true;
    }
}

bool deliver(WindowId to, uint32_t kind, const QByteArray& data, bool waitHandled, int timeoutMs) {
    if (static_cast<uint64_t>(data.size()) > kMaxMessageBytes)
        return false;
    const int fd = connectTo(to);
    if (fd < 0)
        return false;
    const int64_t deadline = monotonicMs() + timeoutMs;
    MessageHeader h {kMessageMagic, kind, static_cast<uint32_t>(data.size()),
                     waitHandled ? kWantsHandled : 0u};
    bool ok = writeAll(fd, reinterpret_cast<const char*>(&h), sizeof h, deadline) &&
              writeAll(fd, data.constData(), static_cast<size_t>(data.size()), deadline) &&
              waitForAck(fd, waitHandled ? kAckHandled : kAckQueued, deadline);
    ::close(fd);
    return ok;
}

std::atomic<uint32_t> g_nextEndpoint {1};

} // namespace

struct MessageEndpoint::Impl {
    QLocalServer server;
    std::unordered_map<QLocalSocket*, QByteArray> buffers;  // bytes of a message not yet complete
    WindowId id = 0;
    std::string path;
};

MessageEndpoint::MessageEndpoint(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>()) {
    connect(&d_->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* sock = d_->server.nextPendingConnection()) {
            if (!peerIsOurUser(static_cast<int>(sock->socketDescriptor()))) {
                sock->abort();
                sock->deleteLater();
                continue;
            }
            d_->buffers[sock];
            connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
            connect(sock, &QObject::destroyed, this, [this, sock] { d_->buffers.erase(sock); });
            connect(sock, &QLocalSocket::readyRead, this, [this, sock] { readFrom(sock); });
            if (sock->bytesAvailable() > 0)
                readFrom(sock);
        }
    });
}

void MessageEndpoint::readFrom(QLocalSocket* sock) {
    auto it = d_->buffers.find(sock);
    if (it == d_->buffers.end())
        return;
    QByteArray& buf = it->second;
    buf += sock->readAll();
    if (buf.size() < static_cast<qsizetype>(sizeof(MessageHeader)))
        return;
    MessageHeader h {};
    std::memcpy(&h, buf.constData(), sizeof h);
    if (h.magic != kMessageMagic || h.length > kMaxMessageBytes || (h.flags & ~kWantsHandled) != 0) {
        debugLine("MessageEndpoint: dropped a malformed message");
        buf.clear();
        sock->abort();
        return;
    }
    const qsizetype total = static_cast<qsizetype>(sizeof h + h.length);
    if (buf.size() < total)
        return;
    if (buf.size() > total) {
        debugLine("MessageEndpoint: dropped a message with trailing bytes");
        buf.clear();
        sock->abort();
        return;
    }
    QByteArray payload = buf.mid(sizeof h);
    buf.clear();
    // Flushed now: the handler may block the thread before the event loop would write it.
    sock->write(&kAckQueued, 1);
    sock->flush();
    const bool wantsHandled = (h.flags & kWantsHandled) != 0;
    QPointer<QLocalSocket> guard(sock);
    // Queued, so messages from all connections are handled in the order they were received.
    QMetaObject::invokeMethod(this, [this, guard, kind = h.kind, payload, wantsHandled] {
        emit messageReceived(kind, payload);
        if (wantsHandled && guard) {
            guard->write(&kAckHandled, 1);
            guard->flush();
        }
    }, Qt::QueuedConnection);
}

MessageEndpoint::~MessageEndpoint() { close(); }

bool MessageEndpoint::listen() {
    close();
    const WindowId id = (static_cast<uint64_t>(getpid()) << 20) |
                        (g_nextEndpoint.fetch_add(1) & 0xFFFFF);
    const std::string path = endpointPath(id);
    if (path.empty()) {
        debugLine("MessageEndpoint: no socket path for window " + std::to_string(id));
        return false;
    }
    ::unlink(path.c_str());  // left by an earlier process with our pid
    d_->server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!d_->server.listen(QString::fromStdString(path))) {
        debugLine("MessageEndpoint: cannot listen: " + d_->server.errorString().toStdString());
        return false;
    }
    d_->id = id;
    d_->path = path;
    return true;
}

WindowId MessageEndpoint::id() const { return d_->id; }

void MessageEndpoint::close() {
    if (d_->id == 0)
        return;
    d_->server.close();
    ::unlink(d_->path.c_str());
    d_->id = 0;
    d_->path.clear();
}

bool sendMessage(WindowId to, uint32_t kind, const QByteArray& data, int timeoutMs) {
    return deliver(to, kind, data, true, timeoutMs);
}

bool postMessage(WindowId to, uint32_t kind, const QByteArray& data) {
    return deliver(to, kind, data, false, 1000);
}

bool isWindowAlive(WindowId id) {
    if (id == 0)
        return false;
    const int fd = connectTo(id);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace dud::platform
