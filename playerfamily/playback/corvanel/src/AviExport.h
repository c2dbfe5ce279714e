#pragma once
// One export of a camera's recordings between two times into AVI files: video GOPs copied as
// stored, sound decoded to 16-bit PCM, a time-of-day cue every second; a new file on a format
// change or at the size limit, gaps over 5 s left out (between GOPs and between frames), shorter
// ones filled up to the range's end at most. A failed write, or a GOP that did not load (its
// recorder gone), ends the export as failed and removes the file being written with its cues, as
// a cancellation does; files completed before stay.

#include "PlaybackSource.h"

#include <corvanel/CPlayBack.h>

#include <oskavel/CRecordToAvi.h>
#include <platform/CancelToken.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

class CFfmpegDecA;

namespace MyLib {

struct SYS_INFO_S;

class CAviExportJob {
public:
    struct Order {
        const char* folder;
        uint64_t start;
        uint64_t end;
        int camera;
        char* typeMask;
        bool audio;
        unsigned long maxFileSize;
        std::atomic<int>* progress;          // percent; may be null
        const std::atomic<bool>* keepGoing;  // cleared on another thread to cancel; may be null
        // Cancelled on another thread; may be null. Unlike the flag it ends every wait at once.
        const dud::platform::CancelToken* cancel;
        const char* nameTemplate;
    };

    CAviExportJob(const CPlayBack& engine, const Order& order);
    ~CAviExportJob();
    CAviExportJob(const CAviExportJob&) = delete;
    CAviExportJob& operator=(const CAviExportJob&) = delete;

    // False when nothing could be exported or a write failed; true otherwise, also after a
    // cancellation.
    bool m_F_b_Run();

private:
    void parseTemplate(const char* text);
    bool prepare();
    bool m_F_b_Write();
    void feeder();
    bool goingOn() const;
    bool waitForGop(int stream, int last);
    std::string fileName(uint64_t gopTime);
    bool openFile(int gop);
    void closeFile();
    void discardFile();
    // Closes the open file; removes it and its cues when `discard` or when a write failed (then
    // the export has failed).
    void endFile(bool discard);
    void cue();
    // True when the GOP's bytes came; otherwise the export has failed (the file would be cut).
    bool arrived(const CGOPBuffer& gop);
    // The keep-going flag holds and the writer has not failed: checked before every chunk.
    bool writing() const;
    bool emptyFrame();
    // Fills the file with empty frames up to `time`, leaving a long gap out and never following
    // a time past the range's end; false when writing must stop.
    bool fillUntil(int64_t time);
    void leaveOutLongGap(int64_t time);
    void levelAudioWithVideo();
    void writeSilenceUntil(int64_t time);
    bool writeSound();
    void setProgress(int value);

    const CPlayBack& m_oEngine;
    Order m_stOrder;
    SYS_INFO_S* m_pSystem;
    CPlayBackSource m_oSource;
    std::string m_strPrefix, m_strExtension, m_strTag;
    uint64_t m_nStart, m_nEnd;
    int m_nTotal = 0, m_nDone = 0;
    GopQueue m_aQueues[4];   // by stream: 1 video, 2 audio (0 and 3 stay empty)
    // Writer's and feeder's next GOPs per stream (1 video, 2 audio); -1 when none.
    int m_nNext[4] = {-1, -1, -1, -1};
    int m_nFeed[4] = {-1, -1, -1, -1};
    int m_nLast[4] = {-1, -1, -1, -1};
    std::thread m_thFeeder;
    // Ends the feeder and every wait: the order's cancel, or the writer's end.
    dud::platform::CancelToken m_oStop;
    std::optional<dud::platform::CancelToken::Subscription> m_oCancelLink;

    CRecordToAvi m_oAvi;
    int m_nFileNo = 0;
    const uint8_t* m_pVideoProfile = nullptr;
    const uint8_t* m_pAudioProfile = nullptr;
    BITMAPINFO m_stFormat {};
    std::string m_strHeaderText;
    int m_nChannels = 0;
    uint32_t m_nByteRate = 16000;
    CFfmpegDecA* m_pAudioDecoder = nullptr;
    std::vector<uint8_t> m_vPcm;
    bool m_bNoDecoder = false;
    bool m_bFailed = false;
};

} // namespace MyLib
