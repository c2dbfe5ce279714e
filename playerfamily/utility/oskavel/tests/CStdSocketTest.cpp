// The TCP endpoint on loopback: results and time-out rules of receive and send, the listener's
// thread and its last message, misuse, and addresses without name look-ups. Each end of a wait,
// a read and a connect is told as what it was.

#include <oskavel/CStdSocket.h>

#include <platform/Tick.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

using dud::test::kHangMs;
using dud::test::kPastHangMs;

namespace dud::test {
namespace {

using MyLib::CStdSocket;
using Wait = platform::HttpSocket::Wait;
using Connect = platform::HttpSocket::Connect;
using Received = platform::HttpSocket::Received;

// The readers' calls of the endpoint, and its stop.
struct Reader : CStdSocket {
    explicit Reader(int type) : CStdSocket(type) {}
    using CStdSocket::m_F_e_WaitReadable;
    using CStdSocket::m_F_e_ReceiveReady;
    using CStdSocket::m_S_Wake;
};

struct Accepted : CStdSocket::ISocketNotification {
    std::mutex mutex; // guards sockets
    std::vector<int> sockets;
    void m_S_OnSocketMsg(CStdSocket::SOCKET_NOTIFICATION_MSG code, MyLib::SOCKET socket,
                         std::unique_ptr<CStdSocket::SocketNotice>) override {
        EXPECT_EQ(code, CStdSocket::SOCKET_ACCEPTED);
        std::lock_guard lock(mutex);
        sockets.push_back(socket);
    }
    int take() {
        std::lock_guard lock(mutex);
        return sockets.empty() ? -1 : sockets.front();
    }
};

class StdSocket : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(listener.m_F_n_CreateListenThread(0, &accepted), 1);
        ASSERT_GT(listener.m_F_n_GetListenPort(), 0);
        ASSERT_EQ(client.m_F_n_ConnectTo("127.0.0.1", listener.m_F_n_GetListenPort(), 2000, 0), 1);
        ASSERT_TRUE(waitFor([&] { return accepted.take() >= 0; }, kHangMs));
        ASSERT_EQ(server.m_S_SetConnectedSocket(accepted.take()), 1);
    }
    Accepted accepted;
    CStdSocket listener {1};
    Reader client {0};
    Reader server {2};
};

TEST_F(StdSocket, EveryEndOfAWaitAndAReadIsToldAsItWas) {
    char buffer[64];
    long count = -1;
    EXPECT_EQ(server.m_F_e_WaitReadable(50), Wait::TimedOut);
    EXPECT_EQ(server.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Nothing);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(client.m_F_n_SendSocket("abc", 3, 1000), 3);
    EXPECT_EQ(server.m_F_e_WaitReadable(5000), Wait::Ready);
    EXPECT_EQ(server.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Bytes);
    EXPECT_EQ(count, 3);
    // The peer's hard close is a reset: ready, and the read says reset.
    client.m_S_ForceCloseSocket();
    EXPECT_EQ(server.m_F_e_WaitReadable(5000), Wait::Ready);
    EXPECT_EQ(server.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Reset);
    // Our own stop is a stop, not a closed connection.
    server.m_S_Wake();
    EXPECT_EQ(server.m_F_e_WaitReadable(5000), Wait::Stopped);
    // No connection at all: the wait itself fails.
    Reader none(0), listening(1);
    EXPECT_EQ(none.m_F_e_WaitReadable(50), Wait::Failed);
    EXPECT_EQ(listening.m_F_e_WaitReadable(50), Wait::Failed);
    EXPECT_EQ(listening.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Failed);
    EXPECT_EQ(none.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Failed);
}

// The peer's orderly close is told apart from its reset, also when its hard close's reset
// arrived before anything was read (the kernel then says EPIPE): its bytes, then the close.
TEST_F(StdSocket, AnOrderlyCloseIsClosedEvenWithAResetAfterIt) {
    char buffer[64];
    long count = -1;
    ASSERT_EQ(client.m_F_n_SendSocket("ab", 2, 1000), 2);
    ASSERT_EQ(::shutdown(client.m_F_n_GetSocket(), SHUT_WR), 0);
    client.m_S_ForceCloseSocket();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.m_F_e_WaitReadable(5000), Wait::Ready);
    EXPECT_EQ(server.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Bytes);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(server.m_F_e_ReceiveReady(buffer, sizeof buffer, count), Received::Closed);
}

TEST(StdSocketConnect, EachFailureSaysWhy) {
    ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    struct Case {
        const char* name;
        int type;
        bool stopped;
        Connect how;
    };
    for (const Case& c : {Case {"refused", 0, false, Connect::Refused}, Case {"stopped", 0, true, Connect::Stopped},
                          Case {"notAClient", 1, false, Connect::Failed}}) {
        SCOPED_TRACE(c.name);
        Reader socket(c.type);
        if (c.stopped)
            socket.m_S_Wake();
        Connect how = Connect::Connected;
        EXPECT_EQ(socket.m_F_n_ConnectTo("127.0.0.1", closed.port(), 5000, 0, &how), 0);
        EXPECT_EQ(how, c.how) << platform::HttpSocket::describe(how);
        EXPECT_FALSE(socket.m_F_b_CheckSocketValid());
    }
}

TEST_F(StdSocket, ReceiveAndSendResults) {
    char buffer[1440];
    // Nothing there: -5 after the first slice, not after the whole time-out.
    const int64_t before = platform::monotonicMs();
    EXPECT_EQ(server.m_F_n_ReceviceSocket(buffer, sizeof buffer, kPastHangMs), -5);
    const int64_t took = platform::monotonicMs() - before;
    EXPECT_GE(took, 90);
    EXPECT_LT(took, kHangMs);

    std::vector<char> data(1440, 'd');
    EXPECT_EQ(client.m_F_n_SendSocket(data.data(), 1440, 10000), 1440);
    long got = 0;
    while (got < 1440) {
        const long n = server.m_F_n_ReceviceSocket(buffer, sizeof buffer - got, 10000);
        ASSERT_GT(n, 0);
        got += n;
    }
    // A time-out under one slice allows no call at all once the socket is ready.
    EXPECT_EQ(client.m_F_n_SendSocket(data.data(), 10, 50), 0);
    ASSERT_EQ(client.m_F_n_SendSocket(data.data(), 10, 1000), 10);
    ASSERT_TRUE(waitFor([&] { return server.m_F_n_ReceviceSocket(buffer, 0, 1000) == 0; }, kHangMs));
    EXPECT_EQ(server.m_F_n_ReceviceSocket(buffer, sizeof buffer, 50), 0);

    EXPECT_EQ(server.m_F_n_ReceviceSocket(nullptr, 10, 1000), -4);
    EXPECT_EQ(server.m_F_n_SendSocket(nullptr, 10, 1000), -4);
    EXPECT_EQ(listener.m_F_n_ReceviceSocket(buffer, 10, 1000), -2);
    EXPECT_EQ(listener.m_F_n_SendSocket(buffer, 10, 1000), -2);

    // The peer goes away: 0.
    client.m_S_ForceCloseSocket();
    EXPECT_FALSE(client.m_F_b_CheckSocketValid());
    EXPECT_TRUE(waitFor([&] { return server.m_F_n_ReceviceSocket(buffer, sizeof buffer, 1000) == 0; }, kHangMs));
}

TEST_F(StdSocket, KindsListenerAndAddresses) {
    EXPECT_EQ(listener.m_F_n_ConnectTo("127.0.0.1", 1, 100, 0), 0);
    EXPECT_EQ(client.m_F_n_ConnectTo("127.0.0.1", listener.m_F_n_GetListenPort(), 100, 0), 0);   // has one
    EXPECT_EQ(listener.m_F_n_CreateListenThread(0, &accepted), 0);
    EXPECT_EQ(client.m_S_SetConnectedSocket(5), 0);
    EXPECT_EQ(client.m_S_SetSocketType(4), 0);
    EXPECT_EQ(client.m_S_SetSocketType(3), 1);

    EXPECT_EQ(CStdSocket::GetIPAddress("127.0.0.1"), 0x7F000001u);
    EXPECT_EQ(CStdSocket::GetIPAddress("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(CStdSocket::GetIPAddress(nullptr), 0xFFFFFFFFu);

    // Destroying a listener makes its thread post the invalid socket once before it ends.
    Accepted last;
    {
        CStdSocket other(1);
        ASSERT_EQ(other.m_F_n_CreateListenThread(0, &last), 1);
    }
    ASSERT_EQ(last.sockets.size(), 1u);
    EXPECT_EQ(last.sockets[0], MyLib::INVALID_SOCKET);
}

} // namespace
} // namespace dud::test
