#pragma once
// Plays a sound file of any format FFmpeg decodes (WAVE, MP3 and the like) for a given time:
// the file repeats, with one second of pause between repetitions, until the time is over, the
// caller ends it, or forever. Calls return at once; timers on the calling thread (which needs an
// event loop) drive the playing:
//
//   1000  1000 ms once   after the end of the file: while the time since the start is below the
//                        limit (unsigned, so no limit always repeats), rewind and play again
//   1001  100 ms again   with a limit: past it, stop and rewind; otherwise check again
//   1002  10 ms once     by m_S_Start: play, arm 1001 unless there is no limit, note the start
//   1003  10 ms once     by m_S_End: stop 1000 and 1001, stop and rewind
//
// The file is decoded into memory once (up to 10 minutes of it) and played on the sound output
// (platform/PcmOutput.h). A later file is mixed into the sound next to the earlier ones. One
// thread; not copyable.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QTimer;
class QWidget;

namespace dud::oskavel::internal {
class PcmPlayer;
}

namespace MyLib {

class OSKAVEL_EXPORT CPlayAudioFile {
public:
    static constexpr DWORD kNoLimit = 0xFFFFFFFFu;
    enum TimerId { kTimerRepeat = 1000, kTimerCheck = 1001, kTimerStart = 1002, kTimerEnd = 1003 };

    CPlayAudioFile();
    // Stops, then frees the sound and the device.
    virtual ~CPlayAudioFile();
    CPlayAudioFile(const CPlayAudioFile&) = delete;
    CPlayAudioFile& operator=(const CPlayAudioFile&) = delete;

    // Empties `error`; on the first call opens the sound output ("Can't Create Graph Builder"
    // when it cannot). The limit becomes `seconds` x 1000 ms, none for -1. A file other than the
    // last one is decoded and added; one that cannot be decoded leaves `error` empty and adds
    // nothing. `parent` is kept for the Windows signature: no window is needed.
    void m_S_SetInfo(const char* file, QWidget* parent, int seconds, std::string& error);
    // Plays from the beginning after 10 ms (timer 1002).
    void m_S_Start();
    // Stops and rewinds after 10 ms (timer 1003).
    void m_S_End();

    bool m_F_b_IsRunning() const { return m_bRunning; }
    DWORD m_F_n_GetLimitMs() const { return m_nLimitMs; }
    // Interleaved 16-bit stereo samples at 44100 Hz of everything rendered so far.
    const std::vector<int16_t>& m_F_o_GetSound() const { return m_vSound; }

protected:
    // The tick count in ms (a monotonic clock); tests give their own.
    virtual DWORD m_F_n_GetTickCount() const;
    // The timer handling and the end of the file, on the calling thread.
    void OnTimer(int id);
    void OnComplete();

private:
    void arm(int id, int ms);
    void kill(int id);
    void play();
    void stopAndRewind();

    std::unique_ptr<dud::oskavel::internal::PcmPlayer> m_pGraph;
    std::string m_strFile;
    DWORD m_nLimitMs = kNoLimit;
    DWORD m_nStartTick = 0;
    bool m_bRunning = false;
    std::vector<int16_t> m_vSound;
    QPointer<QObject> m_pWnd;  // owns the timers, lives on the calling thread
    QTimer* m_pTimers[4] = {}; // ids 1000..1003
};

} // namespace MyLib
