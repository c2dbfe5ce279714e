// The RTSP side's relay between its peers and the server, the server played here: a peer is of
// one kind for its life and every link the relay holds for it ends with it; answers go out in
// order, the refusal last; a peer that leaves owed nothing is let go at once, and a tunnel's GET
// half outlives its POST half for the next; the bound on peers without a session never closes one
// that waits for an answer. Its waits are settable, and ship as the recorder's.
#include "PeerRelay.h"

#include <platform/Tick.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <glib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using dud::demorecorder::Framed;
using dud::demorecorder::HeadLines;
using dud::demorecorder::PeerLink;
using dud::demorecorder::PeerRelay;
using dud::platform::monotonicMs;

using dud::test::kHangMs;
const std::string kAccount = "Basic YWRtaW46YWRtaW4=";   // admin:admin

std::string options(int cseq, bool account = true) {
    return "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" +
           (account ? "Authorization: " + kAccount + "\r\n" : "") + "\r\n";
}

std::string answerTo(int cseq) {
    return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
}

std::string base64(const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(encoded);
    g_free(encoded);
    return out;
}

std::string getHead(const std::string& cookie) {
    return "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie + "\r\nAccept: application/x-rtsp-tunnelled\r\n\r\n";
}

std::string postHead(const std::string& cookie) {
    return "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
           "\r\nContent-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n\r\n";
}

// The server's part: the links the relay delivers, each unit answered when the test says.
class Server {
public:
    explicit Server(PeerRelay::Bounds bounds = {})
        : relay_(kAccount, [this](const std::shared_ptr<PeerLink>& link) { delivered(link); }, bounds) {}

    bool valid() const { return relay_.isValid() && listener_.port() > 0; }

    // A peer connected and handed to the relay (`short`: as when it would leave too few descriptors
    // free), with the tunnel's `head` the HTTP port framed and cut, if any.
    int connect(bool shortOfRoom = false, std::optional<HeadLines> head = {}) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in addr = listener_.address();
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        const int accepted = listener_.accept();
        relay_.add(accepted, shortOfRoom, std::move(head));
        return fd;
    }

    // The next link with units framed (or gone), waiting for it; null past `waitMs`. A link let go
    // (letGo()) comes no more.
    std::shared_ptr<PeerLink> next(int waitMs = kHangMs) {
        std::unique_lock hold(lock_);
        const auto ready = [this] {
            std::erase_if(links_, [this](const std::shared_ptr<PeerLink>& l) { return forgotten_.count(l.get()) > 0; });
            return !links_.empty();
        };
        if (!woken_.wait_for(hold, std::chrono::milliseconds(waitMs), ready))
            return nullptr;
        std::shared_ptr<PeerLink> link = links_.front();
        links_.pop_front();
        return link;
    }

    // While held, the relay's thread waits as it hands the server a link: what peers do meanwhile
    // waits for its next turn.
    void hold() {
        std::lock_guard hold(lock_);
        held_ = true;
    }
    // Until the relay's thread waits so; false past the hang bound.
    bool holding() {
        std::unique_lock hold(lock_);
        return woken_.wait_for(hold, std::chrono::milliseconds(kHangMs), [this] { return holding_; });
    }
    void release() {
        {
            std::lock_guard hold(lock_);
            held_ = false;
        }
        woken_.notify_all();
    }

    void forget(const std::shared_ptr<PeerLink>& link) {
        std::lock_guard hold(lock_);
        forgotten_.insert(link.get());
        kept_.push_back(link);   // its address stays its own
    }

    // Takes what was framed of `link`: the requests passed on, as their CSeq; what the relay
    // answered itself is sent in its turn, as the recorder's server does, and with `answer` each
    // request is answered in its turn too (else the test answers them).
    std::vector<int> take(const std::shared_ptr<PeerLink>& link, bool& gone, std::vector<Framed>* units = nullptr,
                          bool answer = false) {
        std::vector<int> asked;
        for (Framed& unit : link->take(gone)) {
            if (unit.answeredHere())
                link->send(unit.answer, false, unit.close);
            else if (unit.channel < 0)
                asked.push_back(std::atoi(std::string(unit.header("CSeq")).c_str()));
            if (answer && !unit.answeredHere() && unit.channel < 0)
                link->send(answerTo(asked.back()), false, false);
            if (units)
                units->push_back(std::move(unit));
        }
        return asked;
    }

private:
    void delivered(const std::shared_ptr<PeerLink>& link) {
        std::unique_lock hold(lock_);
        links_.push_back(link);
        holding_ = held_;
        woken_.notify_all();
        woken_.wait(hold, [this] { return !held_; });
        holding_ = false;
    }

    std::mutex lock_;   // guards the six below
    bool held_ = false;
    bool holding_ = false;   // the relay's thread waits in delivered()
    std::condition_variable woken_;
    std::deque<std::shared_ptr<PeerLink>> links_;
    std::set<const PeerLink*> forgotten_;
    std::vector<std::shared_ptr<PeerLink>> kept_;
    PeerRelay relay_;
    // The peers connect here; each accepted one goes to the relay.
    dud::test::LoopbackListener listener_ {128};
};

// The relay's bounds with at most `mostIdle` peers without a session, none of them quiet long
// enough to be let go for it while a test runs.
PeerRelay::Bounds boundOf(size_t mostIdle) {
    PeerRelay::Bounds bounds;
    bounds.mostIdle = mostIdle;
    bounds.quietMs = 60'000;
    return bounds;
}

bool sendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// What the peer hears until it has `until` (or, when empty, until the relay closes it), and whether
// the relay closed it.
struct Heard {
    std::string bytes;
    bool closed = false;
};

Heard hear(int fd, const std::string& until = {}, int hangMs = kHangMs) {
    Heard h;
    const int64_t end = monotonicMs() + hangMs;
    while (monotonicMs() < end && (until.empty() || h.bytes.find(until) == std::string::npos)) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) {
            h.closed = true;
            break;
        }
        h.bytes.append(chunk, size_t(n));
    }
    return h;
}

// Whether the link was let go within the hang bound (the server hears it delivered, gone).
bool letGo(Server& server, const std::shared_ptr<PeerLink>& link) {
    for (const int64_t end = monotonicMs() + kHangMs; monotonicMs() < end;) {
        bool gone = false;
        link->take(gone);
        if (gone) {
            server.forget(link);
            return true;
        }
        if (const std::shared_ptr<PeerLink> other = server.next(100); other && other != link)
            server.take(other, gone);
    }
    return false;
}

void reset(int fd) {
    const linger abort {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(fd);
}

TEST(PeerRelay, KeepsAConnectionOneKindForItsLifeAndEndsItsLinkWithIt) {
    // Requests, then a tunnel's POST head for the cookie of an open GET half, then a close or a
    // reset, then the server's late answers and data on the link of those requests.
    for (const bool resets : {false, true}) {
        for (const bool account : {true, false}) {
            Server server;
            ASSERT_TRUE(server.valid());
            const std::string cookie = "open" + std::to_string(resets) + std::to_string(account);
            const int get = server.connect();
            ASSERT_TRUE(sendAll(get, getHead(cookie)));
            ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos);

            const int peer = server.connect();
            ASSERT_TRUE(sendAll(peer, options(1, account) + options(2, account)));
            const std::shared_ptr<PeerLink> link = server.next();
            ASSERT_TRUE(link);
            bool gone = false;
            std::vector<int> asked = server.take(link, gone);
            ASSERT_TRUE(sendAll(peer, postHead(cookie) + base64(options(3))));
            // Its requests are answered in order, then the head of another kind is refused.
            for (const int cseq : asked)
                link->send(answerTo(cseq), false, false);
            std::vector<Framed> units;
            for (int round = 0; round < 3 && !gone && units.empty(); ++round) {
                if (const std::shared_ptr<PeerLink> again = server.next(); again == link)
                    server.take(link, gone, &units);
            }
            const Heard heard = hear(peer);
            EXPECT_TRUE(heard.closed) << heard.bytes;
            const size_t second = heard.bytes.find("CSeq: 2\r\n"), refusal = heard.bytes.find("RTSP/1.0 400 ");
            EXPECT_NE(refusal, std::string::npos) << heard.bytes;
            EXPECT_LT(second, refusal) << heard.bytes;
            if (resets)
                reset(peer);
            else
                ::close(peer);
            // Every link the relay held for it ends with it: the late answer and data reach no one.
            EXPECT_TRUE(letGo(server, link));
            link->send(answerTo(9), false, false);
            link->send(std::string("$\x00\x00\x04rtp!", 8), true, false);
            // The GET half was never the peer's: it stays open, its cookie its own.
            const Heard getHeard = hear(get, {}, 300);
            EXPECT_FALSE(getHeard.closed) << "resets " << resets << ", account " << account;
            ::close(get);
        }
    }
}

TEST(PeerRelay, SendsTheAnswersToWhatCameBeforeARefusalInOrderBeforeIt) {
    const struct {
        const char* name;
        std::string refused;   // after two requests, in the same packet
        const char* status;    // what it hears, nullptr for nothing
    } cases[] = {
        {"a request line of another protocol", "OPTIONS * SIP/2.0\r\nCSeq: 3\r\n\r\n", "RTSP/1.0 400 "},
        {"a body without the account",
         "ANNOUNCE rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 3\r\nContent-Length: 10\r\n\r\n0123456789", "RTSP/1.0 401 "},
        {"a tunnel's head after requests", getHead("late"), "RTSP/1.0 400 "},
    };
    for (const auto& c : cases) {
        Server server;
        ASSERT_TRUE(server.valid());
        const int peer = server.connect();
        ASSERT_TRUE(sendAll(peer, options(1) + options(2, false) + c.refused));
        const std::shared_ptr<PeerLink> link = server.next();
        ASSERT_TRUE(link) << c.name;
        // The server answers each in its turn, until it is told to close the peer.
        bool gone = false, closes = false;
        std::vector<int> asked;
        for (const int64_t end = monotonicMs() + kHangMs; !gone && !closes && monotonicMs() < end; server.next(100)) {
            std::vector<Framed> units;
            for (const int cseq : server.take(link, gone, &units, true))
                asked.push_back(cseq);
            for (const Framed& unit : units)
                closes = closes || unit.close;
        }
        EXPECT_EQ(asked, std::vector<int> {1}) << c.name;
        const Heard heard = hear(peer);
        const size_t first = heard.bytes.find("RTSP/1.0 200 OK\r\nCSeq: 1\r\n"),
                     second = heard.bytes.find("RTSP/1.0 401 Unauthorized\r\nCSeq: 2\r\n"),
                     refusal = heard.bytes.find(c.status, second + 1);
        EXPECT_TRUE(first < second && second < refusal && refusal != std::string::npos) << c.name << ": " << heard.bytes;
        EXPECT_TRUE(heard.closed) << c.name;
        ::close(peer);
        EXPECT_TRUE(letGo(server, link)) << c.name;
    }
}

TEST(PeerRelay, DropsInterleavedDataOfAPeerWithoutCredentialsAndClosesIt) {
    Server server;
    ASSERT_TRUE(server.valid());
    const std::string data = std::string("$\x00\x00\x04", 4) + "rtcp";
    const struct {
        const char* name;
        std::string bytes;
        bool taken;   // its data reaches the server
    } cases[] = {
        {"data first", data + options(1), false},
        {"data after a request without the account", options(1, false) + data, false},
        {"data after a request with the account", options(1) + data, true},
    };
    for (const auto& c : cases) {
        const int peer = server.connect();
        ASSERT_TRUE(sendAll(peer, c.bytes));
        std::vector<Framed> units;
        const int64_t end = monotonicMs() + 2000;
        std::shared_ptr<PeerLink> link;
        bool gone = false;
        while (monotonicMs() < end && !gone && (link = server.next(500)))
            server.take(link, gone, &units);
        bool dataTaken = false;
        for (const Framed& unit : units)
            dataTaken = dataTaken || unit.channel == 0;
        EXPECT_EQ(dataTaken, c.taken) << c.name;
        const Heard heard = hear(peer, {}, c.taken ? 500 : kHangMs);
        EXPECT_EQ(heard.closed, !c.taken) << c.name << ": " << heard.bytes;
        ::close(peer);
    }
}

TEST(PeerRelay, LetsGoOfAPeerThatLeftOwedNothingAtOnceAndFreesItsCookie) {
    // The waits long, so only "at once" passes.
    PeerRelay::Bounds bounds;
    bounds.refusedMs = 60'000;
    bounds.quietMs = 60'000;
    Server server(bounds);
    ASSERT_TRUE(server.valid());
    // Asked, was answered, and closed.
    const int peer = server.connect();
    ASSERT_TRUE(sendAll(peer, options(1)));
    const std::shared_ptr<PeerLink> link = server.next();
    ASSERT_TRUE(link);
    bool gone = false;
    server.take(link, gone);
    link->send(answerTo(1), false, false);
    ASSERT_NE(hear(peer, "\r\n\r\n").bytes.find("CSeq: 1"), std::string::npos);
    ::shutdown(peer, SHUT_WR);
    EXPECT_TRUE(hear(peer).closed);
    EXPECT_TRUE(letGo(server, link));
    ::close(peer);

    // One owed an answer as it ends its sending hears it, then is closed.
    const int owed = server.connect();
    ASSERT_TRUE(sendAll(owed, options(2)));
    ::shutdown(owed, SHUT_WR);
    const std::shared_ptr<PeerLink> owedLink = server.next();
    ASSERT_TRUE(owedLink);
    server.take(owedLink, gone);
    EXPECT_FALSE(gone);
    owedLink->send(answerTo(2), false, false);
    const Heard heard = hear(owed);
    EXPECT_NE(heard.bytes.find("CSeq: 2"), std::string::npos) << heard.bytes << heard.closed;
    EXPECT_TRUE(heard.closed);
    EXPECT_TRUE(letGo(server, owedLink));
    ::close(owed);

    // A tunnel whose halves closed after its answer gives its cookie to the next at once.
    const int get = server.connect();
    ASSERT_TRUE(sendAll(get, getHead("again")));
    ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos);
    const int post = server.connect();
    ASSERT_TRUE(sendAll(post, postHead("again") + base64(options(3))));
    const std::shared_ptr<PeerLink> tunnel = server.next();
    ASSERT_TRUE(tunnel);
    server.take(tunnel, gone);
    tunnel->send(answerTo(3), false, false);
    ASSERT_NE(hear(get, "CSeq: 3\r\n\r\n").bytes.find("RTSP/1.0 200 "), std::string::npos);
    ::close(post);
    ::close(get);
    // Asked once: the close may reach the relay only after the newcomer's head, which it looks for.
    const int next = server.connect();
    ASSERT_TRUE(sendAll(next, getHead("again")));
    const std::string answer = hear(next, "\r\n\r\n").bytes;
    ::close(next);
    EXPECT_EQ(answer.rfind("HTTP/1.0 200 ", 0), 0u) << answer;
}

// A peer that hung up holds no place, though its close has not come round: one whose request the
// server has not taken is not read, so the relay hears its close only as it looks. A newcomer past
// the bound, or for the cookie of the tunnel that closed, is served once, not told 503.
TEST(PeerRelay, APeerThatHungUpHoldsNoPlaceThoughItsCloseHasNotComeRound) {
    for (const bool tunnel : {true, false}) {
        const char* name = tunnel ? "a tunnel's cookie" : "a place under the bound";
        PeerRelay::Bounds bounds;
        // Under the bound, the tunnel's newcomer asks only for the cookie.
        bounds.mostIdle = tunnel ? bounds.mostIdle : 1;
        bounds.quietMs = 60'000;
        Server server(bounds);
        ASSERT_TRUE(server.valid());
        int get = -1;
        if (tunnel) {
            get = server.connect();
            ASSERT_TRUE(sendAll(get, getHead("raced")));
            ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos) << name;
        }
        const int peer = server.connect();
        ASSERT_TRUE(sendAll(peer, tunnel ? postHead("raced") + base64(options(1)) : options(1)));
        // Framed and not taken: the relay reads the peer no more, nor a tunnel's GET half once it
        // was sent something since (here a report, heard).
        const std::shared_ptr<PeerLink> held = server.next();
        ASSERT_TRUE(held) << name;
        if (tunnel) {
            const std::string report("$\x01\x00\x04rtcp", 8);
            held->send(report, true, false);
            ASSERT_NE(hear(get, report).bytes.find(report), std::string::npos) << name;
        }
        ::close(peer);
        if (tunnel)
            ::close(get);
        const int next = server.connect();
        ASSERT_TRUE(sendAll(next, tunnel ? getHead("raced") : options(2)));
        std::shared_ptr<PeerLink> served;
        if (!tunnel) {
            // It is passed on as any request: the server answers it.
            served = server.next();
            ASSERT_TRUE(served) << name;
            bool gone = false;
            std::vector<int> asked;
            while (served && (asked = server.take(served, gone)).empty() && !gone)
                served = server.next();
            ASSERT_EQ(asked, std::vector<int> {2}) << name;
            served->send(answerTo(2), false, false);
        }
        const std::string answer = hear(next, "\r\n\r\n").bytes;
        EXPECT_EQ(answer.rfind(tunnel ? "HTTP/1.0 200 " : "RTSP/1.0 200 ", 0), 0u) << name << ": " << answer;
        ::close(next);
    }
}

TEST(PeerRelay, PairsANewPostHalfWithTheOpenGetHalfOfItsCookie) {
    Server server;
    ASSERT_TRUE(server.valid());
    const int get = server.connect();
    ASSERT_TRUE(sendAll(get, getHead("twice")));
    ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos);
    std::shared_ptr<PeerLink> link;
    for (int cseq = 1; cseq <= 3; ++cseq) {
        const int post = server.connect();
        ASSERT_TRUE(sendAll(post, postHead("twice") + base64(options(cseq))));
        const std::shared_ptr<PeerLink> framed = server.next();
        ASSERT_TRUE(framed) << "POST half " << cseq;
        // One link for the tunnel, whatever POST half carries its requests.
        if (link) {
            EXPECT_EQ(framed, link) << "POST half " << cseq;
        }
        link = framed;
        bool gone = false;
        EXPECT_EQ(server.take(link, gone), std::vector<int> {cseq});
        link->send(answerTo(cseq), false, false);
        EXPECT_NE(hear(get, "CSeq: " + std::to_string(cseq) + "\r\n\r\n").bytes.find("RTSP/1.0 200 "), std::string::npos)
            << "POST half " << cseq;
        if (cseq % 2)
            ::close(post);
        else
            reset(post);
    }
    // The GET half closing closes the tunnel.
    ::close(get);
    EXPECT_TRUE(letGo(server, link));
}

TEST(PeerRelay, NeverClosesAPeerOwedAnAnswerToMakeRoomAndTellsANewcomerSo) {
    PeerRelay::Bounds bounds;
    bounds.mostIdle = 4;
    Server server(bounds);
    ASSERT_TRUE(server.valid());
    // As many peers without a session as the bound, each waiting for its answer.
    std::vector<int> peers;
    std::vector<std::shared_ptr<PeerLink>> links;
    for (size_t i = 0; i < bounds.mostIdle; ++i) {
        peers.push_back(server.connect());
        ASSERT_TRUE(sendAll(peers.back(), options(int(i) + 1)));
        links.push_back(server.next());
        ASSERT_TRUE(links.back());
        bool gone = false;
        server.take(links.back(), gone);
    }
    // The newcomer asks, hears 503 and is closed; the others are answered.
    const int newcomer = server.connect();
    ASSERT_TRUE(sendAll(newcomer, options(9)));
    const Heard refused = hear(newcomer);
    EXPECT_EQ(refused.bytes.rfind("RTSP/1.0 503 ", 0), 0u) << refused.bytes;
    EXPECT_TRUE(refused.closed);
    ::close(newcomer);
    for (size_t i = 0; i < peers.size(); ++i) {
        links[i]->send(answerTo(int(i) + 1), false, false);
        const Heard heard = hear(peers[i], "\r\n\r\n");
        EXPECT_NE(heard.bytes.find("CSeq: " + std::to_string(i + 1)), std::string::npos) << i;
        EXPECT_FALSE(heard.closed) << i;
    }
    // Answered, they are idle: the next newcomer, as it asks, takes the place of the one quiet longest.
    const int next = server.connect();
    ASSERT_TRUE(sendAll(next, options(10)));
    EXPECT_TRUE(hear(peers[0]).closed);
    EXPECT_FALSE(hear(next, {}, 300).closed);
    ::close(next);
    for (const int fd : peers)
        ::close(fd);
}

// A peer that has asked is not quiet though the relay has not read its request yet (busy meanwhile
// with another peer, here held by the server): past the bound a newcomer takes the place of one
// quiet since its answer, not of a peer that came before it and asked since.
TEST(PeerRelay, TakesNoPlaceOfAPeerWhoseRequestWaitsUnread) {
    Server server(boundOf(3));
    ASSERT_TRUE(server.valid());
    const int asker = server.connect();
    // Answered after the asker came.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int answered = server.connect();
    ASSERT_TRUE(sendAll(answered, options(1)));
    std::shared_ptr<PeerLink> link = server.next();
    ASSERT_TRUE(link);
    bool gone = false;
    ASSERT_EQ(server.take(link, gone), std::vector<int> {1});
    link->send(answerTo(1), false, false);
    ASSERT_NE(hear(answered, "\r\n\r\n").bytes.find("CSeq: 1"), std::string::npos);
    // The relay held as it passes on a third peer's request; meanwhile a newcomer comes past the
    // bound, then the asker asks, and then the newcomer.
    const int owed = server.connect();
    server.hold();
    ASSERT_TRUE(sendAll(owed, options(2)));
    ASSERT_TRUE(server.holding());
    const int newcomer = server.connect();
    ASSERT_TRUE(sendAll(asker, options(3)));
    ASSERT_TRUE(sendAll(newcomer, options(4)));
    server.release();
    // The one quiet since its answer goes; the asker is answered.
    EXPECT_TRUE(hear(answered).closed);
    std::vector<int> asked;
    for (int64_t end = monotonicMs() + kHangMs; monotonicMs() < end && std::find(asked.begin(), asked.end(), 3) == asked.end();)
        if ((link = server.next(100))) {
            for (const int cseq : server.take(link, gone)) {
                link->send(answerTo(cseq), false, false);
                asked.push_back(cseq);
            }
        }
    const Heard heard = hear(asker, "\r\n\r\n");
    EXPECT_NE(heard.bytes.find("RTSP/1.0 200 OK\r\nCSeq: 3"), std::string::npos) << heard.bytes;
    EXPECT_FALSE(heard.closed);
    for (const int fd : {asker, answered, owed, newcomer})
        ::close(fd);
}

TEST(PeerRelay, TakesANewcomerShortOfDescriptorsInThePlaceOfAPeerWithoutASession) {
    Server server;
    ASSERT_TRUE(server.valid());
    // With none to let go (the one there is waits for its answer), it hears 503 as it asks.
    const int owed = server.connect();
    ASSERT_TRUE(sendAll(owed, options(1)));
    const std::shared_ptr<PeerLink> link = server.next();
    ASSERT_TRUE(link);
    bool gone = false;
    server.take(link, gone);
    const int refused = server.connect(true);
    ASSERT_TRUE(sendAll(refused, options(3)));
    const Heard heard = hear(refused);
    EXPECT_EQ(heard.bytes.rfind("RTSP/1.0 503 ", 0), 0u) << heard.bytes;
    ::close(refused);
    // Answered, the peer is idle: the next newcomer takes its place as it asks, and is served.
    link->send(answerTo(1), false, false);
    ASSERT_NE(hear(owed, "\r\n\r\n").bytes.find("CSeq: 1"), std::string::npos);
    const int newcomer = server.connect(true);
    ASSERT_TRUE(sendAll(newcomer, options(2)));
    EXPECT_TRUE(hear(owed).closed);
    EXPECT_TRUE(letGo(server, link));
    const std::shared_ptr<PeerLink> served = server.next();
    ASSERT_TRUE(served);
    EXPECT_EQ(server.take(served, gone), std::vector<int> {2});
    ::close(newcomer);
    ::close(owed);
}

// A caller short of descriptors hands the relay no other peer until it has taken this one (in the
// place of another, or refused): peers waiting to be taken would hold descriptors the relay has not
// made room for, the process's last.
TEST(PeerRelay, HoldsACallerShortOfDescriptorsUntilItsNewcomerIsTaken) {
    Server server;
    ASSERT_TRUE(server.valid());
    const int owed = server.connect();
    server.hold();
    ASSERT_TRUE(sendAll(owed, options(1)));
    ASSERT_TRUE(server.holding());
    std::mutex lock;
    std::vector<std::string> order;
    const auto happened = [&](const char* what) {
        std::lock_guard hold(lock);
        order.push_back(what);
    };
    int newcomer = -1;
    std::thread caller([&] {
        newcomer = server.connect(true);
        happened("handed on");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    happened("released");
    server.release();
    caller.join();
    EXPECT_EQ(order, (std::vector<std::string> {"released", "handed on"}));
    // With none to let go (the one there waits for its answer), it hears 503 as it asks.
    ASSERT_TRUE(sendAll(newcomer, options(2)));
    const Heard heard = hear(newcomer);
    EXPECT_EQ(heard.bytes.rfind("RTSP/1.0 503 ", 0), 0u) << heard.bytes;
    ::close(newcomer);
    ::close(owed);
}

HeadLines cut(const std::string& head) {
    HeadLines lines;
    EXPECT_TRUE(dud::demorecorder::cutHead(head, lines)) << head;
    return lines;
}

// A peer without a session asks (without the account: the server answers 401) and hears it; false
// when it was closed instead.
bool asksAndHears(Server& server, int peer, int cseq) {
    if (!sendAll(peer, options(cseq, false)))
        return false;
    for (const int64_t end = monotonicMs() + kHangMs; monotonicMs() < end;) {
        pollfd p {peer, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            break;
        if (const std::shared_ptr<PeerLink> link = server.next(50)) {
            bool gone = false;
            server.take(link, gone);
        }
    }
    const Heard heard = hear(peer, "CSeq: " + std::to_string(cseq) + "\r\n");
    return !heard.closed && heard.bytes.find("RTSP/1.0 401 ") != std::string::npos;
}

// A tunnel's POST half joining its open GET half adds no peer: with the bound full of peers without
// a session heard after the GET half, it lets none of them go and not its own GET half either, its
// head framed where it came (the HTTP port) or here.
TEST(PeerRelay, APostHalfJoiningItsOpenGetHalfTakesNoPlaceAndLetsNoPeerGo) {
    for (const bool handed : {true, false}) {
        const char* name = handed ? "its head framed where it came" : "its head framed here";
        const PeerRelay::Bounds bounds = boundOf(4);
        Server server(bounds);
        ASSERT_TRUE(server.valid());
        const int get = server.connect();
        ASSERT_TRUE(sendAll(get, getHead("crowd")));
        ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos) << name;
        // The rest of the bound, each heard after the GET half's answer.
        std::vector<int> peers;
        for (size_t i = 1; i < bounds.mostIdle; ++i) {
            peers.push_back(server.connect());
            ASSERT_TRUE(asksAndHears(server, peers.back(), int(i))) << name << ", peer " << i;
        }
        const int post = handed ? server.connect(false, cut(postHead("crowd"))) : server.connect();
        ASSERT_TRUE(sendAll(post, (handed ? std::string() : postHead("crowd")) + base64(options(7))));
        std::shared_ptr<PeerLink> link;
        std::vector<int> asked;
        bool gone = false;
        while (asked.empty() && !gone && (link = server.next()))
            asked = server.take(link, gone);
        ASSERT_EQ(asked, std::vector<int> {7}) << name;
        link->send(answerTo(7), false, false);
        const Heard heard = hear(get, "CSeq: 7\r\n\r\n");
        EXPECT_NE(heard.bytes.find("RTSP/1.0 200 OK\r\nCSeq: 7"), std::string::npos) << name << ": " << heard.bytes;
        EXPECT_FALSE(heard.closed) << name;
        // Every other peer is still there to be answered.
        for (size_t i = 0; i < peers.size(); ++i) {
            EXPECT_TRUE(asksAndHears(server, peers[i], 10 + int(i))) << name << ", peer " << i + 1;
            ::close(peers[i]);
        }
        ::close(post);
        ::close(get);
    }
}

// A tunnel's head framed where the peer came (the HTTP port) is taken as framed there, the peer's
// bytes after it read here: its halves pair and carry requests as if their heads had come here; a
// head of no tunnel's half is refused in HTTP, and a GET half for a taken cookie hears 503 in HTTP.
TEST(PeerRelay, TakesATunnelsHeadFramedWhereThePeerCameAsFramed) {
    Server server;
    ASSERT_TRUE(server.valid());
    const int get = server.connect(false, cut(getHead("handed")));
    ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos);
    const int post = server.connect(false, cut(postHead("handed")));
    ASSERT_TRUE(sendAll(post, base64(options(1) + options(2))));
    const std::shared_ptr<PeerLink> link = server.next();
    ASSERT_TRUE(link);
    bool gone = false;
    std::vector<int> asked = server.take(link, gone);
    for (int waited = 0; asked.size() < 2 && waited < 100; ++waited)
        if (server.next(100) == link) {
            const std::vector<int> more = server.take(link, gone);
            asked.insert(asked.end(), more.begin(), more.end());
        }
    EXPECT_EQ(asked, (std::vector<int> {1, 2}));
    for (const int cseq : asked)
        link->send(answerTo(cseq), false, false);
    EXPECT_NE(hear(get, "CSeq: 2\r\n\r\n").bytes.find("RTSP/1.0 200 OK\r\nCSeq: 1"), std::string::npos);

    const struct {
        const char* name;
        std::string head;
        const char* answer;
    } refused[] = {
        {"an RTSP request line", "OPTIONS * RTSP/1.0\r\nCSeq: 4\r\nx-sessioncookie: rtsp\r\n\r\n", "HTTP/1.0 400 "},
        {"a continued line", "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: fold\r\nX-A: a\r\n b\r\n\r\n", "HTTP/1.0 400 "},
        {"a taken cookie", getHead("handed"), "HTTP/1.0 503 "},
    };
    for (const auto& r : refused) {
        const int peer = server.connect(false, cut(r.head));
        const Heard heard = hear(peer);
        EXPECT_EQ(heard.bytes.rfind(r.answer, 0), 0u) << r.name << ": " << heard.bytes;
        EXPECT_TRUE(heard.closed) << r.name;
        ::close(peer);
    }
    ::close(post);
    ::close(get);
    EXPECT_TRUE(letGo(server, link));
}

// A newcomer holds no place and lets no peer go until it asks; a tunnel's GET half answered is not
// let go before its POST half had quietMs to come; a newcomer that finds no peer to take the place
// of hears 503.
TEST(PeerRelay, LetsNoPeerGoForANewcomerUntilItAsksAndKeepsAGetHalfForItsPost) {
    Server server(boundOf(2));
    ASSERT_TRUE(server.valid());
    const int get = server.connect();
    ASSERT_TRUE(sendAll(get, getHead("kept")));
    ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos);
    const int answered = server.connect();
    ASSERT_TRUE(sendAll(answered, options(1)));
    std::shared_ptr<PeerLink> link = server.next();
    ASSERT_TRUE(link);
    bool gone = false;
    ASSERT_EQ(server.take(link, gone, nullptr, true), std::vector<int> {1});
    ASSERT_NE(hear(answered, "\r\n\r\n").bytes.find("CSeq: 1"), std::string::npos);
    // Newcomers that say nothing.
    std::vector<int> quiet;
    for (int i = 0; i < 4; ++i)
        quiet.push_back(server.connect());
    EXPECT_FALSE(hear(get, {}, 300).closed);
    EXPECT_FALSE(hear(answered, {}, 300).closed);
    // One that asks takes the place of the peer quiet since its answer, not the GET half's.
    const int asker = server.connect();
    ASSERT_TRUE(sendAll(asker, options(4)));
    EXPECT_TRUE(hear(answered).closed);
    std::vector<int> asked;
    while (asked.empty() && (link = server.next()))
        asked = server.take(link, gone);
    EXPECT_EQ(asked, std::vector<int> {4});
    // With the asker owed its answer and the GET half waiting for its POST, the next hears 503.
    const int late = server.connect();
    ASSERT_TRUE(sendAll(late, options(2)));
    const Heard refused = hear(late);
    EXPECT_EQ(refused.bytes.rfind("RTSP/1.0 503 ", 0), 0u) << refused.bytes;
    // The POST half joins, and its request is answered on the GET half.
    const int post = server.connect();
    ASSERT_TRUE(sendAll(post, postHead("kept") + base64(options(3))));
    std::shared_ptr<PeerLink> tunnel;
    asked.clear();
    while (asked.empty() && (tunnel = server.next()))
        asked = server.take(tunnel, gone);
    ASSERT_EQ(asked, std::vector<int> {3});
    tunnel->send(answerTo(3), false, false);
    const Heard heard = hear(get, "CSeq: 3\r\n\r\n");
    EXPECT_NE(heard.bytes.find("RTSP/1.0 200 OK\r\nCSeq: 3"), std::string::npos) << heard.bytes;
    EXPECT_FALSE(heard.closed);
    // Those that said nothing hold no place, and are held meanwhile.
    for (const int fd : quiet) {
        EXPECT_FALSE(hear(fd, {}, 10).closed);
        ::close(fd);
    }
    for (const int fd : {get, answered, asker, late, post})
        ::close(fd);
}

// A POST half naming a tunnel that has one joins it only with a request that passes the
// credentials: until then the tunnel is untouched, and a request that does not pass hears 401 on
// the stranger's own connection.
TEST(PeerRelay, JoinsAPostHalfToATunnelThatHasOneOnlyWithItsCredentials) {
    const struct {
        const char* name;
        std::string authorization;   // the stranger's, in its head and its request
        bool joins;
    } cases[] = {
        {"none", "", false},
        {"wrong ones", "Basic d3Jvbmc6d3Jvbmc=", false},   // wrong:wrong
        {"the account's", kAccount, true},
    };
    for (const auto& c : cases) {
        Server server;
        ASSERT_TRUE(server.valid());
        const std::string cookie = std::string("viewer") + (c.joins ? "1" : "0") + std::to_string(c.authorization.size());
        const int get = server.connect();
        ASSERT_TRUE(sendAll(get, getHead(cookie)));
        ASSERT_NE(hear(get, "\r\n\r\n").bytes.find("HTTP/1.0 200 "), std::string::npos) << c.name;
        const int post = server.connect();
        ASSERT_TRUE(sendAll(post, postHead(cookie) + base64(options(1))));
        const std::shared_ptr<PeerLink> link = server.next();
        ASSERT_TRUE(link) << c.name;
        bool gone = false;
        ASSERT_EQ(server.take(link, gone, nullptr, true), std::vector<int> {1}) << c.name;
        ASSERT_NE(hear(get, "CSeq: 1\r\n\r\n").bytes.find("RTSP/1.0 200 "), std::string::npos) << c.name;

        const std::string shown = c.authorization.empty() ? "" : "Authorization: " + c.authorization + "\r\n";
        std::string head = postHead(cookie);
        head.insert(head.size() - 2, shown);
        const int stranger = server.connect();
        ASSERT_TRUE(sendAll(stranger, head + base64("OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 2\r\n" + shown + "\r\n")));
        if (c.joins) {
            // It takes the POST half's place: that one is closed, and its request is the tunnel's.
            EXPECT_TRUE(hear(post).closed) << c.name;
            std::vector<int> asked;
            for (int round = 0; asked.empty() && round < 50; ++round)
                if (server.next(100) == link)
                    asked = server.take(link, gone, nullptr, true);
            EXPECT_EQ(asked, std::vector<int> {2}) << c.name;
            const Heard heard = hear(get, "CSeq: 2\r\n\r\n");
            EXPECT_NE(heard.bytes.find("RTSP/1.0 200 OK\r\nCSeq: 2"), std::string::npos) << c.name << ": " << heard.bytes;
        } else {
            const Heard refused = hear(stranger);
            EXPECT_EQ(refused.bytes.rfind("RTSP/1.0 401 ", 0), 0u) << c.name << ": " << refused.bytes;
            EXPECT_TRUE(refused.closed) << c.name;
            // The viewer's next request goes its way and is answered; its GET half heard nothing else.
            ASSERT_TRUE(sendAll(post, base64(options(3))));
            std::vector<int> asked;
            for (int round = 0; asked.empty() && round < 50; ++round)
                if (server.next(100) == link)
                    asked = server.take(link, gone, nullptr, true);
            EXPECT_EQ(asked, std::vector<int> {3}) << c.name;
            const Heard heard = hear(get, "CSeq: 3\r\n\r\n");
            EXPECT_EQ(heard.bytes.rfind("RTSP/1.0 200 OK\r\nCSeq: 3", 0), 0u) << c.name << ": " << heard.bytes;
            EXPECT_FALSE(heard.closed) << c.name;
        }
        for (const int fd : {get, post, stranger})
            ::close(fd);
    }
}

// A peer that reads nothing of its answers (they lie waiting, its socket full) is not spared as
// one owed an answer: a newcomer that asks, past the bound or short of descriptors, takes its
// place rather than hearing 503.
TEST(PeerRelay, LetsAPeerThatReadsNothingOfItsAnswersGoForANewcomerThatAsks) {
    const struct {
        const char* name;
        size_t mostIdle;
        bool shortOfRoom;
    } cases[] = {{"past the bound", 1, false}, {"short of descriptors", 96, true}};
    for (const auto& c : cases) {
        Server server(boundOf(c.mostIdle));
        ASSERT_TRUE(server.valid());
        const int small = 2048;
        // It asks twice and reads nothing: the answers to both, larger than every buffer on the
        // way, lie waiting, the second still owed.
        const int peer = server.connect();
        ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(sendAll(peer, options(1) + options(2)));
        std::shared_ptr<PeerLink> link = server.next();
        ASSERT_TRUE(link) << c.name;
        bool gone = false;
        std::vector<int> asked = server.take(link, gone);
        for (int round = 0; asked.size() < 2 && round < 50; ++round)
            if (server.next(100) == link) {
                const std::vector<int> more = server.take(link, gone);
                asked.insert(asked.end(), more.begin(), more.end());
            }
        ASSERT_EQ(asked, (std::vector<int> {1, 2})) << c.name;
        const std::string body(16 << 20, 'x');
        link->send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false, false);
        // A newcomer that asks.
        const int newcomer = server.connect(c.shortOfRoom);
        ASSERT_TRUE(sendAll(newcomer, options(3)));
        EXPECT_TRUE(letGo(server, link)) << c.name;
        std::shared_ptr<PeerLink> served;
        asked.clear();
        while (asked.empty() && (served = server.next()))
            asked = server.take(served, gone);
        EXPECT_EQ(asked, std::vector<int> {3}) << c.name;
        ::close(newcomer);
        ::close(peer);
    }
}

TEST(PeerRelay, ShipsTheRecordersWaitsAndBounds) {
    const PeerRelay::Bounds shipped;
    EXPECT_EQ(shipped.quietMs, 3000);
    EXPECT_EQ(shipped.mostIdle, 96u);
    EXPECT_EQ(shipped.refusedMs, 1000);
    EXPECT_EQ(shipped.takeWindowMs, 5000);
    EXPECT_EQ(shipped.takeFloorBytesPerSecond, 4096);
}

} // namespace
