#pragma once
// Plays PCM blocks in order on the sound output device (platform/PcmOutput.h says which). A block
// is queued in one of eight slots used in a ring; a player thread of the object's own hands the
// queued blocks to the device one after another and counts each one finished once the device has
// taken all of it. All operations but the completion run on the caller's thread, one at a time.

#include <common/CMemManage.h>
#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <cstdint>
#include <memory>

class TUNDREL_EXPORT CWaveOut {
public:
    static constexpr int32_t vs_nMaxBuf = 8;     // slots in the ring
    static constexpr int32_t vs_nMuteBuf = 1600; // bytes of the silence block
    static constexpr uint32_t vs_nMsgWomDone = 957; // MM_WOM_DONE, posted to the owner window

    // Closed, with the silence block ready.
    CWaveOut();
    // Closes the device.
    virtual ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Opens the device for the format: PCM (WAVE_FORMAT_PCM), 1 or 2 channels, 8 or 16 bits, a
    // block alignment of channels x bits / 8. ownerWnd (0 for none) is told about every finished
    // block with the message vs_nMsgWomDone. Full volume; no block in use. False, with a
    // diagnostic line, when the format is refused or the device cannot open; the object stays
    // closed. Callers close before opening again.
    bool m_F_n_WaveOpen(const WAVEFORMATEX* pFormat, uint64_t ownerWnd);
    // Drops the queued blocks (each counts as finished), frees the slot buffers and closes the
    // device. The next slot is kept, so a new open goes on where the ring stood.
    void m_S_WaveClose();
    // Queues a block in the next slot: the data are copied, unless they are that slot's own
    // buffer (from m_F_b_GetBufPoint). No data or length 0 queues the silence block. Nothing when
    // closed, and nothing when the next slot's block is still queued: the caller keeps at most
    // vs_nMaxBuf blocks in use.
    void m_S_WavePlay(const uint8_t* pData, uint32_t nLen);
    // The next slot's buffer sized to nSize bytes, to decode into and pass to m_S_WavePlay. Null
    // when nSize is 0, the allocation fails, or the slot's block is still queued.
    uint8_t* m_F_b_GetBufPoint(uint32_t nSize);
    // Low word the left (or only) channel, high word the right one; 0xFFFF full. 16-bit sound is
    // scaled as it is played; 8-bit sound plays at full volume.
    void m_S_SetWaveVolume(uint32_t nVolume);
    bool m_F_n_IsOpen() const;
    // Blocks queued and not yet finished.
    int32_t m_F_n_UseBuf() const;

protected:
    // One block finished: the count drops and the owner window is told.
    void m_S_WomDone();

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};
