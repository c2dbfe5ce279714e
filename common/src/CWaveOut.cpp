/*
 * Plays PCM blocks in order through a ring of vs_nMaxBuf slots. The caller's thread copies a block
 * into the next slot and queues it; a player thread started by the open takes blocks from the
 * front, scales them to the volume and writes them to the device. Each finished block lowers the
 * in-use count and posts a message to the owner window. The flag of a slot in queued decides which
 * of the two threads may touch its buffer.
 */
#include <common/CWaveOut.h>

#include <platform/Debug.h>
#include <platform/PcmOutput.h>
#include <platform/WindowMessages.h>


#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kFullVolume = 0xFFFFFFFFu;

struct QueuedBlock {
    int slot;
    // Not owned: points into the slot's buffer or into the shared silence.
    const uint8_t* data;
    uint32_t length;
};

} // namespace

struct CWaveOut::Impl {
    explicit Impl(CWaveOut& o) : owner(o), silence(vs_nMuteBuf) { silence.m_S_ZeroMem(); }

    CWaveOut& owner;
    dud::platform::PcmOutput device;
    CMemManage slotBuffers[vs_nMaxBuf];
    CMemManage silence;
    // Used only by the calls that fill and queue blocks, never by the player, so it is read
    // without the lock.
    int nextSlot = 0;
    uint64_t ownerWnd = 0;
    uint16_t bitsPerSample = 16;
    uint16_t channels = 1;
    // Blocks queued and not yet reported through m_S_WomDone. Atomic because the player lowers it
    // while the caller raises it.
    std::atomic<int32_t> inUse{0};
    std::atomic<uint32_t> volume{kFullVolume};

    // mutex guards queue and queued; the player thread reads a slot only while it is queued,
    // and the caller's thread changes a slot only while it is not.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<QueuedBlock> queue;
    bool queued[vs_nMaxBuf] = {};
    dud::platform::CancelToken stop;   // cancelled under mutex, so the player never misses it
    std::thread player;
    std::vector<uint8_t> scaled; // the player's copy of a block at reduced volume

    void run();
    void play(const QueuedBlock& b);
    void stopPlayer();
};

void CWaveOut::Impl::run() {
    dud::platform::setThreadName("WaveOut");
    for (;;) {
        QueuedBlock b{};
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop.isCancelled() || !queue.empty(); });
            if (stop.isCancelled())
                return;
            // The block stays at the front and its slot stays marked while it plays, so the caller
            // cannot refill memory that is being written to the device. The lock is not held
            // during the write, so more blocks can be queued meanwhile.
            b = queue.front();
        }
        play(b);
        {
            std::lock_guard lock(mutex);
            if (stop.isCancelled()) // the close counts the blocks it drops, this one included
                return;
            queue.pop_front();
            queued[b.slot] = false;
        }
        owner.m_S_WomDone();
    }
}

void CWaveOut::Impl::play(const QueuedBlock& b) {
    const uint32_t vol = volume.load();
    // Volume applies to 16-bit samples only; 8-bit blocks go out unchanged.
    if (bitsPerSample != 16 || vol == kFullVolume) {
        device.write(b.data, b.length, stop);
        return;
    }
    // The low word is the gain of the left or only channel, the high word that of the right, and
    // 0xFFFF is full. With 0x80008000 a sample of 1000 becomes 1000 * 32768 / 65535 = 500. Even
    // -32768 * 65535 still fits the 32-bit product.
    const uint32_t gain[2] = {vol & 0xFFFF, vol >> 16};
    const size_t samples = b.length / 2;
    scaled.resize(samples * 2);
    for (size_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, b.data + i * 2, 2);
        s = int16_t(int32_t(s) * int32_t(gain[channels == 2 ? i % 2 : 0]) / 0xFFFF);
        std::memcpy(scaled.data() + i * 2, &s, 2);
    }
    device.write(scaled.data(), scaled.size(), stop);
}

void CWaveOut::Impl::stopPlayer() {
    {
        std::lock_guard lock(mutex);
        stop.cancel();
    }
    wake.notify_all();
    if (player.joinable())
        player.join();
}

CWaveOut::CWaveOut() : m_pImpl(std::make_unique<Impl>(*this)) {}

CWaveOut::~CWaveOut() { m_S_WaveClose(); }

bool CWaveOut::m_F_n_WaveOpen(const WAVEFORMATEX* pFormat, uint64_t ownerWnd) {
    Impl& d = *m_pImpl;
    // An open device is closed first, even when the new format is then refused.
    if (d.device.isOpen())
        m_S_WaveClose();
    // The block size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4.
    if (!pFormat || pFormat->wFormatTag != WAVE_FORMAT_PCM || pFormat->nChannels < 1 ||
        pFormat->nChannels > 2 || (pFormat->wBitsPerSample != 8 && pFormat->wBitsPerSample != 16) ||
        pFormat->nSamplesPerSec == 0 ||
        pFormat->nBlockAlign != pFormat->nChannels * pFormat->wBitsPerSample / 8) {
        dud::platform::debugLine("CWaveOut: the sound format is not 8- or 16-bit PCM, mono or stereo");
        return false;
    }
    if (!d.device.open(pFormat->nSamplesPerSec, pFormat->nChannels, pFormat->wBitsPerSample))
        return false;
    // All of this is set before the player starts, because it reads the format without the lock.
    // The token must be rearmed by then too, or after an earlier close run would return at once.
    d.ownerWnd = ownerWnd;
    d.bitsPerSample = pFormat->wBitsPerSample;
    d.channels = pFormat->nChannels;
    d.volume = kFullVolume;
    d.inUse = 0;
    d.stop.rearm();
    d.player = std::thread([&d] { d.run(); });
    return true;
}

void CWaveOut::m_S_WaveClose() {
    Impl& d = *m_pImpl;
    if (!d.device.isOpen())
        return;
    // The player is joined before the device is closed and the slots are freed, since it uses
    // both.
    d.stopPlayer();
    d.device.close();
    // Like a device reset: every block still queued comes back as finished.
    size_t dropped = 0;
    {
        std::lock_guard lock(d.mutex);
        dropped = d.queue.size();
        d.queue.clear();
        for (bool& q : d.queued)
            q = false;
    }
    for (size_t i = 0; i < dropped; ++i)
        m_S_WomDone();
    for (CMemManage& slot : d.slotBuffers)
        slot.m_S_DelMem();
    d.volume = kFullVolume;
}

void CWaveOut::m_S_WavePlay(const uint8_t* pData, uint32_t nLen) {
    Impl& d = *m_pImpl;
    if (!d.device.isOpen())
        return;
    const int slot = d.nextSlot;
    {
        std::lock_guard lock(d.mutex);
        if (d.queued[slot])
            return; // the ring is full: the block is dropped rather than overwrite one in play
    }
    // Without data the block is vs_nMuteBuf zero bytes; it takes a slot and is reported like any
    // other.
    QueuedBlock b{slot, d.silence.m_F_p_GetMemPoint(), uint32_t(vs_nMuteBuf)};
    if (pData && nLen > 0) {
        CMemManage& buf = d.slotBuffers[slot];
        // This is the pointer m_F_b_GetBufPoint lent out: the data already lies in the slot, so
        // nothing is copied.
        if (pData == buf.m_F_p_GetMemPoint()) {
            // Filled in place; never more than the slot holds.
            b.data = pData;
            b.length = uint32_t(std::min<uint64_t>(nLen, buf.m_F_n_GetMemSize()));
        } else if (uint8_t* p = buf.m_F_p_MemAlloc(nLen)) {
            std::memcpy(p, pData, nLen);
            b.data = p;
            b.length = nLen;
        } else {
            b.length = 0; // out of memory: an empty block, finished at once
        }
    }
    {
        std::lock_guard lock(d.mutex);
        d.queue.push_back(b);
        d.queued[slot] = true;
    }
    d.nextSlot = (slot + 1) % vs_nMaxBuf;
    ++d.inUse;
    d.wake.notify_one();
}

// Lends the buffer of the slot that the next m_S_WavePlay will use, so the caller can fill it
// directly. Returns null while that slot is still queued.
uint8_t* CWaveOut::m_F_b_GetBufPoint(uint32_t nSize) {
    Impl& d = *m_pImpl;
    {
        std::lock_guard lock(d.mutex);
        if (d.queued[d.nextSlot])
            return nullptr;
    }
    return d.slotBuffers[d.nextSlot].m_F_p_MemAlloc(nSize);
}

void CWaveOut::m_S_SetWaveVolume(uint32_t nVolume) {
    if (m_pImpl->device.isOpen())
        m_pImpl->volume = nVolume;
}

bool CWaveOut::m_F_n_IsOpen() const { return m_pImpl->device.isOpen(); }

int32_t CWaveOut::m_F_n_UseBuf() const { return m_pImpl->inUse.load(); }

// Runs on the player thread for a played block and on the closing thread for a dropped one. With
// an owner window of 0 only the count changes.
void CWaveOut::m_S_WomDone() {
    --m_pImpl->inUse;
    if (m_pImpl->ownerWnd != 0)
        dud::platform::postMessage(m_pImpl->ownerWnd, vs_nMsgWomDone);
}
