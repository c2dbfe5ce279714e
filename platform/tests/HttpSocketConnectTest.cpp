// A connect to a host that never answers: it keeps its time-out while nobody stops it, and ends
// at once when its stop token is cancelled on another thread.

#include <platform/CancelToken.h>
#include <platform/HttpSocket.h>
#include <platform/Tick.h>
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
    };
    for (const Case& c : {Case {"kept", 600, -1, 600}, Case {"cancelled", 60000, 300, 300}}) {
        SCOPED_TRACE(c.name);
        CancelToken stop;
        HttpSocket socket(stop.fd());
        const int64_t begun = monotonicMs();
        auto connecting = std::async(std::launch::async, [&] { return socket.connect(0x7F000001, port, c.timeoutMs); });
        if (c.cancelAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.cancelAfterMs));
            stop.cancel();
        }
        // Only a hang bound, far below the 60 s time-out.
        ASSERT_EQ(connecting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_FALSE(connecting.get());
        EXPECT_GE(monotonicMs() - begun, c.atLeastMs);
        EXPECT_LT(socket.fd(), 0) << "no socket left";
    }
    CancelToken cancelled;
    cancelled.cancel();
    HttpSocket socket(cancelled.fd());
    EXPECT_FALSE(socket.connect(0x7F000001, port, 60000)) << "a stop already there opens nothing";
    EXPECT_LT(socket.fd(), 0);
}
