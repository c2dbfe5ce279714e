#pragma once
// The encoded video ring of one channel: groups of pictures, each opened by a key frame, in a
// fixed number of slots of a named mapping. One writer (the stream writer of the streaming
// service) and any number of readers in other processes; no lock. The writer publishes an entry
// by raising the slot's count, a group by setting the newest slot and every frame by setting the
// last-frame time, each with a release store that readers acquire. Every reader keeps its own
// position in its object. Everything a reader takes from the mapping is checked against the
// slot before use; a reader returns null rather than read outside it.

#include <consoleshared/FrameHeader.h>
#include <consoleshared/HalvernExport.h>

#include <common/CShareMem.h>

#include <cstddef>
#include <cstdint>
#include <string>

class HALVERN_EXPORT CShmEncVideo : public CShareMem {
public:
#pragma pack(push, 1)
    // The ring header at offset 0 of the mapping.
    struct st_VideoInfo {
        char szSpropParameterSets[256];  // NUL-terminated
        uint64_t nProfileLevelId;
        uint64_t nLastFrameTime;         // 0: nothing accepted yet
        int32_t nNewestGop;              // -1 after a reset
        int32_t nOldestGop;              // -1 after a reset
        uint32_t nSpsSize;
        uint32_t nPpsSize;
        uint8_t bySps[256];
        uint8_t byPps[256];
        char szCodec[16];                // "H264", "MP4V-ES", "JPEG"
        int32_t nConnectStat;            // nsDUD::emDef_ConnectStat, written by the recorder object
    };
#pragma pack(pop)

    // One index record per slot, after the header.
    struct st_GopInfo {
        uint32_t nCount;         // entries in the slot
        uint32_t nGopSize;       // bytes used in the slot's data area
        uint32_t nOffset[180];   // each entry's header, from the start of the slot's data area
        uint8_t byType[180];     // emDef_FrameType of each entry
    };

    enum emDef_FrameType { emVal_Frame_SPS = 0, emVal_Frame_PPS = 1, emVal_Frame_I = 2, emVal_Frame_P = 3 };

    static constexpr int vs_nMaxSpsSize = 256;
    static constexpr int vs_nMaxPpsSize = 256;
    static constexpr int vs_nMaxGop = 180;       // entries a slot holds
    static constexpr int vs_nGopNum = 3;         // slots of a main stream
    static constexpr int vs_nGopNum_Sec = 7;     // slots of a sub stream
    static constexpr uint32_t vs_nMaxGopSize_Main = 15116544;
    static constexpr uint32_t vs_nMaxGopSize_Sec = 3628800;
    static constexpr size_t vs_nHeaderSize = 820;
    static constexpr size_t vs_nGopInfoSize = 908;

    // The mapping's size: header, index records and data areas plus 4 spare bytes.
    // (`slotCount`, not `slots`: Qt defines `slots` away in code that includes its headers first.)
    static constexpr int64_t s_F_n_MapSize(int slotCount, uint32_t slotBytes) {
        return (static_cast<int64_t>(slotBytes) + static_cast<int64_t>(vs_nGopInfoSize)) * slotCount + 824;
    }

    CShmEncVideo() = default;
    virtual ~CShmEncVideo() = default;

    // Sets *pp to null (when pp is not null), closes the mapping and frees the object, which
    // must have been made with new.
    virtual void m_S_DeleteSelf(CShmEncVideo** pp) = 0;

    // The ring header, null while unbound.
    st_VideoInfo* m_F_p_GetData() const;
    int m_F_n_GetGopNum() const { return vm_nGopNum; }

    // The published header fields, for every writer and reader in any process: stored with
    // release, loaded with acquire. Loads give -1 (state, slot) or 0 (time) while unbound; stores
    // do nothing then. Only the recorder object stores the connection state
    // (nsDUD::emDef_ConnectStat); the ring's own writer stores the rest.
    void m_S_SetConnectStat(int32_t state);
    int32_t m_F_n_GetConnectStat() const;
    uint64_t m_F_n_GetLastFrameTime() const;
    int32_t m_F_n_GetNewestGop() const;
    uint32_t m_F_n_GetMaxGopSize() const { return vm_nMaxGopSize; }

    // Writer. Zero-fills the mapping (data pages are handed back rather than written) and sets
    // newest and oldest slot to -1; nothing while unbound.
    void m_S_ResetBuf();
    // Stores the SDP's "sprop-parameter-sets=" value (when a CR LF ends it) and its
    // "profile-level-id=" number; nothing while unbound or for a null text.
    void m_S_SetSdp(const char* sdp);
    // Stores the codec name (cut to 15 characters); nothing while unbound.
    void m_S_SetCodecName(const char* name);
    // Adds one frame of `type` (emDef_FrameType; other values are other frames). True when
    // stored; false when unbound or refused, and then the ring is unchanged. A key frame that
    // does not fit, an H.264 key frame without stored SPS and PPS, a frame beyond a slot's room or
    // entry count, a parameter set over 256 bytes or a negative length also sets the drop flag:
    // other frames are refused until the next key frame is accepted.
    bool m_F_n_AddFrame(uint64_t frameTime, const uint8_t* data, int length, int type);
    // One piece of a frame written from several places.
    struct stDef_Part {
        const uint8_t* data;
        size_t length;
    };
    // The same with the frame's bytes gathered from `count` parts, copied straight into the slot.
    bool m_F_n_AddFrameParts(uint64_t frameTime, const stDef_Part* parts, int count, int type);
    // Sets the drop flag: a frame the writer had to leave out breaks the group, so other frames
    // are refused until the next key frame.
    void m_S_DropUntilKeyFrame() { vm_bDropUntilKey = true; }

    // Readers. The next entry for this reader, or null when there is nothing new (or only a
    // damaged entry, which is skipped). `withParamSets` false skips SPS and PPS entries;
    // `jumpToNewest` moves to the newest group as soon as one has begun. A reader whose slot is
    // exhausted resumes at the newest group. The result is this reader's own checked copy of the
    // header (valid until its next read) with a pointer to the payload in the mapping; copy what
    // you keep, the writer reuses the space.
    const nsRecord::st_FrameRef* m_F_p_GetFrameNext(bool withParamSets, bool jumpToNewest);
    // Forgets the position; then the key frame that opens the newest group.
    const nsRecord::st_FrameRef* m_F_p_GetFrameNewestFromI();
    // Moves to the end of the newest group: null until a further entry is written there.
    const nsRecord::st_FrameRef* m_F_p_GetFrameNewest();

protected:
    // Maps the ring `name` with the slot count and size set before; 1, or 0 with null
    // pointers. The ring is not reset; this object's reader position is forgotten.
    int m_F_n_Init(const std::string& name, bool create);

    static constexpr int vs_nFrameHeaderSize = 20;

    int vm_nGopNum = 0;
    uint32_t vm_nMaxGopSize = 0;

private:
    st_VideoInfo* m_F_p_Bound() const;
    st_GopInfo* m_F_p_Gop(int slot) const { return pm_stGopInfo + slot; }
    // The slot's entry count, -1 when it is damaged (above vs_nMaxGop).
    int m_F_n_SlotCount(int slot) const;
    void m_S_Refuse(const char* line);

    st_VideoInfo* pm_stVideoInfo = nullptr;
    st_GopInfo* pm_stGopInfo = nullptr;
    uint8_t* pm_pGopData[vs_nGopNum_Sec] = {};
    bool vm_bDropUntilKey = false;
    nsRecord::st_FrameRef vm_stTaken {};   // the last entry handed out
    int vm_nReadGop = -1;
    int vm_nReadItem = 0;
};

static_assert(sizeof(CShmEncVideo::st_VideoInfo) == 820);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nProfileLevelId) == 256);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nLastFrameTime) == 264);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nNewestGop) == 272);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nOldestGop) == 276);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nSpsSize) == 280);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nPpsSize) == 284);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, bySps) == 288);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, byPps) == 544);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, szCodec) == 800);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nConnectStat) == 816);
static_assert(sizeof(CShmEncVideo::st_GopInfo) == CShmEncVideo::vs_nGopInfoSize);
static_assert(offsetof(CShmEncVideo::st_GopInfo, nOffset) == 8);
static_assert(offsetof(CShmEncVideo::st_GopInfo, byType) == 728);
static_assert(CShmEncVideo::s_F_n_MapSize(3, CShmEncVideo::vs_nMaxGopSize_Main) == 45353180);
static_assert(CShmEncVideo::s_F_n_MapSize(7, CShmEncVideo::vs_nMaxGopSize_Sec) == 25408780);
// The published fields are naturally aligned in the (page-aligned) mapping.
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nLastFrameTime) % 8 == 0);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nNewestGop) % 4 == 0);
static_assert(offsetof(CShmEncVideo::st_VideoInfo, nConnectStat) % 4 == 0);
static_assert(CShmEncVideo::vs_nHeaderSize % alignof(CShmEncVideo::st_GopInfo) == 0);

// The ring of channel (recorder, camera, stream), named "DUD_VENC_%03d%03d%01d".
class HALVERN_EXPORT CShmEncVideo_DUD : public CShmEncVideo {
public:
    // Binds at once unless `recorder` is -1 (then unbound until m_S_Init).
    CShmEncVideo_DUD(int recorder, int camera, int stream, bool create);
    // Stream 1: 7 slots of 3,628,800 bytes; any other stream: 3 slots of 15,116,544 bytes.
    void m_S_Init(int recorder, int camera, int stream, bool create);

    void m_S_DeleteSelf(CShmEncVideo** pp) override;
    virtual void m_S_DeleteSelf(CShmEncVideo_DUD** pp);
};
