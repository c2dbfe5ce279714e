#pragma once
// Plays a short WAVE sound (an alarm or notification) once or in a loop on the sound output
// (platform/PcmOutput.h names the device). The whole sample data is read into memory in two
// halves, both queued to the device; in loop mode each half is queued again as soon as it has
// played, so the sound repeats without a gap. Finished halves are reported to the thread that
// loaded the file (its event loop), where all of the player's handling runs: use an object on
// one thread with an event loop.
//
// The file is read as a canonical RIFF WAVE file: the 16-byte format at offset 20, the sample
// data after the first "data" tag found from offset 36 on. Not copyable.

#include <oskavel/CMemManage.h>
#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace dud::oskavel::internal {
class PcmPlayer;
}

namespace MyLib {

class OSKAVEL_EXPORT CPlayWaveFile {
public:
    static constexpr DWORD kFullVolume = 0xFFFFFFFFu;

    CPlayWaveFile();
    // Releases the sound.
    virtual ~CPlayWaveFile();
    CPlayWaveFile(const CPlayWaveFile&) = delete;
    CPlayWaveFile& operator=(const CPlayWaveFile&) = delete;

    // Releases the previous sound, reads `file` and opens the device; the player is stopped.
    // `error` is empty on success, else "Open File Error : " + file for a file that cannot be
    // opened, "Wave File Error : " + reason + file for one that holds no usable sound (no
    // "data" tag, no format the device plays), or "Open Device Error : " + file. `parent` is
    // kept for the Windows signature; the player needs no window.
    void m_S_LoadFile(const char* file, std::string& error, QWidget* parent = nullptr);
    // Starts from the beginning when stopped, resumes when paused; stores the loop flag (while
    // playing only the flag changes). Nothing without a loaded sound.
    void m_S_Play(bool loop);
    // Pauses a playing sound.
    void m_S_Pause();
    // Stops a playing sound (a paused one stays paused).
    void m_S_Stop();
    // Low word left, high word right (0xFFFF full); applied at once when a sound is loaded.
    void m_S_SetWaveVolume(DWORD volume);
    // Stops and frees the sound and the device.
    void m_S_ReleaseAudioBuf();

    bool m_F_b_IsLoaded() const { return m_pDevice != nullptr; }
    bool m_F_b_IsPaused() const { return m_bPaused; }
    bool m_F_b_IsStopped() const { return m_bStopped; }
    DWORD m_F_n_GetVolume() const { return m_nVolume; }
    const WAVEFORMATEX& m_F_o_GetFormat() const { return m_Format; }
    // The two halves of the sample data.
    const CMemManage& m_F_o_GetHalf(int index) const { return m_Buf[index ? 1 : 0]; }

protected:
    // A half finished playing (0 first, 1 second): re-queued in loop mode; after the second half
    // of a single play the player is stopped. Reports that come while paused wait for the resume
    // (dropping them would end a loop after a pause).
    void OnAudioWomDone(int half);

private:
    WAVEFORMATEX m_Format {};
    std::unique_ptr<dud::oskavel::internal::PcmPlayer> m_pDevice;
    bool m_bLoop = false;
    DWORD m_nVolume = kFullVolume;
    bool m_bPaused = false;
    bool m_bStopped = true;
    int m_nNextHalf = 0;
    CMemManage m_Buf[2];
    std::vector<int> m_vHeldDone; // halves reported while paused, handled on resume
    uint64_t m_nLoads = 0;    // tells reports of an earlier load from current ones
    QPointer<QObject> m_pWnd; // receives the finished halves on the loading thread
};

} // namespace MyLib
