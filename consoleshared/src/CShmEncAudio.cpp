#include <consoleshared/CShmEncAudio.h>

#include "ShmAtomic.h"

#include <platform/Debug.h>

#include <cstdio>
#include <cstring>

using namespace dud::consoleshared::internal;
using nsRecord::st_FrameHeader;

CShmEncAudio::st_AudioInfo* CShmEncAudio::m_F_p_Bound() const {
    return pm_stAudioInfo && pm_stAudioInfo == m_F_p_GetView() ? pm_stAudioInfo : nullptr;
}

CShmEncAudio::st_AudioInfo* CShmEncAudio::m_F_p_GetData() const { return m_F_p_Bound(); }

int CShmEncAudio::m_F_n_Init(const std::string& name, bool create) {
    pm_stAudioInfo = nullptr;
    std::memset(pm_pGop, 0, sizeof(pm_pGop));
    vm_nReadGop = -1;
    if (!m_F_n_OpenShareMem(name + "_AE", vs_nMapSize, create))
        return 0;
    pm_stAudioInfo = static_cast<st_AudioInfo*>(m_F_p_GetView());
    for (int i = 0; i < vs_nMaxGop; ++i)
        pm_pGop[i] = pm_stAudioInfo->byGop[i];
    return 1;
}

void CShmEncAudio::m_S_ResetBuf() {
    st_AudioInfo* h = m_F_p_Bound();
    if (!h)
        return;
    storeRelease(&h->nLastTime, uint64_t{0});
    m_S_ZeroMem();
    storeRelease(&h->nNewestGop, int32_t{-1});
    storeRelease(&h->nLastGop, int32_t{-1});
}

void CShmEncAudio::m_S_SetCodecName(const char* name) {
    st_AudioInfo* h = m_F_p_Bound();
    if (!h || !name)
        return;
    char codec[sizeof(h->szCodec)] = {};
    std::strncpy(codec, name, sizeof(codec) - 1);
    std::memcpy(h->szCodec, codec, sizeof(codec));
}

bool CShmEncAudio::m_F_n_Add(uint64_t frameTime, const uint8_t* data, int length) {
    st_AudioInfo* h = m_F_p_Bound();
    if (!h)
        return false;
    if (length < 0 || length > vs_nMaxFrameSize || (length > 0 && !data)) {
        char line[160];
        std::snprintf(line, sizeof(line), "%s: audio frame of %d bytes refused (at most %d)",
                      m_F_s_GetName().c_str(), length, vs_nMaxFrameSize);
        dud::platform::debugLine(line);
        return false;
    }
    const auto n = static_cast<uint64_t>(length);
    int32_t newest = loadRelaxed(&h->nNewestGop);
    // Nothing written since the mapping was made: start as after a reset, so that no payload
    // is ever appended to an item without a header.
    if (loadRelaxed(&h->nLastTime) == 0 || newest < -1 || newest >= vs_nMaxGop)
        newest = -1;

    if (newest >= 0) {
        const uint64_t used = h->nGopUsed[newest];
        if (used >= sizeof(st_FrameHeader) && used <= static_cast<uint64_t>(vs_nMaxGopSize) &&
            used + n <= static_cast<uint64_t>(vs_nMaxGopSize)) {
            uint8_t* item = pm_pGop[newest];
            if (n)
                std::memcpy(item + used, data, n);
            h->nGopUsed[newest] = used + n;
            st_FrameHeader fh;
            std::memcpy(&fh, item, sizeof(fh));
            fh.nLen += n;
            std::memcpy(item, &fh, sizeof(fh));
            storeRelease(&h->nLastTime, frameTime);
            return true;
        }
    }

    const int32_t next = newest + 1 >= vs_nMaxGop ? 0 : newest + 1;
    uint8_t* item = pm_pGop[next];
    h->nGopUsed[next] = 0;
    h->nGopTime[next] = frameTime;
    const st_FrameHeader fh{n, frameTime, nsRecord::emFlag_KeyFrame};
    std::memcpy(item, &fh, sizeof(fh));
    if (n)
        std::memcpy(item + sizeof(fh), data, n);
    h->nGopUsed[next] = sizeof(fh) + n;
    storeRelease(&h->nLastGop, newest);
    storeRelease(&h->nNewestGop, next);
    storeRelease(&h->nLastTime, frameTime);
    return true;
}

const nsRecord::st_FrameRef* CShmEncAudio::m_F_p_Item(st_AudioInfo* h, int item) {
    if (item < 0 || item >= vs_nMaxGop)
        return nullptr;
    // Each field is read once: the writer may change them under us.
    const uint64_t used = loadRelaxed(&h->nGopUsed[item]);
    std::memcpy(&vm_stTaken.stHeader, pm_pGop[item], sizeof(st_FrameHeader));
    if (used < sizeof(st_FrameHeader) || used > static_cast<uint64_t>(vs_nMaxGopSize) ||
        vm_stTaken.stHeader.nLen > used - sizeof(st_FrameHeader))
        return nullptr;
    vm_stTaken.pPayload = pm_pGop[item] + sizeof(st_FrameHeader);
    return &vm_stTaken;
}

int CShmEncAudio::m_F_n_LastComplete() const {
    st_AudioInfo* h = m_F_p_Bound();
    if (!h || loadAcquire(&h->nLastTime) == 0)
        return -2;
    const int32_t last = loadAcquire(&h->nLastGop);
    return last >= -1 && last < vs_nMaxGop ? last : -2;
}

const nsRecord::st_FrameRef* CShmEncAudio::m_F_p_GetGopNext(bool restart) {
    const int last = m_F_n_LastComplete();
    if (last < -1)
        return nullptr;
    if (vm_nReadGop == -1 || restart) {
        vm_nReadGop = last;
    } else {
        if (vm_nReadGop == last)
            return nullptr;
        vm_nReadGop = vm_nReadGop + 1 >= vs_nMaxGop ? 0 : vm_nReadGop + 1;
    }
    return m_F_p_Item(pm_stAudioInfo, vm_nReadGop);
}

const nsRecord::st_FrameRef* CShmEncAudio::m_F_p_GetGopNewest() {
    vm_nReadGop = -1;
    const int last = m_F_n_LastComplete();
    if (last < -1)
        return nullptr;
    vm_nReadGop = last;
    return m_F_p_Item(pm_stAudioInfo, last);
}

CShmEncAudio_DUD::CShmEncAudio_DUD(int recorder, int camera, int stream, bool create) {
    if (recorder != -1)
        m_S_Init(recorder, camera, stream, create);
}

void CShmEncAudio_DUD::m_S_Init(int recorder, int camera, int stream, bool create) {
    m_nNvr = recorder;
    m_nCam = camera;
    char name[64];
    std::snprintf(name, sizeof(name), "DUD_AENC_%03d%03d%01d", recorder, camera, stream);
    m_F_n_Init(name, create);
}

void CShmEncAudio_DUD::m_S_DeleteSelf(CShmEncAudio** pp) {
    if (pp)
        *pp = nullptr;
    m_S_CloseSM();
    delete this;
}

void CShmEncAudio_DUD::m_S_DeleteSelf(CShmEncAudio_DUD** pp) {
    if (pp)
        *pp = nullptr;
    m_S_CloseSM();
    delete this;
}

int32_t CShmEncAudio::m_F_n_GetNewestGop() const {
    st_AudioInfo* h = m_F_p_Bound();
    return h ? loadAcquire(&h->nNewestGop) : -1;
}
