#pragma once
// The encoded frame rings of a live camera: the video ring in "VE%03d" (180 slots) and the audio
// ring in "AE%03d" (60 slots). One writer per camera inserts frames; readers in any process
// follow the ring on their own, and tell a restarted stream by the camera record's stream tags
// and parameters.
//
// The writer fills a slot (bytes, length, type, key flag) and then publishes it: the slot's time
// and the ring's newest-slot fields are stored with release order, and readers load them with
// acquire order. The ring holds data written by other processes: a reader checks each slot index
// and that the slot's bytes lie within the data area before handing out a pointer (result 2
// otherwise). A reader that falls a whole ring behind reads overwritten data; it restarts with
// m_F_n_GetNewestFrame. Not copyable (a queue is one reader's or writer's position).

#include <sarnoth/SarnothExport.h>
#include <sarnoth/ShareRecords.h>

#include <cstddef>
#include <cstdint>

namespace MyLib {
class CEnvObj;

// The layout of VIDEO_E_S.
struct VideoRingHead {
    static constexpr int kSlots = 180;
    char Header[100];
    int32_t ProfileId;
    int32_t NewestKey; // -1: none since the writer started
    int32_t Newest;    // -1: none
    uint32_t Offset[kSlots];
    uint32_t Length[kSlots];
    int32_t Type[kSlots];
    uint64_t Time[kSlots];
    uint8_t Key[kSlots];
    uint8_t reserved[4];
};
static_assert(sizeof(VideoRingHead) == 3896);
static_assert(offsetof(VideoRingHead, ProfileId) == 100);
static_assert(offsetof(VideoRingHead, NewestKey) == 104);
static_assert(offsetof(VideoRingHead, Newest) == 108);
static_assert(offsetof(VideoRingHead, Offset) == 112);
static_assert(offsetof(VideoRingHead, Length) == 832);
static_assert(offsetof(VideoRingHead, Type) == 1552);
static_assert(offsetof(VideoRingHead, Time) == 2272);
static_assert(offsetof(VideoRingHead, Key) == 3712);

// The layout of AUDIO_E_S.
struct AudioRingHead {
    static constexpr int kSlots = 60;
    char Header[100];
    int32_t ProfileId;
    int32_t Newest;
    uint32_t Offset[kSlots];
    uint32_t Length[kSlots];
    uint8_t reserved[4];
    uint64_t Time[kSlots];
};
static_assert(sizeof(AudioRingHead) == 1072);
static_assert(offsetof(AudioRingHead, Newest) == 104);
static_assert(offsetof(AudioRingHead, Offset) == 108);
static_assert(offsetof(AudioRingHead, Length) == 348);
static_assert(offsetof(AudioRingHead, Time) == 592);

} // namespace MyLib

class SARNOTH_EXPORT CShareFrameQueue {
public:
    explicit CShareFrameQueue(MyLib::CEnvObj* env);
    ~CShareFrameQueue() { m_S_Clear(); }
    CShareFrameQueue(const CShareFrameQueue&) = delete;
    CShareFrameQueue& operator=(const CShareFrameQueue&) = delete;

    void m_S_Clear();
    // 0 for a negative camera or when the ring cannot be opened; else binds ring and camera
    // record (which may stay null) and returns 1.
    int m_F_n_Init(int camera, bool create);
    // 1 stored; 0 without a ring, with null data or a frame longer than the data area; -1 for
    // length 0.
    int m_F_n_InsertFrame(const unsigned char* data, unsigned long length, uint64_t time, bool key, int type);
    void m_S_SetSpecialHeader(const char* text);
    void m_S_SetProfileId(int id);
    const char* m_F_s_GetSpecialHeader() const;
    int m_F_n_GetProfileId() const;
    // 1 delivered; -1 no newer frame; 2 no stream, a new stream or a damaged slot; 3 no ring or
    // camera record.
    int m_F_n_GetNextFrame(const unsigned char** data, unsigned long* length, uint64_t* time, bool* key);
    // Starts again at the newest key frame.
    int m_F_n_GetNewestFrame(const unsigned char** data, unsigned long* length, uint64_t* time, bool* key);
    // Slot -1: the key frame from which the frames since `from` decode; another slot: the one
    // after it (nothing delivered when it is the newest). The slot delivered, or -1 when there
    // is none (no ring, no key frame within one turn, a damaged slot).
    int m_F_n_GetPeriodFrames(uint64_t from, int slot, const unsigned char** data, unsigned long* length,
                              uint64_t* time, bool* key);
    bool m_F_b_QueueReady() const { return m_pRing != nullptr; }

private:
    bool deliver(int slot, const unsigned char** data, unsigned long* length, uint64_t* time, bool* key) const;
    MyLib::VideoRingHead* head() const;
    uint64_t dataSize() const;

    MyLib::VIDEO_E_S* m_pRing = nullptr;
    MyLib::CAM_INFO_S* m_pCam = nullptr;
    MyLib::CEnvObj* m_pEnv;
    uint8_t m_nCamera = 0;
    int m_nWriteSlot = 0;
    int m_nReadSlot = 0;
    bool m_bFirst = true;
    char m_szTag[7] = {};
    uint32_t m_nParamB = 0;
    uint32_t m_nParamA = 0;
    uint64_t m_nDataSize = 0;
};

class SARNOTH_EXPORT CShareAudioQueue {
public:
    explicit CShareAudioQueue(MyLib::CEnvObj* env);
    ~CShareAudioQueue() { m_S_Clear(); }
    CShareAudioQueue(const CShareAudioQueue&) = delete;
    CShareAudioQueue& operator=(const CShareAudioQueue&) = delete;

    void m_S_Clear();
    // 0 for a negative camera; else binds what can be opened and returns 1.
    int m_F_n_Init(const char* unused, int camera, bool create);
    int m_F_n_InsertFrame(const unsigned char* data, unsigned long length, uint64_t time);
    void m_S_SetSpecialHeader(const char* text);
    void m_S_SetProfileId(int id);
    const char* m_F_s_GetSpecialHeader() const;
    int m_F_n_GetProfileId() const;
    int m_F_n_GetNextFrame(const unsigned char** data, unsigned long* length, uint64_t* time);
    bool m_F_b_QueueReady() const { return m_pRing != nullptr; }

private:
    MyLib::AudioRingHead* head() const;
    bool deliver(int slot, const unsigned char** data, unsigned long* length, uint64_t* time) const;

    char m_szTag[20] = {};
    MyLib::AUDIO_E_S* m_pRing = nullptr;
    long m_nDataSize = 0;
    MyLib::CAM_INFO_S* m_pCam = nullptr;
    MyLib::CEnvObj* m_pEnv;
    uint8_t m_nCamera = 0;
    int m_nWriteSlot = 0;
    int m_nReadSlot = 0;
    bool m_bFirst = true;
};
