// The streaming service's rules, watched from outside the real program with the real clock: the
// connection states it leaves in the ring and when it retries, one new recorder object a pass,
// the drop after 20 passes without a demand change, and cameras beyond a recorder's count.
// Passes are at least 200 ms apart, so times give lower bounds; counts seen from outside can only
// be lower than the real ones on a busy machine, so they give upper bounds.

#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CShmWDT_DUD.h>
#include <consoleshared/CWinAES_DUD.h>
#include <consoleshared/CPreDef.h>

#include <platform/InstanceLock.h>
#include <platform/SharedMemory.h>
#include <platform/Tick.h>
#include <rtspserver/RtspServer.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include "ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::Demand;
using dud::test::RtspServer;
using dud::test::startRivenholt;
using dud::test::waitFor;

namespace {

constexpr int kPassMs = 200;

std::string ringName(int nvr, int cam, int stream) {
    char name[32];
    std::snprintf(name, sizeof name, "DUD_VENC_%03d%03d%d", nvr, cam, stream);
    return name;
}

// system.xml with recorder 0 (and an empty recorder 1) at `port`, the password "s:cret".
void writeSystemXml(int port, int camCount) {
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
    std::filesystem::create_directories(folder);
    const std::string common = "Type=\"1\" IP=\"127.0.0.1\" UID=\"op\" PWD=\"" + CWinAES_DUD::s_F_s_Encrypt("s:cret") +
                               "\" RtspPort=\"" + std::to_string(port) + "\" HttpPort=\"1\" StreamType=\"1\"";
    std::ofstream(folder + "/system.xml") << "<root><NVR><N000 " << common << " CamCount=\"" << camCount
                                          << "\"/><N001 " << common << " CamCount=\"0\"/></NVR></root>";
}

// Counts the passes the service's heartbeat shows (one new value after each pass).
class PassCounter {
public:
    explicit PassCounter(const CShmWDT_DUD& wdt) : m_wdt(wdt), m_beat(wdt.m_F_n_GetHeartbeat(2)) {}
    int poll() {
        const uint32_t now = m_wdt.m_F_n_GetHeartbeat(2);
        if (now != m_beat) {
            m_beat = now;
            ++m_passes;
        }
        return m_passes;
    }

private:
    const CShmWDT_DUD& m_wdt;
    uint32_t m_beat;
    int m_passes = 0;
};

struct StateChange {
    int64_t atMs;
    int32_t state;
};

// Follows the connection state of ring 0/0/0 on its own thread, every change with its time.
class StateWatch {
public:
    StateWatch() : m_thread([this] {
        CShmEncVideo_DUD ring(0, 0, 0, false);
        int32_t last = -1;
        while (!m_stop) {
            if (!ring.m_F_p_GetData())
                ring.m_S_Init(0, 0, 0, false);
            if (ring.m_F_p_GetData()) {
                const int32_t state = ring.m_F_n_GetConnectStat();
                if (state != last) {
                    std::lock_guard lock(m_mutex);
                    m_changes.push_back({monotonicMs(), state});
                    last = state;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }) {}
    ~StateWatch() {
        m_stop = true;
        m_thread.join();
    }
    std::vector<StateChange> changes() {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    // Index of the first change to `state` at or after `from`, -1 when none.
    int find(int32_t state, size_t from = 0) {
        const auto all = changes();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].state == state)
                return static_cast<int>(i);
        return -1;
    }
    std::string text() {
        std::string out;
        const auto all = changes();
        for (const StateChange& c : all)
            out += std::to_string(c.state) + "@" + std::to_string(c.atMs - all.front().atMs) + " ";
        return out;
    }

private:
    std::mutex m_mutex; // guards m_changes
    std::vector<StateChange> m_changes;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

enum class Trouble { WrongPassword, NobodyListening, ServerPaused, ServerKilled };

struct TroubleCase {
    const char* name;
    Trouble trouble;
    int32_t state;        // what the recorder object reports
    int64_t retryMs;      // the service's retry table for that state
};

class RivenholtTrouble : public ::testing::TestWithParam<TroubleCase> {};

} // namespace

// The state for the trouble appears in the ring and stays until the service's retry, which
// comes after the table's delay; a failing login is tried once per retry, not over and over.
TEST_P(RivenholtTrouble, StateStaysUntilTheRetryOfTheTable) {
    const TroubleCase& c = GetParam();
    RtspServer server;
    const dud::test::ClosedPort closed;
    int port = closed.port();
    if (c.trouble != Trouble::NobodyListening) {
        const std::string password = c.trouble == Trouble::WrongPassword ? "other" : "s:cret";
        ASSERT_TRUE(server.start({"--audio", "none", "--user", "op", "--password", password})) << server.error();
        port = server.port();
    }
    writeSystemXml(port, 1);
    StateWatch watch;
    ChildProcess rivenholt;
    CShmWDT_DUD wdt;
    ASSERT_TRUE(startRivenholt(rivenholt, wdt));
    Demand demand({{0, 0, 0}});

    if (c.trouble == Trouble::ServerPaused || c.trouble == Trouble::ServerKilled) {
        ASSERT_TRUE(waitFor([&] { return watch.find(nsDUD::emVal_Stat_Streaming) >= 0; }, 30000)) << watch.text();
        server.process().kill(c.trouble == Trouble::ServerPaused ? SIGSTOP : SIGKILL);
    }
    // Trouble seen, then the next attempt: the ring is reset (0) or connecting (1) again.
    int trouble = -1, retry = -1;
    ASSERT_TRUE(waitFor([&] {
        trouble = watch.find(c.state);
        if (trouble < 0)
            return false;
        const auto all = watch.changes();
        for (size_t i = static_cast<size_t>(trouble) + 1; i < all.size(); ++i)
            if (all[i].state == nsDUD::emVal_Stat_NotStarted || all[i].state == nsDUD::emVal_Stat_Connecting) {
                retry = static_cast<int>(i);
                return true;
            }
        return false;
    }, 60000, 20)) << watch.text();
    const auto all = watch.changes();
    const int64_t held = all[retry].atMs - all[trouble].atMs;
    EXPECT_GE(held, c.retryMs - 250) << watch.text();
    EXPECT_LT(held, c.retryMs + 4000) << watch.text();   // not the delay of another state
    // Nothing else came between the trouble and the retry.
    EXPECT_EQ(retry, trouble + 1) << watch.text();

    if (c.state == nsDUD::emVal_Stat_ConnectFailed) {
        // A connection that never streamed is "connecting" up to the client's deadline (10 s),
        // never "closed" on the way.
        const int connecting = watch.find(nsDUD::emVal_Stat_Connecting);
        ASSERT_GE(connecting, 0) << watch.text();
        EXPECT_GE(all[trouble].atMs - all[connecting].atMs, 10000 - 250) << watch.text();
        for (int i = 0; i < trouble; ++i)
            EXPECT_LE(all[i].state, nsDUD::emVal_Stat_Connecting) << watch.text();
    }
    if (c.trouble == Trouble::WrongPassword) {
        // From the first attempt to the retry the table allows two logins: the first and the
        // retry's. A busy machine only lowers the count.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const int logins = server.clients();
        EXPECT_GE(logins, 1);
        EXPECT_LE(logins, 2);
    }
    if (c.trouble == Trouble::ServerPaused)
        server.process().kill(SIGCONT);
}

INSTANTIATE_TEST_SUITE_P(
    States, RivenholtTrouble,
    ::testing::Values(TroubleCase {"WrongPassword", Trouble::WrongPassword, nsDUD::emVal_Stat_ConnectFailed, 5000},
                      TroubleCase {"NobodyListening", Trouble::NobodyListening, nsDUD::emVal_Stat_ConnectFailed, 5000},
                      TroubleCase {"ServerPaused", Trouble::ServerPaused, nsDUD::emVal_Stat_Closed, 3000},
                      TroubleCase {"ServerKilled", Trouble::ServerKilled, nsDUD::emVal_Stat_StreamError, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RivenholtRules, AtMostOneNewRecorderObjectAPass) {
    constexpr int kCameras = 4;
    const dud::test::ClosedPort closed;
    writeSystemXml(closed.port(), kCameras);
    ChildProcess rivenholt;
    CShmWDT_DUD wdt;
    ASSERT_TRUE(startRivenholt(rivenholt, wdt));
    std::vector<Demand::Stream> streams;
    for (int cam = 0; cam < kCameras; ++cam)
        for (int stream = 0; stream < 2; ++stream)
            streams.push_back({0, cam, stream});
    Demand demand(streams);
    // When each slot's ring first appears, slots looked at from the last to the first so that a
    // later slot seen means every earlier one would be seen too.
    std::vector<int64_t> seen(streams.size(), -1);
    ASSERT_TRUE(waitFor([&] {
        for (size_t i = streams.size(); i-- > 0;)
            if (seen[i] < 0 && dud::platform::SharedMemory::exists(ringName(0, streams[i].cam, streams[i].stream)))
                seen[i] = monotonicMs();
        return seen.back() >= 0;
    }, 30000, 5));
    for (size_t i = 1; i < seen.size(); ++i) {
        ASSERT_GE(seen[i - 1], 0) << i;
        EXPECT_LE(seen[i - 1], seen[i]) << i;   // slot order
    }
    // Eight objects need eight passes.
    EXPECT_GE(seen.back() - seen.front(), (static_cast<int64_t>(streams.size()) - 1) * kPassMs - kPassMs);
}

TEST(RivenholtRules, DropsTheObjectOnTheTwentyFirstPassWithoutAChange) {
    const dud::test::ClosedPort closed;
    writeSystemXml(closed.port(), 1);
    ChildProcess rivenholt;
    CShmWDT_DUD wdt;
    ASSERT_TRUE(startRivenholt(rivenholt, wdt));
    CShmRunTick table;
    ASSERT_TRUE(table.m_F_n_Init(true));
    ASSERT_TRUE(table.m_F_b_StampDemand(0, 0, 0));   // one change, then none
    CShmEncVideo_DUD ring(0, 0, 0, false);
    ASSERT_TRUE(waitFor([&] {
        if (!ring.m_F_p_GetData())
            ring.m_S_Init(0, 0, 0, false);
        return ring.m_F_p_GetData() != nullptr;
    }, 20000, 2));
    const int64_t created = monotonicMs();
    // Passes seen from here until the object is gone (its release writes "closed").
    PassCounter passes(wdt);
    ASSERT_TRUE(waitFor([&] {
        passes.poll();
        return ring.m_F_n_GetConnectStat() == nsDUD::emVal_Stat_Closed;
    }, 30000, 2));
    const int64_t dropped = monotonicMs();
    // 20 passes count the stamp's stillness and the 21st drops: at least 21 pass intervals.
    EXPECT_GE(dropped - created, 21 * kPassMs - kPassMs);
    // The creating pass's own heartbeat may come after the ring was seen.
    EXPECT_LE(passes.poll(), 22);
}

TEST(RivenholtRules, CamerasBeyondTheCountAreNeverLookedAt) {
    const dud::test::ClosedPort closed;
    writeSystemXml(closed.port(), 1);
    ChildProcess rivenholt;
    CShmWDT_DUD wdt;
    ASSERT_TRUE(startRivenholt(rivenholt, wdt));
    // Camera 1 of recorder 0 (count 1) and camera 0 of recorder 1 (count 0) first, then a
    // counted camera.
    Demand ignored({{0, 1, 0}, {0, 1, 1}, {1, 0, 0}});
    PassCounter passes(wdt);
    ASSERT_TRUE(waitFor([&] { return passes.poll() >= 5; }, 30000, 2));
    Demand counted({{0, 0, 0}});
    ASSERT_TRUE(waitFor([] { return dud::platform::SharedMemory::exists(ringName(0, 0, 0)); }, dud::test::kHangMs, 5));
    EXPECT_FALSE(dud::platform::SharedMemory::exists(ringName(0, 1, 0)));
    EXPECT_FALSE(dud::platform::SharedMemory::exists(ringName(0, 1, 1)));
    EXPECT_FALSE(dud::platform::SharedMemory::exists(ringName(1, 0, 0)));
}
