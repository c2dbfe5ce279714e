#pragma once
// The sound of the focused tile's camera: a named worker reads the camera's main-stream audio
// ring, decodes G.726-32 or u-law G.711 to 8 kHz 16-bit mono and queues it on the sound output,
// while the system record's audio source is 1 (the console's). The camera is one atomic pair,
// set from the GUI thread; everything else belongs to the worker.

#include <common/CMemManage.h>
#include <common/CStdThread.h>
#include <common/CWaveOut.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

class CFfmpegDecA;
class CShmEncAudio_DUD;
namespace nsDUD {
struct stDef_SYS_INFO;
}

namespace dud::console {

class LiveAudio {
public:
    static constexpr uint32_t kPcmBytes = 16000;
    static constexpr uint32_t kIdleMs = 1000;
    static constexpr uint32_t kPollMs = 10;
    static constexpr int32_t kStopWaitMs = 1000;
    static constexpr uint8_t kSourceLive = 1;

    // `sys` is read for the audio source; null plays nothing.
    explicit LiveAudio(nsDUD::stDef_SYS_INFO* sys);
    // Stops the worker and closes everything.
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    // Sizes the PCM buffer, stops a running worker and starts it again; false when no thread.
    bool start();
    // Stops the worker (1000 ms at most), closes the device, releases the ring and the decoder.
    void stop();

    // Any thread: the camera to play, (-1, -1) none.
    void setCamera(int nvr, int cam);
    std::pair<int, int> camera() const;

    // One step of the worker; the milliseconds to wait before the next.
    uint32_t step();
    // The worker's step function (arg: the LiveAudio).
    static uint32_t s_F_n_AudioThread(void* arg);

    // For tests: the codec the decoder was built for, the number of decoders built.
    const std::string& codec() const { return m_sCodec; }
    int decodersBuilt() const { return vm_nDecodersBuilt; }
    // Blocks queued on the sound output and not yet taken by the device.
    int queuedBlocks() const { return m_objWave.m_F_n_UseBuf(); }

private:
    void release();

    nsDUD::stDef_SYS_INFO* pm_pShmSys;
    std::atomic<uint64_t> m_nCamera;
    CShmEncAudio_DUD* pm_pAudio = nullptr;
    CFfmpegDecA* pm_pDecoder = nullptr;
    std::string m_sCodec;
    bool vm_bRestart = true;
    CWaveOut m_objWave;
    CMemManage m_memPcm;
    uint32_t vm_nLastOpenTry = 0;
    bool vm_bOpenTried = false;
    bool vm_bOpenFailLogged = false;
    int vm_nDecodersBuilt = 0;
    CStdThread m_objThread;
};

} // namespace dud::console
