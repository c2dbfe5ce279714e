// The loopback peers tests set up: a listener takes connections on its own port and waits only as
// long as told; told to refuse, it refuses and keeps its port; a closed port refuses from the start.

#include <platform/Tick.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/LoopbackListener.h>

#include <gtest/gtest.h>

#include <cerrno>

using dud::test::boundLoopback;
using dud::test::LoopbackListener;

namespace {

// A connection to `port` on loopback: 0 when made, else the errno.
int connectTo(int port, int& fd) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in addr = dud::test::loopbackAddress(port);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
}

// Whether another socket can be bound to `port` on loopback (past connections lingering in
// TIME_WAIT aside).
bool portFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in addr = dud::test::loopbackAddress(port);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

TEST(LoopbackListener, AcceptsOnItsOwnPortAndWaitsOnlyAsLongAsTold) {
    LoopbackListener a, b;
    ASSERT_GT(a.port(), 0);
    ASSERT_GE(a.fd(), 0);
    EXPECT_NE(a.port(), b.port());

    const int64_t before = dud::platform::monotonicMs();
    EXPECT_EQ(a.accept(200), -1) << "nobody connected";
    EXPECT_GE(dud::platform::monotonicMs() - before, 195);

    int client = -1;
    ASSERT_EQ(connectTo(a.port(), client), 0);
    const int server = a.accept();
    ASSERT_GE(server, 0);
    EXPECT_EQ(::send(client, "x", 1, MSG_NOSIGNAL), 1);
    char c = 0;
    EXPECT_EQ(::recv(server, &c, 1, 0), 1);
    EXPECT_EQ(c, 'x');
    ::close(server);
    ::close(client);
}

TEST(LoopbackListener, RefusesOnceToldAndKeepsItsPort) {
    int port = 0;
    {
        LoopbackListener listener;
        port = listener.port();
        int first = -1;
        ASSERT_EQ(connectTo(port, first), 0);
        const int server = listener.accept();
        ASSERT_GE(server, 0);

        listener.refuse();
        EXPECT_EQ(listener.accept(0), -1);
        int second = -1;
        EXPECT_EQ(connectTo(port, second), ECONNREFUSED);
        EXPECT_FALSE(portFree(port)) << "the port was given up";
        // The connection taken before goes on.
        EXPECT_EQ(::send(first, "y", 1, MSG_NOSIGNAL), 1);
        char c = 0;
        EXPECT_EQ(::recv(server, &c, 1, 0), 1);
        for (int fd : {first, second, server})
            ::close(fd);
    }
    EXPECT_TRUE(portFree(port)) << "the port is held after the listener went";
}

TEST(LoopbackListener, AClosedPortRefusesAndAUdpSocketHasAPortOfItsOwn) {
    const dud::test::ClosedPort closed;
    ASSERT_GT(closed.port(), 0);
    int fd = -1;
    EXPECT_EQ(connectTo(closed.port(), fd), ECONNREFUSED);
    ::close(fd);
    EXPECT_FALSE(portFree(closed.port()));

    int port = 0;
    const int udp = boundLoopback(SOCK_DGRAM, port);
    ASSERT_GE(udp, 0);
    EXPECT_GT(port, 0);
    const sockaddr_in addr = dud::test::loopbackAddress(port);
    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::sendto(sender, "z", 1, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 1);
    char c = 0;
    EXPECT_EQ(::recv(udp, &c, 1, 0), 1);
    EXPECT_EQ(c, 'z');
    ::close(sender);
    ::close(udp);
}

} // namespace
