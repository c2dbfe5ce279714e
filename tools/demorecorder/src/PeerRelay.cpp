#include "PeerRelay.h"

#include "WakeOnce.h"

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
#include <condition_variable>
#include <list>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace dud::demorecorder {

// The relay's wake-up, shared with its links, which outlive it in the server's hands.
struct RelayWake {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    WakeOnce<std::shared_ptr<PeerLink>> links {[this] { wake(); }};   // to look at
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
    // The links to look at, off the list.
    std::vector<std::shared_ptr<PeerLink>> take() {
        std::vector<std::shared_ptr<PeerLink>> taken = links.take();
        for (const std::shared_ptr<PeerLink>& link : taken)
            link->queued_ = false;
        return taken;
    }
};

PeerLink::PeerLink(std::string ip, int port, std::shared_ptr<PeerProgress> progress, std::shared_ptr<RelayWake> wake)
    : ip(std::move(ip)), port(port), progress(std::move(progress)), wake_(std::move(wake)) {}

void PeerLink::ready() {
    if (!queued_.exchange(true))
        wake_->links.push(shared_from_this());
}

void PeerLink::send(std::string_view bytes, bool data, bool close) {
    {
        std::lock_guard hold(lock_);
        if (gone_ || closeAfter_ || (data && untaken_ >= PeerRelay::kMostUnsent))
            return;
        out_.append(bytes);
        untaken_ += bytes.size();
        answered_ += !data && !bytes.empty() ? 1 : 0;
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

bool PeerLink::frame(std::vector<Framed>& units) {
    std::lock_guard hold(lock_);
    const bool first = framed_.empty();
    for (Framed& unit : units) {
        asked_ += unit.asks() ? 1 : 0;
        framed_.push_back(std::move(unit));
    }
    return first;
}

PeerLink::Sent PeerLink::sent() {
    Sent sent;
    std::lock_guard hold(lock_);
    sent.bytes.swap(out_);
    sent.close = closeAfter_;
    return sent;
}

void PeerLink::taken(size_t bytes) {
    std::lock_guard hold(lock_);
    untaken_ -= std::min(untaken_, bytes);
}

bool PeerLink::holdsPeer() const {
    std::lock_guard hold(lock_);
    return !framed_.empty() || untaken_ >= PeerRelay::kMostUnsent;
}

bool PeerLink::owes() const {
    std::lock_guard hold(lock_);
    return asked_ > answered_ || !out_.empty();
}

bool PeerLink::letGo() {
    std::lock_guard hold(lock_);
    if (gone_)
        return false;
    gone_ = true;
    out_.clear();
    return true;
}

namespace {

using platform::monotonicMs;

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

// A peer's stage, in the order it goes through them (never back).
enum class Stage {
    Waiting,   // read, holding no place: a newcomer until it asks, a POST half for a tunnel that
               // has one until a request it carries passes
    Reading,   // read while its way has room
    Ended,     // it sent all it will: it hears what it is owed, then is closed
    Refused,   // its refusal on the way, after the answers it is owed before it; not read
    Closing,   // the server let it go: it hears the rest, then is closed
    Dead,      // closed, its link let go; removed at the end of the relay's turn
};

// What a reading peer's connection holds, looked at now rather than when its event comes round
// among the relay's events.
enum class Looked {
    SaidMore,   // bytes the relay has not read yet
    Quiet,      // nothing
    Left,       // its leaving: it then left as it would there
};

struct Conn;

// A peer's way toward a session: an RTSP connection's own, or a tunnel's, shared by its GET half
// and the POST half paired with it.
struct Way {
    std::shared_ptr<PeerProgress> progress = std::make_shared<PeerProgress>();
    std::shared_ptr<PeerLink> link;    // made at its first unit framed
    Conn* hears = nullptr;             // the connection that hears the server (a tunnel's GET half)
    Conn* post = nullptr;              // a tunnel's POST half paired with its GET half
    int64_t heardMs = monotonicMs();   // its coming, its last request or answer
    bool owes() const { return link && link->owes(); }
    // When it was last heard: now while it is owed an answer.
    int64_t heard(int64_t now) const { return owes() ? now : heardMs; }
};

struct Conn {
    int peer = -1;
    std::string ip;
    int port = 0;
    RequestGate gate;   // how far its bytes are framed
    PeerKind kind = PeerKind::Untold;   // as its gate told
    std::string cookie;                 // a tunnel's half: its tunnel's
    Pending toPeer;
    std::shared_ptr<Way> way = std::make_shared<Way>();
    Stage stage = Stage::Waiting;
    int64_t closeByMs = 0;   // past Reading: closed by then whatever is left
    uint32_t events = 0;
    std::unique_ptr<nvrhttp::TakeWatch> taking;   // how the peer takes what it is sent
    int64_t lookedMs = 0;
    bool cameShort = false;   // it came short of descriptors, no newcomer giving it one: its place is another's
    explicit Conn(std::string authorization) : gate(std::move(authorization)) {}
    bool dead() const { return stage == Stage::Dead; }
    bool reading() const { return stage <= Stage::Reading; }
    bool hears() const { return way->hears == this; }
    bool tunnel() const { return kind == PeerKind::TunnelGet || kind == PeerKind::TunnelPost; }
    // It is owed an answer, or the rest of one.
    bool owed() const { return hears() && (way->owes() || !toPeer.empty()); }
    // What it was sent waits here, its socket taking no more: it reads nothing of its answers.
    bool stalled() const { return !toPeer.empty(); }
    // A tunnel's GET half whose POST half has not come: its client opens that once this is answered.
    bool awaitsPost() const { return kind == PeerKind::TunnelGet && !way->post && !way->link; }
};

// A GET half's answer: the tunnel is open.
constexpr std::string_view kTunnelAnswer = "HTTP/1.0 200 OK\r\nConnection: close\r\nCache-Control: no-store\r\n"
                                           "Pragma: no-cache\r\nx-server-ip-address: 127.0.0.1\r\n"
                                           "Content-Type: application/x-rtsp-tunnelled\r\n\r\n";

} // namespace

struct PeerRelay::Impl {
    std::string authorization;
    Deliver deliver;
    Bounds bounds;
    int epollFd = -1;
    std::shared_ptr<RelayWake> wake = std::make_shared<RelayWake>();
    std::atomic<bool> stopping {false};
    struct Incoming {
        int fd;
        bool unavailable;
        std::optional<HeadLines> head;   // a tunnel's, framed by the HTTP port
    };
    std::mutex lock;                  // guards the three below
    std::vector<Incoming> incoming;   // added, not yet taken by the relay's thread
    uint64_t added = 0;               // newcomers added, and of them taken
    uint64_t took = 0;
    std::condition_variable tookIncoming;
    std::list<Conn> conns;            // on the relay's thread only
    std::unordered_map<const PeerLink*, std::shared_ptr<Way>> ways;   // each live link's way
    std::thread thread;

    void run();
    void take(Incoming& in);
    void to(Conn& c, Stage next);
    void refuseUnavailable(Conn& c, bool http);
    void onPeer(Conn& c, uint32_t events);
    template <class Take>
    void gated(Conn& c, Take take);
    void pass(Conn& c, std::vector<Framed>& units);
    void becameHalf(Conn& c);
    bool joined(Conn& c, std::vector<Framed>& units, const Verdict& verdict);
    void refuse(Conn& c, const std::string& answer);
    void onLink(PeerLink& link);
    void flushPeer(Conn& c);
    void rearm(Conn& c);
    void sweep();
    bool letGoIdle(size_t room, bool shortOfRoom = false, bool shown = false);
    std::vector<Conn*> counted();
    void place(Conn& c, bool shown);
    bool closeLongestWaiting();
    void leaves(Conn& c, bool failed);
    Looked look(Conn& c);
    Looked lookWay(Conn& c);
    Conn* getHalf(const std::string& cookie, const Conn* except = nullptr);
};

PeerRelay::PeerRelay(std::string authorization, Deliver deliver, Bounds bounds) : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    impl.authorization = std::move(authorization);
    impl.deliver = std::move(deliver);
    impl.bounds = bounds;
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
        {
            std::lock_guard hold(impl.lock);
            impl.stopping = true;
        }
        impl.tookIncoming.notify_all();
        impl.wake->wake();
        impl.thread.join();
    }
    for (Conn& c : impl.conns)
        impl.to(c, Stage::Dead);
    for (const Impl::Incoming& in : impl.incoming)
        ::close(in.fd);
    if (impl.epollFd >= 0)
        ::close(impl.epollFd);
    impl.wake->take();
}

bool PeerRelay::isValid() const {
    return m_impl->thread.joinable();
}

void PeerRelay::add(int fd, bool unavailable, std::optional<HeadLines> head) {
    Impl& impl = *m_impl;
    std::unique_lock hold(impl.lock);
    impl.incoming.push_back({fd, unavailable, std::move(head)});
    const uint64_t newcomer = ++impl.added;
    impl.wake->wake();
    // Short of descriptors, its caller accepts no other peer until the relay has taken this one
    // (in the place of another, or refused): peers waiting to be taken hold descriptors that the
    // relay could not yet make room for, and would take the process's last.
    if (unavailable && isValid())
        impl.tookIncoming.wait(hold, [&impl, newcomer] { return impl.took >= newcomer || impl.stopping; });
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
                for (Incoming& in : taken)
                    this->take(in);
                if (!taken.empty()) {
                    {
                        std::lock_guard hold(lock);
                        took += taken.size();
                    }
                    tookIncoming.notify_all();
                }
                for (const std::shared_ptr<PeerLink>& link : wake->take())
                    onLink(*link);
                continue;
            }
            if (c->dead())
                continue;
            onPeer(*c, events[i].events);
            if (!c->dead())
                rearm(*c);
        }
        if (monotonicMs() - sweptMs >= kRelaySweepMs) {
            sweptMs = monotonicMs();
            sweep();
        }
        conns.remove_if([](const Conn& c) { return c.dead(); });
    }
}

void PeerRelay::Impl::take(Incoming& in) {
    const int fd = in.fd;
    // A newcomer holds no place and lets no peer go until it has asked (place); short of
    // descriptors, the newcomer waiting longest gives its descriptor back first, or else the
    // newcomer, as it asks, takes the place of a peer that asked.
    const bool cameShort = in.unavailable && !closeLongestWaiting();
    Conn& c = conns.emplace_back(authorization);
    c.cameShort = cameShort;
    c.peer = fd;
    c.way->hears = &c;
    c.taking = std::make_unique<nvrhttp::TakeWatch>(fd, nvrhttp::TakeWatch::Bounds {bounds.takeWindowMs, bounds.takeFloorBytesPerSecond});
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
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &e) != 0) {
        to(c, Stage::Dead);
    } else if (in.head) {
        // Its head was framed at the HTTP port: the gate takes it as framed there.
        gated(c, [&c, &in](PeerKind kind, std::vector<Framed>& units) {
            return c.gate.takeHead(std::move(*in.head), kind, units);
        });
        if (!c.dead())
            rearm(c);
    }
}

// The one change of a peer's stage, ending what the old one held.
void PeerRelay::Impl::to(Conn& c, Stage next) {
    if (next <= c.stage)
        return;
    c.stage = next;
    if (next != Stage::Dead) {
        c.closeByMs = monotonicMs() + bounds.refusedMs;
        return;
    }
    if (c.peer >= 0)
        ::close(c.peer);
    c.peer = -1;
    Way& way = *c.way;
    // A POST half leaving leaves its GET half for another.
    if (way.post == &c)
        way.post = nullptr;
    if (way.hears != &c)
        return;
    // The server hears the way is closed: it sends nothing more, and lets its client go.
    way.hears = nullptr;
    if (const std::shared_ptr<PeerLink> link = way.link; link && link->letGo()) {
        ways.erase(link.get());
        deliver(link);
    }
    // The POST half joined to a GET half goes with it.
    if (way.post)
        to(*way.post, Stage::Dead);
}

// The peer ended its sending (`failed`: its connection failed): one owed answers hears them first.
void PeerRelay::Impl::leaves(Conn& c, bool failed) {
    to(c, failed || !c.owed() ? Stage::Dead : Stage::Ended);
}

// What the reading peer's connection holds now (Looked); one that hung up leaves. One with bytes
// still unread has not hung up.
Looked PeerRelay::Impl::look(Conn& c) {
    char byte = 0;
    const ssize_t n = ::recv(c.peer, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return Looked::SaidMore;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Looked::Quiet;
    leaves(c, n < 0);
    return Looked::Left;
}

// As look(), for the whole way the peer hears: a tunnel's requests wait on its POST half.
Looked PeerRelay::Impl::lookWay(Conn& c) {
    const Looked looked = look(c);
    if (looked != Looked::Quiet || !c.way->post)
        return looked;
    return look(*c.way->post) == Looked::SaidMore ? Looked::SaidMore : Looked::Quiet;
}

// Short of descriptors: the newcomer waiting longest that has said nothing is closed, giving its
// descriptor back (one whose bytes wait unread is read soon, and takes a place or hears why).
// False when none gave its descriptor back.
bool PeerRelay::Impl::closeLongestWaiting() {
    std::vector<Conn*> waiting;
    for (Conn& w : conns)
        if (w.stage == Stage::Waiting)
            waiting.push_back(&w);
    std::sort(waiting.begin(), waiting.end(), [](const Conn* a, const Conn* b) { return a->way->heardMs < b->way->heardMs; });
    for (Conn* w : waiting) {
        const Looked looked = look(*w);
        if (looked == Looked::Quiet)
            to(*w, Stage::Dead);
        if (looked != Looked::SaidMore)
            return w->dead();
    }
    return false;
}

// A newcomer that waited (take) asked (`shown`: showing the credentials): it takes a place, in that
// of a peer the rule lets go, or hears 503. A POST half takes none (becameHalf).
void PeerRelay::Impl::place(Conn& c, bool shown) {
    if (letGoIdle(1, c.cameShort, shown))
        to(c, Stage::Reading);
    else
        refuseUnavailable(c, c.tunnel());
}

// The recorder cannot take the peer: it hears so rather than a bare close.
void PeerRelay::Impl::refuseUnavailable(Conn& c, bool http) {
    refuse(c, RequestGate::unavailableAnswer(http));
}

// The live GET half holding `cookie` other than `except`, if any.
Conn* PeerRelay::Impl::getHalf(const std::string& cookie, const Conn* except) {
    for (Conn& other : conns)
        if (&other != except && other.stage == Stage::Reading &&
            other.kind == PeerKind::TunnelGet && other.cookie == cookie)
            return &other;
    return nullptr;
}

// Its first head told the peer a tunnel's half: a GET half is answered (its cookie one GET half's
// at a time, one that hung up holding it no more), a POST half joins the GET half of its cookie
// when that has none (one that hung up holding it no more), or waits to join it (joined), or is
// closed when there is none.
void PeerRelay::Impl::becameHalf(Conn& c) {
    Conn* get = getHalf(c.cookie, &c);
    if (get && look(*get) == Looked::Left)
        get = getHalf(c.cookie, &c);
    if (c.kind == PeerKind::TunnelGet) {
        if (get) {
            refuseUnavailable(c, true);
            return;
        }
        c.toPeer.append(kTunnelAnswer);
        c.way->heardMs = monotonicMs();
        flushPeer(c);
        return;
    }
    if (!get) {
        refuse(c, {});
        return;
    }
    if (Conn* post = get->way->post; post && look(*post) != Looked::Left)
        return;
    get->way->post = &c;
    c.way = get->way;
    to(c, Stage::Reading);
}

// A POST half for a tunnel that has one joins it, in that one's place, only with a request it
// carries that passes the credentials: until then the tunnel is untouched, and a request that
// does not pass is answered here, on its own connection (401), which is then closed; so is one
// whose tunnel has gone. False until it has joined (then `units` go the tunnel's way).
bool PeerRelay::Impl::joined(Conn& c, std::vector<Framed>& units, const Verdict& verdict) {
    if (units.empty()) {
        if (verdict.refused)
            refuse(c, verdict.answer);
        return false;
    }
    Conn* get = getHalf(c.cookie, &c);
    if (units.front().channel >= 0 || units.front().answeredHere() || !get) {
        refuse(c, get ? units.front().answer : std::string());
        return false;
    }
    if (get->way->post)
        to(*get->way->post, Stage::Dead);
    get->way->post = &c;
    c.way = get->way;
    to(c, Stage::Reading);
    return true;
}

void PeerRelay::Impl::onPeer(Conn& c, uint32_t events) {
    if (events & EPOLLOUT)
        flushPeer(c);
    // A peer past reading is not read (what it sends waits in its own buffers) until it leaves.
    const uint32_t gone = c.stage == Stage::Ended ? EPOLLHUP | EPOLLERR : EPOLLRDHUP | EPOLLHUP | EPOLLERR;
    if (!c.reading() && (events & gone))
        to(c, Stage::Dead);
    if (!c.reading() || !(events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        return;
    char buffer[kTurnBytes];
    const ssize_t n = ::recv(c.peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        leaves(c, n < 0);
        return;
    }
    gated(c, [&c, bytes = std::string_view(buffer, size_t(n))](PeerKind kind, std::vector<Framed>& units) {
        return c.gate.take(bytes, kind, units);
    });
}

// What the gate made of the peer's bytes (`take` hands them to it, with the peer's kind) goes on,
// or the peer is refused. The gate's verdict is kept here, the one record of the peer.
template <class Take>
void PeerRelay::Impl::gated(Conn& c, Take take) {
    std::vector<Framed> units;
    const PeerKind before = c.kind;
    Verdict verdict = take(c.kind, units);
    c.kind = verdict.kind;
    const bool told = before == PeerKind::Untold && c.kind != PeerKind::Untold;
    if (told && c.tunnel())
        c.cookie = std::move(verdict.cookie);
    // A newcomer that waited takes its place, or none, once it asked.
    if (!verdict.refused && told && c.stage == Stage::Waiting && c.kind != PeerKind::TunnelPost) {
        place(c, verdict.shown);
        if (!c.reading())
            return;
    }
    // A POST half goes the way of its GET half from its head on, the requests it carried with it
    // too; one for a tunnel that has one only from the request that lets it join.
    if (told && c.tunnel()) {
        becameHalf(c);
        if (!c.reading())
            return;
    }
    if (c.kind == PeerKind::TunnelPost && c.hears() && !joined(c, units, verdict))
        return;
    if (verdict.requests > 0)
        c.way->heardMs = monotonicMs();
    pass(c, units);
    if (c.dead() || !verdict.refused)
        return;
    refuse(c, verdict.answer);
}

// What the gate framed goes to the server, through the peer's link (made at its first unit).
void PeerRelay::Impl::pass(Conn& c, std::vector<Framed>& units) {
    if (units.empty())
        return;
    Way& way = *c.way;
    if (!way.link) {
        way.link = std::make_shared<PeerLink>(c.ip, c.port, way.progress, wake);
        ways[way.link.get()] = c.way;
    }
    if (way.link->frame(units))
        deliver(way.link);
}

// The peer is read no more and hears `answer` (a tunnel's POST half: its GET half), after the
// answers it is owed for what it asked before, then is closed.
void PeerRelay::Impl::refuse(Conn& c, const std::string& answer) {
    to(c, Stage::Refused);
    const std::shared_ptr<Way> way = c.way;
    if (way->link) {
        std::vector<Framed> refusal(1);
        refusal[0].answer = answer;
        refusal[0].close = true;
        pass(c, refusal);
        rearm(c);
        return;
    }
    // Nothing asked before it: heard at once, its end shut once it is whole.
    Conn& hears = way->hears ? *way->hears : c;
    if (&hears != &c)
        to(c, Stage::Dead);
    to(hears, Stage::Refused);
    hears.toPeer.append(answer);
    flushPeer(hears);
    if (!hears.dead())
        rearm(hears);
}

// The server sent the link's peer more, or took what was framed of it.
void PeerRelay::Impl::onLink(PeerLink& link) {
    const auto found = ways.find(&link);
    if (found == ways.end() || !found->second->hears)
        return;
    const std::shared_ptr<Way> way = found->second;
    Conn& c = *way->hears;
    PeerLink::Sent sent = link.sent();
    if (!sent.bytes.empty()) {
        c.toPeer.append(sent.bytes);
        way->heardMs = monotonicMs();
    }
    if (sent.close)
        to(c, Stage::Closing);
    flushPeer(c);
    if (c.dead())
        return;
    rearm(c);
    // A tunnel's POST half, where its requests come, is read again too.
    if (way->post)
        rearm(*way->post);
}

void PeerRelay::Impl::flushPeer(Conn& c) {
    const size_t before = c.toPeer.size();
    if (!c.toPeer.sendTo(c.peer)) {
        to(c, Stage::Dead);
        return;
    }
    const size_t moved = before - c.toPeer.size();
    c.taking->handed(moved);
    if (moved && c.hears() && c.way->link) {
        c.way->link->taken(moved);
        // A tunnel's POST half, not read while its GET half's answers lay untaken, may be read again.
        if (c.way->post)
            rearm(*c.way->post);
    }
    if (!c.toPeer.empty())
        return;
    if (c.stage == Stage::Closing || (c.stage == Stage::Ended && !c.owed()))
        to(c, Stage::Dead);
    else if (c.stage == Stage::Refused && !c.way->link)
        ::shutdown(c.peer, SHUT_WR);   // its refusal whole before the close
}

void PeerRelay::Impl::rearm(Conn& c) {
    // The peer is read while the server has taken what was framed of it and its way has less than
    // kMostUnsent of answers untaken: one that asks without reading the answers is not read on
    // (once refused or closing, only its leaving is watched; once ended, nothing).
    const bool holds = c.way->link && c.way->link->holdsPeer();
    const uint32_t reading = c.stage == Stage::Refused || c.stage == Stage::Closing ? EPOLLRDHUP
                             : c.reading() && !holds                                 ? EPOLLIN
                                                                                     : 0u;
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
        if (!c.reading() && now >= c.closeByMs)
            to(c, Stage::Dead);
        if (c.dead() || !c.taking->handedAny() || now - c.lookedMs < kLookMs)
            continue;
        c.lookedMs = now;
        if (!c.taking->keepsUp(now))
            to(c, Stage::Dead);
    }
    letGoIdle(0);
}

// The peers the bound counts: those without a session, each way once, by the reading connection
// that hears it.
std::vector<Conn*> PeerRelay::Impl::counted() {
    std::vector<Conn*> peers;
    for (Conn& c : conns)
        if (c.stage == Stage::Reading && c.hears() && !c.way->progress->session)
            peers.push_back(&c);
    return peers;
}

// The one rule for the peers that hold no session, with `room` more to be taken for a newcomer that
// asked (`shown`: showing the credentials; `shortOfRoom`: in the place of as many of them, the
// system having no more descriptors to spare): false when it cannot be made. A peer quiet for
// quietMs with nothing unread goes (so does a newcomer that never asked). Past the bound the one
// that goes is, of those that got no further toward a session than a newcomer, the one quiet
// longest, never one owed an answer or whose request waits unread, nor a tunnel's GET half whose
// POST half has not come, unless every place is such a half and the newcomer showed the
// credentials (then the oldest half goes); but a peer that reads nothing of its answers goes
// first. Before one is let go or the room is refused, those that hung up meanwhile leave.
bool PeerRelay::Impl::letGoIdle(size_t room, bool shortOfRoom, bool shown) {
    const int64_t now = monotonicMs();
    for (Conn& c : conns)
        if (c.stage == Stage::Waiting && now - c.way->heardMs >= bounds.quietMs && look(c) == Looked::Quiet)
            to(c, Stage::Dead);
    std::vector<Conn*> idle = counted();
    for (Conn* c : idle)
        if (now - c->way->heard(now) >= bounds.quietMs && lookWay(*c) == Looked::Quiet)
            to(*c, Stage::Dead);
    std::erase_if(idle, [](const Conn* c) { return c->dead(); });
    size_t most = shortOfRoom ? std::min(bounds.mostIdle, idle.size()) : bounds.mostIdle;
    if (idle.size() + room <= most)
        return true;
    // Short of descriptors, one that hung up and is closed gave its own back.
    std::unordered_set<const Conn*> saidMore;
    size_t closed = 0;
    std::erase_if(idle, [this, &closed, &saidMore](Conn* c) {
        const Looked looked = lookWay(*c);
        if (looked == Looked::SaidMore)
            saidMore.insert(c);
        closed += looked == Looked::Left && c->dead() ? 1 : 0;
        return looked == Looked::Left;
    });
    if (shortOfRoom) {
        room -= std::min(room, closed);
        most = std::min(bounds.mostIdle, idle.size());
    }
    const auto mayGo = [&saidMore](const Conn* c) {
        return c->stalled() || (!c->owed() && saidMore.count(c) == 0 && c->way->progress->answered == 0 && !c->awaitsPost());
    };
    // The one stalled, then the one quiet longest.
    const auto before = [](const Conn* a, const Conn* b) {
        return std::tuple(!a->stalled(), a->way->heardMs) < std::tuple(!b->stalled(), b->way->heardMs);
    };
    while (room > 0 && idle.size() + room > most) {
        auto goes = idle.end();
        for (auto it = idle.begin(); it != idle.end(); ++it)
            if (mayGo(*it) && (goes == idle.end() || before(*it, *goes)))
                goes = it;
        if (goes == idle.end() && shown && !idle.empty() &&
            std::all_of(idle.begin(), idle.end(), [](const Conn* c) { return c->awaitsPost(); }))
            goes = std::min_element(idle.begin(), idle.end(), before);
        if (goes == idle.end())
            return false;
        to(**goes, Stage::Dead);
        idle.erase(goes);
    }
    return true;
}

} // namespace dud::demorecorder
