#include "PeerRelay.h"

#include <nvrhttp/UntakenBytes.h>
#include <platform/CancelToken.h>
#include <platform/Tick.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace dud::demorecorder {

// The relay's wake-up, shared with its links, which outlive it in the server's hands.
struct RelayWake {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex lock;   // guards links
    std::vector<std::shared_ptr<PeerLink>> links;   // to look at
    RelayWake() = default;
    RelayWake(const RelayWake&) = delete;
    RelayWake& operator=(const RelayWake&) = delete;
    ~RelayWake() {
        if (fd >= 0)
            ::close(fd);
    }
    void wake() const {
        const uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
};

PeerLink::PeerLink(std::string ip, int port, std::shared_ptr<PeerProgress> progress, std::shared_ptr<RelayWake> wake)
    : ip(std::move(ip)), port(port), progress(std::move(progress)), wake_(std::move(wake)) {}

void PeerLink::ready() {
    if (queued_.exchange(true))
        return;
    bool first = false;
    {
        std::lock_guard hold(wake_->lock);
        first = wake_->links.empty();
        wake_->links.push_back(shared_from_this());
    }
    if (first)
        wake_->wake();
}

void PeerLink::send(std::string_view bytes, bool data, bool close) {
    {
        std::lock_guard hold(lock_);
        if (gone_ || closeAfter_ || (data && untaken_ >= PeerRelay::kMostUnsent))
            return;
        out_.append(bytes);
        untaken_ += bytes.size();
        closeAfter_ = close;
    }
    ready();
}

std::vector<Framed> PeerLink::take(bool& gone) {
    std::vector<Framed> taken;
    {
        std::lock_guard hold(lock_);
        taken.swap(framed_);
        gone = gone_;
    }
    // The relay reads the peer again once what it framed is taken.
    if (!taken.empty() && !gone)
        ready();
    return taken;
}

namespace {

using platform::monotonicMs;

constexpr int kRefusedMs = 1000;   // a refused or closing peer's time to hear why, or the rest of what it was sent
constexpr int kRelaySweepMs = 100;
constexpr int kLookMs = 250;   // how often a peer is asked what it left untaken of what it was sent

// Bytes on their way to a peer, taken from the front.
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

// A peer's way toward a session, shared by a tunnel's two halves.
struct Way {
    std::shared_ptr<PeerProgress> progress = std::make_shared<PeerProgress>();
    std::shared_ptr<PeerLink> link;    // made at its first unit framed (a tunnel's: its GET half's)
    int64_t heardMs = monotonicMs();   // its coming, its last request let through or answer
    int64_t askedMs = 0;               // its last request on the way to a session let through
    int64_t answeredMs = 0;            // the last the server sent it
    bool waiting() const { return askedMs > answeredMs; }   // such a request waits for its answer
    // When it was last heard: now while it waits.
    int64_t heard(int64_t now) const { return waiting() ? now : heardMs; }
};

struct Conn {
    int peer = -1;
    std::string ip;
    int port = 0;
    RequestGate gate;
    Pending toPeer;
    std::shared_ptr<Way> way = std::make_shared<Way>();
    bool hears = true;          // what the server sends its way goes to it (not to a POST half)
    bool paired = false;        // a GET half a POST half joined
    bool refused = false;       // its refusal on the way, then closed
    bool closing = false;       // the server let it go: it hears the rest, then closed
    bool ended = false;         // it sent all it will: it hears its answers until closeByMs
    int64_t closeByMs = 0;      // when refused or closing: closed by then whatever is left
    uint32_t events = 0;
    bool dead = false;
    std::unique_ptr<nvrhttp::TakeWatch> taking;   // how the peer takes what it is sent
    bool handed = false;                          // it was sent something
    int64_t lookedMs = 0;
    explicit Conn(std::string authorization) : gate(std::move(authorization)) {}
};

// A GET half's answer: the tunnel is open.
constexpr std::string_view kTunnelAnswer = "HTTP/1.0 200 OK\r\nConnection: close\r\nCache-Control: no-store\r\n"
                                           "Pragma: no-cache\r\nx-server-ip-address: 127.0.0.1\r\n"
                                           "Content-Type: application/x-rtsp-tunnelled\r\n\r\n";

} // namespace

struct PeerRelay::Impl {
    std::string authorization;
    Deliver deliver;
    int epollFd = -1;
    std::shared_ptr<RelayWake> wake = std::make_shared<RelayWake>();
    std::atomic<bool> stopping {false};
    struct Incoming {
        int fd;
        bool unavailable, http;
    };
    std::mutex lock;                  // guards incoming
    std::vector<Incoming> incoming;   // added, not yet taken by the relay's thread
    std::list<Conn> conns;            // on the relay's thread only
    std::unordered_map<const PeerLink*, Conn*> hearing;   // each link's peer that hears it
    std::thread thread;

    void run();
    void take(const Incoming& in);
    void refuseUnavailable(Conn& c, bool http);
    void onPeer(Conn& c, uint32_t events);
    void pass(Conn& c, std::vector<Framed>& units);
    void becameHalf(Conn& c);
    void refuse(Conn& c, const std::string& answer);
    void onLink(PeerLink& link);
    void flushPeer(Conn& c);
    void rearm(Conn& c);
    void sweep();
    void letGoIdle(size_t room);
    void kill(Conn& c);
    void letGoLink(Conn& c);
    Conn* getHalf(const std::string& cookie, const Conn* except = nullptr);
};

PeerRelay::PeerRelay(std::string authorization, Deliver deliver) : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.authorization = std::move(authorization);
    impl.deliver = std::move(deliver);
    impl.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event wake {EPOLLIN, {.ptr = nullptr}};
    if (impl.epollFd < 0 || impl.wake->fd < 0 || ::epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.wake->fd, &wake) != 0)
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
        impl.wake->wake();
        impl.thread.join();
    }
    for (Conn& c : impl.conns)
        if (!c.dead)
            impl.kill(c);
    for (const Impl::Incoming& in : impl.incoming)
        ::close(in.fd);
    if (impl.epollFd >= 0)
        ::close(impl.epollFd);
    std::lock_guard hold(impl.wake->lock);
    impl.wake->links.clear();
}

bool PeerRelay::isValid() const {
    return m_impl->thread.joinable();
}

void PeerRelay::add(int fd, bool unavailable, bool http) {
    {
        std::lock_guard hold(m_impl->lock);
        m_impl->incoming.push_back({fd, unavailable, http});
    }
    m_impl->wake->wake();
}

void PeerRelay::Impl::run() {
    epoll_event events[64];
    int64_t sweptMs = monotonicMs();
    while (!stopping) {
        const int n = ::epoll_wait(epollFd, events, 64, kRelaySweepMs);
        for (int i = 0; i < n; ++i) {
            auto* c = static_cast<Conn*>(events[i].data.ptr);
            if (!c) {
                uint64_t count = 0;
                (void)!::read(wake->fd, &count, sizeof count);
                std::vector<Incoming> taken;
                {
                    std::lock_guard hold(lock);
                    taken.swap(incoming);
                }
                for (const Incoming& in : taken)
                    this->take(in);
                std::vector<std::shared_ptr<PeerLink>> links;
                {
                    std::lock_guard hold(wake->lock);
                    links.swap(wake->links);
                    for (const std::shared_ptr<PeerLink>& link : links)
                        link->queued_ = false;
                }
                for (const std::shared_ptr<PeerLink>& link : links)
                    onLink(*link);
                continue;
            }
            if (c->dead)
                continue;
            onPeer(*c, events[i].events);
            if (!c->dead)
                rearm(*c);
        }
        if (monotonicMs() - sweptMs >= kRelaySweepMs) {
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
    c.taking = std::make_unique<nvrhttp::TakeWatch>(fd, nvrhttp::TakeWatch::Bounds {kTakeWindowMs, kTakeFloorBytesPerSecond});
    sockaddr_in peer {};
    socklen_t length = sizeof peer;
    char ip[INET_ADDRSTRLEN] = "127.0.0.1";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        ::inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
        c.port = ntohs(peer.sin_port);
    }
    c.ip = ip;
    c.events = EPOLLIN;
    epoll_event e {c.events, {.ptr = &c}};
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

// The live GET half holding `cookie` other than `except`, if any.
Conn* PeerRelay::Impl::getHalf(const std::string& cookie, const Conn* except) {
    for (Conn& other : conns)
        if (&other != except && !other.dead && !other.refused && other.gate.tunnelHalf() == RequestGate::TunnelHalf::Get &&
            other.gate.cookie() == cookie)
            return &other;
    return nullptr;
}

// Its head told the peer a tunnel's half: a GET half is answered (its cookie one GET half's at a
// time), a POST half joins the GET half of its cookie or is closed.
void PeerRelay::Impl::becameHalf(Conn& c) {
    Conn* get = getHalf(c.gate.cookie(), &c);
    if (c.gate.tunnelHalf() == RequestGate::TunnelHalf::Get) {
        if (get) {
            refuseUnavailable(c, true);
            return;
        }
        c.toPeer.append(kTunnelAnswer);
        c.way->heardMs = c.way->answeredMs = monotonicMs();
        flushPeer(c);
        return;
    }
    if (!get || get->paired) {
        refuse(c, {});
        return;
    }
    get->paired = true;
    c.way = get->way;
    c.hears = false;
}

void PeerRelay::Impl::onPeer(Conn& c, uint32_t events) {
    if (events & EPOLLOUT)
        flushPeer(c);
    // A refused or closing peer is not read (what it sends waits in its own buffers) until it leaves.
    if (!c.dead && (c.refused || c.closing) && (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
        kill(c);
    if (c.dead || c.refused || c.closing || c.ended || !(events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        return;
    char buffer[kTurnBytes];
    const ssize_t n = ::recv(c.peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        // Gone, or done sending: one whose requests went on hears their answers for a while.
        if (n < 0 || !c.way->link) {
            kill(c);
            return;
        }
        c.ended = true;
        c.closeByMs = monotonicMs() + kRefusedMs;
        return;
    }
    std::vector<Framed> units;
    const size_t requests = c.gate.requests(), onTheWay = c.gate.onTheWay();
    const RequestGate::TunnelHalf half = c.gate.tunnelHalf();
    const bool taken = c.gate.take(std::string_view(buffer, size_t(n)), units);
    // A POST half goes the way of its GET half from its head on, the requests it carried with it too.
    if (half == RequestGate::TunnelHalf::None && c.gate.tunnelHalf() != RequestGate::TunnelHalf::None) {
        becameHalf(c);
        if (c.dead || c.refused)
            return;
    }
    if (c.gate.requests() != requests)
        c.way->heardMs = monotonicMs();
    if (c.gate.onTheWay() != onTheWay)
        c.way->askedMs = monotonicMs();
    pass(c, units);
    if (c.dead || taken)
        return;
    // A tunnel's POST half hears nothing: its GET half hears why, and both are closed.
    if (c.gate.tunnelHalf() == RequestGate::TunnelHalf::Post) {
        Conn* get = getHalf(c.gate.cookie());
        refuse(c, {});
        if (get && get->way == c.way)
            refuse(*get, c.gate.answer());
        return;
    }
    refuse(c, c.gate.answer());
}

// What the gate framed goes to the server, through the peer's link (made at its first unit).
void PeerRelay::Impl::pass(Conn& c, std::vector<Framed>& units) {
    if (units.empty())
        return;
    Way& way = *c.way;
    if (!way.link) {
        way.link = std::make_shared<PeerLink>(c.ip, c.port, way.progress, wake);
        Conn* hears = c.hears ? &c : getHalf(c.gate.cookie());
        if (hears)
            hearing[way.link.get()] = hears;
    }
    bool first = false;
    {
        std::lock_guard hold(way.link->lock_);
        first = way.link->framed_.empty();
        for (Framed& unit : units)
            way.link->framed_.push_back(std::move(unit));
    }
    if (first)
        deliver(way.link);
}

void PeerRelay::Impl::refuse(Conn& c, const std::string& answer) {
    c.refused = true;
    c.closeByMs = monotonicMs() + kRefusedMs;
    letGoLink(c);
    c.toPeer.append(answer);
    flushPeer(c);
    if (!c.dead)
        rearm(c);
}

// The server sent the link's peer more, or took what was framed of it.
void PeerRelay::Impl::onLink(PeerLink& link) {
    const auto found = hearing.find(&link);
    if (found == hearing.end())
        return;
    Conn& c = *found->second;
    std::string out;
    bool close = false;
    {
        std::lock_guard hold(link.lock_);
        out.swap(link.out_);
        close = link.closeAfter_;
    }
    if (!out.empty()) {
        c.toPeer.append(out);
        c.way->heardMs = c.way->answeredMs = monotonicMs();
    }
    if (close && !c.closing) {
        c.closing = true;
        c.closeByMs = monotonicMs() + kRefusedMs;
    }
    flushPeer(c);
    if (c.dead)
        return;
    rearm(c);
    // A tunnel's POST half, where its requests come, is read again too.
    if (c.paired)
        for (Conn& other : conns)
            if (!other.dead && &other != &c && other.way == c.way)
                rearm(other);
}

void PeerRelay::Impl::flushPeer(Conn& c) {
    const size_t before = c.toPeer.size();
    if (!c.toPeer.sendTo(c.peer)) {
        kill(c);
        return;
    }
    c.taking->handed(before - c.toPeer.size());
    c.handed = c.handed || before != c.toPeer.size();
    if (c.hears && c.way->link && c.toPeer.size() != before) {
        {
            std::lock_guard hold(c.way->link->lock_);
            c.way->link->untaken_ -= std::min(c.way->link->untaken_, before - c.toPeer.size());
        }
        // A tunnel's POST half, not read while its GET half's answers lay untaken, may be read again.
        if (c.paired)
            for (Conn& other : conns)
                if (!other.dead && &other != &c && other.way == c.way)
                    rearm(other);
    }
    if (!c.toPeer.empty())
        return;
    if (c.closing)
        kill(c);
    else if (c.refused)
        ::shutdown(c.peer, SHUT_WR);   // its refusal whole before the close
}

void PeerRelay::Impl::rearm(Conn& c) {
    // The peer is read while the server has taken what was framed of it and its way has less than
    // kMostUnsent of answers untaken: one that asks without reading the answers is not read on
    // (once refused or closing, only its leaving is watched).
    bool waits = false;
    if (c.way->link) {
        std::lock_guard hold(c.way->link->lock_);
        waits = !c.way->link->framed_.empty() || c.way->link->untaken_ >= kMostUnsent;
    }
    const uint32_t reading = c.refused || c.closing ? EPOLLRDHUP : waits || c.ended ? 0u : EPOLLIN;
    const uint32_t events = reading | (c.toPeer.empty() ? 0u : EPOLLOUT);
    if (events != c.events) {
        c.events = events;
        epoll_event e {events, {.ptr = &c}};
        ::epoll_ctl(epollFd, EPOLL_CTL_MOD, c.peer, &e);
    }
}

void PeerRelay::Impl::sweep() {
    const int64_t now = monotonicMs();
    for (Conn& c : conns) {
        if (!c.dead && (c.refused || c.closing || c.ended) && now >= c.closeByMs)
            kill(c);
        if (c.dead || !c.handed || now - c.lookedMs < kLookMs)
            continue;
        c.lookedMs = now;
        if (!c.taking->keepsUp(now))
            kill(c);
    }
    letGoIdle(0);
}

// The one rule for the peers that hold no session, with `room` more to be taken.
void PeerRelay::Impl::letGoIdle(size_t room) {
    const int64_t now = monotonicMs();
    std::vector<Conn*> idle;
    for (Conn& c : conns)
        if (!c.dead && !c.refused && !c.closing && !c.ended && !c.way->progress->session)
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

// The server hears that the peer's way is closed: it sends nothing more, and lets its client go.
void PeerRelay::Impl::letGoLink(Conn& c) {
    const std::shared_ptr<PeerLink> link = c.way->link;
    if (!link)
        return;
    {
        std::lock_guard hold(link->lock_);
        if (link->gone_)
            return;
        link->gone_ = true;
        link->out_.clear();
    }
    hearing.erase(link.get());
    deliver(link);
}

void PeerRelay::Impl::kill(Conn& c) {
    if (c.dead)
        return;
    letGoLink(c);
    if (c.peer >= 0)
        ::close(c.peer);
    c.peer = -1;
    c.dead = true;
    // Either half of a tunnel closing closes the other.
    for (Conn& other : conns)
        if (!other.dead && other.way == c.way)
            kill(other);
}

} // namespace dud::demorecorder
