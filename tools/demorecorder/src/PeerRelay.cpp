#include "PeerRelay.h"

#include "RequestGate.h"

#include <platform/CancelToken.h>
#include <platform/Tick.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace dud::demorecorder {

namespace {

using platform::monotonicMs;

constexpr size_t kMostUntaken = 64 * 1024;   // let through and not yet taken by the library
constexpr int kRefusedMs = 1000;   // a refused peer's time to hear why, or the rest of what a closed library side sent
constexpr int kSweepMs = 100;
constexpr int kHandingMs = 1000;   // a peer's connection to the library accepted by then, or the peer closed
constexpr int kMostAcceptedATurn = 64;

// Bytes on their way one direction, taken from the front.
class Pending {
public:
    size_t size() const { return bytes_.size() - from_; }
    bool empty() const { return size() == 0; }
    void append(std::string_view more) { bytes_.append(more); }
    // Sends what `fd` takes now: false when the connection failed.
    bool sendTo(int fd) {
        while (!empty()) {
            const ssize_t n = ::send(fd, bytes_.data() + from_, size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            from_ += size_t(n);
        }
        bytes_.clear();
        from_ = 0;
        return true;
    }

private:
    std::string bytes_;
    size_t from_ = 0;
};

struct Conn;

// A peer's way toward a session, shared by a tunnel's two halves.
struct Way {
    std::shared_ptr<PeerProgress> progress = std::make_shared<PeerProgress>();
    int64_t heardMs = monotonicMs();   // its coming, its last request let through or answer
    int64_t askedMs = 0;               // its last request on the way to a session let through
    int64_t answeredMs = 0;            // the last the library sent it
    bool waiting() const { return askedMs > answeredMs; }   // such a request waits for its answer
    // When it was last heard: now while it waits.
    int64_t heard(int64_t now) const { return waiting() ? now : heardMs; }
};

// One side of a relayed peer, as epoll names it.
struct End {
    Conn* conn;
    bool library;
};

struct Conn {
    int peer = -1;
    int library = -1;     // the relay's end of the peer's connection to the library
    std::string ip;
    int port = 0;
    RequestGate gate;
    Pending toLibrary, toPeer;
    std::shared_ptr<Way> way = std::make_shared<Way>();
    bool refused = false;       // its refusal on the way, then closed
    bool peerDone = false;      // the peer sent all it will
    bool libraryDone = false;   // the library closed its side
    bool handing = false;       // its connection to the library dialled, not yet accepted and handed on
    uint16_t dialledFrom = 0;   // that connection's local port (network order) while handing
    int64_t closeByMs = 0;      // when refused, the library closed or handing: closed by then whatever is left
    uint32_t peerEvents = 0, libraryEvents = 0;
    End peerEnd {this, false}, libraryEnd {this, true};
    bool dead = false;
    explicit Conn(std::string authorization) : gate(std::move(authorization)) {}
};

} // namespace

struct PeerRelay::Impl {
    std::string authorization;
    HandOn handOn;
    int epollFd = -1;
    int wakeFd = -1;
    int listenFd = -1;   // where the library's ends of the peers' connections come from
    sockaddr_in listenAddr {};
    End listenEnd {nullptr, true};
    bool acceptPaused = false;   // out of descriptors: the private port is looked at again at the next sweep
    // Peers whose connection to the library waits to be accepted, by that connection's local port.
    std::unordered_map<uint16_t, Conn*> handing;
    std::atomic<bool> stopping {false};
    struct Incoming {
        int fd;
        bool unavailable, http;
    };
    std::mutex lock;                  // guards incoming
    std::vector<Incoming> incoming;   // added, not yet taken by the relay's thread
    std::list<Conn> conns;       // on the relay's thread only
    std::thread thread;

    void run();
    void take(const Incoming& in);
    void refuseUnavailable(Conn& c, bool http);
    void onPeer(Conn& c, uint32_t events);
    void refuse(Conn& c, const std::string& answer);
    void onLibrary(Conn& c, uint32_t events);
    void flushPeer(Conn& c);
    void flushLibrary(Conn& c);
    bool connectLibrary(Conn& c);
    void acceptLibrary();
    void rearm(Conn& c);
    void sweep();
    void letGoIdle(size_t room);
    void kill(Conn& c);
    void closeLibrary(Conn& c);
};

PeerRelay::PeerRelay(std::string authorization, HandOn handOn) : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.authorization = std::move(authorization);
    impl.handOn = std::move(handOn);
    impl.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    impl.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    impl.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    impl.listenAddr.sin_family = AF_INET;
    impl.listenAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof impl.listenAddr;
    epoll_event wake {EPOLLIN, {.ptr = nullptr}};
    epoll_event accepting {EPOLLIN, {.ptr = &impl.listenEnd}};
    if (impl.epollFd < 0 || impl.wakeFd < 0 || impl.listenFd < 0 ||
        ::bind(impl.listenFd, reinterpret_cast<sockaddr*>(&impl.listenAddr), sizeof impl.listenAddr) != 0 ||
        ::listen(impl.listenFd, SOMAXCONN) != 0 ||
        ::getsockname(impl.listenFd, reinterpret_cast<sockaddr*>(&impl.listenAddr), &length) != 0 ||
        ::epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.wakeFd, &wake) != 0 ||
        ::epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.listenFd, &accepting) != 0)
        return;
    impl.thread = std::thread([&impl] {
        platform::setThreadName("DemoRtspRelay");
        impl.run();
    });
}

PeerRelay::~PeerRelay() {
    Impl& impl = *m_impl;
    if (impl.thread.joinable()) {
        impl.stopping = true;
        const uint64_t one = 1;
        (void)!::write(impl.wakeFd, &one, sizeof one);
        impl.thread.join();
    }
    for (Conn& c : impl.conns)
        if (!c.dead)
            impl.kill(c);
    for (const Impl::Incoming& in : impl.incoming)
        ::close(in.fd);
    for (const int fd : {impl.epollFd, impl.wakeFd, impl.listenFd})
        if (fd >= 0)
            ::close(fd);
}

bool PeerRelay::isValid() const {
    return m_impl->thread.joinable();
}

void PeerRelay::add(int fd, bool unavailable, bool http) {
    {
        std::lock_guard hold(m_impl->lock);
        m_impl->incoming.push_back({fd, unavailable, http});
    }
    const uint64_t one = 1;
    (void)!::write(m_impl->wakeFd, &one, sizeof one);
}

void PeerRelay::Impl::run() {
    epoll_event events[64];
    int64_t sweptMs = monotonicMs();
    while (!stopping) {
        const int n = ::epoll_wait(epollFd, events, 64, kSweepMs);
        for (int i = 0; i < n; ++i) {
            auto* end = static_cast<End*>(events[i].data.ptr);
            if (!end) {
                uint64_t count = 0;
                (void)!::read(wakeFd, &count, sizeof count);
                std::vector<Incoming> taken;
                {
                    std::lock_guard hold(lock);
                    taken.swap(incoming);
                }
                for (const Incoming& in : taken)
                    take(in);
                continue;
            }
            if (end == &listenEnd) {
                acceptLibrary();
                continue;
            }
            Conn& c = *end->conn;
            if (c.dead)
                continue;
            if (end->library)
                onLibrary(c, events[i].events);
            else
                onPeer(c, events[i].events);
            if (!c.dead)
                rearm(c);
        }
        if (monotonicMs() - sweptMs >= kSweepMs) {
            sweptMs = monotonicMs();
            sweep();
        }
        conns.remove_if([](const Conn& c) { return c.dead; });
    }
}

void PeerRelay::Impl::take(const Incoming& in) {
    const int fd = in.fd;
    if (!in.unavailable)
        letGoIdle(1);
    Conn& c = conns.emplace_back(authorization);
    c.peer = fd;
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    char ip[INET_ADDRSTRLEN] = "127.0.0.1";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        c.port = ntohs(peer.sin_port);
    }
    c.ip = ip;
    c.peerEvents = EPOLLIN;
    epoll_event e {c.peerEvents, {.ptr = &c.peerEnd}};
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &e) != 0)
        kill(c);
    else if (in.unavailable)
        refuseUnavailable(c, in.http);
}

// The recorder cannot take the peer: it hears so rather than a bare close.
void PeerRelay::Impl::refuseUnavailable(Conn& c, bool http) {
    c.gate.refuseUnavailable(http);
    refuse(c, c.gate.answer());
}

void PeerRelay::Impl::onPeer(Conn& c, uint32_t events) {
    if (events & EPOLLOUT)
        flushPeer(c);
    // A refused peer is not read (what it sends waits in its own buffers) until it leaves.
    if (!c.dead && c.refused && (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        kill(c);
    if (c.dead || c.refused || !(events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        return;
    char buffer[kTurnBytes];
    const ssize_t n = ::recv(c.peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        // Gone, or done sending: the library hears the end once it has what came before.
        if (n < 0 || c.peerDone || c.refused || c.libraryDone || c.library < 0) {
            kill(c);
            return;
        }
        c.peerDone = true;
        flushLibrary(c);
        return;
    }
    std::string pass;
    const size_t requests = c.gate.requests(), onTheWay = c.gate.onTheWay();
    const RequestGate::TunnelHalf half = c.gate.tunnelHalf();
    const bool taken = c.gate.take(std::string_view(buffer, size_t(n)), pass);
    if (c.gate.requests() != requests)
        c.way->heardMs = monotonicMs();
    if (c.gate.onTheWay() != onTheWay)
        c.way->askedMs = monotonicMs();
    // A POST half goes the way of its GET half, whose client serves them both.
    if (half != RequestGate::TunnelHalf::Post && c.gate.tunnelHalf() == RequestGate::TunnelHalf::Post)
        for (Conn& other : conns)
            if (!other.dead && other.gate.tunnelHalf() == RequestGate::TunnelHalf::Get && other.gate.cookie() == c.gate.cookie())
                c.way = other.way;
    if (!pass.empty() && c.library < 0 && !c.libraryDone && !connectLibrary(c)) {
        refuseUnavailable(c, c.gate.tunnelHalf() != RequestGate::TunnelHalf::None);
        return;
    }
    if (!pass.empty() && c.library >= 0) {
        c.toLibrary.append(pass);
        flushLibrary(c);
    }
    if (c.dead || taken)
        return;
    // A tunnel's POST half hears nothing: its GET half hears why, and both are closed.
    Conn* hears = &c;
    if (c.gate.tunnelHalf() == RequestGate::TunnelHalf::Post) {
        hears = nullptr;
        for (Conn& other : conns)
            if (!other.dead && !other.refused && other.gate.tunnelHalf() == RequestGate::TunnelHalf::Get &&
                other.gate.cookie() == c.gate.cookie())
                hears = &other;
        refuse(c, {});
    }
    if (hears)
        refuse(*hears, c.gate.answer());
}

void PeerRelay::Impl::refuse(Conn& c, const std::string& answer) {
    c.refused = true;
    c.closeByMs = monotonicMs() + kRefusedMs;
    closeLibrary(c);
    c.toPeer.append(answer);
    flushPeer(c);
    if (!c.dead)
        rearm(c);
}

void PeerRelay::Impl::onLibrary(Conn& c, uint32_t events) {
    if (events & EPOLLOUT)
        flushLibrary(c);
    if (c.dead || c.library < 0 || !(events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        return;
    char buffer[64 * 1024];
    const ssize_t n = ::recv(c.library, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        // The library let the peer go: it hears what was sent, then its connection closes.
        closeLibrary(c);
        c.libraryDone = true;
        c.closeByMs = monotonicMs() + kRefusedMs;
        flushPeer(c);
        return;
    }
    if (!c.refused)
        c.toPeer.append(std::string_view(buffer, size_t(n)));
    c.way->heardMs = c.way->answeredMs = monotonicMs();
    flushPeer(c);
}

void PeerRelay::Impl::flushPeer(Conn& c) {
    if (!c.toPeer.sendTo(c.peer)) {
        kill(c);
        return;
    }
    if (!c.toPeer.empty())
        return;
    if (c.libraryDone && !c.refused)
        kill(c);
    else if (c.refused)
        ::shutdown(c.peer, SHUT_WR);   // its refusal whole before the close
}

void PeerRelay::Impl::flushLibrary(Conn& c) {
    // While handing, what the gate let through waits (bounded: the peer is not read past kMostUntaken).
    if (c.library < 0 || c.handing)
        return;
    if (!c.toLibrary.sendTo(c.library)) {
        closeLibrary(c);
        c.libraryDone = true;
        c.closeByMs = monotonicMs() + kRefusedMs;
        flushPeer(c);
        return;
    }
    if (c.peerDone && c.toLibrary.empty())
        ::shutdown(c.library, SHUT_WR);
}

// A loopback connection of the peer's own to the library: the library reads and answers it as it
// would the peer's. Only dialled here; its other end is handed on once accepted (acceptLibrary),
// the relay waiting on neither.
bool PeerRelay::Impl::connectLibrary(Conn& c) {
    const int mine = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mine < 0)
        return false;
    sockaddr_in local {};
    socklen_t length = sizeof local;
    if ((::connect(mine, reinterpret_cast<const sockaddr*>(&listenAddr), sizeof listenAddr) != 0 && errno != EINPROGRESS) ||
        ::getsockname(mine, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
        !handing.emplace(local.sin_port, &c).second) {
        ::close(mine);
        return false;
    }
    c.library = mine;
    c.handing = true;
    c.dialledFrom = local.sin_port;
    c.closeByMs = monotonicMs() + kHandingMs;
    return true;
}

// Takes what waits on the private port: a peer's own connection is handed on, any other closed at
// once (another local process may dial this port too).
void PeerRelay::Impl::acceptLibrary() {
    for (int taken = 0; taken < kMostAcceptedATurn; ++taken) {
        sockaddr_in from {};
        socklen_t fromLength = sizeof from;
        const int theirs = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (theirs < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors the port would wake the relay without end: it waits a sweep.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                epoll_event none {0, {.ptr = &listenEnd}};
                acceptPaused = ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &none) == 0;
            }
            return;
        }
        const auto found = handing.find(from.sin_port);
        if (found == handing.end() || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
            ::close(theirs);
            continue;
        }
        Conn& c = *found->second;
        handing.erase(found);
        c.handing = false;
        // Answers leave at once, as they would to the peer.
        const int one = 1;
        ::setsockopt(c.library, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(theirs, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        c.libraryEvents = EPOLLIN;
        epoll_event e {c.libraryEvents, {.ptr = &c.libraryEnd}};
        if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, c.library, &e) != 0) {
            ::close(theirs);
            kill(c);
            continue;
        }
        handOn(theirs, c.ip, c.port, c.way->progress);
        // What the peer sent meanwhile goes on now.
        flushLibrary(c);
        if (!c.dead)
            rearm(c);
    }
}

void PeerRelay::Impl::rearm(Conn& c) {
    // The peer is read while what it sent is taken (once refused, only its leaving is watched),
    // the library while the peer takes what it sends.
    const uint32_t reading = c.refused ? EPOLLRDHUP
                             : !c.peerDone && !c.libraryDone && c.toLibrary.size() < kMostUntaken ? EPOLLIN
                                                                                                 : 0u;
    const uint32_t peer = reading | (c.toPeer.empty() ? 0u : EPOLLOUT);
    if (peer != c.peerEvents) {
        c.peerEvents = peer;
        epoll_event e {peer, {.ptr = &c.peerEnd}};
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.peer, &e);
    }
    if (c.library < 0 || c.handing)
        return;
    const uint32_t library = (c.toPeer.size() < kMostUnsent ? EPOLLIN : 0u) | (c.toLibrary.empty() ? 0u : EPOLLOUT);
    if (library != c.libraryEvents) {
        c.libraryEvents = library;
        epoll_event e {library, {.ptr = &c.libraryEnd}};
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.library, &e);
    }
}

void PeerRelay::Impl::sweep() {
    const int64_t now = monotonicMs();
    if (acceptPaused) {
        epoll_event accepting {EPOLLIN, {.ptr = &listenEnd}};
        acceptPaused = ::epoll_ctl(epollFd, EPOLL_CTL_MOD, listenFd, &accepting) != 0;
    }
    for (Conn& c : conns) {
        if (!c.dead && c.handing && now >= c.closeByMs)
            refuseUnavailable(c, c.gate.tunnelHalf() != RequestGate::TunnelHalf::None);
        else if (!c.dead && (c.refused || c.libraryDone) && now >= c.closeByMs)
            kill(c);
    }
    letGoIdle(0);
}

// The one rule for the peers that hold no session, with `room` more to be taken.
void PeerRelay::Impl::letGoIdle(size_t room) {
    const int64_t now = monotonicMs();
    std::vector<Conn*> idle;
    for (Conn& c : conns)
        if (!c.dead && !c.refused && !c.libraryDone && !c.way->progress->session)
            idle.push_back(&c);
    const auto letGo = [&](const std::shared_ptr<Way>& way) {
        for (Conn& c : conns)
            if (!c.dead && c.way == way)
                kill(c);
        std::erase_if(idle, [](const Conn* c) { return c->dead; });
    };
    std::vector<std::shared_ptr<Way>> quiet;
    for (const Conn* c : idle)
        if (now - c->way->heard(now) >= kQuietMs)
            quiet.push_back(c->way);
    for (const std::shared_ptr<Way>& way : quiet)
        letGo(way);
    while (!idle.empty() && idle.size() + room > kMostIdle) {
        // How far it got: requests answered on the way to a session, then one asked (waiting), then
        // when it was last heard.
        const auto rank = [now](const Conn* c) {
            return std::tuple(c->way->progress->answered.load(), c->way->waiting(), c->way->heard(now));
        };
        const auto first =
            std::min_element(idle.begin(), idle.end(), [&](const Conn* a, const Conn* b) { return rank(a) < rank(b); });
        letGo((*first)->way);
    }
}

void PeerRelay::Impl::closeLibrary(Conn& c) {
    if (c.handing)
        handing.erase(c.dialledFrom);
    c.handing = false;
    if (c.library >= 0)
        ::close(c.library);
    c.library = -1;
}

void PeerRelay::Impl::kill(Conn& c) {
    closeLibrary(c);
    if (c.peer >= 0)
        ::close(c.peer);
    c.peer = -1;
    c.dead = true;
    bool partnerLives = false;
    for (const Conn& other : conns)
        partnerLives = partnerLives || (!other.dead && other.way == c.way);
    if (!partnerLives)
        c.way->progress->gone = true;
}

} // namespace dud::demorecorder
