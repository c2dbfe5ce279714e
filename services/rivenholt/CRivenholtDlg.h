#pragma once
// The streaming service's work: for every channel stream whose demand stamp moves it keeps one
// recorder object that streams into the channel's rings, reconnects it after trouble and drops
// it when nobody has stamped it for 20 passes.

#include <serviceframe/CServiceDlgBase.h>

#include <consoleshared/ChannelLimits.h>

#include <array>
#include <cstdint>

class CWndNvrBase;

class CRivenholtDlg : public CServiceDlgBase {
    Q_OBJECT
public:
    static constexpr int vs_nSlots = 2048;
    static constexpr int vs_nMaxNvr = dud::consoleshared::kMaxRecorders;
    static constexpr int vs_nMaxCam = dud::consoleshared::kMaxCameras;
    static constexpr int vs_nIdlePasses = 20;
    static constexpr uint64_t vs_nRetryClosedMs = 3000;
    static constexpr uint64_t vs_nRetryFailedMs = 5000;
    static constexpr uint64_t vs_nRetryStreamErrorMs = 10000;
    static constexpr int vs_nAfterReconnectMs = 100;

    explicit CRivenholtDlg(QObject* parent = nullptr);
    ~CRivenholtDlg() override;

    // Reads the camera counts afresh, dropping every recorder object.
    void m_S_LoadCamCount();
    // One pass over the demanded slots.
    void m_S_PollRunTick();
    // The recorder object of a slot (for tests), null when none.
    CWndNvrBase* m_F_p_GetObject(int slot) const { return m_pObjects[slot]; }

protected:
    void m_S_WorkPass() override { m_S_PollRunTick(); }
    void m_S_Reload() override { m_S_LoadCamCount(); }

private:
    void m_S_FlushJobs();

    std::array<CWndNvrBase*, vs_nSlots> m_pObjects {};
    std::array<uint32_t, vs_nSlots> m_nLastStamp {};
    std::array<uint8_t, vs_nSlots> m_nIdle {};
    std::array<uint64_t, vs_nSlots> m_nRetryMs {};   // monotonic; 0: no reconnect scheduled
    std::array<int, vs_nMaxNvr> m_nCamCount {};
};
