// A watched program for the watchdog tests. It enters itself into watchdog slot N with its own
// path and the time-out of DUD_TEST_WDT_TIMEOUT_MS (default 10000), prints
// "started N <pid> <working folder>", and then, by role:
//   N            (as the watchdog restarts a service) heartbeat every 100 ms
//   heartbeat N  heartbeat every 100 ms
//   hang N       never heartbeat again

#include <consoleshared/CShmWDT_DUD.h>

#include <platform/Process.h>
#include <platform/Tick.h>

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string role = "heartbeat";
    int slot = -1;
    if (argc == 2) {
        slot = std::atoi(argv[1]);
    } else if (argc == 3) {
        role = argv[1];
        slot = std::atoi(argv[2]);
    }
    if (slot < 0 || slot > 2)
        return 2;
    const char* timeout = std::getenv("DUD_TEST_WDT_TIMEOUT_MS");
    CShmWDT_DUD wdt;
    if (!wdt.m_F_n_Init(true) ||
        !wdt.m_F_b_SetSlot(slot, QString::fromStdString(dud::platform::programPath()).toStdU16String(),
                           timeout ? static_cast<uint32_t>(std::atoi(timeout)) : 10000u))
        return 1;
    wdt.m_F_b_StampHeartbeat(slot, dud::platform::tickCountMs());
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    std::printf("started %d %d %s\n", slot, static_cast<int>(getpid()), cwd);
    std::fflush(stdout);
    for (;;) {
        if (role != "hang")
            wdt.m_F_b_StampHeartbeat(slot, dud::platform::tickCountMs());
        usleep(100000);
    }
}
