#include <consoleshared/CShmEncVideo.h>

#include "ShmAtomic.h"

#include <platform/Debug.h>

#include <climits>
#include <cstdio>
#include <cstring>

using namespace dud::consoleshared::internal;
using nsRecord::st_FrameHeader;

namespace {

constexpr size_t kLastTime = offsetof(CShmEncVideo::st_VideoInfo, nLastFrameTime);
constexpr size_t kNewest = offsetof(CShmEncVideo::st_VideoInfo, nNewestGop);

constexpr size_t kConnectStat = offsetof(CShmEncVideo::st_VideoInfo, nConnectStat);

// Every entry of a slot's data area starts with its frame header.
constexpr uint64_t kEntryHeader = sizeof(st_FrameHeader);

uint64_t lastTime(CShmEncVideo::st_VideoInfo* h) { return loadAcquire(fieldAt<uint64_t>(h, kLastTime)); }
int32_t newestGop(CShmEncVideo::st_VideoInfo* h) { return loadAcquire(fieldAt<int32_t>(h, kNewest)); }

// A stored parameter-set length; anything beyond its area counts as none.
uint32_t storedLength(uint32_t n, int max) { return n <= static_cast<uint32_t>(max) ? n : 0; }

} // namespace

CShmEncVideo::st_VideoInfo* CShmEncVideo::m_F_p_Bound() const {
    // The pointers are only good while the view they were made from is still the one held.
    return pm_stVideoInfo && pm_stVideoInfo == m_F_p_GetView() ? pm_stVideoInfo : nullptr;
}

CShmEncVideo::st_VideoInfo* CShmEncVideo::m_F_p_GetData() const { return m_F_p_Bound(); }

int CShmEncVideo::m_F_n_Init(const std::string& name, bool create) {
    pm_stVideoInfo = nullptr;
    pm_stGopInfo = nullptr;
    std::memset(pm_pGopData, 0, sizeof(pm_pGopData));
    vm_nReadGop = -1;
    vm_nReadItem = 0;
    const int64_t size = s_F_n_MapSize(vm_nGopNum, vm_nMaxGopSize);
    if (vm_nGopNum < 1 || vm_nGopNum > vs_nGopNum_Sec || vm_nMaxGopSize == 0 || size > INT32_MAX ||
        !m_F_n_OpenShareMem(name, static_cast<int32_t>(size), create))
        return 0;
    auto* base = static_cast<uint8_t*>(m_F_p_GetView());
    pm_stVideoInfo = reinterpret_cast<st_VideoInfo*>(base);
    pm_stGopInfo = reinterpret_cast<st_GopInfo*>(base + vs_nHeaderSize);
    uint8_t* data = base + vs_nHeaderSize + vs_nGopInfoSize * static_cast<size_t>(vm_nGopNum);
    for (int i = 0; i < vm_nGopNum; ++i)
        pm_pGopData[i] = data + static_cast<size_t>(i) * vm_nMaxGopSize;
    return 1;
}

void CShmEncVideo::m_S_ResetBuf() {
    st_VideoInfo* h = m_F_p_Bound();
    if (!h)
        return;
    // Readers stop first; then the whole mapping reads as zeros.
    storeRelease(fieldAt<uint64_t>(h, kLastTime), uint64_t{0});
    m_S_ZeroMem();
    storeRelease(fieldAt<int32_t>(h, kNewest), int32_t{-1});
    h->nOldestGop = -1;
}

void CShmEncVideo::m_S_SetSdp(const char* sdp) {
    st_VideoInfo* h = m_F_p_Bound();
    if (!h || !sdp)
        return;
    const std::string text(sdp);
    static const std::string sprop = "sprop-parameter-sets=";
    const size_t at = text.find(sprop);
    if (at != std::string::npos) {
        const size_t from = at + sprop.size();
        const size_t end = text.find("\r\n", from);
        if (end != std::string::npos && end > from) {
            const size_t n = std::min<size_t>(end - from, sizeof(h->szSpropParameterSets) - 1);
            std::memcpy(h->szSpropParameterSets, text.data() + from, n);
            h->szSpropParameterSets[n] = '\0';
        }
    }
    static const std::string profile = "profile-level-id=";
    const size_t p = text.find(profile);
    if (p != std::string::npos) {
        uint64_t v = 0;
        for (size_t i = p + profile.size(); i < text.size(); ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        h->nProfileLevelId = v;
    }
}

void CShmEncVideo::m_S_SetCodecName(const char* name) {
    st_VideoInfo* h = m_F_p_Bound();
    if (!h || !name)
        return;
    char codec[sizeof(h->szCodec)] = {};
    std::strncpy(codec, name, sizeof(codec) - 1);
    std::memcpy(h->szCodec, codec, sizeof(codec));
}

void CShmEncVideo::m_S_Refuse(const char* line) {
    if (line)
        dud::platform::debugLine(line);
    vm_bDropUntilKey = true;
}

int CShmEncVideo::m_F_n_SlotCount(int slot) const {
    const uint32_t n = loadAcquire(&m_F_p_Gop(slot)->nCount);
    return n <= static_cast<uint32_t>(vs_nMaxGop) ? static_cast<int>(n) : -1;
}

bool CShmEncVideo::m_F_n_AddFrame(uint64_t frameTime, const uint8_t* data, int length, int type) {
    if (length < 0 || (length > 0 && !data)) {
        if (!m_F_p_Bound())
            return false;
        char line[256];
        std::snprintf(line, sizeof(line), "%s: frame of type %d with length %d refused", m_F_s_GetName().c_str(),
                      type, length);
        m_S_Refuse(line);
        return false;
    }
    const stDef_Part part {data, static_cast<size_t>(length)};
    return m_F_n_AddFrameParts(frameTime, &part, 1, type);
}

bool CShmEncVideo::m_F_n_AddFrameParts(uint64_t frameTime, const stDef_Part* parts, int partCount, int type) {
    st_VideoInfo* h = m_F_p_Bound();
    if (!h)
        return false;
    char line[256];
    const char* name = m_F_s_GetName().c_str();
    uint64_t total = partCount < 0 || (partCount > 0 && !parts) ? UINT64_MAX : 0;
    for (int i = 0; i < partCount && total != UINT64_MAX; ++i)
        total = parts[i].length > INT32_MAX || (parts[i].length > 0 && !parts[i].data) ? UINT64_MAX
                                                                                       : total + parts[i].length;
    if (total > static_cast<uint64_t>(INT32_MAX)) {
        std::snprintf(line, sizeof(line), "%s: frame of type %d in %d parts refused", name, type, partCount);
        m_S_Refuse(line);
        return false;
    }
    const auto n = static_cast<uint32_t>(total);
    // The parts one after the other at `to`.
    auto copyParts = [&](uint8_t* to) {
        for (int i = 0; i < partCount; ++i) {
            if (parts[i].length) {
                std::memcpy(to, parts[i].data, parts[i].length);
                to += parts[i].length;
            }
        }
    };

    if (type == emVal_Frame_SPS || type == emVal_Frame_PPS) {
        const int max = type == emVal_Frame_SPS ? vs_nMaxSpsSize : vs_nMaxPpsSize;
        if (n > static_cast<uint32_t>(max)) {
            std::snprintf(line, sizeof(line), "%s: parameter set of %d bytes > %d", name, static_cast<int>(n), max);
            m_S_Refuse(line);
            return false;
        }
        uint8_t* area = type == emVal_Frame_SPS ? h->bySps : h->byPps;
        copyParts(area);
        if (type == emVal_Frame_SPS) {
            h->nSpsSize = n;
            h->nPpsSize = 0;
        } else {
            h->nPpsSize = n;
        }
        return true;
    }

    if (type != emVal_Frame_I && lastTime(h) == 0)
        return false;

    const int32_t newest = newestGop(h);
    if (type == emVal_Frame_I) {
        const uint32_t sps = storedLength(h->nSpsSize, vs_nMaxSpsSize);
        const uint32_t pps = storedLength(h->nPpsSize, vs_nMaxPpsSize);
        const bool h264 = std::memcmp(h->szCodec, "H264", 5) == 0;
        if (h264 && (sps == 0 || pps == 0)) {
            m_S_Refuse(nullptr);
            return false;
        }
        const uint64_t need = kEntryHeader + n + (sps ? kEntryHeader + sps : 0) + (pps ? kEntryHeader + pps : 0);
        if (need > vm_nMaxGopSize) {
            std::snprintf(line, sizeof(line), "%s:emVal_Frame_I vl_nNeedBuf(%llu) > vm_nMaxGopSize(%u)",
                          name, static_cast<unsigned long long>(need), vm_nMaxGopSize);
            m_S_Refuse(line);
            return false;
        }
        const int slot = newest >= 0 && newest + 1 < vm_nGopNum ? newest + 1 : 0;
        st_GopInfo* g = m_F_p_Gop(slot);
        storeRelease(&g->nCount, uint32_t{0});
        std::memset(g, 0, sizeof(*g));
        uint8_t* area = pm_pGopData[slot];
        uint32_t count = 0, used = 0;
        auto put = [&](uint8_t kind, uint64_t time, uint32_t flags, const uint8_t* bytes, uint32_t len) {
            const st_FrameHeader fh{len, time, flags};
            std::memcpy(area + used, &fh, sizeof(fh));
            if (!bytes)
                copyParts(area + used + sizeof(fh));
            else if (len)
                std::memcpy(area + used + sizeof(fh), bytes, len);
            g->nOffset[count] = used;
            g->byType[count] = kind;
            used += static_cast<uint32_t>(sizeof(fh)) + len;
            ++count;
        };
        const uint32_t psFlag = h264 ? nsRecord::emFlag_ParamSets : 0;
        if (sps)
            put(emVal_Frame_SPS, frameTime - 2, psFlag, h->bySps, sps);
        if (pps)
            put(emVal_Frame_PPS, frameTime - 1, psFlag, h->byPps, pps);
        put(emVal_Frame_I, frameTime,
            nsRecord::emFlag_KeyFrame | psFlag | (((sps + pps) & 0xFFFFu) << 16), nullptr, n);
        g->nGopSize = used;
        storeRelease(&g->nCount, count);
        storeRelease(fieldAt<int32_t>(h, kNewest), int32_t{slot});
        // The oldest slot follows the system's rule; no reader relies on it.
        int32_t oldest = h->nOldestGop;
        if (oldest == slot)
            oldest = oldest + 1 >= vm_nGopNum ? 0 : oldest + 1;
        else if (oldest < 0 && slot > 0)
            oldest = slot;
        h->nOldestGop = oldest;
        vm_bDropUntilKey = false;
        storeRelease(fieldAt<uint64_t>(h, kLastTime), frameTime);
        return true;
    }

    if (vm_bDropUntilKey || newest < 0 || newest >= vm_nGopNum)
        return false;
    st_GopInfo* g = m_F_p_Gop(newest);
    const uint32_t count = loadRelaxed(&g->nCount);
    if (count >= static_cast<uint32_t>(vs_nMaxGop)) {
        std::snprintf(line, sizeof(line), "%s: group of %u entries has no room for another", name, count);
        m_S_Refuse(line);
        return false;
    }
    const uint32_t used = g->nGopSize;
    if (used > vm_nMaxGopSize || uint64_t{used} + kEntryHeader + n > vm_nMaxGopSize) {
        std::snprintf(line, sizeof(line),
                      "pm_stGopInfo[vl_nCurItem].nGopSize(%u) + vl_nNeedSize{%llu} > vm_nMaxGopSize(%u)",
                      used, static_cast<unsigned long long>(kEntryHeader + n), vm_nMaxGopSize);
        m_S_Refuse(line);
        return false;
    }
    uint8_t* at = pm_pGopData[newest] + used;
    const st_FrameHeader fh{n, frameTime, 0};
    std::memcpy(at, &fh, sizeof(fh));
    copyParts(at + sizeof(fh));
    g->nOffset[count] = used;
    g->byType[count] = emVal_Frame_P;
    g->nGopSize = used + static_cast<uint32_t>(sizeof(fh)) + n;
    storeRelease(&g->nCount, count + 1);
    storeRelease(fieldAt<uint64_t>(h, kLastTime), frameTime);
    return true;
}

const nsRecord::st_FrameRef* CShmEncVideo::m_F_p_GetFrameNext(bool withParamSets, bool jumpToNewest) {
    st_VideoInfo* h = m_F_p_Bound();
    if (!h || lastTime(h) == 0)
        return nullptr;
    const int32_t newest = newestGop(h);
    const bool newestValid = newest >= 0 && newest < vm_nGopNum;
    if (vm_nReadGop == -1 || (jumpToNewest && vm_nReadGop != newest)) {
        if (!newestValid)
            return nullptr;
        vm_nReadGop = newest;
        vm_nReadItem = 0;
    }
    int count = m_F_n_SlotCount(vm_nReadGop);
    if (vm_nReadItem == -1 && count >= 0) {
        vm_nReadItem = count;
    } else if (count < 0 || vm_nReadItem >= count) {
        if (vm_nReadGop == newest) {
            // Exhausted: nothing new. Past the count: the slot was reused under this reader,
            // so the group now in it is read from its start.
            if (count < 0 || vm_nReadItem == count)
                return nullptr;
            vm_nReadItem = 0;
        } else {
            if (!newestValid)
                return nullptr;
            vm_nReadGop = newest;
            vm_nReadItem = 0;
            count = m_F_n_SlotCount(newest);
            if (count < 0)
                return nullptr;
        }
    }
    const st_GopInfo* g = m_F_p_Gop(vm_nReadGop);
    if (!withParamSets)
        while (vm_nReadItem < count && g->byType[vm_nReadItem] < emVal_Frame_I)
            ++vm_nReadItem;
    if (vm_nReadItem >= count)
        return nullptr;
    const uint32_t offset = loadRelaxed(&g->nOffset[vm_nReadItem++]);
    if (offset > vm_nMaxGopSize || vm_nMaxGopSize - offset < sizeof(st_FrameHeader))
        return nullptr;
    // The header is read once: the writer may change it under us, so the checked copy is the
    // only length anyone uses.
    const uint8_t* at = pm_pGopData[vm_nReadGop] + offset;
    std::memcpy(&vm_stTaken.stHeader, at, sizeof(st_FrameHeader));
    if (vm_stTaken.stHeader.nLen > vm_nMaxGopSize - offset - sizeof(st_FrameHeader))
        return nullptr;
    vm_stTaken.pPayload = at + sizeof(st_FrameHeader);
    return &vm_stTaken;
}

const nsRecord::st_FrameRef* CShmEncVideo::m_F_p_GetFrameNewestFromI() {
    vm_nReadGop = -1;
    vm_nReadItem = 0;
    return m_F_p_GetFrameNext(false, false);
}

const nsRecord::st_FrameRef* CShmEncVideo::m_F_p_GetFrameNewest() {
    st_VideoInfo* h = m_F_p_Bound();
    if (!h)
        return nullptr;
    vm_nReadGop = newestGop(h);
    if (vm_nReadGop < -1 || vm_nReadGop >= vm_nGopNum)
        vm_nReadGop = -1;
    vm_nReadItem = -1;
    return m_F_p_GetFrameNext(false, false);
}

CShmEncVideo_DUD::CShmEncVideo_DUD(int recorder, int camera, int stream, bool create) {
    if (recorder != -1)
        m_S_Init(recorder, camera, stream, create);
}

void CShmEncVideo_DUD::m_S_Init(int recorder, int camera, int stream, bool create) {
    if (stream == 1) {
        vm_nGopNum = vs_nGopNum_Sec;
        vm_nMaxGopSize = vs_nMaxGopSize_Sec;
    } else {
        vm_nGopNum = vs_nGopNum;
        vm_nMaxGopSize = vs_nMaxGopSize_Main;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "DUD_VENC_%03d%03d%01d", recorder, camera, stream);
    m_F_n_Init(name, create);
}

void CShmEncVideo_DUD::m_S_DeleteSelf(CShmEncVideo** pp) {
    if (pp)
        *pp = nullptr;
    m_S_CloseSM();
    delete this;
}

void CShmEncVideo_DUD::m_S_DeleteSelf(CShmEncVideo_DUD** pp) {
    if (pp)
        *pp = nullptr;
    m_S_CloseSM();
    delete this;
}

void CShmEncVideo::m_S_SetConnectStat(int32_t state) {
    if (st_VideoInfo* h = m_F_p_Bound())
        storeRelease(fieldAt<int32_t>(h, kConnectStat), state);
}

int32_t CShmEncVideo::m_F_n_GetConnectStat() const {
    st_VideoInfo* h = m_F_p_Bound();
    return h ? loadAcquire(fieldAt<int32_t>(h, kConnectStat)) : -1;
}

uint64_t CShmEncVideo::m_F_n_GetLastFrameTime() const {
    st_VideoInfo* h = m_F_p_Bound();
    return h ? lastTime(h) : 0;
}

int32_t CShmEncVideo::m_F_n_GetNewestGop() const {
    st_VideoInfo* h = m_F_p_Bound();
    return h ? newestGop(h) : -1;
}
