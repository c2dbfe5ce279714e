/*
 * Plays the live sound of one camera. A worker thread runs step() over and over, and its return
 * value is the pause in milliseconds before the next run. Each step follows the chosen camera,
 * reads the next audio item from shared memory, decodes it and hands it to the sound output. Only
 * the camera choice is meant to cross threads while the worker runs; the reader, decoder and
 * output belong to it until stop() has closed it.
 */
#include "LiveAudio.h"

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmEncAudio.h>

#include <common/CSFunc.h>
#include <common/WinRecords.h>
#include <murrowell/CFfmpegDec_G711.h>
#include <murrowell/CFfmpegDec_G726.h>
#include <platform/CancelToken.h>
#include <platform/Tick.h>

#include <cstring>

namespace dud::console {

namespace {

// Both numbers share one value, so a single atomic store can never pair one camera's recorder with
// another's channel. Recorder 2 with camera 5 gives 0x0000000200000005. The cast to 32 bits keeps
// a camera of -1 from spreading its sign into the upper half.
uint64_t packCamera(int nvr, int cam) {
    return (uint64_t(uint32_t(nvr)) << 32) | uint32_t(cam);
}

constexpr uint32_t kOpenRetryMs = 1000;

} // namespace

LiveAudio::LiveAudio(nsDUD::stDef_SYS_INFO* sys) : pm_pShmSys(sys), m_nCamera(packCamera(-1, -1)) {}

LiveAudio::~LiveAudio() { stop(); }

bool LiveAudio::start() {
    m_memPcm.m_F_p_MemAlloc(kPcmBytes);
    m_objThread.m_F_n_CloseThread(kStopWaitMs);
    return m_objThread.m_F_n_CreaetThread(&LiveAudio::s_F_n_AudioThread, this) == 1;
}

void LiveAudio::stop() {
    // The thread is closed first, because step() uses the objects released below without a lock.
    m_objThread.m_F_n_CloseThread(kStopWaitMs);
    release();
    m_memPcm.m_S_DelMem();
}

void LiveAudio::setCamera(int nvr, int cam) { m_nCamera.store(packCamera(nvr, cam)); }

std::pair<int, int> LiveAudio::camera() const {
    const uint64_t v = m_nCamera.load();
    return {int(int32_t(uint32_t(v >> 32))), int(int32_t(uint32_t(v)))};
}

void LiveAudio::release() {
    m_objWave.m_S_WaveClose();
    if (pm_pAudio)
        pm_pAudio->m_S_DeleteSelf(&pm_pAudio);
    if (pm_pDecoder)
        pm_pDecoder->m_S_DeleteSelf(&pm_pDecoder);
}

uint32_t LiveAudio::s_F_n_AudioThread(void* arg) {
    // The function is entered again for every step, but a thread needs its name only once.
    thread_local bool named = false;
    if (!named) {
        dud::platform::setThreadName("LiveAudio");
        named = true;
    }
    return static_cast<LiveAudio*>(arg)->step();
}

uint32_t LiveAudio::step() {
    if (!pm_pShmSys || dud::consoleshared::audioSource(*pm_pShmSys) != kSourceLive)
        return kPollMs;
    const auto [nvr, cam] = camera();
    if (nvr == -1 && cam == -1) {
        release();
        return kIdleMs;
    }
    // Another camera needs a new reader, and the restart flag is then passed to its first read.
    if (!pm_pAudio || pm_pAudio->m_F_n_GetNVR() != nvr || pm_pAudio->m_F_n_GetCam() != cam) {
        if (pm_pAudio)
            pm_pAudio->m_S_DeleteSelf(&pm_pAudio);
        pm_pAudio = new CShmEncAudio_DUD(nvr, cam, 0, false);
        vm_bRestart = true;
    }
    CShmEncAudio::st_AudioInfo* header = pm_pAudio->m_F_p_GetData();
    if (!header)
        return kIdleMs;
    // The extra zero byte guarantees an end even if the codec field is filled completely.
    char name[sizeof header->szCodec + 1] = {};
    std::memcpy(name, header->szCodec, sizeof header->szCodec);   // the writer's text may lack its end
    if (m_sCodec != name) {
        m_sCodec = name;
        if (pm_pDecoder)
            pm_pDecoder->m_S_DeleteSelf(&pm_pDecoder);
        if (m_sCodec == "G726-32")
            pm_pDecoder = new CFfmpegDec_G726(32000);
        else if (m_sCodec == "PCMU")
            pm_pDecoder = new CFfmpegDec_G711(true);
        if (pm_pDecoder)
            ++vm_nDecodersBuilt;
        vm_bRestart = true;
    }
    if (!pm_pDecoder) {
        release();
        // Read the name again after the pause: the stream may have changed its codec.
        m_sCodec.clear();
        return kIdleMs;
    }
    const nsRecord::st_FrameRef* item = pm_pAudio->m_F_p_GetGopNext(vm_bRestart);
    vm_bRestart = false;
    if (!item)
        return kPollMs;
    if (!m_objWave.m_F_n_IsOpen()) {
        // A missing sound card: tried again at most once a second, said once.
        const uint32_t now = dud::platform::tickCountMs();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 is 512 ms. The flag lets the very first attempt through at once.
        if (vm_bOpenTried && now - vm_nLastOpenTry < kOpenRetryMs)
            return kPollMs;
        vm_bOpenTried = true;
        vm_nLastOpenTry = now;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = 8000;
        // 8000 samples a second, one channel of 2 bytes each, make 16000 bytes a second and blocks
        // of 2.
        format.nAvgBytesPerSec = 16000;
        format.nBlockAlign = 2;
        format.wBitsPerSample = 16;
        format.cbSize = 0;
        if (!m_objWave.m_F_n_WaveOpen(&format, 0)) {
            if (!vm_bOpenFailLogged)
                CSFunc::s_S_Debug("DUD: the sound output cannot be opened; live sound stays off until it can");
            vm_bOpenFailLogged = true;
            return kPollMs;
        }
        vm_bOpenFailLogged = false;
    }
    // The ring took the item's header once and checked that copy against its slot.
    const auto* payload = item->pPayload;
    const uint64_t declared = item->stHeader.nLen;
    // An empty item, or one longer than a slot can hold beside its header, is skipped before the
    // length is narrowed to 32 bits. Returning 0 goes on to the next item without a pause.
    if (declared == 0 || declared > uint64_t(CShmEncAudio::vs_nMaxGopSize) - sizeof(nsRecord::st_FrameHeader))
        return 0;
    const int32_t length = int32_t(declared);
    uint8_t* pcm = m_memPcm.m_F_p_GetMemPoint();
    if (!pcm || m_memPcm.m_F_n_GetMemSize() < kPcmBytes)
        pcm = m_memPcm.m_F_p_MemAlloc(kPcmBytes);
    const int32_t bytes = pm_pDecoder->m_F_n_Decoder(payload, length, pcm);
    if (bytes > 0)
        m_objWave.m_S_WavePlay(pcm, uint32_t(bytes));
    return 0;
}

} // namespace dud::console
