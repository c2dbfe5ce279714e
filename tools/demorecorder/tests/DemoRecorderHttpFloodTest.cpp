// The demo recorder's HTTP port under peers that take a connection and then do nothing more: held
// to 256 descriptors, with peers that ask for a folder and stay, that pipeline requests and never
// read, that keep their connection after its answer or that announce a body and send none, its
// documents and its RTSP port still answer, and the peers are let go within seconds. So too with
// peers that pipeline requests and then read a byte now and then.
#include <demorecorder/DemoRecorder.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using dud::test::kHangMs;

namespace {

using dud::platform::HttpSocket;
using dud::platform::monotonicMs;
using dud::test::openDescriptors;
using dud::test::waitFor;

const std::string kAccount = "Authorization: Basic YWRtaW46YWRtaW4=\r\n"; // admin:admin

// What came back to `request` on a connection of its own to `port` by `deadlineMs`: up to the
// end of the reply's head.
std::string firstHead(int port, const std::string& request, int64_t deadlineMs) {
    HttpSocket socket;
    const auto left = [&] { return int32_t(std::max<int64_t>(deadlineMs - monotonicMs(), 0)); };
    if (!socket.connect(INADDR_LOOPBACK, uint16_t(port), left()) ||
        !socket.sendAll(request.data(), request.size(), left()))
        return {};
    return socket.readHead(4096, left(), deadlineMs);
}

// The connections to `port` on loopback its listener has not accepted yet, as /proc/net/tcp
// shows them; -1 when nothing listens there.
int notAccepted(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the titles
    while (std::getline(table, line)) {
        unsigned slot = 0, address = 0, local = 0, remote = 0, remotePort = 0, state = 0, sent = 0, queued = 0;
        constexpr unsigned kListening = 0x0A;
        if (std::sscanf(line.c_str(), " %u: %X:%X %X:%X %X %X:%X", &slot, &address, &local, &remote, &remotePort, &state,
                        &sent, &queued) == 8 &&
            int(local) == port && state == kListening)
            return int(queued);
    }
    return -1;
}

// A peer that connects, sends `bytes` (as much as goes without waiting) and then does nothing; it
// reads little (a small receive buffer) and never.
int idlePeer(int port, const std::string& bytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 2048;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return fd;
}

struct Flood {
    const char* name;
    std::string bytes;
    int peers;
};

std::string pipelined() {
    std::string requests;
    for (int i = 0; i < 300; ++i)
        requests += "GET /cgi-bin/SyncSetting.cgi?action=SystemXML HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "\r\n";
    return requests;
}

class DemoRecorderHttpFloods : public testing::TestWithParam<Flood> {};

TEST_P(DemoRecorderHttpFloods, AnswersAndLetsGoOfPeersThatAskAndThenNeitherSendNorRead) {
    const Flood& flood = GetParam();
    dud::test::DemoRecorder recorder;
    // The bounds that let these peers go (5 s as shipped), long enough that on a busy machine the
    // answers below still come while they are held.
    const std::string bound = "15000";
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--http-timeouts", bound + "," + bound,
                                "--http-stall-ms", bound, "--http-folder-ms", bound}))
        << recorder.error();
    const pid_t pid = recorder.process().pid();
    const int http = recorder.httpPort(), rtsp = recorder.rtspPort();
    const std::string document =
        "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + kAccount + "\r\n";
    const std::string describe = "DESCRIBE rtsp://127.0.0.1:" + std::to_string(rtsp) +
                                 "/stream/CH0 RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n" + kAccount + "\r\n";
    // The first DESCRIBE readies the stream's pipeline, which may take a while.
    ASSERT_EQ(firstHead(rtsp, describe, monotonicMs() + 30'000).rfind("RTSP/1.0 200 ", 0), 0u) << flood.name;
    const int before = openDescriptors(pid);
    // As a small system's default would have it.
    rlimit usual {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit tight {256, usual.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);

    std::vector<int> peers;
    for (int i = 0; i < flood.peers; ++i)
        if (const int fd = idlePeer(http, flood.bytes); fd >= 0)
            peers.push_back(fd);
    EXPECT_EQ(int(peers.size()), flood.peers) << flood.name;
    // The recorder takes them all before it is asked: a request that came after them would wait
    // its turn behind them, each a thread to start, which on a busy machine takes seconds.
    EXPECT_TRUE(waitFor([&] { return notAccepted(http) == 0; }, kHangMs, 50))
        << flood.name << ": " << notAccepted(http) << " peers not taken";
    const int holding = openDescriptors(pid);
    const size_t held = dud::test::stillHeld(peers);
    EXPECT_GT(held, 0u) << flood.name;
    const std::string info = firstHead(http, document, monotonicMs() + kHangMs);
    EXPECT_EQ(info.rfind("HTTP/1.1 200 ", 0), 0u) << flood.name << ", " << holding << " descriptors: " << info;
    const std::string described = firstHead(rtsp, describe, monotonicMs() + kHangMs);
    EXPECT_EQ(described.rfind("RTSP/1.0 200 ", 0), 0u) << flood.name << ", " << holding << " descriptors: " << described;
    // Answered while the peers were held: the recorder has let none of them go meanwhile.
    EXPECT_EQ(dud::test::stillHeld(peers), held) << flood.name;
    // Then, by its bounds, it lets them go, while they are still there.
    EXPECT_TRUE(waitFor([&] { return openDescriptors(pid) < before + 16; }, kHangMs, 100))
        << flood.name << ": " << openDescriptors(pid) << " descriptors, " << before << " before";
    for (const int fd : peers)
        ::close(fd);
    EXPECT_EQ(recorder.process().waitExit(0), -1) << flood.name << ": the recorder ended";
    ::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr);
}

TEST(DemoRecorderHttpSlowReaders, AreLetGoAndLeaveTheDocumentsAnswered) {
    dud::test::DemoRecorder recorder;
    constexpr int kStallMs = 1000;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--recorded-minutes", "1", "--http-stall-ms", std::to_string(kStallMs)}))
        << recorder.error();
    const pid_t pid = recorder.process().pid();
    const int http = recorder.httpPort();
    const int before = openDescriptors(pid);
    rlimit usual {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit tight {256, usual.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);

    // Each pipelines requests without credentials (every 401 keeps the connection), more than
    // the recorder answers before they are taken, and then takes one byte every 500 ms.
    std::string requests;
    for (int i = 0; i < 300; ++i)
        requests += "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::vector<int> peers;
    for (int i = 0; i < 200; ++i)
        if (const int fd = idlePeer(http, requests); fd >= 0)
            peers.push_back(fd);
    ASSERT_EQ(peers.size(), 200u);
    std::atomic<bool> stop {false};
    std::atomic<int> letGo {0};
    std::thread reader([&] {
        std::vector<bool> open(peers.size(), true);
        while (!stop) {
            for (size_t i = 0; i < peers.size(); ++i) {
                char byte;
                if (!open[i])
                    continue;
                ::recv(peers[i], &byte, 1, MSG_DONTWAIT);
                // Let go: the recorder's end is closed, whatever it left unread here.
                pollfd p {peers[i], POLLRDHUP, 0};
                if (::poll(&p, 1, 0) > 0) {
                    open[i] = false;
                    ++letGo;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // While they read, documents are answered again; they read until the end, so the hang bound
    // catches a side they hold for as long as they read.
    const std::string document =
        "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + kAccount +
        "\r\n";
    std::string info;
    EXPECT_TRUE(waitFor(
        [&] {
            info = firstHead(http, document, monotonicMs() + kHangMs);
            return info.rfind("HTTP/1.1 200 ", 0) == 0;
        },
        kHangMs, 100))
        << info;
    EXPECT_TRUE(waitFor([&] { return letGo == int(peers.size()); }, kHangMs, 100))
        << letGo << " of " << peers.size() << " let go";
    EXPECT_TRUE(waitFor([&] { return openDescriptors(pid) < before + 16; }, kHangMs, 100))
        << openDescriptors(pid) << " descriptors, " << before << " before";
    stop = true;
    reader.join();
    for (const int fd : peers)
        ::close(fd);
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended";
    ::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr);
}

// A peer that reads nothing of its replies gives its place to a newcomer that asks before any
// newcomer hears 503 for want of room: with two cameras' promise held to 256 descriptors, fewer
// documents are served at once than peers stall, and a document is answered while they are held,
// their stall bound past the hang bound.
TEST(DemoRecorderHttpStalledPeers, GiveTheirPlacesToADocumentRequest) {
    dud::test::DemoRecorder recorder;
    const std::string past = std::to_string(dud::test::kPastHangMs);
    ASSERT_TRUE(recorder.start({"--cameras", "2", "--recorded-minutes", "1", "--http-timeouts", past + "," + past,
                                "--http-stall-ms", past, "--http-folder-ms", past}))
        << recorder.error();
    const pid_t pid = recorder.process().pid();
    const int http = recorder.httpPort();
    rlimit usual {};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &usual), 0);
    const rlimit tight {256, usual.rlim_max};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &tight, nullptr), 0) << std::strerror(errno);
    std::string requests;
    for (int i = 0; i < 10; ++i)
        requests += pipelined();
    std::vector<int> peers;
    for (int i = 0; i < 140; ++i)
        if (const int fd = idlePeer(http, requests); fd >= 0)
            peers.push_back(fd);
    EXPECT_EQ(peers.size(), 140u);
    EXPECT_TRUE(waitFor([&] { return notAccepted(http) == 0; }, kHangMs, 50)) << notAccepted(http) << " peers not taken";
    const std::string document =
        "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + kAccount + "\r\n";
    // A newcomer that comes before the peers stalled may hear 503: the first answered comes after.
    std::string info;
    EXPECT_TRUE(waitFor([&] { return (info = firstHead(http, document, monotonicMs() + kHangMs)).rfind("HTTP/1.1 200 ", 0) == 0; },
                        kHangMs, 100))
        << info;
    for (int i = 0; i < 10; ++i) {
        info = firstHead(http, document, monotonicMs() + kHangMs);
        EXPECT_EQ(info.rfind("HTTP/1.1 200 ", 0), 0u) << "document " << i << ": " << info;
    }
    // Each let one go, no more: the rest are held still.
    EXPECT_GT(dud::test::stillHeld(peers), 0u);
    for (const int fd : peers)
        ::close(fd);
    EXPECT_EQ(recorder.process().waitExit(0), -1) << "the recorder ended";
    ::prlimit(pid, RLIMIT_NOFILE, &usual, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, DemoRecorderHttpFloods,
    testing::Values(
        Flood {"folders", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "\r\n", 112},
        Flood {"pipeliners", pipelined(), 140},
        Flood {"keptAlive", "GET /cgi-bin/param.cgi?action=systeminfo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount + "\r\n",
               140},
        Flood {"bodiless",
               "POST /cgi-bin/SyncSetting.cgi?action=UpdateSystem HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kAccount +
                   "Content-Length: 1000\r\n\r\n",
               140}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
