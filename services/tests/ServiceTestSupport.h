#pragma once
// Starting the real streaming service for a test and knowing when it works, and the demand a
// showing tile stamps.

#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <platform/InstanceLock.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dud::test {

// Starts Rivenholt and waits until it has made a pass: by then it is entered in the watchdog
// table (slot 2) and has loaded its configuration, so demand stamped afterwards is seen as new.
// Its heartbeat changes when the dialog is made and after every pass, hence two changes.
inline bool startRivenholt(ChildProcess& proc, CShmWDT_DUD& wdt) {
    if (!wdt.m_F_n_Init(true) || !proc.start(binDir() + "/Rivenholt", {}))
        return false;
    if (!waitFor([] { return platform::InstanceLock::isHeld("Zolv DUD New Rivenholt"); }, dud::test::kHangMs, 10))
        return false;
    uint32_t beat = wdt.m_F_n_GetHeartbeat(2);
    int changes = 0;
    return waitFor([&] {
        const uint32_t now = wdt.m_F_n_GetHeartbeat(2);
        if (now != beat) {
            beat = now;
            ++changes;
        }
        return changes >= 2;
    }, 30000, 5);
}

// Stamps the demand of some channel streams every 40 ms, as tiles showing them do, until stopped.
class Demand {
public:
    struct Stream { int nvr, cam, stream; };
    explicit Demand(std::vector<Stream> streams) : m_thread([this, streams] {
        CShmRunTick table;
        table.m_F_n_Init(true);
        while (!m_stop) {
            for (const Stream& s : streams)
                table.m_F_b_StampDemand(s.nvr, s.cam, s.stream);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }) {}
    ~Demand() { stop(); }
    Demand(const Demand&) = delete;
    Demand& operator=(const Demand&) = delete;
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

} // namespace dud::test
