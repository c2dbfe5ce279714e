#pragma once
// Starting the real streaming service for a test and knowing when it works.

#include <consoleshared/CShmWDT_DUD.h>

#include <platform/InstanceLock.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

namespace dud::test {

// Starts Rivenholt and waits until it has made a pass: by then it is entered in the watchdog
// table (slot 2) and has loaded its configuration, so demand stamped afterwards is seen as new.
// Its heartbeat changes when the dialog is made and after every pass, hence two changes.
inline bool startRivenholt(ChildProcess& proc, CShmWDT_DUD& wdt) {
    if (!wdt.m_F_n_Init(true) || !proc.start(binDir() + "/Rivenholt", {}))
        return false;
    if (!waitFor([] { return platform::InstanceLock::isHeld("Zolv DUD New Rivenholt"); }, 20000, 10))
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

} // namespace dud::test
