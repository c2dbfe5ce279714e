// A connect to a host that never answers: it keeps its time-out while the caller's go-on flag
// stays set, and ends soon after the flag turns false on another thread.

#include <platform/HttpSocket.h>
#include <platform/Tick.h>
#include <testsupport/FullListener.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using dud::platform::HttpSocket;
using dud::platform::monotonicMs;

TEST(HttpSocketConnect, AGoOnFlagEndsTheWaitAndOtherwiseTheTimeOutHolds) {
    dud::test::FullListener full;
    ASSERT_NE(full.port(), 0);
    const auto port = static_cast<uint16_t>(full.port());
    struct Case {
        const char* name;
        int timeoutMs;
        int clearAfterMs;   // -1: the flag stays set
        int64_t atLeastMs;
    };
    for (const Case& c : {Case {"flag kept", 600, -1, 600}, Case {"flag cleared", 60000, 300, 300}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> goOn {true};
        HttpSocket socket;
        const int64_t begun = monotonicMs();
        auto connecting = std::async(std::launch::async, [&] { return socket.connect(0x7F000001, port, c.timeoutMs, &goOn); });
        if (c.clearAfterMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.clearAfterMs));
            goOn = false;
        }
        // Only a hang bound, far below the 60 s time-out.
        ASSERT_EQ(connecting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_FALSE(connecting.get());
        EXPECT_GE(monotonicMs() - begun, c.atLeastMs);
        EXPECT_LT(socket.fd(), 0) << "no socket left";
    }
    std::atomic<bool> cleared {false};
    HttpSocket socket;
    EXPECT_FALSE(socket.connect(0x7F000001, port, 60000, &cleared)) << "a flag already clear opens nothing";
}
