#pragma once
// The player family's PCM player: the console family's CWaveOut (common/CWaveOut.h) under the
// player family's names. Eight blocks in a ring, a 1600-byte silence block for empty data.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <memory>

class CWaveOut;

namespace MyLib {

class OSKAVEL_EXPORT CWaveOut {
public:
    CWaveOut();
    // Closes the device.
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Opens the sound output for the format at full volume; `notifyWnd` (0 for none) is told of
    // every finished block. False when the device does not open.
    bool m_F_n_WaveOpen(const WAVEFORMATEX* format, uint64_t notifyWnd);
    // Queues a copy of the block in the next of the 8 slots; null data or length 0 queue the
    // silence block. Nothing when closed.
    void m_S_WavePlay(const BYTE* data, int length);
    // Drops the queued blocks and closes the device.
    void m_S_WaveClose();
    bool m_F_n_IsOpen() const;
    // Blocks queued and not yet finished.
    int m_F_n_UseBuf() const;

private:
    std::unique_ptr<::CWaveOut> m_pWave;
};

} // namespace MyLib
