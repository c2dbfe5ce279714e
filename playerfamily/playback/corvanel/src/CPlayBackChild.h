#pragma once
// One play slot: its recording source, GOP queues (1 video, 2 audio, 3 text), frame decoder,
// sound output, its loader thread and its presenter passes (run by the engine's pacer).

#include "PlaybackSource.h"

#include <corvanel/CPlayBack.h>

#include <oskavel/CWaveOut.h>
#include <platform/CancelToken.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

class CFfmpegDecA;

namespace MyLib {

class CPlayBackChild {
public:
    CPlayBackChild();
    ~CPlayBackChild();
    CPlayBackChild(const CPlayBackChild&) = delete;
    CPlayBackChild& operator=(const CPlayBackChild&) = delete;

    // Keeps the output and builds the recording tables (on the calling thread).
    void m_S_SetPlayInfo(int slot, std::unique_ptr<dud::corvanel::SlotOutput> output, CPlayBack* engine,
                         uint64_t start, uint64_t end, char* typeMask);
    CPlayBackSource* m_F_p_Source() const { return m_pSource.get(); }
    int m_F_n_CamID() const { return m_nCamera; }
    int m_F_n_Slot() const { return m_nSlot; }

    // Shows the frame at the engine's play time (threads stopped).
    void m_S_Reposition();
    void m_S_ClearVideo() { m_aQueues[dud::corvanel::kVideo].clear(); }
    void m_S_StartThreads();
    void m_S_StopThreads();
    void m_S_PrevFrame() { step(false); }
    void m_S_NextFrame() { step(true); }
    void m_S_CloseWave() {
        m_oWave.m_S_WaveClose();
        m_bWaveOpen = false;
    }
    // Empties the slot; the engine's entries for it stay.
    void m_S_Clear();

    // Motion search on this slot: check times from the dialog's interval, a loader reading the GOPs
    // that hold them and a motion thread testing one frame per check time.
    void m_S_StartMotion(CPlayBack::struct_MOTION_SEARCH* search);
    void m_S_LoadMotionGOPs();
    std::vector<int64_t> m_F_v_CheckTimes();
    dud::corvanel::SlotOutput* m_F_p_Output() const { return m_pOutput.get(); }

    // Text read-ahead and reposition: kind 0 reposition, 1 forward, 2 reverse.
    bool m_F_b_LoadText(int kind);
    // Audio read-ahead; `reset` rebuilds the queue around the play time.
    void m_S_LoadAudio(bool reset);
    bool m_F_b_NeedVideo();
    void m_S_LoadVideoNext();
    void m_S_LoadVideoSteps();
    void m_S_LoadVideoBack();

    // The span of the last video GOP queued; any thread.
    std::optional<GopQueue::Span> m_F_st_LastVideo() const { return m_aQueues[dud::corvanel::kVideo].tailSpan(); }
    CGOPBuffer* m_F_p_FirstVideo() { return m_aQueues[dud::corvanel::kVideo].head(); }
    GopQueue& m_F_r_Queue(int stream) { return m_aQueues[stream]; }
    // GOP indices of a queue, front first; for tests.
    std::vector<int> m_F_v_QueuedGOPs(int stream);
    // GOP loads of this slot since set-up, per stream; for tests and benchmarks.
    uint64_t m_F_n_LoadedGOPs(int stream);
    bool m_F_b_Running() const { return m_thLoader.joinable() || m_bPresenting || m_thMotion.joinable(); }
    // Presenter passes are due from the engine's pacer (threads started in play or reverse).
    bool m_F_b_Presenting() const { return m_bPresenting.load(); }
    // One presenter pass at the engine's play time, on a pacer thread; returns the play time at
    // which the next forward pass is due (kNone: when woken).
    uint64_t m_F_n_PresentPass();
    // Ends the loader's wait at once (its read-ahead is short); any thread.
    void m_S_WakeLoader();
    bool m_F_b_WaveOpen() const { return m_bWaveOpen.load(); }
    bool m_F_b_Sequential() const { return m_bSequential.load(); }
    int m_F_n_Decoded() const { return m_oDecoder.m_F_n_Decoded(); }

private:
    static void s_F_n_LoaderThread(CPlayBackChild* self);
    static void s_F_n_MotionThread(CPlayBackChild* self);
    // One pass of the motion thread: false when the thread ends.
    bool motionPass();
    void m_S_ShowForward();
    void m_S_ShowReverse();
    void showVideo(bool forward);
    void playSound(CGOPBuffer* gop);
    void step(bool forward);
    // The frame's time and kind; no video when it lies outside the play time or has no decoder.
    void showFound(const CGOPBuffer::Frame& frame, const CGOPBuffer& gop, bool outside = false);
    // The camera name of the GOP, written only when the GOP on show changes.
    void showName(int gop);
    void load(int stream, const std::vector<int>& gops);
    void loadRange(int stream, int first, int last, bool descending);
    // Empties the queue but for the last GOP `g` in it; loads `g` when there was none.
    void keepOnly(int stream, int g);
    void loadVideoByStep(bool forward);
    bool pause(uint32_t ms);
    // The loader's wait while enough is queued: false when the loader is to stop.
    bool waitLoaderWake();
    bool loaderHasWork(int state);
    bool queuedFar(int stream);
    bool textShort(bool forward);
    bool audioShort();
    uint64_t nextForwardDue();
    int lastLoaded(int stream);
    // The slot's decoder for the GOP; null when its recording declares a picture size beyond the
    // decoders' (the slot then shows no video).
    CFrameDecoder* decoderFor(const CGOPBuffer* gop);
    int textGop(uint64_t t) const;
    void showTextOf(CGOPBuffer* gop);

    // The longest the loader sleeps without a wake while playing.
    static constexpr std::chrono::milliseconds kLoaderIdle {200};

    std::thread m_thLoader;
    std::atomic<bool> m_bPresenting {false};
    std::mutex m_csLoaderWake;   // guards m_bLoaderWake
    std::condition_variable m_cvLoaderWake;
    bool m_bLoaderWake = false;
    int m_nRefusedWidth = -1;   // the refused size last reported
    int m_nRefusedHeight = -1;
    std::thread m_thMotion;
    CPlayBack::struct_MOTION_SEARCH* m_pMotion = nullptr;
    std::mutex m_csCheckTimes;   // guards m_listCheckTimes
    std::deque<int64_t> m_listCheckTimes;
    std::atomic<bool> m_bRun {false};
    std::unique_ptr<dud::platform::CancelToken> m_pStop;
    std::atomic<bool> m_bSequential {true};
    double m_fSetupSpeed = 1.0;
    int m_nDirection = -1;
    GopQueue m_aQueues[4];   // by stream: 1 video, 2 audio, 3 text (0 stays empty)
    int m_nCamera = -1;
    int m_nSlot = -1;
    CPlayBack* m_pEngine = nullptr;
    std::unique_ptr<dud::corvanel::SlotOutput> m_pOutput;
    CFfmpegDecA* m_pAudioDecoder = nullptr;
    uint32_t m_nAudioCodec = 0;
    CWaveOut m_oWave;
    std::atomic<bool> m_bWaveOpen {false};   // for other threads: the output belongs to the presenter
    int m_nNameGop = -1;                     // GOP whose camera name is on show
    std::unique_ptr<CPlayBackSource> m_pSource;
    CFrameDecoder m_oDecoder;
    std::vector<uint8_t> m_vPcm;
    std::mutex m_csLoaded;   // guards m_aLoaded
    // Counted, not listed: a slot plays for hours.
    struct Loaded {
        uint64_t count = 0;
        int last = -1;
    } m_aLoaded[4];
};

} // namespace MyLib
