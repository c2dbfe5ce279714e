#pragma once
// The watchdog's work: every second it hands the sound back to the console when the console
// player is gone, and restarts any watched program whose heartbeat is older than its time-out.

#include <serviceframe/CServiceDlgBase.h>

#include <platform/Tick.h>

#include <QTimer>

#include <cstdint>
#include <functional>

class COstrebelDlg : public CServiceDlgBase {
    Q_OBJECT
public:
    static constexpr int vs_nTimerCheck = 1124;
    static constexpr int vs_nTimerSweep = 1125;
    static constexpr int vs_nCheckFirstMs = 100;
    static constexpr int vs_nCheckIntervalMs = 1000;
    static constexpr int vs_nSweepFirstMs = 1000;
    static constexpr int vs_nSweepIntervalMs = 500;
    static constexpr int vs_nRestartWaitMs = 5000;

    explicit COstrebelDlg(QObject* parent = nullptr);

    // True when a heartbeat is older than its time-out. The age is taken in 32-bit tick
    // arithmetic, so a tick counter that wrapped in between still gives the true age; an age
    // equal to the time-out is not overdue.
    static constexpr bool s_F_b_Overdue(uint32_t now, uint32_t heartbeat, uint32_t timeoutMs) {
        return dud::platform::tickElapsedMs(now, heartbeat) > timeoutMs;
    }

    // Starts the two timers.
    void m_S_Start();
    // One check of the console player's window and the three watchdog slots.
    void m_S_CheckAP();

private:
    void m_S_SweepErrorWindows();

    QTimer m_tmCheck;
    QTimer m_tmSweep;
};
