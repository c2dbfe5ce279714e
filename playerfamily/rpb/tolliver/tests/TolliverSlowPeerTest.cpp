// A server endpoint in this process sending a long file to raw loopback peers that read slowly:
// one that takes bytes steadily, however long each wait for room in its socket, is served on;
// one that takes nothing is dropped once nothing has left for the send time-out.

#include "RpbTestKit.h"

#include <platform/HttpSocket.h>
#include <platform/TcpListener.h>
#include <platform/Tick.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <thread>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::tolliver;

// The server's send time-out.
constexpr int64_t kSendTimeoutMs = 10000;

class SlowPeers : public testing::Test {
protected:
    struct Connection {
        platform::HttpSocket peer;
        Notices notices;
        std::unique_ptr<MyLib::CRPBProc> server;
        int64_t lostAt = -1;   // when the server reported the connection lost
    };

    void SetUp() override {
        fs::create_directories(root);
        std::ofstream(file, std::ios::binary | std::ios::trunc).close();
        fs::resize_file(file, 1ull << 30);   // sparse: nothing needs reading to make it
        ASSERT_TRUE(listener.listen(0x7F000001, 0));
    }

    // A connection whose server socket holds a fixed send buffer of `sendBuffer` bytes (the
    // kernel doubles it), so that it reports room only after a known amount has drained.
    std::unique_ptr<Connection> open(int sendBuffer) {
        auto c = std::make_unique<Connection>();
        EXPECT_TRUE(c->peer.connect(0x7F000001, listener.port(), 2000));
        const int fd = listener.accept(-1);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer), 0);
        c->server = std::make_unique<MyLib::CRPBProc>(fd, &paths);
        c->server->m_S_Init(&c->notices);
        send(*c, 1, requestFile(file.c_str(), "D:\\copy\\long.img"));
        return c;
    }
    static void send(Connection& c, uint32_t number, const std::vector<uint8_t>& command) {
        splitMessage(number, RPBDef::MSG_COMMAND, command.data(), static_cast<uint32_t>(command.size()),
                     [&](const uint8_t* p) { c.peer.sendAll(reinterpret_cast<const char*>(p), RPBDef::kPacketSize, 2000); });
    }
    // As a client does while it waits, so that only what it reads decides.
    static void keepAlive(Connection& c) { send(c, 0, {RPBDef::CMD_KEEP_ALIVE}); }

    std::string root = tempDir() + "/slowpeers";
    std::string file = root + "/long.img";
    std::vector<std::string> roots {root};
    MyDef::st_PB_PathInfo paths {&roots, nullptr, nullptr};
    platform::TcpListener listener;
};

// Both peers send keep-alives. The steady one takes 32 KiB a second, 3 KiB every 100 ms. Its server's socket reports room
// only after about a third of its 2 MiB buffer drained, which takes this peer some 20 s: a
// server that counted from the start of a wait for room would drop it after 10 s.
TEST_F(SlowPeers, ASteadyReaderIsServedOnAndOneThatTakesNothingGoes) {
    constexpr int64_t kServedMs = kSendTimeoutMs + 4000;
    const std::unique_ptr<Connection> steady = open(1 << 20);
    const int64_t idleAsked = platform::monotonicMs();
    const std::unique_ptr<Connection> idle = open(1 << 20);
    const int64_t start = platform::monotonicMs();
    uint64_t taken = 0;
    bool steadyEnded = false;
    char buffer[3 * 1024];
    int64_t keptAlive = start;
    for (int64_t now = start; now - start < kServedMs && !steadyEnded; now = platform::monotonicMs()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (now - keptAlive >= 2000) {
            keepAlive(*steady);
            keepAlive(*idle);
            keptAlive = now;
        }
        const ssize_t n = steady->peer.receive(buffer, sizeof buffer);
        if (n > 0)
            taken += static_cast<uint64_t>(n);
        steadyEnded = n == 0 || n == -2;
        if (idle->lostAt < 0 && idle->notices.count() > 0)
            idle->lostAt = platform::monotonicMs();
    }
    const int64_t served = platform::monotonicMs() - start;
    EXPECT_FALSE(steadyEnded) << "after " << taken << " bytes in " << served << " ms";
    EXPECT_EQ(steady->notices.count(), 0u) << "after " << taken << " bytes in " << served << " ms";
    EXPECT_GT(taken, 64u << 10);

    // The one that took nothing went, and not before nothing had left for the send time-out.
    for (const int64_t end = platform::monotonicMs() + 60000; idle->lostAt < 0 && platform::monotonicMs() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (idle->notices.count() > 0)
            idle->lostAt = platform::monotonicMs();
        else if (platform::monotonicMs() - keptAlive >= 2000) {
            keepAlive(*idle);
            keptAlive = platform::monotonicMs();
        }
    }
    ASSERT_GE(idle->lostAt, 0) << "the peer that takes nothing was never dropped";
    EXPECT_GE(idle->lostAt - idleAsked, kSendTimeoutMs);
}

} // namespace
} // namespace dud::test
