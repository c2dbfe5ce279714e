/*
 * Carries messages between the windows of one user over Unix stream sockets, with one socket file
 * per window id and a lock file beside it that shows its owner is alive. A sender connects, writes
 * a header and a payload, and waits for one byte: "queued" once the receiver has read the whole
 * message, or "handled" once its handler has returned. The receiver works from the Qt event loop:
 * accept, gather bytes per connection, then emit the signal from a queued call. An endpoint must
 * hold its lock before it binds and until its files are gone.
 */
#include <platform/WindowMessages.h>

#include <platform/Debug.h>
#include <platform/Names.h>
#include <platform/Tick.h>

#include "LockFile.h"
#include "MessageWire.h"
#include "SpareDescriptor.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace dud::platform {

using namespace internal;

std::string internal::endpointPath(uint64_t id) {
    const std::string dir = runtimeDir();
    if (dir.empty())
        return {};
    // The test below uses >= because sun_path must also hold the terminating null: with the 108
    // bytes Linux gives it, 107 characters is the longest path that passes.
    std::string path = dir + "/" + scopedName("win-" + std::to_string(id)) + ".sock";
    // Never cut short: a cut path would name another window's socket.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        debugLine("window socket path too long for a socket (" + std::to_string(path.size()) + " bytes): " + path);
        return {};
    }
    return path;
}

namespace {

constexpr int kLockPollMs = 5;
constexpr std::string_view kSocketSuffix = ".sock", kLockSuffix = ".lock";

// The lock file beside a socket "<name>.sock": "<name>.lock".
std::string lockPathOf(const std::string& socketPath) {
    return socketPath.substr(0, socketPath.size() - kSocketSuffix.size()) + std::string(kLockSuffix);
}

// True when `name` is "u<uid>.<namespace>.win-<id><suffix>" of this user with a window id.
bool isWindowFile(const std::string& name, std::string_view suffix) {
    static constexpr std::string_view kMark = ".win-";
    const std::string user = 'u' + std::to_string(getuid()) + '.';
    if (name.rfind(user, 0) != 0 || !name.ends_with(suffix))
        return false;
    const size_t mark = name.rfind(kMark);
    // The prefix ends in a dot and the mark starts with one, and they may share it: in
    // "u1000.win-5.lock" the mark is at 5 and the prefix has 6 characters, so the name passes.
    if (mark == std::string::npos || mark + 1 < user.size())
        return false;
    const char* first = name.data() + mark + kMark.size();
    const char* last = name.data() + name.size() - suffix.size();
    WindowId id = 0;
    const auto [end, ec] = std::from_chars(first, last, id);
    // The whole stretch between mark and suffix must be a number that fits a WindowId: "12x" stops
    // early and an empty stretch is an error. Id 0 stands for no window.
    return ec == std::errc() && end == last && first != last && id != 0;
}

} // namespace

int internal::lockEndpoint(const std::string& socketPath, int waitMs) {
    const std::string lockPath = lockPathOf(socketPath);
    const int64_t deadline = monotonicMs() + waitMs;
    for (;;) {
        LockKind got = LockKind::Exclusive;
        const int fd = openLocked(lockPath, true, LockKind::Exclusive, false, got);
        // The deadline is tested after an attempt, so even waitMs 0 gets one try. Only a lock held
        // elsewhere is worth waiting for; listen() reads errno to tell that case from a real
        // failure.
        if (fd >= 0 || errno != EWOULDBLOCK || monotonicMs() >= deadline)
            return fd;
        ::usleep(kLockPollMs * 1000);
    }
}

// Judges by the lock alone: the kernel drops it when its owner ends, however that happens, so a
// lock that can be taken here belongs to an ended endpoint.
int internal::removeEndedEndpoints(const std::function<void(const std::string&)>& beforeRemoval) {
    const std::string dir = runtimeDir();
    DIR* folder = dir.empty() ? nullptr : ::opendir(dir.c_str());
    if (!folder)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(folder)) {
        const std::string name = e->d_name;
        if (!isWindowFile(name, kLockSuffix))
            continue;
        const std::string lockPath = dir + "/" + name;
        const std::string socketPath = lockPath.substr(0, lockPath.size() - kLockSuffix.size()) + std::string(kSocketSuffix);
        // Opened without O_CREAT, so a lock file removed since the listing is not made again.
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Held by its owner, or removed (and perhaps made again) since it was listed: not ours.
        if (!setLock(fd, LockKind::Exclusive, false) || !sameFile(fd, lockPath)) {
            ::close(fd);
            continue;
        }
        // Runs while the lock is held, so no new owner can bind the path in the meantime.
        if (beforeRemoval)
            beforeRemoval(socketPath);
        // Both files go before the descriptor is closed. If the lock were dropped first, a new
        // owner could bind the path and then lose its fresh socket to this unlink. Something other
        // than a socket under that name is left in place.
        struct stat st {};
        if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            ::unlink(socketPath.c_str());
        ::unlink(lockPath.c_str());
        ::close(fd);
        ++removed;
    }
    ::closedir(folder);
    return removed;
}

// Takes over lockFd and closes it; a negative one means there is nothing to release.
void internal::releaseEndpoint(int lockFd, const std::string& socketPath) {
    if (lockFd < 0)
        return;
    const std::string lockPath = lockPathOf(socketPath);
    ::unlink(socketPath.c_str());
    // If the name now leads to another file, that one is a different owner's lock and must stay.
    if (sameFile(lockFd, lockPath))
        ::unlink(lockPath.c_str());
    ::close(lockFd);
}

namespace {

bool peerIsOurUser(int fd) {
    ucred cred {};
    socklen_t len = sizeof cred;
    // Works from either end: connectTo() checks the listener with it, acceptAll() the caller. A
    // failed query counts as a stranger.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// The address of a socket path that fits one (every path endpointPath() gives does).
sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path));
    return addr;
}

// A connected socket to the endpoint of `id`, or -1.
int connectTo(WindowId id) {
    const std::string path = endpointPath(id);
    if (path.empty())
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const sockaddr_un addr = socketAddress(path);
    // A socket file left by an ended process has no listener, so connect fails; isWindowAlive()
    // relies on that. The user check comes before a single byte is sent.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || !peerIsOurUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sweeps once a process: a process killed or crashed cannot remove its own endpoint.
void removeEndedEndpointsOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const int removed = removeEndedEndpoints();
        if (removed > 0)
            debugLine("MessageEndpoint: removed " + std::to_string(removed) + " window sockets of ended processes");
    });
}

bool writeAll(int fd, const char* p, size_t n, int64_t deadline) {
    // With n 0, as for an empty payload, this returns true without polling.
    while (n > 0) {
        pollfd pfd {fd, POLLOUT, 0};
        // The deadline covers the whole write, so a peer that drains slowly cannot stretch it with
        // each send.
        const int64_t left = deadline - monotonicMs();
        if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0)
            return false;
        // MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would end the
        // process. The socket itself is blocking, so without MSG_DONTWAIT a large send could sit
        // past the deadline.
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
        // Other bytes are skipped: a sender waiting for kAckHandled reads kAckQueued first.
        if (c == wanted)
            return true;
    }
}

// False does not prove that the message went unhandled: the answer may just have come after the
// deadline.
bool deliver(WindowId to, uint32_t kind, const QByteArray& data, bool waitHandled, int timeoutMs) {
    // The receiver would drop such a length as malformed, so do not even connect.
    if (static_cast<uint64_t>(data.size()) > kMaxMessageBytes)
        return false;
    const int fd = connectTo(to);
    if (fd < 0)
        return false;
    // Shared by header, payload and answer: if writing takes 300 of 1000 ms, 700 are left for the
    // answer.
    const int64_t deadline = monotonicMs() + timeoutMs;
    // Sent as raw bytes in host order, which suits a socket that stays on one machine; both ends
    // need the same MessageHeader layout.
    MessageHeader h {kMessageMagic, kind, static_cast<uint32_t>(data.size()),
                     waitHandled ? kWantsHandled : 0u};
    bool ok = writeAll(fd, reinterpret_cast<const char*>(&h), sizeof h, deadline) &&
              writeAll(fd, data.constData(), static_cast<size_t>(data.size()), deadline) &&
              waitForAck(fd, waitHandled ? kAckHandled : kAckQueued, deadline);
    ::close(fd);
    return ok;
}

std::atomic<uint32_t> g_nextEndpoint {1};

constexpr int kSweepMs = 250;
constexpr int kRelistenMs = 1000;
// A sweep holds an endpoint's lock only while it removes the files; longer, the lock is a live
// owner's (a process of another pid namespace with our process id), and we take the next id.
constexpr int kEndpointLockWaitMs = 1000;
// Ids listen() tries while locks are held elsewhere; at up to 1000 ms each, it can block for about
// 4 seconds.
constexpr int kIdAttempts = 4;

} // namespace

struct MessageEndpoint::Impl {
    // One accepted connection, read through its own notifier: plain descriptors, so nothing but
    // the accept needs a new one.
    struct Connection {
        int fd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray buffer;      // bytes of a message not yet complete
        int64_t deadline = 0;   // the message must be complete by then
        // Set once the message is whole; readFrom() and the sweep then leave the connection alone,
        // however long the handler takes.
        bool complete = false;
        ~Connection() {
            // The notifier goes before the descriptor is closed: the number can be reused at once,
            // and the notifier would then watch some other file.
            notifier.reset();
            if (fd >= 0)
                ::close(fd);
        }
    };
    int listenFd = -1;
    SpareDescriptor spare;      // given up to accept (and drop) a connection when descriptors run out
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer sweep;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections;
    // Keys are not used twice, so a late callback finds nothing rather than a newer connection.
    uint64_t nextConnection = 1;
    // 0 while not listening; close() tests it.
    WindowId id = 0;
    std::string path;
    int lockFd = -1;        // the endpoint's lock, held from before the bind until after the unlink

    // Binds and listens on `path`; false with a diagnostic line when it cannot.
    bool open(MessageEndpoint* owner) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            debugLine("MessageEndpoint: no socket: " + std::string(std::strerror(errno)));
            return false;
        }
        const sockaddr_un addr = socketAddress(path);
        ::unlink(path.c_str());  // left by an earlier process with our pid, or by our own last listener
        // The mode is set between bind and listen: until listen() the socket refuses connections,
        // so nobody gets in under the wider default mode.
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
            ::listen(fd, 128) != 0) {
            debugLine("MessageEndpoint: cannot listen on " + path + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        listenFd = fd;
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, owner, [owner] { owner->acceptAll(); });
        return true;
    }

    // Stops listening but keeps id, path and lock, so that open() can use the same path again.
    // Messages still being read are dropped, and senders waiting for an answer see their
    // connection close.
    void shut() {
        notifier.reset();
        if (listenFd >= 0)
            ::close(listenFd);
        listenFd = -1;
        connections.clear();
    }

    // The result is ignored: a peer that has gone must not hold up the endpoint.
    static void sendByte(int fd, char c) { ::send(fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }
};

MessageEndpoint::MessageEndpoint(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>()) {
    d_->sweep.setInterval(kSweepMs);
    connect(&d_->sweep, &QTimer::timeout, this, [this] {
        const int64_t now = monotonicMs();
        for (auto it = d_->connections.begin(); it != d_->connections.end();) {
            if (!it->second->complete && now > it->second->deadline) {
                debugLine("MessageEndpoint: dropped a connection whose message was not complete within " +
                          std::to_string(kMessageWindowMs) + " ms");
                it = d_->connections.erase(it);
            } else {
                ++it;
            }
        }
        // The timer runs only while there are connections; acceptAll() starts it again.
        if (d_->connections.empty())
            d_->sweep.stop();
    });
}

void MessageEndpoint::acceptAll() {
    for (;;) {
        const int fd = ::accept4(d_->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // These concern a signal or one waiting connection, not the listener, so go on with
            // the next.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: the waiting peer would wake the notifier for ever; the
                // endpoint itself stays.
                debugLine("MessageEndpoint: out of file descriptors; dropped a connection");
                if (d_->spare.dropOne(d_->listenFd))
                    continue;
                return;
            }
            // Anything else leaves the listener in doubt: listen again under the same id, so
            // senders that know it still reach us.
            debugLine("MessageEndpoint: accept failed (" + std::string(std::strerror(errno)) + "); listening again");
            d_->shut();
            if (!d_->open(this))
                QTimer::singleShot(kRelistenMs, this, [this] {
                    // The endpoint may have been closed, or be listening again, by the time this
                    // runs.
                    if (d_->id != 0 && d_->listenFd < 0)
                        d_->open(this);
                });
            return;
        }
        if (!peerIsOurUser(fd)) {
            ::close(fd);
            continue;
        }
        // Closing at once makes the refused sender fail now instead of at its timeout.
        if (d_->connections.size() >= kMaxConnections) {
            debugLine("MessageEndpoint: " + std::to_string(kMaxConnections) +
                      " connections open; refused another");
            ::close(fd);
            continue;
        }
        const uint64_t key = d_->nextConnection++;
        auto c = std::make_unique<Impl::Connection>();
        c->fd = fd;
        c->deadline = monotonicMs() + kMessageWindowMs;
        c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // Captures the key and not the connection, which may be erased before the signal arrives.
        connect(c->notifier.get(), &QSocketNotifier::activated, this, [this, key] { readFrom(key); });
        d_->connections.emplace(key, std::move(c));
        if (!d_->sweep.isActive())
            d_->sweep.start();
        // The message may have arrived along with the connection; reading now saves a turn of the
        // event loop.
        readFrom(key);
    }
}

void MessageEndpoint::readFrom(uint64_t key) {
    auto it = d_->connections.find(key);
    if (it == d_->connections.end() || it->second->complete)
        return;
    Impl::Connection& c = *it->second;
    QByteArray& buf = c.buffer;
    char chunk[65536];
    for (;;) {
        // Never more than one message: what a peer sends beyond it is not ours to keep.
        const qsizetype room = static_cast<qsizetype>(sizeof(MessageHeader) + kMaxMessageBytes + 1) - buf.size();
        const ssize_t n = ::recv(c.fd, chunk, static_cast<size_t>(std::min<qsizetype>(room, sizeof chunk)), 0);
        if (n > 0) {
            buf.append(chunk, n);
            // Stopping after a short read loses nothing: the notifier fires again while data is
            // waiting.
            if (n < static_cast<ssize_t>(sizeof chunk) || buf.size() > static_cast<qsizetype>(sizeof(MessageHeader) + kMaxMessageBytes))
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        d_->connections.erase(it);   // the peer went away (or the connection failed) mid-message
        return;
    }
    if (buf.size() < static_cast<qsizetype>(sizeof(MessageHeader)))
        return;
    MessageHeader h {};
    std::memcpy(&h, buf.constData(), sizeof h);
    // An unknown flag bit also makes a message malformed, so receivers must know a new flag before
    // senders use it.
    if (h.magic != kMessageMagic || h.length > kMaxMessageBytes || (h.flags & ~kWantsHandled) != 0) {
        debugLine("MessageEndpoint: dropped a malformed message");
        d_->connections.erase(it);
        return;
    }
    const qsizetype total = static_cast<qsizetype>(sizeof h + h.length);
    // The bytes stay in the buffer, and the header is parsed again when more arrive; the sweep
    // ends the wait if none do.
    if (buf.size() < total)
        return;
    if (buf.size() > total) {
        debugLine("MessageEndpoint: dropped a message with trailing bytes");
        d_->connections.erase(it);
        return;
    }
    QByteArray payload = buf.mid(sizeof h);
    buf = QByteArray();
    c.complete = true;
    // Without this a peer that closes early would wake the notifier again and again, since
    // readFrom() returns at once for a complete connection.
    c.notifier->setEnabled(false);
    const bool wantsHandled = (h.flags & kWantsHandled) != 0;
    // Sent now: the handler may block the thread for a while.
    Impl::sendByte(c.fd, kAckQueued);
    // After the erase c and buf refer to nothing, so the queued call below works on copies.
    if (!wantsHandled) {
        d_->connections.erase(it);   // nothing more to say
    }
    // Queued, so messages from all connections are handled in the order they were received.
    QMetaObject::invokeMethod(this, [this, key, kind = h.kind, payload, wantsHandled] {
        emit messageReceived(kind, payload);
        if (!wantsHandled)
            return;
        // Looked up afresh, because the handler may have closed the endpoint. The signal is then
        // still emitted, but the answer has nowhere to go.
        auto done = d_->connections.find(key);
        if (done != d_->connections.end()) {
            Impl::sendByte(done->second->fd, kAckHandled);
            d_->connections.erase(done);
        }
    }, Qt::QueuedConnection);
}

MessageEndpoint::~MessageEndpoint() {
    close();
}

bool MessageEndpoint::listen() {
    close();
    raiseOpenFileLimit();
    removeEndedEndpointsOnce();
    WindowId id = 0;
    std::string path;
    int lockFd = -1;
    for (int attempt = 0; attempt < kIdAttempts && lockFd < 0; ++attempt) {
        // The process id sits above a 20-bit counter: process 4242 with counter 1 gives 4242 x
        // 1048576 + 1 = 4448059393.
        id = (static_cast<uint64_t>(getpid()) << 20) | (g_nextEndpoint.fetch_add(1) & 0xFFFFF);
        path = endpointPath(id);
        if (path.empty()) {
            debugLine("MessageEndpoint: no socket path for window " + std::to_string(id));
            return false;
        }
        lockFd = lockEndpoint(path, kEndpointLockWaitMs);
        if (lockFd < 0 && errno != EWOULDBLOCK)
            break;
    }
    if (lockFd < 0) {
        debugLine("MessageEndpoint: cannot lock " + path + ": " + std::strerror(errno));
        return false;
    }
    d_->path = path;
    d_->lockFd = lockFd;
    if (!d_->open(this)) {
        // The id is not set yet, so close() would do nothing; the lock has to be released here.
        releaseEndpoint(d_->lockFd, d_->path);
        d_->lockFd = -1;
        d_->path.clear();
        return false;
    }
    d_->id = id;
    return true;
}

WindowId MessageEndpoint::id() const { return d_->id; }

void MessageEndpoint::close() {
    if (d_->id == 0)
        return;
    d_->shut();
    releaseEndpoint(d_->lockFd, d_->path);
    d_->lockFd = -1;
    d_->id = 0;
    d_->path.clear();
}

// Blocks until the handler has returned. The handler needs the receiver's event loop, so a call
// from the thread that runs the target endpoint can only time out.
bool sendMessage(WindowId to, uint32_t kind, const QByteArray& data, int timeoutMs) {
    return deliver(to, kind, data, true, timeoutMs);
}

// Still waits, up to 1000 ms once connected, for the receiver to have read the message; true does
// not mean it was handled.
bool postMessage(WindowId to, uint32_t kind, const QByteArray& data) {
    return deliver(to, kind, data, false, 1000);
}

void raiseOpenFileLimit() {
    static std::atomic<bool> done {false};
    if (done.exchange(true))
        return;
    rlimit lim {};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max)
        return;
    const rlim_t before = lim.rlim_cur;
    // Raising the soft limit up to the hard one needs no privilege.
    lim.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &lim) == 0)
        debugLine("open-file limit raised from " + std::to_string(before) + " to " + std::to_string(lim.rlim_max));
}

bool isWindowAlive(WindowId id) {
    if (id == 0)
        return false;
    // The kernel completes the connect from the listen queue, so a window whose thread is busy
    // still counts as alive. The receiver sees a connection that closes without a message and
    // drops it.
    const int fd = connectTo(id);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace dud::platform
