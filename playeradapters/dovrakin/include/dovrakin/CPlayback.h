#pragma once
// The console player's playback library: the player family's playback engine over the
// recorders' remote playback protocol, writing into the console play slots (CShmPlayback.h) and
// reporting to its owner. Every public call belongs to the owner's thread.
//
// The engine inside shares no record with a standalone player of the same user: its
// player-family records, the system record included, are private to this process.

#include <dovrakin/CShmPlayback.h>
#include <dovrakin/DovrakinExport.h>

#include <corvanel/CPlayBack.h>
#include <platform/CancelToken.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CEnvObj;
class QObject;

// What a recorder connection was when it closed or could not be made (message 2224).
struct stDef_ConnectionNotice {
    int32_t nConnection = 0;   // the play slot, or -1 for an export or search
    std::string sHost;
    int32_t nPort = 0;
    int32_t nSocket = -1;      // -1: no socket was open
};

// The owner's side of the messages 2024 and 2224. Calls run on the thread of the context object
// handed with the owner; posted ones are queued, sent ones finish before the library goes on.
class DOVRAKIN_EXPORT CPlaybackOwner {
public:
    virtual ~CPlaybackOwner() = default;
    // 2024 / 8 (posted): a text to show (UTF-16).
    virtual void m_S_OnPlaybackText(const std::u16string& text) = 0;
    // 2024 / 9 (sent): the slot, or -1 for an export, has no recording in the span.
    virtual void m_S_OnNoRecording(int slot) = 0;
    // 2024 with any other wParam (posted), as the engine reports it (3: the play reached an end).
    virtual void m_S_OnPlaybackMessage(int wParam, intptr_t lParam) = 0;
    // 2224 (posted): 1 a connection was lost, 2 it could not be made.
    virtual void m_S_OnConnection(int wParam, std::unique_ptr<stDef_ConnectionNotice> notice) = 0;
};

class DOVRAKIN_EXPORT CPlayback {
public:
    using PLAYBACK_CONTROL = MyLib::CPlayBack::PLAYBACK_CONTROL;
    // Control 6's record: slot, dialog, found, start, position, result (the engine's type).
    using stDef_MotionSearch = MyLib::CPlayBack::struct_MOTION_SEARCH;

    static constexpr int vs_nMaxList = 64;

    struct stDef_SetPlayInfo {
        int32_t nChannel = 0;   // cameras in the play list (at most 16 are played)
        CShmPlaybackCamInfo::stDef_Info* pInfo[vs_nMaxList] = {};
        CShmPlaybackCamVideo::st_VideoDecInfo* pVideo[vs_nMaxList] = {};
        CShmPlaybackCamText::stDef_Text* pText[vs_nMaxList] = {};
        CShmPlaybackAudio::stDef_Audio* pAudio = nullptr;
        uint64_t nStartTime = 0;   // ms since 1970 UTC
        uint64_t nEndTime = 0;
        char* pRecordMask = nullptr;   // record kinds wanted
        // The set-up stops at once when it is cancelled; read only during the call.
        dud::platform::CancelToken* pCancel = nullptr;
    };

    // Texts are UTF-8 (folder, name template).
    struct stDef_ConvertToAvi {
        CEnvObj* pEnv = nullptr;
        std::string sFolder;
        uint64_t nStartTime = 0;
        uint64_t nEndTime = 0;
        CShmPlaybackCamInfo::stDef_Info* pCamInfo = nullptr;   // camera number, recorder and port
        char* pRecordMask = nullptr;
        int32_t nAudio = 1;
        int32_t nMaxFileSize = 0x40000000;
        std::atomic<int32_t>* pPercent = nullptr;        // the export's progress; may be null
        // The export stops at once when it is cancelled; read only during the call.
        dud::platform::CancelToken* pCancel = nullptr;
        std::string sNameTemplate;   // "%s-<OriginalName>" filled with the recorder name
    };

    CPlayback();
    ~CPlayback();
    CPlayback(const CPlayback&) = delete;
    CPlayback& operator=(const CPlayback&) = delete;

    // The receiver of the library's messages and the object whose thread runs them (both kept,
    // not owned; set before m_S_SetPlayInfo). Without one the messages are dropped.
    void m_S_SetOwner(CPlaybackOwner* owner, QObject* context);

    // The console environment (its system record: time zone, focused pane, audio source); kept,
    // not owned: it must outlive this object or be replaced (null) first.
    void m_S_SetSysInfo(CEnvObj* env, void* reserved);
    // Builds the slots of the list on the calling thread and connects each to its recorder.
    void m_S_SetPlayInfo(stDef_SetPlayInfo info);
    void m_S_SetControl(PLAYBACK_CONTROL control, void* argument);
    PLAYBACK_CONTROL m_F_n_GetCurState() const;

    uint64_t m_F_n_GetStartTime() const;
    uint64_t m_F_n_GetEndTime() const;
    uint64_t m_F_n_GetPlayTime() const;

    void m_S_SetMaxSlider(int maximum);
    int m_F_n_GetSliderPos() const;
    void m_S_SetSliderPos(int position);
    // The time of a slider position; 0 while nothing is loaded.
    uint64_t m_F_n_GetTmFormSliderPos(int position) const;

    void m_S_SetPlayTime(uint64_t time, bool reload);
    // The start and end of the slot's current recording (either pointer may be null).
    void m_S_GetSelFileTime(int slot, int64_t* start, int64_t* end) const;
    // The slot's camera number; -1 for no such slot.
    int m_F_n_GetCamID(int slot) const;
    // Hands the sequential-search dialog the pictures it asks for.
    void m_S_GetSequentialSeachGOP(void* dialog);

    // Writes one camera's recordings as AVI files; false when nothing was exported.
    bool m_F_b_ConvertToAvi(stDef_ConvertToAvi info);

    // Slots set up by the last m_S_SetPlayInfo (read after it to choose the layout).
    int vm_nChannel = 0;

private:
    class Impl;
    std::unique_ptr<Impl> m_pImpl;
};

static_assert(sizeof(CPlayback::stDef_SetPlayInfo) == 1584);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, pInfo) == 8);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, pVideo) == 520);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, pText) == 1032);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, pAudio) == 1544);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, nStartTime) == 1552);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, pRecordMask) == 1568);
static_assert(offsetof(CPlayback::stDef_SetPlayInfo, pCancel) == 1576);
static_assert(sizeof(CPlayback::stDef_MotionSearch) == 48);
