#pragma once
// The playback engine: plays up to 16 recorded channels side by side between two times on one
// common play clock, each play slot with a loader thread, and writes every slot's picture, text and
// the selected slot's sound through its slot output. Driven by control codes from one caller
// thread; reports through message 2024 (PlaybackNotify.h).
//
// Threads: every public operation belongs to the caller's thread. Engine threads (the clock, one
// loader per slot, a motion thread per slot searching motion, and the pacer's shared threads, at
// most one per processor, that run the slots' presenter passes) are stopped cooperatively and
// joined before any control changes the range, speed or slots; a thread is never killed.

#include <corvanel/CorvanelExport.h>
#include <corvanel/PlaybackPorts.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace dud::corvanel::internal {
class SlotPacer;
}
namespace dud::drumlet {
class PathSnapshot;
}

namespace MyLib {

class CEnvObj;
class CPlayBackChild;
struct SYS_INFO_S;
struct PB_INFO_S;
struct VIDEO_D_S;
struct TEXT_S;
struct AUDIO_D_S;

class CORVANEL_EXPORT CPlayBack {
public:
    enum PLAYBACK_CONTROL : int32_t {
        PBC_BACK = 0,    // argument: double* speed (positive)
        PBC_PLAY = 1,    // argument: double* speed
        PBC_PAUSE = 2,
        PBC_STOP = 3,    // pause and return to the range start
        PBC_PRE = 4,     // previous frame (one slot) or second (several)
        PBC_NEXT = 5,
        PBC_MOTION = 6,  // argument: struct_MOTION_SEARCH*
    };

    // Owned by the caller, kept by the engine for a whole motion search.
    struct struct_MOTION_SEARCH {
        int32_t slot;
        void* dialog;
        bool stepFirst;
        uint64_t start;
        uint64_t current;   // engine: before each test
        uint64_t found;     // engine: on a hit
    };

    static constexpr int kMaxSlots = 16;
    static constexpr uint64_t kNone = ~0ull;

    CPlayBack();
    virtual ~CPlayBack();
    CPlayBack(const CPlayBack&) = delete;
    CPlayBack& operator=(const CPlayBack&) = delete;

    // Binds the environment (kept, not owned) and takes a snapshot of the recording roots the
    // record names now (null: none); the caller may change or free its record afterwards.
    void m_S_SetSysInfo(CEnvObj* env, MyDef::st_PB_PathInfo* paths);
    // Replaces the recording roots with another snapshot (null: none); any thread. Slots already
    // set up and a running export keep the roots they were made with; every later set-up,
    // export and search reads the new ones.
    void m_S_SetPaths(std::shared_ptr<const dud::drumlet::PathSnapshot> paths);
    // Replaces the local implementations (before set-up): the recording source maker, the
    // notification target and the clock.
    void m_S_SetPorts(dud::corvanel::SourceFactory sources, std::shared_ptr<dud::corvanel::Notifier> notifier,
                      std::shared_ptr<dud::corvanel::EngineClock> clock);

    // Builds n slots over the shared records and narrows the range to their recordings. The
    // set-up stops early once `keepGoing` (null: never) turns false on another thread.
    void m_S_SetPlayInfo(int n, PB_INFO_S** info, VIDEO_D_S** video, TEXT_S** text, uint64_t start, uint64_t end,
                         char* typeMask, const std::atomic<bool>* keepGoing);
    // The same over outputs of the caller's own.
    void m_S_SetPlayInfo(std::vector<std::unique_ptr<dud::corvanel::SlotOutput>> outputs, uint64_t start,
                         uint64_t end, char* typeMask, const std::atomic<bool>* keepGoing);

    void m_S_SetControl(PLAYBACK_CONTROL code, void* argument);
    PLAYBACK_CONTROL m_F_n_GetCurState() const { return static_cast<PLAYBACK_CONTROL>(m_nState.load()); }
    void m_S_SetPlayTime(uint64_t time, bool reload);
    uint64_t m_F_n_GetPlayTime() const { return m_nPlayTime.load(); }
    uint64_t m_F_n_GetStartTime() const { return m_nStart; }
    uint64_t m_F_n_GetEndTime() const { return m_nEnd; }
    double m_F_n_GetSpeed() const { return m_fSpeed.load(); }
    void m_S_SetMaxSlider(int maximum) { m_nSliderMax = maximum; }
    int m_F_n_GetMaxSlider() const { return m_nSliderMax; }
    void m_S_SetSliderPos(int position);
    int m_F_n_GetSliderPos() const { return m_nSliderPos.load(); }
    uint64_t m_F_n_GetTmFormSliderPos(int position) const;
    int m_F_n_GetCamID(int slot) const;
    void m_S_GetSelFileTime(int slot, int64_t* first, int64_t* last) const;
    bool m_F_b_NoData(int slot) const;
    CEnvObj* m_F_p_GetEnvObj() const { return m_pEnv; }
    SYS_INFO_S* m_F_p_GetSysInfo() const { return m_pSystem; }
    // The recording roots now set (null: none); any thread. The snapshot stays valid as long as
    // it is held, whatever is set afterwards.
    std::shared_ptr<const dud::drumlet::PathSnapshot> m_F_p_GetPathInfo() const;

    void m_S_Play(double speed);
    void m_S_Back(double speed);
    void m_S_Pause();
    void m_S_Stop();
    void m_S_Pre();
    void m_S_Next();
    // Motion search on the record's slot (the caller paused before); the record stays the caller's.
    void m_S_PlayMotionSearch(struct_MOTION_SEARCH* search);
    // Hands the sequential or per-second search dialog the pictures its time array asks for.
    void m_S_GetFastSeachGOP(void* dialog);
    // Releases the first slot showing the camera; the others go on.
    void m_S_Handle_Connect_Close(int camera);
    void m_S_DelChild();
    void m_S_CalPlayFrame();
    bool m_F_b_CheckBufForStop(int slot);

    // Writes the camera's recordings between the times into AVI files in the folder: video copied
    // as stored, sound decoded to PCM, a time cue a second; a new file on a format change or at
    // the size limit. Runs on the caller's thread with a loader thread of its own; a cancelled
    // export removes the file it was writing. False when nothing could be exported (or a write
    // failed); true otherwise, also after a cancellation. `progress` (percent) and `keepGoing`
    // (cleared on another thread to cancel) may be null.
    bool m_F_b_ConvertToAvi(const char* folder, uint64_t start, uint64_t end, PB_INFO_S* camera, char* typeMask,
                            bool audio, unsigned long maxFileSize, std::atomic<int>* progress,
                            const std::atomic<bool>* keepGoing, const char* nameTemplate);
    // The same, stopped by `cancel`: every wait of the export ends at once on it.
    bool m_F_b_ConvertToAvi(const char* folder, uint64_t start, uint64_t end, PB_INFO_S* camera, char* typeMask,
                            bool audio, unsigned long maxFileSize, std::atomic<int>* progress,
                            const dud::platform::CancelToken& cancel, const char* nameTemplate);

    // ---- for the slot workers
    bool m_F_b_Ready() const;
    int m_F_n_SlotCount() const { return static_cast<int>(m_vChildren.size()); }
    CPlayBackChild* m_F_p_Child(int slot) const { return slot >= 0 && slot < m_F_n_SlotCount() ? m_vChildren[slot].get() : nullptr; }
    uint64_t m_F_n_GetBufferedUntil(int slot) const;
    void m_S_SetBufferedUntil(int slot, uint64_t time);
    // A copy of the step times still ahead.
    std::vector<int64_t> m_F_v_GetSteps() const;
    dud::corvanel::EngineClock& m_F_r_Clock() { return *m_pClock; }
    const dud::corvanel::SourceFactory& m_F_r_Sources() const { return m_fnSources; }
    dud::corvanel::Notifier* m_F_p_Notifier() const { return m_pNotifier.get(); }
    // A presenter pass of the slot is due now (its loader queued GOPs); any thread.
    void m_S_WakeSlot(int slot);
    // The slot takes no more presenter passes; returns once none of it runs.
    void m_S_LeavePacer(int slot);
    // Presenter passes and wake-ups of the pacer's threads since play last started; for tests
    // and benchmarks.
    uint64_t m_F_n_PresentPasses() const;
    uint64_t m_F_n_PacerWakeUps() const;
    // Pictures decoded by the slots since set-up; for benchmarks.
    uint64_t m_F_n_PicturesDecoded() const;

private:
    static void m_S_CalVideoTmThread(CPlayBack* self);
    void startClock();
    void stopClock();
    // Hands the presenter passes of the slots whose threads started to the pacer.
    void startPacer(bool forward);
    void setPlaySpeed(double value);
    void setUp(std::vector<std::unique_ptr<dud::corvanel::SlotOutput>> outputs, uint64_t start, uint64_t end,
               char* typeMask, const std::atomic<bool>* keepGoing);
    void updateSlider();
    // One frame with one slot, else one second.
    void stepBy(bool forward);

    std::unique_ptr<std::atomic<uint64_t>[]> m_pBufferedUntil;
    mutable std::mutex m_csSteps;   // guards m_listSteps
    std::deque<int64_t> m_listSteps;
    std::thread m_thClock;
    std::unique_ptr<dud::platform::CancelToken> m_pClockStop;
    std::atomic<int> m_nSliderPos {0};
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    std::atomic<int> m_nState {PBC_STOP};
    std::atomic<uint64_t> m_nPlayTime {0};
    std::atomic<double> m_fSpeed {1.0};
    std::unique_ptr<dud::corvanel::internal::SlotPacer> m_pPacer;   // outlives the slots
    // Guards what a slot's release (m_S_Handle_Connect_Close) frees against the clock thread's
    // buffer check: the slot's source and its video queue's tail. The slot array itself changes
    // only while every engine thread is stopped.
    std::mutex m_csChildren;
    std::vector<std::unique_ptr<CPlayBackChild>> m_vChildren;
    int m_nSliderMax = 1000;
    CEnvObj* m_pEnv = nullptr;
    SYS_INFO_S* m_pSystem = nullptr;
    AUDIO_D_S* m_pAudio = nullptr;
    mutable std::mutex m_csPaths;   // guards m_pPaths (the pointer; the snapshot never changes)
    std::shared_ptr<const dud::drumlet::PathSnapshot> m_pPaths;
    dud::corvanel::SourceFactory m_fnSources;
    std::shared_ptr<dud::corvanel::Notifier> m_pNotifier;
    std::shared_ptr<dud::corvanel::EngineClock> m_pClock;
};

} // namespace MyLib
