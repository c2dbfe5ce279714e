#pragma once
// The encoded audio ring of one camera: ten items, each a frame header followed by the payloads
// of one or more audio frames. One writer, any number of readers; an item becomes readable only
// when the writer has opened the next one (release stores of the item indexes and the last
// time, acquired by readers). Every reader keeps its own cursor in its object.

#include <consoleshared/FrameHeader.h>
#include <consoleshared/HalvernExport.h>

#include <common/CShareMem.h>

#include <cstddef>
#include <cstdint>
#include <string>

class HALVERN_EXPORT CShmEncAudio : public CShareMem {
public:
    static constexpr int vs_nMaxGop = 10;         // items
    static constexpr int vs_nMaxGopSize = 1620;   // bytes an item holds, its header included
    static constexpr int vs_nMaxFrameSize = 1600; // payload bytes one frame may have
    static constexpr int vs_nMapSize = 16400;

    struct st_AudioInfo {
        int32_t nNewestGop;          // the item being filled (-1 after a reset)
        int32_t nLastGop;            // the last complete item (-1 after a reset)
        char szCodec[16];            // "G726-32", "PCMU", ...
        uint64_t nLastTime;          // 0: no data yet
        uint64_t nGopTime[10];       // start time of each item
        uint64_t nGopUsed[10];       // bytes used in each item, its header included
        uint8_t byGop[10][1620];
    };

    CShmEncAudio() = default;
    virtual ~CShmEncAudio() = default;

    // Sets *pp to null (when pp is not null), closes the mapping and frees the object.
    virtual void m_S_DeleteSelf(CShmEncAudio** pp) = 0;

    // The ring header, null while unbound.
    st_AudioInfo* m_F_p_GetData() const;
    // The newest item as a reader sees it (acquire); -1 while unbound or after a reset.
    int32_t m_F_n_GetNewestGop() const;

    // Writer. Zero-fills the mapping and sets both item indexes to -1.
    void m_S_ResetBuf();
    // Stores the codec name (cut to 15 characters); nothing while unbound.
    void m_S_SetCodecName(const char* name);
    // Appends a frame to the item being filled, or opens the next item when it would not fit.
    // False when unbound or when the frame is longer than 1600 bytes (then nothing changes).
    // A ring that was never reset starts at item 0 with a header like a reset one.
    bool m_F_n_Add(uint64_t frameTime, const uint8_t* data, int length);

    // Readers: the next complete item for this reader (the last complete one after `restart` or
    // a fresh bind), or null when there is nothing new or the item is damaged. The result is this
    // reader's own checked copy of the item's header (valid until its next read) with a pointer
    // to the payload in the mapping.
    const nsRecord::st_FrameRef* m_F_p_GetGopNext(bool restart);
    // Moves this reader to the last complete item and returns it, or null.
    const nsRecord::st_FrameRef* m_F_p_GetGopNewest();

protected:
    // Maps `name` + "_AE"; 1, or 0 with a null header pointer. Not reset; the cursor is forgotten.
    int m_F_n_Init(const std::string& name, bool create);

    static constexpr int vs_nFrameHeaderSize = 20;

private:
    st_AudioInfo* m_F_p_Bound() const;
    const nsRecord::st_FrameRef* m_F_p_Item(st_AudioInfo* h, int item);
    // The last complete item (-1 for none yet), or -2 when unbound, empty or damaged.
    int m_F_n_LastComplete() const;

    st_AudioInfo* pm_stAudioInfo = nullptr;
    uint8_t* pm_pGop[vs_nMaxGop] = {};
    int vm_nReadGop = -1;
    nsRecord::st_FrameRef vm_stTaken {};   // the last item handed out
};

static_assert(offsetof(CShmEncAudio::st_AudioInfo, nLastGop) == 4);
static_assert(offsetof(CShmEncAudio::st_AudioInfo, szCodec) == 8);
static_assert(offsetof(CShmEncAudio::st_AudioInfo, nLastTime) == 24);
static_assert(offsetof(CShmEncAudio::st_AudioInfo, nGopTime) == 32);
static_assert(offsetof(CShmEncAudio::st_AudioInfo, nGopUsed) == 112);
static_assert(offsetof(CShmEncAudio::st_AudioInfo, byGop) == 192);
static_assert(sizeof(CShmEncAudio::st_AudioInfo) == 16392);
static_assert(sizeof(CShmEncAudio::st_AudioInfo) + 8 == CShmEncAudio::vs_nMapSize);

// The audio ring of (recorder, camera, stream), named "DUD_AENC_%03d%03d%01d_AE".
class HALVERN_EXPORT CShmEncAudio_DUD : public CShmEncAudio {
public:
    // Binds at once unless `recorder` is -1 (then unbound until m_S_Init).
    CShmEncAudio_DUD(int recorder, int camera, int stream, bool create);
    void m_S_Init(int recorder, int camera, int stream, bool create);
    int m_F_n_GetNVR() const { return m_nNvr; }
    int m_F_n_GetCam() const { return m_nCam; }

    void m_S_DeleteSelf(CShmEncAudio** pp) override;
    void m_S_DeleteSelf(CShmEncAudio_DUD** pp);

private:
    int m_nNvr = -1;
    int m_nCam = -1;
};
