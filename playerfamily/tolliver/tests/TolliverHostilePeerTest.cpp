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

#include <deque>
#include <filesystem>
#include <fstream>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::tolliver;
using Bytes = std::vector<uint8_t>;

// Fixture that puts a server endpoint and a raw loopback peer in one process. Tests write through
// send or sendRaw. Answers come back through expect, which feeds the received bytes to a
// PacketReceiver whose callbacks fill inbox. closed reads the socket directly, so bytes it takes
// never reach inbox.
class HostilePeer : public testing::Test {
protected:
    void SetUp() override {
        root = tempDir() + "/hostile";
        fs::create_directories(root);
        roots = {root};
        // Port 0 lets the system pick a free port. The kernel completes the peer's connect from
        // the listen queue, so connect and accept can follow each other on a single thread.
        ASSERT_TRUE(listener.listen(0x7F000001, 0));
        ASSERT_TRUE(peer.connect(0x7F000001, listener.port(), 2000));
        const int fd = listener.accept(-1);
        ASSERT_GE(fd, 0);
        // The server gets pointers to paths and notices, so both must outlive it.
        server = std::make_unique<MyLib::CRPBProc>(fd, &paths);
        server->m_S_Init(&notices);
    }
    // Ends the server while every fixture member it may use is still alive. After a failed SetUp
    // the pointer is null and reset does nothing.
    void TearDown() override { server.reset(); }

    void send(uint8_t type, const Bytes& content) {
        splitMessage(1, type, content.data(), static_cast<uint32_t>(content.size()),
                     [&](const uint8_t* p) { peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000); });
    }
    void sendRaw(const Bytes& bytes) { peer.sendAll(reinterpret_cast<const char*>(bytes.data()), bytes.size(), 2000); }
    // Reads until a message of `type` arrives (others, keep-alives among them, are passed by);
    // false on time-out or close. Bytes beyond it stay for the next call.
    bool expect(uint8_t type, Bytes* content = nullptr, int timeoutMs = 5000) {
        // The inbox is emptied before the deadline is checked, so a message already decoded is
        // found even when the time is up. Messages of other types are dropped, not kept: tests
        // must ask for answers in the order they arrive.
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
            // 0 and -2 both count as the end of the connection; after another negative result the
            // loop tries again until the deadline.
            if (n == 0 || n == -2)
                return false;
            if (n > 0 && !receiver.feed(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(n)))
                return false;
        }
    }
    // The honest request that shows the server still serves.
    bool stillServes() {
        char mask[] = "11111";
        // A span of 100'000 ms, 100 seconds. The answer's arrival is what counts; its periods are
        // not looked at.
        MyDef::st_PB_SearchInfo s {1406678400000, 1406678500000, mask, 0};
        send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_REC_PERIODS, s));
        return expect(RPBDef::MSG_REC_PERIODS);
    }
    // True once the server has ended the connection; whatever it still sends before that is read
    // and thrown away.
    bool closed() {
        char buffer[4096];
        const int64_t end = platform::monotonicMs() + 5000;
        while (platform::monotonicMs() < end) {
            if (peer.waitReadable(100) != platform::HttpSocket::Wait::Ready)
                continue;
            const ssize_t n = peer.receive(buffer, sizeof buffer);
            if (n == 0 || n == -2)
                return true;
        }
        return false;
    }

    std::string root;
    std::vector<std::string> roots;
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    platform::TcpListener listener;
    platform::HttpSocket peer;
    Notices notices;
    std::unique_ptr<MyLib::CRPBProc> server;
    std::deque<std::pair<uint8_t, Bytes>> inbox;
    std::vector<std::string> fileNames;   // names of the file messages that came
    // The name is stored before the path is built, so the first file goes to from_server_1. The
    // last callback queues an empty MSG_FILE message, which lets expect wait for files as it does
    // for other messages.
    PacketReceiver receiver {{[this](uint8_t t, Bytes&& c) { inbox.emplace_back(t, std::move(c)); },
                              [this](const std::string& name, std::string& local) {
                                  fileNames.push_back(name);
                                  local = tempDir() + "/from_server_" + std::to_string(fileNames.size());
                                  return true;
                              },
                              [this] { inbox.emplace_back(RPBDef::MSG_FILE, Bytes()); }}};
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
    // The temporary vector lives until the end of this statement, long enough for requestGOP to
    // read its one id. Bytes 1 to 4 then become FF 00 00 7F, a count of 0x7F0000FF with a single
    // id behind it.
    Bytes manyGops = requestGOP(RPBDef::CMD_GOP_V, 1, std::vector<unsigned long> {0}.data());
    manyGops[1] = 0xFF;
    manyGops[4] = 0x7F;
    char mask[] = "11111";
    // 20 * 365 * 86'400'000 is 630'720'000'000 ms; the ull suffix keeps the product in 64 bits.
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
    // An honest request follows each bad one, so a failure names the case that caused it. Reading
    // its answer also leaves none behind for the next round.
    for (const Case& c : cases) {
        send(RPBDef::MSG_COMMAND, c.content);
        EXPECT_TRUE(stillServes()) << c.name;
    }
    // Periods over twenty years: answered empty.
    send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_REC_PERIODS, decades));
    // Starts with one byte, so that being empty afterwards proves the content was replaced by the
    // answer's.
    Bytes answer {1};
    ASSERT_TRUE(expect(RPBDef::MSG_REC_PERIODS, &answer));
    EXPECT_TRUE(answer.empty());
    EXPECT_EQ(notices.count(), 0u);
}

TEST_F(HostilePeer, GopsBeforeTablesAndFilesOutsideAreEmpty) {
    // No table request has gone out on this connection, so neither id can be found.
    const std::vector<unsigned long> ids {0, 7};
    send(RPBDef::MSG_COMMAND, requestGOP(RPBDef::CMD_GOP_V, 2, ids.data()));
    Bytes gop {1};
    ASSERT_TRUE(expect(RPBDef::MSG_GOP_V, &gop));
    EXPECT_TRUE(gop.empty());

    // The secret lies beside the root, not below it. The second trick begins with the root's own
    // path and leaves it through "..", so comparing the beginning of the text alone would let it
    // pass.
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
    // The temporary stream above closes at the end of its statement, so the bytes are in the file
    // before the request leaves.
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
    // The span asked for is 3'600'000 ms, one hour.
    MyDef::st_PB_SearchInfo s {1406678400000, 1406678400000 + 3'600'000, mask, 0};
    send(RPBDef::MSG_COMMAND, requestSearch(RPBDef::CMD_INDEX, s));
    send(RPBDef::MSG_COMMAND, requestShort(RPBDef::CMD_DROP_BUFFER));
    Bytes done;
    bool found = false;
    // Other command messages may come before the drop answer, so up to 20 are read. The loop stops
    // at the match, which leaves that message in done for the size check.
    for (int i = 0; i < 20 && !found; ++i) {
        ASSERT_TRUE(expect(RPBDef::MSG_COMMAND, &done));
        found = !done.empty() && done[0] == RPBDef::CMD_DROP_DONE;
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(done.size(), 6u);
}

struct Closing {
    const char* name;
    Bytes stream;
};
// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw object bytes.
void PrintTo(const Closing& c, std::ostream* out) { *out << c.name; }

// Builds one packet by hand, so its fields can contradict each other as splitMessage's would not.
// The marker fills bytes 0 to 3, then come kind at 8, total at 9, slave count at 13, type at 17
// and byte count at 18. The rest stays zero.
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

class HostileClose : public HostilePeer, public testing::WithParamInterface<Closing> {};

TEST_P(HostileClose, EndsTheConnection) {
    sendRaw(GetParam().stream);
    EXPECT_TRUE(closed()) << GetParam().name;
    // The notice may come a little after the peer sees the close, so it is waited for.
    EXPECT_TRUE(waitFor([&] { return notices.count() == 1; }, 5000));
}

// Each header breaks one rule and keeps the others. For example, 5000 bytes at 1417 a packet need
// four packets, a first and 3 slaves, so only the count of 1418 is wrong there. Tests are named by
// index because GoogleTest names cannot hold the spaces of the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileClose,
    testing::Values(Closing {"count above 1417", header(0, 0, 5000, 3, 1418)},
                    Closing {"total above the command cap", header(0, 0, 70000, slaveCount(70000), 1417)},
                    Closing {"total above the table cap", header(0, 6, 70u << 20, slaveCount(70u << 20), 1417)},
                    Closing {"slave count not fitting", header(0, 10, 10, 9, 10)}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(HostilePeer, GarbageAndSlippedStreamsAreSurvived) {
    sendRaw(Bytes(1440 * 3, 0x11));
    // With the 4320 bytes before it, this puts the request's first packet at byte 4653 of the
    // stream. The server has to find the packet's marker there by searching; neither filler byte
    // occurs in "$St#".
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
