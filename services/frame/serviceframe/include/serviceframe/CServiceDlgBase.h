#pragma once
// The hidden "dialog" of a background program: it owns the program's window id (a message
// endpoint), announces it in the shared system record, keeps the program's heartbeat in the
// watchdog table, runs the work pass from a timer and reloads on the console's request.
// Everything runs on the main thread's event loop.

#include <platform/WindowMessages.h>

#include <consoleshared/ChannelLimits.h>

#include <QObject>
#include <QTimer>

#include <array>

#include <cstdint>
#include <string>

class CServiceDlgBase : public QObject {
    Q_OBJECT
public:
    // Timer ids of the frame.
    static constexpr int vs_nTimerWork = 1000;
    static constexpr int vs_nTimerReload = 1100;
    static constexpr int vs_nWorkIntervalMs = 200;
    static constexpr int vs_nReloadDelayMs = 100;
    static constexpr uint32_t vs_nHeartbeatTimeoutMs = 10000;
    // Message kind of the console's "system.xml changed".
    static constexpr uint32_t vs_nMsgReload = 2;

    enum class Role { Decoder, Streaming, Watchdog };

    explicit CServiceDlgBase(Role role, QObject* parent = nullptr);
    ~CServiceDlgBase() override;

    // Announces the program (window id and process id, watchdog slot) and starts the work timer.
    // False, with a diagnostic line, when the program cannot announce itself (no message
    // endpoint, or a path that does not fit the watchdog table).
    bool m_F_b_Init();

    dud::platform::WindowId m_F_n_GetWindowId() const;

protected:
    // One work pass (services); the frame writes the heartbeat afterwards.
    virtual void m_S_WorkPass() {}
    // Reloads the configuration, 100 ms after the last reload request.
    virtual void m_S_Reload() {}
    // Writes the program's heartbeat into its watchdog slot now (long passes call it too).
    void m_S_Heartbeat();
    // Stops and restarts the work timer around a reload.
    void m_S_StopWork();
    void m_S_StartWork();
    // Closes the in-memory system.xml, so the next read loads the file again.
    static void s_S_CloseSystemXml();
    // CamCount of "/root/NVR/N000" to "N015" (0 when missing), clamped to 0-64 so a damaged
    // count never reaches past the demand table.
    static void s_S_ReadCamCounts(std::array<int, dud::consoleshared::kMaxRecorders>& counts);

    Role m_eRole;

private:
    void m_S_OnWorkTimer();
    void m_S_OnMessage(quint32 kind, const QByteArray& data);

    int m_F_n_WatchdogSlot() const;

    dud::platform::MessageEndpoint m_objEndpoint;
    QTimer m_tmWork;
    QTimer m_tmReload;
};
