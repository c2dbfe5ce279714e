// A connect to a host that never answers: it keeps its time-out while nobody stops it, and ends
// at once when its stop token is cancelled on another thread. Each end is told as what it was:
// a time-out, a stop, a refusal.

#include <platform/CancelToken.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/FullListener.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using dud::platform::CancelToken;
using dud::platform::HttpSocket;
using dud::platform::monotonicMs;

TEST(HttpSocketConnect, AStopEndsTheWaitAndOtherwiseTheTimeOutHolds) {
    dud::test::FullListener full;
    ASSERT_NE(full.port(), 0);
    const auto port = static_cast<uint16_t>(full.port());
    struct Case {
        const char* name;
        int timeoutMs;
        int cancelAfterMs;   // -1: never cancelled
        int64_t atLeastMs;
        HttpSocket::Connect how;
    };
    for (const Case& c : {Case {"kept", 600, -1, 600, HttpSocket::Connect::TimedOut},
                          Case {"cancelled", 60000, 300, 300, HttpSocket::Connect::Stopped}}) {
        SCOPED_TRACE(c.name);
        CancelToken stop;
        HttpSocket socket(stop.fd());
        const int64_t begun = monotonicMs();
        HttpSocket::Connect how = HttpSocket::Connect::Connected;
        auto connecting =
            std::async(std::launch::async, [&] { return socket.connect(0x7F000001, port, c.timeoutMs, &how); });
        if (c.cancelAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
            stop.cancel();
        }
        // Only a hang bound, far below the 60 s time-out.
        ASSERT_EQ(connecting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_FALSE(connecting.get());
        EXPECT_EQ(how, c.how) << HttpSocket::describe(how);
        EXPECT_GE(monotonicMs() - begun, c.atLeastMs);
        EXPECT_LT(socket.fd(), 0) << "no socket left";
    }
    CancelToken cancelled;
    cancelled.cancel();
    HttpSocket socket(cancelled.fd());
    HttpSocket::Connect how = HttpSocket::Connect::Connected;
    EXPECT_FALSE(socket.connect(0x7F000001, port, 60000, &how)) << "a stop already there opens nothing";
    EXPECT_EQ(how, HttpSocket::Connect::Stopped);
    EXPECT_LT(socket.fd(), 0);
}

TEST(HttpSocketConnect, ARefusalIsToldAsOne) {
    dud::test::ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    HttpSocket socket;
    HttpSocket::Connect how = HttpSocket::Connect::Connected;
    EXPECT_FALSE(socket.connect(0x7F000001, static_cast<uint16_t>(closed.port()), 5000, &how));
    EXPECT_EQ(how, HttpSocket::Connect::Refused);
    EXPECT_STREQ(HttpSocket::describe(how), "connection refused");
    EXPECT_LT(socket.fd(), 0);
}
