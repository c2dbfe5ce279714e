// A server endpoint in this process, a raw loopback peer sending it every bad case: each one is
// logged and either ignored (the next honest request is still answered) or ends the
// connection; never a crash, an over-read or a file outside the server's folders.

#include "RpbTestKit.h"

#include <tolliver/PacketReceiver.h>

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <recfixture/RecFixture.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

using dud::test::kHangMs;

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::tolliver;
using Bytes = std::vector<uint8_t>;

class HostilePeer : public ServedPeer {
protected:
    HostilePeer() : ServedPeer("hostile") {}

    void send(uint8_t type, const Bytes& content) {
        splitMessage(1, type, content.data(), static_cast<uint32_t>(content.size()),
                     [&](const uint8_t* p) { peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000); });
    }
    void sendRaw(const Bytes& bytes) { peer.sendAll(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 2000); }
    // Reads until a message of `type` arrives (others, keep-alives among them, are passed by);
    // false on time-out or close. Bytes beyond it stay for the next call.
    bool expect(uint8_t type, Bytes* content = nullptr, int timeoutMs = kHangMs) {
        const int64_t end = platform::monotonicMs() + timeoutMs;
        char buffer[4096];
        for (;;) {
            while (!inbox.empty()) {
                auto [t, c] = std::move(inbox.front());
                inbox.pop_front();
                if (t == type) {
                    if (content)
                        *content = std::move(c);
                    return true;
                }
            }
            if (platform::monotonicMs() >= end)
                return false;
            if (peer.waitReadable(100) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(buffer, sizeof buffer);
            if (n == 0 || n == -2)
                return false;
            if (n > 0 && !receiver.feed(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(n)))
                return false;
        }
    }
    // The honest request that shows the server still serves.
    bool stillServes() {
        char mask[] = "11111";
        MyDef::st_PB_SearchInfo s {1406678400000, 1406678500000, mask, 0};
        send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_REC_PERIODS, s));
        return expect(RPBDef::MSG_REC_PERIODS);
    }
    bool closed() {
        char buffer[4096];
        const int64_t end = platform::monotonicMs() + kHangMs;
        while (platform::monotonicMs() < end) {
            if (peer.waitReadable(100) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(buffer, sizeof buffer);
            if (n == 0 || n == -2)
                return true;
        }
        return false;
    }

    std::deque<std::pair<uint8_t, Bytes>> inbox;
    std::vector<std::string> fileNames;   // names of the file messages that came
    PacketReceiver receiver {{[this](uint8_t t, Bytes&& c) { inbox.emplace_back(t, std::move(c)); },
                              [this](const std::string& name, std::string& local) {
                                  fileNames.push_back(name);
                                  local = tempDir() + "/from_server_" + std::to_string(fileNames.size());
                                  return true;
                              },
                              [this](PacketReceiver::FileEnd) { inbox.emplace_back(RPBDef::MSG_FILE, Bytes()); },
                              {},
                              {},
                              {}}};
};

TEST_F(HostilePeer, BadRequestsAreIgnored) {
    struct Case {
        const char* name;
        Bytes content;
    };
    Bytes file = requestFile("a", "b");
    file[2] = 200;   // remote path length beyond the content
    Bytes noTerminator = requestPlayerExe("dst", "L.so");
    noTerminator.resize(8);
    Bytes manyGops = requestGOP(RPBDef::CMD_GOP_V, 1, std::vector<unsigned long> {0}.data());
    manyGops[1] = 0xFF;
    manyGops[4] = 0x7F;
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo decades {1406678400000, 1406678400000 + 20 * 365 * 86'400'000ull, mask, 0};
    const Case cases[] = {
        {"empty command", {}},
        {"record dates cut short", {RPBDef::CMD_REC_DATES, 0xFF, 0xFF, 0xDE}},
        {"record dates with month 14", {RPBDef::CMD_REC_DATES, 0xFF, 0xFF, 0xDE, 0x07, 14, 1, 0xDE, 0x07, 7, 1}},
        {"period request cut short", {RPBDef::CMD_REC_PERIODS, 0, 0, 1}},
        {"table request cut short", {RPBDef::CMD_INDEX, 1}},
        {"GOP count above the content", manyGops},
        {"file request with a long name length", file},
        {"player package without terminators", noTerminator},
        {"backup request cut short", {RPBDef::CMD_BACKUP_INFO, 1, 2}},
        {"unknown code", {200, 1, 2, 3}},
        {"codes 17 and 18", requestBackupDat("x", 1, 2)},
    };
    for (const Case& c : cases) {
        send(RPBDef::MSG_COMMAND, c.content);
        EXPECT_TRUE(stillServes()) << c.name;
    }
    // Periods over twenty years: answered empty.
    send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_REC_PERIODS, decades));
    Bytes answer {1};
    ASSERT_TRUE(expect(RPBDef::MSG_REC_PERIODS, &answer));
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(HostilePeer, GopsBeforeTablesAndFilesOutsideAreEmpty) {
    const std::vector<unsigned long> ids {0, 7};
    send(RPBDef::MSG_COMMAND, requestGOP(RPBDef::CMD_GOP_V, 2, ids.data()));
    Bytes gop {1};
    ASSERT_TRUE(expect(RPBDef::MSG_GOP_V, &gop));
    EXPECT_TRUE(gop.empty());

    const std::string secret = tempDir() + "/secret.txt";
    std::ofstream(secret) << "not for the peer";
    const std::string tricks[] = {secret, root + "/../secret.txt", "..\\secret.txt", "/etc/passwd"};
    for (const std::string& path : tricks) {
        send(RPBDef::MSG_COMMAND, requestFile(path.c_str(), "x"));
        // The file message carries the name and no bytes: nothing is written on our side.
        ASSERT_TRUE(expect(RPBDef::MSG_FILE)) << path;
        EXPECT_EQ(fileNames.back(), "x");
        EXPECT_FALSE(fs::exists(tempDir() + "/from_server_" + std::to_string(fileNames.size()))) << path;
    }
    // A file below the root comes whole.
    std::ofstream(root + "/inside.img") << "recorded bytes";
    send(RPBDef::MSG_COMMAND, requestFile((root + "/inside.img").c_str(), "y"));
    ASSERT_TRUE(expect(RPBDef::MSG_FILE));
    std::ifstream in(tempDir() + "/from_server_" + std::to_string(fileNames.size()));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "recorded bytes");
    EXPECT_TRUE(fs::exists(secret));
    EXPECT_TRUE(stillServes());
}

TEST_F(HostilePeer, DropOutEmptiesTheQueueAndSaysSo) {
    // Tables for a day and an immediate drop: whatever had not left is dropped, then code 14.
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo s {1406678400000, 1406678400000 + 3'600'000, mask, 0};
    send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_INDEX, s));
    send(RPBDef::MSG_COMMAND, requestShort(RPBDef::CMD_DROP_BUFFER));
    Bytes done;
    bool found = false;
    for (int i = 0; i < 20 && !found; ++i) {
        ASSERT_TRUE(expect(RPBDef::MSG_COMMAND, &done));
        found = !done.empty() && done[0] == RPBDef::CMD_DROP_DONE;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(done.size(), 6u);
}

struct ClosingStream {
    const char* name;
    Bytes stream;
};
void PrintTo(const ClosingStream& c, std::ostream* out) { *out << c.name; }

Bytes header(uint8_t kind, uint8_t type, uint32_t total, uint32_t slaves, uint32_t count) {
    Bytes p(RPBDef::kPacketSize, 0);
    std::memcpy(p.data(), "$St#", 4);
    p[8] = kind;
    drumlet::putU32(&p[9], total);
    drumlet::putU32(&p[13], slaves);
    p[17] = type;
    drumlet::putU32(&p[18], count);
    return p;
}

class HostileClose : public HostilePeer, public testing::WithParamInterface<ClosingStream> {};

TEST_P(HostileClose, EndsTheConnection) {
    sendRaw(GetParam().stream);
    EXPECT_TRUE(closed()) << GetParam().name;
    EXPECT_TRUE(waitFor([&] { return notices.count() == 1; }, kHangMs));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileClose,
    testing::Values(ClosingStream {"count above 1417", header(0, 0, 5000, 3, 1418)},
                    ClosingStream {"total above the command cap", header(0, 0, 70000, slaveCount(70000), 1417)},
                    ClosingStream {"total above the table cap", header(0, 6, 70u << 20, slaveCount(70u << 20), 1417)},
                    ClosingStream {"slave count not fitting", header(0, 10, 10, 9, 10)},
                    // A server takes commands only: no message of it may claim more than a command.
                    ClosingStream {"a table sent to the server", header(0, 6, 100000, slaveCount(100000), 1417)},
                    ClosingStream {"a file sent to the server", header(0, 12, 100000, slaveCount(100000), 1417)}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(HostilePeer, GarbageAndSlippedStreamsAreSurvived) {
    sendRaw(Bytes(1440 * 3, 0x11));
    Bytes slipped(333, 0x22);
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo s {1406678400000, 1406678500000, mask, 0};
    const Bytes request = requestSearch(RPBDef::CMD_REC_PERIODS, s);
    splitMessage(9, 0, request.data(), static_cast<uint32_t>(request.size()),
                 [&](const uint8_t* p) { slipped.insert(slipped.end(), p, p + RPBDef::kPacketSize); });
    sendRaw(slipped);
    EXPECT_TRUE(expect(RPBDef::MSG_REC_PERIODS));
    sendRaw(header(7, 0, 0, 0, 0));   // an unknown packet kind
    EXPECT_TRUE(stillServes());
}

} // namespace
} // namespace dud::test

namespace dud::test {
namespace {

// The server role's own bounds against peers that would make it hold memory, threads or a
// connection: the send queue, the time to finish a message and the number of connections.
class ServerBounds : public HostilePeer {};

TEST_F(ServerBounds, OneRequestNamingAGroupThousandsOfTimesQueuesWithinTheLimit) {
    RecFixture fixture(roots);
    VideoPlan plan;
    plan.channel = 0;
    plan.startMs = 1406678400000;
    plan.seconds = 3;
    fixture.writeVideo(plan);
    char mask[] = "11111";
    MyDef::st_PB_SearchInfo s {plan.startMs - 1000, plan.startMs + 60'000, mask, 0};
    send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_INDEX, s));
    Bytes gop;
    // The largest count a command holds, all naming GOP 0; this peer then reads nothing.
    const std::vector<unsigned long> same((PacketReceiver::kCommandCap - 9) / 4, 0);
    send(RPBDef::MSG_COMMAND, requestGOP(RPBDef::CMD_GOP_V, static_cast<unsigned long>(same.size()), same.data()));
    // The answers fill the socket and then the queue up to its limit, and no further.
    ASSERT_TRUE(waitFor([&] { return server->m_F_n_GetQueuedBytes() >= MyLib::CRPBProc::kMaxQueuedBytes / 2; }, 30000))
        << server->m_F_n_GetQueuedBytes();
    EXPECT_LE(server->m_F_n_GetQueuedPeak(), MyLib::CRPBProc::kMaxQueuedBytes);
    EXPECT_EQ(server->m_S_ServerConnections(), 1);
    // The peer leaves with a reset: its queue drops to nothing, the connection is reported over
    // and the log names the reset (the receive thread waits for room meanwhile: only the sender
    // can meet it).
    // Diagnostics are bounded to so many lines a second, which the tests before this one in the
    // same process may have used up: the reset's line comes in a second of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    testing::internal::CaptureStderr();
    peer.close();
    EXPECT_TRUE(waitFor([&] { return server->m_F_n_GetQueuedBytes() == 0; }, 30000)) << server->m_F_n_GetQueuedBytes();
    EXPECT_TRUE(waitFor([&] { return notices.count() == 1; }, 30000));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Remote playback: the peer reset the connection"), std::string::npos) << log;
    EXPECT_EQ(server->m_S_ServerConnections(), 0);
    EXPECT_LE(server->m_F_n_GetQueuedPeak(), MyLib::CRPBProc::kMaxQueuedBytes);
}

TEST_F(ServerBounds, AMessageMustEndWhileKeepAlivesMayGoOnForEver) {
    server->m_S_SetTimeouts(100, 300);   // a message must end within 900 ms
    Bytes keepAlive;
    splitMessage(0, RPBDef::MSG_COMMAND, std::vector<uint8_t> {RPBDef::CMD_KEEP_ALIVE}.data(), 1,
                 [&](const uint8_t* p) { keepAlive.assign(p, p + RPBDef::kPacketSize); });
    // Whole keep-alives for three windows: the connection stays.
    const int64_t honestUntil = platform::monotonicMs() + 2700;
    while (platform::monotonicMs() < honestUntil) {
        sendRaw(keepAlive);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(stillServes());
    EXPECT_EQ(notices.count(), 0u);
    // The same packet a byte at a time, fast enough for the receive time-out: the connection goes.
    bool closedEarly = false;
    for (size_t i = 0; i < keepAlive.size() && !closedEarly; ++i) {
        sendRaw(Bytes {keepAlive[i]});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        closedEarly = notices.count() > 0;
    }
    EXPECT_TRUE(closedEarly);
    EXPECT_TRUE(closed());
    EXPECT_EQ(server->m_S_ServerConnections(), 0);
}

TEST_F(ServerBounds, ConnectionsBeyondTheLimitAreClosedAndTheirPlacesComeBack) {
    // This fixture's server is the first; fill the rest.
    struct Connection {
        platform::HttpSocket peer;
        Notices notices;
        std::unique_ptr<MyLib::CRPBProc> server;
    };
    auto open = [&] {
        auto c = std::make_unique<Connection>();
        EXPECT_TRUE(c->peer.connect(0x7F000001, listener.port(), 2000));
        const int fd = listener.accept(-1);
        EXPECT_GE(fd, 0);
        c->server = std::make_unique<MyLib::CRPBProc>(fd, &paths);
        c->server->m_S_Init(&c->notices);
        return c;
    };
    std::vector<std::unique_ptr<Connection>> more;
    for (int i = 1; i < MyLib::CRPBProc::kMaxServerConnections; ++i)
        more.push_back(open());
    EXPECT_EQ(MyLib::CRPBProc::m_S_ServerConnections(), MyLib::CRPBProc::kMaxServerConnections);
    EXPECT_TRUE(stillServes());
    for (const auto& c : more)
        EXPECT_EQ(c->notices.count(), 0u);

    // One more is closed at once and reported, with no threads started.
    auto beyond = open();
    EXPECT_EQ(beyond->notices.count(), 1u);
    EXPECT_EQ(MyLib::CRPBProc::m_S_ServerConnections(), MyLib::CRPBProc::kMaxServerConnections);
    char byte;
    EXPECT_TRUE(waitFor([&] { return beyond->peer.receive(&byte, 1) != -1; }, kHangMs));   // closed, not silent

    // A peer that leaves gives its place back.
    more.front()->peer.close();
    ASSERT_TRUE(waitFor([&] { return more.front()->notices.count() == 1; }, kHangMs));
    EXPECT_EQ(MyLib::CRPBProc::m_S_ServerConnections(), MyLib::CRPBProc::kMaxServerConnections - 1);
    auto again = open();
    EXPECT_EQ(again->notices.count(), 0u);
    EXPECT_EQ(MyLib::CRPBProc::m_S_ServerConnections(), MyLib::CRPBProc::kMaxServerConnections);
    more.clear();
    beyond.reset();
    again.reset();
    EXPECT_EQ(MyLib::CRPBProc::m_S_ServerConnections(), 1);
}

} // namespace
} // namespace dud::test
