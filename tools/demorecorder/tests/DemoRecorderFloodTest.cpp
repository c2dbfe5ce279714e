// The demo recorder's HTTP port under peers that say too little: its sorter of first bytes looks
// at a connection only when new bytes come and hands it on unread; and the program under peers
// that leave before their first bytes tell what they carry, that never tell, more undecided peers
// than it holds, a flood of peers that send one byte and leave, and hundreds holding an unfinished
// request head, and tunnel halves whose partner never comes; meanwhile its documents, its RTSP port
// and RTSP tunnelled through its HTTP port answer, with few threads and little CPU.
#include <demorecorder/DemoRecorder.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include "FirstBytesSorter.h"
#include "RequestGate.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/base64.h>
}

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using dud::demorecorder::RequestGate;
using dud::platform::monotonicMs;
using dud::test::kHangMs;

// A connection to `port` on loopback, made by `deadlineMs` (monotonic) and left non-blocking; -1
// when it was not.
int connectBy(int port, int64_t deadlineMs) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return fd;
    pollfd p {fd, POLLOUT, 0};
    int error = errno;
    socklen_t length = sizeof error;
    if (error == EINPROGRESS && ::poll(&p, 1, int(std::max<int64_t>(deadlineMs - monotonicMs(), 0))) > 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
        return fd;
    ::close(fd);
    return -1;
}

bool sendBy(int fd, const std::string& bytes, int64_t deadlineMs) {
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        pollfd p {fd, POLLOUT, 0};
        if ((n < 0 && errno != EAGAIN) || ::poll(&p, 1, int(std::max<int64_t>(deadlineMs - monotonicMs(), 0))) <= 0)
            return false;
    }
    return true;
}

// What a peer heard by a deadline: until `mark` came (when one is given) or the recorder closed.
struct Heard {
    std::string bytes;
    bool closed = false;
    int64_t atMs = 0;   // monotonic
};

Heard readBy(int fd, int64_t deadlineMs, const std::string& mark = {}) {
    Heard h;
    char buffer[4096];
    while (monotonicMs() < deadlineMs && (mark.empty() || h.bytes.find(mark) == std::string::npos)) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::clamp<int64_t>(deadlineMs - monotonicMs(), 0, 100))) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            h.bytes.append(buffer, size_t(n));
        } else if (n == 0 || errno != EAGAIN) {
            h.closed = true;
            break;
        }
    }
    h.atMs = monotonicMs();
    return h;
}

// `request` sent to `port` on a connection of its own: whether what came back by the deadline
// begins with `answer`.
bool answers(int port, const std::string& request, const std::string& answer, int64_t deadlineMs) {
    const int fd = connectBy(port, deadlineMs);
    if (fd < 0)
        return false;
    const bool answered = sendBy(fd, request, deadlineMs) && readBy(fd, deadlineMs, "\r\n\r\n").bytes.rfind(answer, 0) == 0;
    ::close(fd);
    return answered;
}

const char* const kAuthorization = "Authorization: Basic YWRtaW46YWRtaW4=\r\n";   // admin:admin

std::string describe(int port) {
    return "DESCRIBE rtsp://127.0.0.1:" + std::to_string(port) + "/stream/CH0 RTSP/1.0\r\nCSeq: 1\r\n" +
           "Accept: application/sdp\r\n" + kAuthorization + "\r\n";
}

// The head of a tunnel's GET half (the half that hears the answers) with `cookie`.
std::string tunnelGet(const std::string& cookie) {
    return "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie + "\r\nAccept: application/x-rtsp-tunnelled\r\n" +
           kAuthorization + "\r\n";
}

// A DESCRIBE through an RTSP tunnel over HTTP (a GET that hears the answers, a POST that carries
// the requests base64-encoded) on `port`: whether it was answered by the deadline.
bool tunnelAnswers(int port, int64_t deadlineMs) {
    static std::atomic<int> count {0};
    const std::string cookie = "flood" + std::to_string(count++) + "x" + std::to_string(::getpid());
    const int get = connectBy(port, deadlineMs);
    if (get < 0)
        return false;
    bool answered = false;
    if (sendBy(get, tunnelGet(cookie), deadlineMs) &&
        readBy(get, deadlineMs, "\r\n\r\n").bytes.rfind("HTTP/1.0 200 ", 0) == 0) {
        const int post = connectBy(port, deadlineMs);
        const std::string request = describe(port);
        std::string encoded(AV_BASE64_SIZE(request.size()), '\0');
        av_base64_encode(encoded.data(), int(encoded.size()), reinterpret_cast<const uint8_t*>(request.data()),
                         int(request.size()));
        encoded.resize(std::strlen(encoded.c_str()));
        answered = post >= 0 &&
                   sendBy(post, "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
                                    "\r\nContent-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n" +
                                    kAuthorization + "\r\n" + encoded,
                          deadlineMs) &&
                   readBy(get, deadlineMs, "\r\n\r\n").bytes.rfind("RTSP/1.0 200 ", 0) == 0;
        if (post >= 0)
            ::close(post);
    }
    ::close(get);
    return answered;
}

int threadsOf(pid_t pid) {
    const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task");
    return int(std::distance(begin(tasks), end(tasks)));
}

bool readable(int fd, int timeoutMs) {
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// A connection accepted on loopback, its two ends.
struct Accepted {
    int client = -1, server = -1;
};

Accepted acceptOne() {
    Accepted a;
    const dud::test::LoopbackListener listening(1);
    a.client = listening.port() != 0 ? connectBy(listening.port(), monotonicMs() + kHangMs) : -1;
    a.server = a.client >= 0 ? listening.accept() : -1;
    return a;
}

struct Handed {
    int fd;
    dud::demorecorder::Sorted sorted;
    int64_t begunMs;
};

TEST(FirstBytesSorter, LooksAtAConnectionOnlyWhenNewBytesComeAndHandsItOnUnread) {
    const auto [client, server] = acceptOne();
    ASSERT_GE(client, 0);
    ASSERT_GE(server, 0);

    std::vector<Handed> handed;
    dud::demorecorder::FirstBytesSorter sorter({}, [&](int fd, dud::demorecorder::Sorted sorted, int64_t begunMs) {
        handed.push_back({fd, std::move(sorted), begunMs});
    });
    ASSERT_TRUE(sorter.isValid());
    sorter.add(server);
    const std::string head = "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int64_t sentMs = monotonicMs();
    ASSERT_TRUE(sendBy(client, head.substr(0, 20), sentMs + kHangMs));
    ASSERT_TRUE(readable(sorter.fd(), kHangMs));
    EXPECT_TRUE(sorter.step());
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(sorter.undecided(), 1u);
    // The bytes seen wait unread, yet wake no one.
    EXPECT_FALSE(readable(sorter.fd(), 300));
    EXPECT_FALSE(sorter.step());

    ASSERT_TRUE(sendBy(client, head.substr(20), monotonicMs() + kHangMs));
    ASSERT_TRUE(readable(sorter.fd(), kHangMs));
    EXPECT_TRUE(sorter.step());
    EXPECT_EQ(sorter.undecided(), 0u);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].fd, server);
    EXPECT_EQ(handed[0].sorted.use, dud::demorecorder::PortUse::Documents);
    EXPECT_GE(handed[0].begunMs, sentMs);
    // The side it goes to reads the request whole.
    const Heard h = readBy(server, monotonicMs() + kHangMs, "\r\n\r\n");
    EXPECT_EQ(h.bytes, head);
    ::close(server);
    ::close(client);
}

// A tunnel's head is framed once, here: it goes on as cut, off the connection, and what follows it
// waits unread for the side it goes to, however the head came.
TEST(FirstBytesSorter, HandsATunnelsHeadOnAsCutAndWhatFollowsItUnread) {
    const std::string head = "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: 9f\r\nContent-Length: 32767\r\n\r\n";
    const std::string carried = "T1BUSU9OUyAqIFJUU1AvMS4w";
    for (const size_t piece : {head.size() + carried.size(), size_t(1)}) {
        const auto [client, server] = acceptOne();
        ASSERT_GE(server, 0);
        std::vector<Handed> handed;
        dud::demorecorder::FirstBytesSorter sorter({}, [&](int fd, dud::demorecorder::Sorted sorted, int64_t begunMs) {
            handed.push_back({fd, std::move(sorted), begunMs});
        });
        sorter.add(server);
        const std::string bytes = head + carried;
        size_t sent = 0;
        while (sent < bytes.size() && handed.empty()) {
            ASSERT_TRUE(sendBy(client, bytes.substr(sent, piece), monotonicMs() + kHangMs));
            sent = std::min(bytes.size(), sent + piece);
            ASSERT_TRUE(readable(sorter.fd(), kHangMs)) << piece << "-byte pieces, " << sent << " sent";
            sorter.step();
        }
        ASSERT_EQ(handed.size(), 1u) << piece << "-byte pieces";
        const dud::demorecorder::Sorted& sorted = handed[0].sorted;
        EXPECT_EQ(sorted.use, dud::demorecorder::PortUse::RtspTunnel);
        EXPECT_EQ(sorted.head.first, "POST /stream/CH0 HTTP/1.0");
        EXPECT_EQ(sorted.head.value("X-SessionCookie"), "9f");
        EXPECT_EQ(sorted.head.value("content-length"), "32767");
        // The rest (whatever of it came while the head was looked at, and after) is read there.
        if (sent < bytes.size()) {
            ASSERT_TRUE(sendBy(client, bytes.substr(sent), monotonicMs() + kHangMs));
        }
        const Heard rest = readBy(server, monotonicMs() + kHangMs, carried);
        EXPECT_EQ(rest.bytes, carried) << piece << "-byte pieces";
        ::close(server);
        ::close(client);
    }
}

class DemoRecorderUnderFloods : public ::testing::Test {
protected:
    // With `keepLog` the recorder's standard error goes to its log file; `env` is added to its
    // environment.
    void start(const std::vector<std::string>& args = {}, bool keepLog = false, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all {"--cameras", "1", "--recorded-minutes", "1"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_TRUE(recorder.start(all, env, keepLog)) << recorder.error();
        pid = recorder.process().pid();
        http = recorder.httpPort();
        rtsp = recorder.rtspPort();
    }

    // The three kinds of request the flood must not shut out, each by the hang bound (a case shows
    // by what is still held after them that they came during the flood); a line naming those that
    // failed, empty when all answered.
    std::string check() {
        std::string failed;
        if (!answers(http, std::string("GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                               kAuthorization + "Connection: close\r\n\r\n",
                     "HTTP/1.1 200 ", monotonicMs() + kHangMs))
            failed += " document";
        if (!answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + kHangMs))
            failed += " DESCRIBE";
        if (!tunnelAnswers(http, monotonicMs() + kHangMs))
            failed += " tunnelled DESCRIBE";
        return failed;
    }

    // The process held to 256 descriptors, as a small system's default would.
    void limitDescriptors() {
        ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
        const rlimit tight {256, usual.rlim_max};
        ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);
    }

    void TearDown() override {
        if (usual.rlim_max != 0)
            ::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr);
    }

    dud::test::DemoRecorder recorder;
    pid_t pid = 0;
    int http = 0;
    int rtsp = 0;
    rlimit usual {};
};

TEST_F(DemoRecorderUnderFloods, LetsGoOfPeersThatLeaveOrDoNotTellInTime) {
    // The HTTP side's own bounds far off: what closes these is the first bytes' bound, or the
    // peer's leaving.
    constexpr int kFirstBytesMs = 3000;
    start({"--http-timeouts", "30000,60000", "--first-bytes-ms", std::to_string(kFirstBytesMs)});
    const struct {
        const char* name;
        std::string bytes;
        bool leaves;   // the peer shuts its side after them
    } cases[] = {
        {"one byte, then leaves", "G", true},
        {"half a head, then leaves", "GET /cgi-bin/param.cgi?action=systeminfo HT", true},
        {"half of playback's first bytes, then leaves", "$S", true},
        {"nothing", "", false},
        {"half a head", "GET /cgi-bin/param.cgi?action=systeminfo HT", false},
        {"half of playback's first bytes", "$S", false},
    };
    // Those that stay connect first, those that leave after them: a peer held after it left, as
    // long as the bound, is still held when the bound lets the first that stayed go.
    std::vector<int> fds(std::size(cases), -1);
    std::vector<int64_t> since(std::size(cases), 0);
    for (const bool leaving : {false, true})
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].leaves != leaving)
                continue;
            since[i] = monotonicMs();
            fds[i] = connectBy(http, since[i] + kHangMs);
            ASSERT_GE(fds[i], 0) << cases[i].name;
            ASSERT_TRUE(sendBy(fds[i], cases[i].bytes, since[i] + kHangMs)) << cases[i].name;
            if (cases[i].leaves)
                ::shutdown(fds[i], SHUT_WR);
        }
    std::vector<int> left;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].leaves)
            left.push_back(fds[i]);
    bool first = true;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].leaves)
            continue;
        const Heard h = readBy(fds[i], since[i] + kHangMs);
        const int64_t afterMs = h.atMs - since[i];
        EXPECT_TRUE(h.closed) << cases[i].name << ": still open after " << afterMs << " ms";
        EXPECT_TRUE(h.bytes.empty()) << cases[i].name << ": " << h.bytes;
        EXPECT_GE(afterMs, kFirstBytesMs - 50) << cases[i].name;
        if (first) {
            EXPECT_EQ(dud::test::stillHeld(left), 0u)
                << "held after the peer left, when the bound let " << cases[i].name << " go";
        }
        first = false;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].leaves)
            continue;
        const Heard h = readBy(fds[i], since[i] + kHangMs);
        EXPECT_TRUE(h.closed) << cases[i].name;
        EXPECT_TRUE(h.bytes.empty()) << cases[i].name << ": " << h.bytes;
    }
    for (const int fd : fds)
        ::close(fd);
    // A request that tells is served as before.
    EXPECT_EQ(check(), "");
}

TEST_F(DemoRecorderUnderFloods, ClosesTheOldestUndecidedPeersPastItsBound) {
    constexpr int kFirstBytesMs = 10'000;
    start({"--first-bytes-ms", std::to_string(kFirstBytesMs)});
    const int most = int(dud::demorecorder::SortBounds {}.most);
    constexpr int kOver = 4;
    std::vector<int> fds;
    const int64_t since = monotonicMs();
    for (int i = 0; i < most + kOver; ++i) {
        fds.push_back(connectBy(http, monotonicMs() + kHangMs));
        ASSERT_GE(fds.back(), 0) << "peer " << i;
        ASSERT_TRUE(sendBy(fds.back(), "GET / HT", monotonicMs() + kHangMs)) << "peer " << i;
        // Each taken before the next comes, so the order of taking is the order of coming.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The first ones are closed as the last ones come, well before their bound; the others are held.
    for (int i = 0; i < kOver; ++i) {
        const Heard h = readBy(fds[size_t(i)], since + kFirstBytesMs - 1000);
        EXPECT_TRUE(h.closed) << "peer " << i << " still held";
    }
    for (size_t i = kOver; i < fds.size(); ++i) {
        pollfd p {fds[i], POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "peer " << i << " was closed";
    }
    for (const int fd : fds)
        ::close(fd);
}

TEST_F(DemoRecorderUnderFloods, KeepsAnsweringUnderAFloodOfPeersThatSayOneByteAndLeave) {
    start();
    // The first DESCRIBE of a stream readies its pipeline, which may take a while.
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    limitDescriptors();

    // A hundred peers a second, each sending a byte and leaving, for ten seconds.
    std::atomic<bool> flooding {true};
    std::atomic<int> peers {0};
    std::thread flood([&] {
        for (auto next = std::chrono::steady_clock::now(); flooding; next += std::chrono::milliseconds(10)) {
            std::this_thread::sleep_until(next);
            const int fd = connectBy(http, monotonicMs() + 100);
            if (fd < 0)
                continue;
            ::send(fd, "G", 1, MSG_NOSIGNAL);
            ::close(fd);
            ++peers;
        }
    });
    const double cpuBefore = dud::test::cpuSeconds(pid);
    const int64_t wallBefore = monotonicMs();
    int mostThreads = 0;
    for (int round = 0; monotonicMs() - wallBefore < 10'000; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(check(), "") << "did not answer during the flood, " << monotonicMs() - wallBefore
                               << " ms into the flood";
        mostThreads = std::max(mostThreads, threadsOf(pid));
    }
    const double cpu = dud::test::cpuSeconds(pid) - cpuBefore;
    const double wall = double(monotonicMs() - wallBefore) / 1000.0;
    flooding = false;
    flood.join();
    std::printf("flood: %d peers, %d threads at most, %.2f s of CPU in %.2f s\n", peers.load(), mostThreads, cpu, wall);
    EXPECT_GE(peers.load(), 500);
    EXPECT_LT(mostThreads, 100);
    EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of CPU in " << wall << " s";
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended under the flood";
}

TEST_F(DemoRecorderUnderFloods, HoldsFiveHundredUnfinishedHeadsCheaply) {
    // The HTTP side's own bounds and the first bytes' far past the hang bound: the heads it keeps
    // stay held however slowly the checks are answered.
    const std::string past = std::to_string(dud::test::kPastHangMs);
    start({"--http-timeouts", past + "," + past, "--http-stall-ms", past, "--first-bytes-ms", past});
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    limitDescriptors();

    // Each peer sends all but the end of a request head of the most looked at, and waits.
    std::string head = "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
    head.resize(dud::demorecorder::kMaxHead - 1, 'p');
    const double cpuBefore = dud::test::cpuSeconds(pid);
    const int64_t wallBefore = monotonicMs();
    std::vector<int> peers;
    for (int i = 0; i < 500; ++i) {
        const int fd = connectBy(http, monotonicMs() + 100);
        if (fd < 0)
            continue;
        sendBy(fd, head, monotonicMs() + 100);
        peers.push_back(fd);
    }
    int mostThreads = 0;
    for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(check(), "") << "round " << round;
        // Answered while heads were held: some still are (the recorder keeps the newest it has
        // not sorted, and lets the first bytes' bound, far off here, end the rest).
        EXPECT_GT(dud::test::stillHeld(peers), 0u) << "round " << round;
        mostThreads = std::max(mostThreads, threadsOf(pid));
    }
    const double cpu = dud::test::cpuSeconds(pid) - cpuBefore;
    const double wall = double(monotonicMs() - wallBefore) / 1000.0;
    std::printf("heads: %zu peers, %d threads at most, %.2f s of CPU in %.2f s\n", peers.size(), mostThreads, cpu, wall);
    EXPECT_GE(peers.size(), 250u);
    EXPECT_LT(mostThreads, 100);
    EXPECT_LT(cpu, 0.5 * wall) << cpu << " s of CPU in " << wall << " s";
    for (const int fd : peers)
        ::close(fd);
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended under the held heads";
}

// GET halves of tunnels whose POST never comes, `count` of them on `port` `pauseMs` apart (the
// RTSP port takes them as well as the HTTP port): the connections made.
std::vector<int> sendHalves(int port, int count, int pauseMs, const std::string& tag) {
    std::vector<int> halves;
    for (int i = 0; i < count; ++i) {
        const int fd = connectBy(port, monotonicMs() + 100);
        if (fd >= 0 && sendBy(fd, tunnelGet(tag + std::to_string(i)), monotonicMs() + 100))
            halves.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return halves;
}

std::string base64Of(const std::string& bytes) {
    std::string encoded(AV_BASE64_SIZE(bytes.size()), '\0');
    av_base64_encode(encoded.data(), int(encoded.size()), reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
    encoded.resize(std::strlen(encoded.c_str()));
    return encoded;
}

// How a viewer leaves once it has its first RTP: closing, closing with a reset, after a TEARDOWN
// answered; or at once after its PLAY is answered, not waiting for any RTP.
enum class Leaving { Close, Reset, Teardown, AfterPlay };

// A viewer of /stream/CH0: DESCRIBE, SETUP over the connection and PLAY, then its first RTP, and
// then it leaves as `leaving` says; on the RTSP port, or tunnelled through the HTTP port
// `tunnelPort` when that is not 0 (a GET half that hears, a POST half that carries the requests
// base64-encoded); it asks `askAfterMs` after it connected. Empty when all came by the deadline,
// else the first that did not, with the status line it heard instead, "(closed)" when the recorder
// closed the connection or "(timed out)".
std::string viewerPlays(int port, int64_t deadlineMs, int tunnelPort = 0, Leaving leaving = Leaving::Close,
                        int askAfterMs = 0) {
    static std::atomic<int> count {0};
    const int in = connectBy(tunnelPort ? tunnelPort : port, deadlineMs);
    if (in < 0)
        return "connect";
    std::this_thread::sleep_for(std::chrono::milliseconds(askAfterMs));
    int out = in;
    bool closed = false;   // by the recorder
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/stream/CH0";
    std::string heard;   // all the viewer has heard
    // Where `mark` came from `from` on, npos when it did not by the deadline.
    const auto hear = [&](const std::string& mark, size_t from) {
        char buffer[4096];
        while (heard.find(mark, from) == std::string::npos && readable(in, int(std::max<int64_t>(deadlineMs - monotonicMs(), 0)))) {
            const ssize_t n = ::recv(in, buffer, sizeof buffer, 0);
            if (n <= 0 && !(n < 0 && errno == EAGAIN)) {
                closed = true;
                break;
            }
            heard.append(buffer, size_t(std::max<ssize_t>(n, 0)));
        }
        return heard.find(mark, from);
    };
    // What the step that failed heard from `from` on.
    const auto instead = [&](size_t from) {
        // The answer's status line, past any media before it.
        if (const size_t status = heard.find("RTSP/1.0 ", from); status != std::string::npos)
            from = status;
        const size_t line = std::min(heard.find("\r\n", from), heard.size());
        return line > from ? ": " + heard.substr(from, line - from) : closed ? std::string(": (closed)") : ": (timed out)";
    };
    const auto leave = [&](bool reset) {
        const linger now {1, 0};
        for (const int fd : {in, out})
            if (reset)
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        if (out != in)
            ::close(out);
        ::close(in);
    };
    if (tunnelPort) {
        const std::string cookie = "viewer" + std::to_string(count++) + "x" + std::to_string(::getpid());
        const std::string halves = "/stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie + "\r\n" + kAuthorization;
        out = sendBy(in, "GET " + halves + "Accept: application/x-rtsp-tunnelled\r\n\r\n", deadlineMs) &&
                      hear("\r\n\r\n", 0) != std::string::npos && heard.rfind("HTTP/1.0 200 ", 0) == 0
                  ? connectBy(tunnelPort, deadlineMs)
                  : -1;
        if (out < 0 || !sendBy(out, "POST " + halves + "Content-Type: application/x-rtsp-tunnelled\r\n"
                                    "Content-Length: 32767\r\n\r\n", deadlineMs)) {
            out = out < 0 ? in : out;
            leave(false);
            return "tunnel" + instead(0);
        }
        heard.clear();
    }
    // Where the answer's head ends, npos unless it was a 200 and came whole.
    size_t asked = 0;   // where the last answer began
    const auto ask = [&](const std::string& request) {
        const size_t from = asked = heard.size();
        const size_t status = sendBy(out, tunnelPort ? base64Of(request) : request, deadlineMs) ? hear("RTSP/1.0 ", from)
                                                                                              : std::string::npos;
        const size_t end = status == std::string::npos ? status : hear("\r\n\r\n", status);
        return end != std::string::npos && heard.compare(status, 13, "RTSP/1.0 200 ") == 0 ? end + 4 : std::string::npos;
    };
    std::string failed = "DESCRIBE";
    size_t end = ask(describe(port));
    if (end != std::string::npos) {
        failed = "SETUP";
        end = ask("SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\n" + kAuthorization +
                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
    }
    const size_t sessionAt = end == std::string::npos ? end : heard.rfind("\r\nSession: ", end);
    const std::string session = sessionAt == std::string::npos
                                    ? std::string()
                                    : heard.substr(sessionAt + 11, heard.find_first_of(";\r", sessionAt + 11) - sessionAt - 11);
    if (!session.empty()) {
        failed = "PLAY";
        end = ask("PLAY " + url + " RTSP/1.0\r\nCSeq: 3\r\n" + kAuthorization + "Session: " + session + "\r\n\r\n");
        if (end != std::string::npos)
            failed = leaving == Leaving::AfterPlay || hear("$", end) != std::string::npos ? "" : "RTP";
    }
    if (failed.empty() && leaving == Leaving::Teardown &&
        ask("TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 4\r\n" + kAuthorization + "Session: " + session + "\r\n\r\n") ==
            std::string::npos)
        failed = "TEARDOWN";
    if (!failed.empty())
        failed += instead(failed == "RTP" ? heard.size() : asked);
    leave(leaving == Leaving::Reset);
    return failed;
}

TEST_F(DemoRecorderUnderFloods, OutlivesViewersThatComeAndGoFourAtATime) {
    constexpr int kViewers = 4;
    constexpr int kEach = 80;
    // A client the recorder still uses once freed shows: GLib's blocks come from malloc, and under
    // the address sanitizer a freed block is overwritten.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1"},
                               {"G_SLICE=always-malloc",
                                std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":max_free_fill_size=4096"}))
        << recorder.error();
    rtsp = recorder.rtspPort();
    http = recorder.httpPort();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    // Mostly leaving while media is on its way, which fails the recorder's sending.
    const Leaving leavings[] = {Leaving::Reset, Leaving::AfterPlay, Leaving::Teardown, Leaving::Reset, Leaving::AfterPlay,
                                Leaving::Close};
    std::vector<std::string> failed(kViewers);
    std::vector<std::thread> viewers;
    for (int v = 0; v < kViewers; ++v)
        viewers.emplace_back([&, v] {
            for (int i = 0; i < kEach && failed[size_t(v)].empty(); ++i) {
                const Leaving leaving = leavings[(v + i) % std::size(leavings)];
                const bool tunnelled = (v + i / 4) % 2 != 0;
                const std::string missing = viewerPlays(rtsp, monotonicMs() + kHangMs, tunnelled ? http : 0, leaving);
                if (!missing.empty())
                    failed[size_t(v)] = "viewer " + std::to_string(v) + " #" + std::to_string(i) +
                                        (tunnelled ? " (tunnelled)" : "") + ": no " + missing;
            }
        });
    for (std::thread& t : viewers)
        t.join();
    for (const std::string& f : failed)
        EXPECT_EQ(f, "");
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended";
    EXPECT_EQ(viewerPlays(rtsp, monotonicMs() + kHangMs), "");
}

// A tunnel through the HTTP port: its GET half (answered 200) and its POST half, whose head is
// sent; {-1, -1} when the GET half was not answered.
std::pair<int, int> openTunnel(int http, int64_t deadlineMs) {
    static std::atomic<int> count {0};
    const std::string cookie = "framed" + std::to_string(count++) + "x" + std::to_string(::getpid());
    const int get = connectBy(http, deadlineMs);
    if (get < 0 || !sendBy(get, tunnelGet(cookie), deadlineMs) ||
        readBy(get, deadlineMs, "\r\n\r\n").bytes.rfind("HTTP/1.0 200 ", 0) != 0) {
        ::close(get);
        return {-1, -1};
    }
    const int post = connectBy(http, deadlineMs);
    if (post < 0 || !sendBy(post, "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
                                      "\r\nContent-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n" +
                                      kAuthorization + "\r\n",
                            deadlineMs)) {
        ::close(get);
        ::close(post);
        return {-1, -1};
    }
    return {get, post};
}

TEST_F(DemoRecorderUnderFloods, AnswersEveryRequestAsItsOwnGateFramedItDirectOrTunnelled) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0";
    // Requests carried by a POST half in small pieces are answered, each of them.
    for (const size_t piece : {size_t(1), size_t(7)}) {
        const auto [get, post] = openTunnel(http, monotonicMs() + kHangMs);
        ASSERT_GE(get, 0);
        std::string carried;
        for (int cseq = 1; cseq <= 3; ++cseq)
            carried += "OPTIONS " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + kAuthorization + "\r\n";
        const std::string encoded = base64Of(carried);
        for (size_t at = 0; at < encoded.size(); at += piece) {
            ASSERT_TRUE(sendBy(post, encoded.substr(at, piece), monotonicMs() + kHangMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::string heard = readBy(get, monotonicMs() + kHangMs, "CSeq: 3\r\n").bytes;
        size_t oks = 0;
        for (size_t at = heard.find("RTSP/1.0 200 "); at != std::string::npos; at = heard.find("RTSP/1.0 200 ", at + 1))
            ++oks;
        EXPECT_EQ(oks, 3u) << piece << "-byte pieces: " << heard;
        ::close(post);
        ::close(get);
    }
    // A head the library would have framed otherwise (its body read before any credentials) is
    // refused at once, on the RTSP port and through a tunnel, whose GET half hears why.
    const std::string head = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 5\r\n";
    for (const std::string& lines : {std::string("Content-Length: +100\r\n"), std::string("X-A: a\rContent-Length: 100\r\n"),
                                     std::string("Content-Length:\r\n 100000\r\n")}) {
        const int direct = connectBy(rtsp, monotonicMs() + kHangMs);
        ASSERT_TRUE(sendBy(direct, head + lines + "\r\n", monotonicMs() + kHangMs));
        const Heard heard = readBy(direct, monotonicMs() + kHangMs);
        EXPECT_EQ(heard.bytes.rfind("RTSP/1.0 400 ", 0), 0u) << lines << heard.bytes;
        EXPECT_TRUE(heard.closed) << lines;
        ::close(direct);
        const auto [get, post] = openTunnel(http, monotonicMs() + kHangMs);
        ASSERT_GE(get, 0);
        ASSERT_TRUE(sendBy(post, base64Of(head + lines + "\r\n"), monotonicMs() + kHangMs));
        const Heard tunnelled = readBy(get, monotonicMs() + kHangMs);
        EXPECT_EQ(tunnelled.bytes.rfind("RTSP/1.0 400 ", 0), 0u) << lines << tunnelled.bytes;
        EXPECT_TRUE(tunnelled.closed) << lines;
        ::close(post);
        ::close(get);
    }
}

// A tunnel's head through the HTTP port is framed once, there, by that port's rule (CR LF line
// ends, at most kMaxHead bytes), and the RTSP side takes it as framed: a head longer than the gate's
// own bound is a tunnel's still, and a head with the cookie and an RTSP request line is refused in
// HTTP, not served as RTSP on the HTTP port. Line ends the port refuses and heads past its bound
// go to the documents side, as before.
TEST_F(DemoRecorderUnderFloods, FramesATunnelsHeadOnceWhereTheHttpPortTookIt) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    const std::string tag = "x" + std::to_string(::getpid());
    const auto get = [&tag](const std::string& cookie, const std::string& lines) {
        return "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie + tag + "\r\n" + lines + kAuthorization + "\r\n";
    };
    std::string lfOnly = get("lf", "");
    for (size_t at = lfOnly.find("\r\n"); at != std::string::npos; at = lfOnly.find("\r\n", at))
        lfOnly.erase(at, 1);
    const std::string pad(RequestGate::kMostHead + 100, 'p');
    const struct {
        const char* name;
        std::string bytes;
        size_t piece;         // sent this many bytes at a time (0: at once)
        const char* status;   // what the peer hears first
        bool tunnel;          // and then carries requests
    } cases[] = {
        {"CR LF line ends", get("crlf", ""), 0, "HTTP/1.0 200 ", true},
        {"every byte apart", get("bytes", ""), 1, "HTTP/1.0 200 ", true},
        {"LF line ends", lfOnly, 0, "HTTP/1.1 400 ", false},
        {"a lone CR", get("cr", "X-A: a\rAccept: */*\r\n"), 0, "HTTP/1.1 400 ", false},
        {"a continued line", get("fold", "X-A: a\r\n b\r\n"), 0, "HTTP/1.0 400 ", false},
        {"longer than the gate's own bound", get("long", "X-Pad: " + pad + "\r\n"), 0, "HTTP/1.0 200 ", true},
        {"past the port's bound: a document's", get("past", "X-Pad: " + std::string(dud::demorecorder::kMaxHead, 'p') + "\r\n"), 0, "HTTP/1.1 404 ", false},
        {"an RTSP request line", "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 1\r\nx-sessioncookie: rtsp" + tag + "\r\n" +
             kAuthorization + "\r\n", 0, "HTTP/1.0 400 ", false},
    };
    for (const auto& c : cases) {
        const int64_t deadlineMs = monotonicMs() + 10'000;
        const int fd = connectBy(http, deadlineMs);
        ASSERT_GE(fd, 0) << c.name;
        for (size_t at = 0; at < c.bytes.size(); at += c.piece ? c.piece : c.bytes.size())
            ASSERT_TRUE(sendBy(fd, c.bytes.substr(at, c.piece ? c.piece : c.bytes.size()), deadlineMs)) << c.name;
        const Heard heard = readBy(fd, deadlineMs, "\r\n\r\n");
        EXPECT_EQ(heard.bytes.rfind(c.status, 0), 0u) << c.name << ": " << heard.bytes.substr(0, 100);
        if (c.tunnel) {
            // Its POST half, with the cookie the head named, carries a request; the GET half hears it.
            const size_t named = c.bytes.find("x-sessioncookie: ") + 17;
            const std::string cookie = c.bytes.substr(named, c.bytes.find('\r', named) - named);
            const int post = connectBy(http, deadlineMs);
            const std::string options = "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: 2\r\n" + std::string(kAuthorization) + "\r\n";
            EXPECT_TRUE(sendBy(post, "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie + "\r\n" + kAuthorization +
                                         "\r\n" + base64Of(options),
                               deadlineMs))
                << c.name;
            const Heard answer = readBy(fd, deadlineMs, "\r\n\r\n");
            EXPECT_EQ(answer.bytes.rfind("RTSP/1.0 200 ", 0), 0u) << c.name << ": " << answer.bytes;
            ::close(post);
        }
        ::close(fd);
    }
}

TEST_F(DemoRecorderUnderFloods, StaysWholeThroughFloodsOfTunnelHalvesWhosePartnerNeverComesAndLetsThemGo) {
    // The relay's quiet time (it ships with 3 s): the checks of each flood are answered while
    // some half it bounds is still held.
    constexpr int kFirstRequestMs = 5000;
    constexpr int kHalves = 230;            // far more than the relay's bound on peers without a session
    start({"--rtsp-relay-ms", std::to_string(kFirstRequestMs) + ",1000"}, true);
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    limitDescriptors();

    // A peer on the RTSP port that asks nothing is let go, not before its time.
    const int64_t silentSince = monotonicMs();
    const int silent = connectBy(rtsp, silentSince + kHangMs);
    ASSERT_GE(silent, 0);
    const Heard quiet = readBy(silent, silentSince + kHangMs);
    ::close(silent);
    EXPECT_TRUE(quiet.closed) << "the silent peer is still held";
    EXPECT_GE(quiet.atMs - silentSince, kFirstRequestMs - 50);

    const long rssBefore = dud::test::residentKb(pid);
    // Halves closed by the cap as others come and by the bound as they wait, at several paces: which
    // closing meets which moment of the server's own handling depends on the pace.
    const struct {
        const char* name;
        bool toRtsp;   // the RTSP port rather than the HTTP port
        int pauseMs;
    } floods[] = {
        {"at once, through the HTTP port", false, 0},
        {"at once, to the RTSP port", true, 0},
        {"a millisecond apart, through the HTTP port", false, 1},
        {"3 ms apart, to the RTSP port", true, 3},
        {"at once, through the HTTP port again", false, 0},
    };
    for (const auto& flood : floods) {
        const int64_t since = monotonicMs();
        const std::vector<int> halves = sendHalves(flood.toRtsp ? rtsp : http, kHalves, flood.pauseMs, flood.name);
        EXPECT_GE(halves.size(), size_t(kHalves / 2)) << flood.name;
        // Through the closing of the waiting halves, by the cap and then by the bound, until the
        // last is let go; the first answers came while halves were still held.
        size_t heldAfterFirst = 0;
        for (int round = 0; dud::test::stillHeld(halves) > 0 && monotonicMs() - since < kHangMs; ++round) {
            EXPECT_EQ(check(), "") << flood.name << ": " << monotonicMs() - since << " ms after the halves began";
            if (round == 0)
                heldAfterFirst = dud::test::stillHeld(halves);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_GT(heldAfterFirst, 0u) << flood.name << ": the answers came only after the halves were let go";
        // Each is let go.
        size_t held = 0;
        for (const int fd : halves) {
            held += !readBy(fd, since + kHangMs).closed;
            ::close(fd);
        }
        EXPECT_EQ(held, 0u) << flood.name << ": of " << halves.size() << " GET halves";
    }

    // A viewer plays at once after them.
    EXPECT_EQ(viewerPlays(rtsp, monotonicMs() + kHangMs), "");
    EXPECT_EQ(check(), "") << "after the floods";

    // Then the recorder idles: little CPU, no lines written, its memory back near where it was.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::uintmax_t logAfter = std::filesystem::file_size(recorder.logFile());
    const double cpuBefore = dud::test::cpuSeconds(pid);
    const int64_t idleSince = monotonicMs();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double cpu = dud::test::cpuSeconds(pid) - cpuBefore;
    const double wall = double(monotonicMs() - idleSince) / 1000.0;
    const std::uintmax_t logIdle = std::filesystem::file_size(recorder.logFile()) - logAfter;
    const long rssAfter = dud::test::residentKb(pid);
    std::printf("tunnel halves: log %ju bytes after the floods, %ju more idle; %.2f s of CPU in %.2f s idle; "
                "RSS %ld kB before, %ld kB after\n",
                logAfter, logIdle, cpu, wall, rssBefore, rssAfter);
    EXPECT_LT(cpu, 0.25 * wall) << cpu << " s of CPU in " << wall << " s idle";
    EXPECT_LT(logAfter, 64u * 1024u) << "the recorder wrote " << logAfter << " bytes of log";
    EXPECT_EQ(logIdle, 0u) << "the idle recorder wrote " << logIdle << " bytes of log";
    EXPECT_LT(rssAfter, rssBefore + rssBefore / 2) << rssBefore << " kB before the floods";
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended under the halves";
}


// `count` connections that each ask once and then fall silent, made by `make`
// (the connections it leaves open); meanwhile the other peers are answered, a peer holding a
// session and one holding a paused session are kept, and each silent one is let go soon after its
// request.
TEST_F(DemoRecorderUnderFloods, SetsUpViewersTakingTheirTimeWhileIdleConnectionsFlood) {
    constexpr int kViewers = 4;
    constexpr int kPauseMs = 1000;   // between a viewer's DESCRIBE and its SETUP
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0";
    for (const int perSecond : {20, 300}) {
        // Peers that ask OPTIONS and hold their connection, one after another.
        std::atomic<bool> flooding {true};
        std::thread flood([&] {
            std::deque<int> held;
            for (int i = 0; flooding; ++i) {
                const int64_t next = monotonicMs() + 1000 / perSecond;
                const int fd = connectBy(rtsp, monotonicMs() + 1000);
                if (fd >= 0 && sendBy(fd, "OPTIONS " + url + " RTSP/1.0\r\nCSeq: 1\r\n" + kAuthorization + "\r\n",
                                      monotonicMs() + 1000))
                    held.push_back(fd);
                else if (fd >= 0)
                    ::close(fd);
                for (; held.size() > 400; held.pop_front())
                    ::close(held.front());
                std::this_thread::sleep_for(std::chrono::milliseconds(std::max<int64_t>(next - monotonicMs(), 0)));
            }
            for (const int fd : held)
                ::close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Viewers that wait between their requests, each on its own connection.
        std::vector<std::string> outcomes(kViewers);
        std::vector<std::thread> viewers;
        for (int v = 0; v < kViewers; ++v) {
            viewers.emplace_back([&, v] {
                const int fd = connectBy(rtsp, monotonicMs() + kHangMs);
                // Its answer's status, or whether the recorder closed it or it timed out first.
                const auto ask = [&](const std::string& request) {
                    if (fd < 0 || !sendBy(fd, request, monotonicMs() + kHangMs))
                        return std::string("(not sent)");
                    const Heard heard = readBy(fd, monotonicMs() + kHangMs, "\r\n\r\n");
                    return heard.bytes.find("\r\n\r\n") != std::string::npos ? heard.bytes.substr(0, 12)
                           : heard.closed                                     ? std::string("(closed)")
                                                                              : std::string("(timed out)");
                };
                outcomes[size_t(v)] = ask(describe(rtsp));
                std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
                outcomes[size_t(v)] += ", " + ask("SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 2\r\n" + kAuthorization +
                                                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");
                if (fd >= 0)
                    ::close(fd);
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        for (std::thread& t : viewers)
            t.join();
        flooding = false;
        flood.join();
        for (int v = 0; v < kViewers; ++v)
            EXPECT_EQ(outcomes[size_t(v)], "RTSP/1.0 200, RTSP/1.0 200") << perSecond << " a second, viewer " << v;
    }
}

// `count` connections to `port`, connection i sending `bytes(i)` as it connects, each reopened as
// soon as the recorder closed it (what it is sent read as it comes), until the crowd goes.
class Crowd {
public:
    Crowd(int port, std::function<std::string(int)> bytes, int count)
        : thread_([this, port, bytes = std::move(bytes), count] { run(port, bytes, count); }) {}
    ~Crowd() {
        stop_ = true;
        thread_.join();
    }
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;
    // Connections it made so far.
    int opened() const { return opened_; }

private:
    void run(int port, const std::function<std::string(int)>& bytes, int count) {
        std::vector<int> fds;
        while (!stop_) {
            std::erase_if(fds, [](int fd) {
                char sink[4096];
                ssize_t n = 0;
                while ((n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT)) > 0) {
                }
                const bool closed = n == 0 || errno != EAGAIN;
                if (closed)
                    ::close(fd);
                return closed;
            });
            while (int(fds.size()) < count && !stop_) {
                const int fd = connectBy(port, monotonicMs() + 1000);
                if (fd < 0)
                    break;
                sendBy(fd, bytes(opened_), monotonicMs() + 1000);
                fds.push_back(fd);
                ++opened_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const int fd : fds)
            ::close(fd);
    }

    std::atomic<bool> stop_ {false};
    std::atomic<int> opened_ {0};
    std::thread thread_;
};

// Peers that ask at once, past the bound on peers without a session: each is answered, 200 or 503,
// never closed with its request unanswered; a tunnel whose GET half was answered before they came
// plays (its DESCRIBE answered 200) or hears 503.
TEST_F(DemoRecorderUnderFloods, AnswersEveryPeerThatAsksAtOncePastTheBound) {
    // The quiet time far off (it ships with 3 s): on a busy machine the peers' threads may take
    // longer than that to come together, and a GET half whose POST half is later is let go.
    start({"--rtsp-relay-ms", "30000,1000"});
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    const struct {
        const char* name;
        int tunnels;
        int describes;
    } cases[] = {{"10 tunnels among 90 DESCRIBEs", 10, 90}, {"97 DESCRIBEs", 0, 97}, {"150 DESCRIBEs", 0, 150}};
    for (const auto& c : cases) {
        const int peers = c.tunnels + c.describes;
        std::vector<std::string> outcomes(size_t(peers), "(not tried)");
        std::latch ready(peers), done(peers);
        // The status line a peer heard on `fd` (its first line), or how it heard none.
        const auto outcome = [](int fd) {
            const Heard h = readBy(fd, monotonicMs() + kHangMs, "\r\n");
            return h.bytes.find("\r\n") != std::string::npos ? h.bytes.substr(0, h.bytes.find("\r\n"))
                   : h.closed                               ? std::string("(closed)")
                                                            : std::string("(timed out)");
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < peers; ++i)
            threads.emplace_back([&, i] {
                std::string& got = outcomes[size_t(i)];
                const bool tunnel = i < c.tunnels;
                const std::string cookie = "atonce" + std::to_string(i) + "x" + std::to_string(::getpid());
                const int fd = connectBy(tunnel ? http : rtsp, monotonicMs() + kHangMs);
                if (tunnel && fd >= 0 && sendBy(fd, tunnelGet(cookie), monotonicMs() + kHangMs))
                    got = outcome(fd);
                ready.arrive_and_wait();
                int post = -1;
                if (fd >= 0 && !tunnel) {
                    got = sendBy(fd, describe(rtsp), monotonicMs() + kHangMs) ? outcome(fd) : "(not sent)";
                } else if (fd >= 0 && got.rfind("HTTP/1.0 200 ", 0) == 0) {
                    // Answered before the others came: its POST half carries its DESCRIBE.
                    post = connectBy(http, monotonicMs() + kHangMs);
                    got = post >= 0 && sendBy(post, "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
                                                         "\r\nContent-Type: application/x-rtsp-tunnelled\r\n" +
                                                         kAuthorization + "\r\n" + base64Of(describe(rtsp)),
                                              monotonicMs() + kHangMs)
                              ? outcome(fd)
                              : "(POST not sent)";
                }
                done.arrive_and_wait();
                for (const int open : {fd, post})
                    if (open >= 0)
                        ::close(open);
            });
        for (std::thread& t : threads)
            t.join();
        int served = 0, refused = 0;
        for (int i = 0; i < peers; ++i) {
            const std::string& got = outcomes[size_t(i)];
            served += got.rfind("RTSP/1.0 200 ", 0) == 0;
            refused += got == "RTSP/1.0 503 Service Unavailable" || got == "HTTP/1.0 503 Service Unavailable";
            EXPECT_TRUE(got.rfind("RTSP/1.0 200 ", 0) == 0 || got.find(" 503 ") != std::string::npos)
                << c.name << ", " << (i < c.tunnels ? "tunnel " : "DESCRIBE ") << i << ": " << got;
        }
        EXPECT_EQ(served + refused, peers) << c.name << ": " << served << " served, " << refused << " refused";
    }
}

// A tunnel plays beside a crowd of silent connections to the RTSP port, reopened as the recorder
// closes them: its GET half, answered, is kept for its POST half.
TEST_F(DemoRecorderUnderFloods, PlaysATunnelBesideSilentConnectionsReopenedAsTheyClose) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    const Crowd silent(rtsp, [](int) { return std::string(); }, 300);
    ASSERT_TRUE(dud::test::waitFor([&] { return silent.opened() >= 300; }, kHangMs));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viewerPlays(rtsp, monotonicMs() + kHangMs, http), "") << "tunnel " << i;
}

// No crowd of peers that hold no place toward a session, reopened as the recorder closes them,
// keeps a viewer with the credentials from playing, though it takes its time to ask.
TEST_F(DemoRecorderUnderFloods, PlaysAViewerBesideACrowdReopenedAsItCloses) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    constexpr int kCrowd = 96;   // the relay's bound on peers without a session
    const std::string tag = "x" + std::to_string(::getpid());
    const struct {
        const char* name;
        bool toHttp;
        std::function<std::string(int)> bytes;
    } crowds[] = {
        {"askers without credentials", false,
         [](int i) { return "OPTIONS rtsp://127.0.0.1/stream/CH0 RTSP/1.0\r\nCSeq: " + std::to_string(i) + "\r\n\r\n"; }},
        {"GET halves without a POST", true,
         [&tag](int i) {
             return "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: crowd" + std::to_string(i) + tag +
                    "\r\nAccept: application/x-rtsp-tunnelled\r\n\r\n";
         }},
    };
    for (const auto& c : crowds) {
        const Crowd crowd(c.toHttp ? http : rtsp, c.bytes, kCrowd);
        ASSERT_TRUE(dud::test::waitFor([&] { return crowd.opened() >= 2 * kCrowd; }, kHangMs)) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(viewerPlays(rtsp, monotonicMs() + kHangMs, 0, Leaving::Close, 300), "")
                << c.name << ", viewer " << i;
    }
}

// A peer costs the recorder its own descriptor and no other: under a small system's 256, well over
// 100 viewers hold sessions; and a newcomer it cannot take hears why on either port.
TEST_F(DemoRecorderUnderFloods, HoldsAViewerPerDescriptorAndAnswersANewcomerItCannotTakeWith503OnEitherPort) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    limitDescriptors();
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0";
    const auto setUp = [&](int fd) {
        return sendBy(fd, "SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 1\r\n" + kAuthorization +
                              "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
                      monotonicMs() + kHangMs)
                   ? readBy(fd, monotonicMs() + kHangMs, "\r\n\r\n").bytes.substr(0, 12)
                   : "(not sent)";
    };
    // Sessions over their own connections, each playing nothing (set up, not played).
    std::vector<int> viewers;
    for (int i = 0; i < 120; ++i) {
        const int fd = connectBy(rtsp, monotonicMs() + kHangMs);
        ASSERT_GE(fd, 0) << "after " << viewers.size() << " sessions";
        viewers.push_back(fd);
        ASSERT_EQ(setUp(fd), "RTSP/1.0 200") << "after " << viewers.size() - 1 << " sessions";
    }
    // Held to fewer free descriptors than the RTSP side leaves free, the next newcomer hears 503.
    const rlimit tighter {rlim_t(dud::test::openDescriptors(pid) + 16), usual.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tighter, nullptr), 0) << std::strerror(errno);
    const int last = connectBy(rtsp, monotonicMs() + kHangMs);
    ASSERT_GE(last, 0);
    EXPECT_EQ(setUp(last), "RTSP/1.0 503");
    ::close(last);
    // A tunnel through the HTTP port hears it in HTTP.
    const int get = connectBy(http, monotonicMs() + kHangMs);
    ASSERT_GE(get, 0);
    EXPECT_TRUE(sendBy(get, tunnelGet("full" + std::to_string(::getpid())), monotonicMs() + kHangMs));
    const Heard tunnel = readBy(get, monotonicMs() + kHangMs, "\r\n\r\n");
    EXPECT_EQ(tunnel.bytes.substr(0, 12), "HTTP/1.0 503") << tunnel.bytes;
    ::close(get);
    // Once the sessions go, a viewer plays again.
    limitDescriptors();
    for (const int fd : viewers)
        ::close(fd);
    std::string played = "not tried";
    EXPECT_TRUE(dud::test::waitFor([&] { return (played = viewerPlays(rtsp, monotonicMs() + kHangMs)).empty(); }));
    EXPECT_EQ(played, "");
}

TEST_F(DemoRecorderUnderFloods, LetsGoOfConnectionsWithoutASessionSoonAfterTheirLastRequest) {
    // The relay's quiet time (it ships with 3 s): the checks are answered while some connection it
    // bounds is still held.
    constexpr int kQuietMs = 5000;
    constexpr int kLetGoMs = 30'000;   // well past the recorder's bound, far below the library's 60 s
    start({"--rtsp-relay-ms", std::to_string(kQuietMs) + ",1000"});
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    limitDescriptors();
    const auto options = [this](int i) {
        std::vector<int> fds;
        const int fd = connectBy(rtsp, monotonicMs() + 1000);
        const std::string request = "OPTIONS rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0 RTSP/1.0\r\nCSeq: " +
                                    std::to_string(i + 1) + "\r\n" + kAuthorization + "\r\n";
        if (fd >= 0 && sendBy(fd, request, monotonicMs() + 1000) &&
            readBy(fd, monotonicMs() + 2000, "\r\n\r\n").bytes.rfind("RTSP/1.0 ", 0) == 0)
            fds.push_back(fd);
        else if (fd >= 0)
            ::close(fd);
        return fds;
    };
    const auto tunnelPair = [this](int i) {
        std::vector<int> fds;
        const std::string cookie = "idle" + std::to_string(i) + "x" + std::to_string(::getpid());
        const int get = connectBy(http, monotonicMs() + 1000);
        if (get < 0)
            return fds;
        fds.push_back(get);
        if (!sendBy(get, "GET /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
                             "\r\nAccept: application/x-rtsp-tunnelled\r\n\r\n",
                    monotonicMs() + 1000) ||
            readBy(get, monotonicMs() + 2000, "\r\n\r\n").bytes.rfind("HTTP/1.0 ", 0) != 0) {
            ::close(get);
            return std::vector<int> {};
        }
        const int post = connectBy(http, monotonicMs() + 1000);
        if (post >= 0 && sendBy(post, "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
                                          "\r\nContent-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n\r\n",
                                monotonicMs() + 1000))
            fds.push_back(post);
        else if (post >= 0)
            ::close(post);
        return fds;
    };
    const struct {
        const char* name;
        int count;
        std::function<std::vector<int>(int)> make;
    } floods[] = {
        {"OPTIONS to the RTSP port", 230, options},
        {"tunnel pairs through the HTTP port", 115, tunnelPair},
    };
    for (const auto& flood : floods) {
        // A viewer's session set up and one paused, both silent from then on.
        const int kept = connectBy(rtsp, monotonicMs() + kHangMs);
        const int paused = connectBy(rtsp, monotonicMs() + kHangMs);
        ASSERT_GE(kept, 0);
        ASSERT_GE(paused, 0);
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0";
        const auto ask = [&](int fd, const std::string& request) {
            return sendBy(fd, request, monotonicMs() + kHangMs) ? readBy(fd, monotonicMs() + kHangMs, "\r\n\r\n").bytes : "";
        };
        const std::string setup = "SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 1\r\n" + kAuthorization +
                                  "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n";
        ASSERT_EQ(ask(kept, setup).rfind("RTSP/1.0 200 ", 0), 0u) << flood.name;
        const std::string answer = ask(paused, setup);
        const size_t at = answer.find("\r\nSession: ");
        ASSERT_NE(at, std::string::npos) << answer;
        const std::string session = answer.substr(at + 11, answer.find_first_of(";\r", at + 11) - at - 11);
        // The pictures PLAY starts may come ahead of PAUSE's answer, interleaved.
        for (const char* method : {"PLAY", "PAUSE"}) {
            const std::string heard = ask(paused, std::string(method) + " " + url + " RTSP/1.0\r\nCSeq: 2\r\n" +
                                                      kAuthorization + "Session: " + session + "\r\n\r\n");
            const size_t status = heard.find("RTSP/1.0 ");
            ASSERT_TRUE(status != std::string::npos && heard.compare(status, 13, "RTSP/1.0 200 ") == 0)
                << flood.name << ", " << method << ": " << heard.substr(status == std::string::npos ? 0 : status, 40);
        }

        const int64_t since = monotonicMs();
        std::vector<int> silent;
        for (int i = 0; i < flood.count; ++i)
            for (const int fd : flood.make(i))
                silent.push_back(fd);
        const int64_t lastAsked = monotonicMs();
        EXPECT_GE(silent.size(), size_t(flood.count)) << flood.name;
        size_t heldAfterFirst = 0;
        for (int round = 0; monotonicMs() - lastAsked < 2 * kQuietMs; ++round) {
            EXPECT_EQ(check(), "") << flood.name << ": " << monotonicMs() - since << " ms after the connections began";
            if (round == 0)
                heldAfterFirst = dud::test::stillHeld(silent);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_GT(heldAfterFirst, 0u) << flood.name << ": the answers came only after the connections were let go";
        size_t held = 0;
        for (const int fd : silent) {
            held += !readBy(fd, lastAsked + kLetGoMs).closed;
            ::close(fd);
        }
        EXPECT_EQ(held, 0u) << flood.name << ": of " << silent.size() << " connections, held past " << kLetGoMs
                            << " ms after the last asked";
        // The sessions' connections are kept, the paused one too (whatever media came meanwhile).
        for (const int fd : {kept, paused}) {
            EXPECT_FALSE(readBy(fd, monotonicMs() + 200).closed) << flood.name;
            ::close(fd);
        }
    }
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended";
}


// What one greedy peer met: how many connections it made, the first line it heard, and the most it
// sent on one connection.
struct Greed {
    int connections = 0;
    std::string heard;
    int64_t mostSent = 0;
};

// A peer that sends `begin(i)` on connection i (a connection it makes) and then `filler` without
// end, as fast as the recorder takes it, reading what it is told, and connects again when closed.
void beGreedy(int port, const std::function<std::string(int)>& begin, const std::string& filler, std::atomic<bool>& on,
              Greed& greed) {
    while (on) {
        const int fd = connectBy(port, monotonicMs() + 1000);
        if (fd < 0)
            continue;
        const std::string first = begin(greed.connections++);
        int64_t sent = 0;
        bool open = sendBy(fd, first, monotonicMs() + 2000);
        while (on && open) {
            const ssize_t n = ::send(fd, filler.data(), filler.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EAGAIN)
                break;
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, n > 0 ? 0 : 10) > 0) {
                char buffer[4096];
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got > 0 && greed.heard.empty())
                    greed.heard = std::string(buffer, size_t(got)).substr(0, std::string(buffer, size_t(got)).find('\r'));
                open = got > 0 || (got < 0 && errno == EAGAIN);
            }
        }
        greed.mostSent = std::max(greed.mostSent, sent);
        ::close(fd);
    }
}

TEST_F(DemoRecorderUnderFloods, OneGreedyPeerNeitherHoldsTheOthersNorGrowsTheRecorder) {
    constexpr int kSessionTimeoutS = 2;   // a viewer's keep-alive left unread ends its session
    constexpr int kGreedMs = 6000;
    constexpr long kMostGrowthKb = 200 * 1024;
    // The address sanitizer keeps freed blocks in a quarantine of up to 256 MB, filled as fast
    // as the machine runs the flood: a small one leaves the recorder's own growth measured.
    const char* asan = std::getenv("ASAN_OPTIONS");
    start({"--rtsp-session-timeout", std::to_string(kSessionTimeoutS)}, false,
          {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":quarantine_size_mb=16"});
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0";

    std::string lines;   // header lines, a whole number of base64 blocks
    while (lines.size() < 60'000)
        lines += "X-Line: 0123456789abcdefghij\r\n";
    lines.resize(lines.size() / 3 * 3);
    const std::string head = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\n";
    const int httpPort = http;
    std::vector<int> gets;   // the tunnels' GET halves, kept open while their POST halves send
    const struct {
        const char* name;
        std::function<std::string(int)> begin;
        std::string filler;
        int port;
        const char* heard;   // the refusal the peer hears, empty when none
    } peers[] = {
        {"header lines without end", [&](int) { return head; }, lines, rtsp, "RTSP/1.0 400 "},
        {"a 2 GB body announced without credentials",
         [&](int) {
             return "ANNOUNCE " + url + " RTSP/1.0\r\nCSeq: 1\r\nContent-Type: application/sdp\r\nContent-Length: 2147483648\r\n\r\n";
         },
         std::string(64 * 1024, 'b'), rtsp, "RTSP/1.0 401 "},
        {"header lines without end through a tunnel's POST half",
         [&](int i) {
             // Its GET half, with the account, waits on the HTTP port for the answers.
             const std::string cookie = "greedy" + std::to_string(i) + "x" + std::to_string(::getpid());
             const int get = connectBy(httpPort, monotonicMs() + 1000);
             if (get >= 0 && sendBy(get, tunnelGet(cookie), monotonicMs() + 1000))
                 readBy(get, monotonicMs() + 2000, "\r\n\r\n");
             if (get >= 0)
                 gets.push_back(get);
             return "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
                    "\r\nContent-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n" + kAuthorization + "\r\n" +
                    base64Of(head);
         },
         base64Of(lines), httpPort, ""},
    };
    for (const auto& peer : peers) {
        // A viewer over UDP, keeping its session alive throughout.
        const int viewer = connectBy(rtsp, monotonicMs() + kHangMs);
        ASSERT_GE(viewer, 0);
        const auto ask = [&](const std::string& request) {
            return sendBy(viewer, request, monotonicMs() + kHangMs)
                       ? readBy(viewer, monotonicMs() + kHangMs, "\r\n\r\n").bytes
                                                                      : "";
        };
        const std::string setup = ask("SETUP " + url + "/stream=0 RTSP/1.0\r\nCSeq: 1\r\n" + kAuthorization +
                                      "Transport: RTP/AVP;unicast;client_port=39000-39001\r\n\r\n");
        const size_t at = setup.find("\r\nSession: ");
        ASSERT_NE(at, std::string::npos) << setup;
        const std::string session = setup.substr(at + 11, setup.find_first_of(";\r", at + 11) - at - 11);
        ASSERT_EQ(ask("PLAY " + url + " RTSP/1.0\r\nCSeq: 2\r\n" + kAuthorization + "Session: " + session + "\r\n\r\n")
                      .rfind("RTSP/1.0 200 ", 0),
                  0u);

        const long rssBefore = dud::test::residentKb(pid);
        long rssMost = rssBefore;
        std::atomic<bool> on {true};
        Greed greed;
        std::thread greedy([&] { beGreedy(peer.port, peer.begin, peer.filler, on, greed); });
        const int64_t since = monotonicMs();
        int keptAlive = 0, cseq = 3;
        while (monotonicMs() - since < kGreedMs) {
            EXPECT_EQ(check(), "") << peer.name << ": did not answer while the greedy peer ran, "
                                   << monotonicMs() - since << " ms into the greedy peer";
            const std::string alive = ask("GET_PARAMETER " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq++) + "\r\n" +
                                          kAuthorization + "Session: " + session + "\r\n\r\n");
            keptAlive += alive.rfind("RTSP/1.0 200 ", 0) == 0;
            EXPECT_EQ(alive.substr(0, 13), "RTSP/1.0 200 ") << peer.name << ": the viewer's keep-alive, "
                                                            << monotonicMs() - since << " ms into the greedy peer";
            rssMost = std::max(rssMost, dud::test::residentKb(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        on = false;
        greedy.join();
        ::close(viewer);
        for (const int get : gets)
            ::close(get);
        gets.clear();
        std::printf("%s: %d connections, at most %lld bytes sent on one, heard \"%s\"; %d keep-alives answered; "
                    "RSS %ld kB, at most %ld kB\n",
                    peer.name, greed.connections, static_cast<long long>(greed.mostSent), greed.heard.c_str(), keptAlive,
                    rssBefore, rssMost);
        // Each of its connections is refused early, and closed.
        EXPECT_GE(greed.connections, 2) << peer.name << ": its one connection was never closed";
        EXPECT_LT(greed.mostSent, 64 << 20) << peer.name;
        if (*peer.heard) {
            EXPECT_EQ(greed.heard.substr(0, std::strlen(peer.heard)), peer.heard) << peer.name;
        }
        EXPECT_LT(rssMost - rssBefore, kMostGrowthKb) << peer.name << ": " << rssBefore << " kB before it";
    }
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended";
}

// The loopback ports `pid` listens on, as its open sockets and the system's table of TCP sockets
// tell.
std::vector<int> listeningPorts(pid_t pid) {
    std::vector<std::string> sockets;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.rfind("socket:[", 0) == 0)
            sockets.push_back(target.substr(8, target.size() - 9));
    }
    std::vector<int> ports;
    std::FILE* table = std::fopen(("/proc/" + std::to_string(pid) + "/net/tcp").c_str(), "r");
    if (!table)
        return ports;
    char line[512];
    while (std::fgets(line, sizeof line, table)) {
        unsigned address = 0, port = 0, state = 0;
        char inode[32] = "";
        if (std::sscanf(line, " %*d: %x:%x %*x:%*x %x %*s %*s %*s %*s %*s %31s", &address, &port, &state, inode) == 4 &&
            state == 0x0A && std::find(sockets.begin(), sockets.end(), inode) != sockets.end())
            ports.push_back(int(port));
    }
    std::fclose(table);
    return ports;
}

// A peer that asks far faster than it reads the answers is read no further than the answers it
// takes: once answers lie untaken, its requests are taken only as it takes them, while the
// recorder answers everyone else. It holds a session (set up, not played) and reads above the
// slow-peer floor, so it is kept.
TEST_F(DemoRecorderUnderFloods, TakesRequestsOfAPeerThatAsksFasterThanItReadsOnlyAsItReads) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    // Each a whole number of base64 blocks, for the tunnel: its SETUP, and then requests without end.
    std::string setUp = "SETUP rtsp://127.0.0.1:" + std::to_string(rtsp) + "/stream/CH0/stream=0 RTSP/1.0\r\nCSeq: 1\r\n" +
                        kAuthorization + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nX: ";
    while ((setUp.size() + 4) % 3 != 0)
        setUp += '0';
    setUp += "\r\n\r\n";
    const std::string ask = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n" + std::string(kAuthorization) + "\r\n";
    std::string asks;
    while (asks.size() < 48 * 1024)
        asks += ask + ask + ask;
    const std::string cookie = "asker" + std::to_string(::getpid());
    const struct {
        const char* name;
        int port;
        std::string begin;   // its SETUP and what goes before it
        std::string asks;
    } peers[] = {
        {"over its own connection", rtsp, setUp, asks},
        {"through a tunnel's POST half", http,
         "POST /stream/CH0 HTTP/1.0\r\nx-sessioncookie: " + cookie +
             "\r\nContent-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n\r\n" + base64Of(setUp),
         base64Of(asks)},
    };
    // What the buffers on the way hold is taken at once, however long that takes on a loaded machine;
    // after that, requests are taken only as the peer reads 8 KB a second, so some `kWindow` seconds
    // in a row must take less than `kMostInWindow`. A relay that takes whatever comes never gets there.
    constexpr int kWindow = 4;
    constexpr int64_t kMostInWindow = 1 << 20;
    for (const auto& peer : peers) {
        // A tunnel's answers come on its GET half.
        const int get = peer.port == http ? connectBy(http, monotonicMs() + kHangMs) : -1;
        if (peer.port == http) {
            ASSERT_TRUE(sendBy(get, tunnelGet(cookie), monotonicMs() + kHangMs));
        }
        const int fd = connectBy(peer.port, monotonicMs() + kHangMs);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendBy(fd, peer.begin, monotonicMs() + kHangMs));
        const int answersFrom = get >= 0 ? get : fd;
        const Heard setup = readBy(answersFrom, monotonicMs() + kHangMs, "Session: ");
        ASSERT_NE(setup.bytes.find("RTSP/1.0 200 "), std::string::npos) << peer.name << ": " << setup.bytes;
        const int64_t since = monotonicMs();
        int64_t readMs = since, taken = 0;
        std::vector<int64_t> takenBySecond{0};   // taken when each second began
        bool open = true, settled = false;
        while (open && !settled && monotonicMs() - since < kHangMs) {
            // On from where the last send stopped, so every request goes whole.
            const size_t from = size_t(taken) % peer.asks.size();
            const ssize_t n = ::send(fd, peer.asks.data() + from, peer.asks.size() - from, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                taken += n;
            else if (n < 0 && errno != EAGAIN)
                open = false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (monotonicMs() - readMs >= 1000) {
                readMs += 1000;
                char buffer[8192];
                open = open && ::recv(answersFrom, buffer, sizeof buffer, MSG_DONTWAIT) != 0;
                takenBySecond.push_back(taken);
                const size_t seconds = takenBySecond.size() - 1;
                settled = seconds >= size_t(kWindow) && taken - takenBySecond[seconds - kWindow] < kMostInWindow;
            }
        }
        const size_t seconds = takenBySecond.size() - 1;
        std::printf("%s: %lld bytes taken in %zu s, %lld in the last %d s\n", peer.name, static_cast<long long>(taken),
                    seconds, static_cast<long long>(seconds >= size_t(kWindow) ? taken - takenBySecond[seconds - kWindow] : taken),
                    kWindow);
        EXPECT_TRUE(open) << peer.name << ": a peer above the floor was let go";
        EXPECT_TRUE(settled) << peer.name << ": its requests were taken faster than it read for " << seconds << " s";
        EXPECT_EQ(check(), "") << peer.name;
        ::close(fd);
        if (get >= 0)
            ::close(get);
    }
}

// The RTSP side's peers reach the library through no port of its own: there is none but the HTTP
// and RTSP ports for a local peer to dial.
TEST_F(DemoRecorderUnderFloods, ListensOnNoPortButItsHttpAndRtspPorts) {
    start();
    ASSERT_TRUE(answers(rtsp, describe(rtsp), "RTSP/1.0 200 ", monotonicMs() + 30'000));
    std::vector<int> ports = listeningPorts(pid);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), http), 1);
    EXPECT_EQ(std::count(ports.begin(), ports.end(), rtsp), 1);
    std::erase_if(ports, [&](int port) { return port == http || port == rtsp; });
    EXPECT_TRUE(ports.empty()) << ports.size() << " more, the first " << ports.front();
    EXPECT_EQ(check(), "");
}

} // namespace
