#pragma once
// The play slots through which the playback engine hands each of the 16 cameras' picture, text
// and state to the console player, and the engine's sound block. The blocks live in this
// process's memory, not in a named mapping: the recorder password a slot carries never leaves
// the process. m_F_n_Init binds an object to the block of its slot (creating the block, zeroed,
// when asked); every object bound to one slot sees the same block until the process ends, or
// until a test forgets the blocks (forgetPlaybackBlocks).

#include <dovrakin/DovrakinExport.h>

#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/UnalignedField.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace dud::dovrakin {
constexpr int kSlotCount = 16;
// Our own, for a test between cases: every block unmade again, as in a new process (a bind
// without create finds nothing, one with create gets it zeroed). The memory stays, so a pointer
// handed out before still points into a block; nothing may use the blocks meanwhile.
DOVRAKIN_EXPORT void forgetPlaybackBlocks();
}

class DOVRAKIN_EXPORT CShmPlaybackCamInfo {
public:
#pragma pack(push, 1)
    struct stDef_Info {
        uint8_t byKind;             // record kind on show: 1 "R", 2 "M", 3 "A", otherwise "P" (engine)
        uint8_t byShowDate;
        uint8_t byShowTime;
        uint8_t byShowCamera;       // camera number and name
        uint8_t byShowText;         // the slot's text line
        uint8_t byNoVideo;          // nothing to show at the play time (engine)
        uint8_t bySpare[2];
        int32_t nCamera;            // on its recorder, 0-based
        nsDUD::CWideText<65> szCamName;    // engine
        uint8_t byLowBitRate;       // play the camera's second stream
        uint8_t byZoom;             // digital zoom on panes showing this slot
        char szUser[64];
        char szPassword[64];        // plain; stays in this process
        char szAddress[260];        // empty: a slot without a camera
        int32_t nPort;
    };
#pragma pack(pop)

    // 1 when bound to the block of `slot` (0-15), 0 otherwise (no such slot, or no block yet
    // without `create`).
    int m_F_n_Init(int slot, bool create);
    // The slot's record; null while unbound.
    stDef_Info* m_F_p_GetData() const { return m_pInfo; }

private:
    stDef_Info* m_pInfo = nullptr;
};
static_assert(sizeof(CShmPlaybackCamInfo::stDef_Info) == 536);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, byNoVideo) == 5);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, nCamera) == 8);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, szCamName) == 12);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, byLowBitRate) == 142);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, byZoom) == 143);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, szUser) == 144);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, szPassword) == 208);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, szAddress) == 272);
static_assert(offsetof(CShmPlaybackCamInfo::stDef_Info, nPort) == 532);

// The fields of a slot's record that the engine writes while the panes poll them. Each is one
// relaxed atomic access: the flags date nothing (the picture's frame time, published through
// CShmDecVideo, does). Every party that touches them while others may run goes through here.
namespace dud::dovrakin {
inline uint8_t recordKind(const CShmPlaybackCamInfo::stDef_Info& r) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(r.byKind)).load(std::memory_order_relaxed);
}
inline void setRecordKind(CShmPlaybackCamInfo::stDef_Info& r, uint8_t kind) {
    std::atomic_ref<uint8_t>(r.byKind).store(kind, std::memory_order_relaxed);
}
inline bool noVideo(const CShmPlaybackCamInfo::stDef_Info& r) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(r.byNoVideo)).load(std::memory_order_relaxed) != 0;
}
inline void setNoVideo(CShmPlaybackCamInfo::stDef_Info& r, bool noVideo) {
    std::atomic_ref<uint8_t>(r.byNoVideo).store(noVideo ? 1 : 0, std::memory_order_relaxed);
}
} // namespace dud::dovrakin

// The slot's decoded picture: the record of the decoder's pictures, the YV12 pixels after it.
class DOVRAKIN_EXPORT CShmPlaybackCamVideo {
public:
    using st_VideoDecInfo = CShmDecVideo::st_VideoDecInfo;
    // Room for the largest picture the decoders give.
    static constexpr int vs_nPictureBytes = CShmDecVideo::vs_nPictureSize_Main;

    int m_F_n_Init(int slot, bool create);
    st_VideoDecInfo* m_F_p_GetData() const { return m_pInfo; }
    // The pixels after the record (vs_nPictureBytes of them); null while unbound.
    uint8_t* m_F_p_GetPixels() const;
    // A picture is there when its time, width and height are all set.
    bool m_F_b_HasPicture() const;

private:
    st_VideoDecInfo* m_pInfo = nullptr;
};
static_assert(sizeof(CShmPlaybackCamVideo::st_VideoDecInfo) == 48);
static_assert(offsetof(CShmPlaybackCamVideo::st_VideoDecInfo, stBmpInfo) == 8);

class DOVRAKIN_EXPORT CShmPlaybackCamText {
public:
#pragma pack(push, 1)
    struct stDef_Text {
        uint8_t byReserved[16];
        nsDUD::CWideText<256> szText;      // NUL-terminated
    };
#pragma pack(pop)

    int m_F_n_Init(int slot, bool create);
    stDef_Text* m_F_p_GetData() const { return m_pText; }

private:
    stDef_Text* m_pText = nullptr;
};
static_assert(offsetof(CShmPlaybackCamText::stDef_Text, szText) == 16);
static_assert(sizeof(CShmPlaybackCamText::stDef_Text) == 16 + 512);

// The engine's sound block: the player only hands its address over.
class DOVRAKIN_EXPORT CShmPlaybackAudio {
public:
    struct stDef_Audio {
        uint8_t byData[4096];
    };

    // One block per process; 0 without `create` before anyone made it.
    int m_F_n_Init(bool create);
    stDef_Audio* m_F_p_GetData() const { return m_pAudio; }

private:
    stDef_Audio* m_pAudio = nullptr;
};
