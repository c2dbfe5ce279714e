/*
 * Passes encoded video and audio frames from a writer to readers through rings in shared memory.
 * Each ring is a head with per-slot offset, length and time, followed by a data area that holds
 * the frame bytes. A writer copies the bytes first and publishes the slot last; readers get
 * pointers into the ring, not copies. Init must succeed in finding a ring before frames can move.
 * One object should act as writer or as reader, since inserting and sequential reading share the
 * m_bFirst flag.
 */
#include <sarnoth/ShareFrameQueue.h>

#include <sarnoth/CEnvObj.h>

#include <atomic>
#include <cstring>

using MyLib::AudioRingHead;
using MyLib::VideoRingHead;

namespace {

// The ring fields are plain integers in shared memory, so atomic_ref adds the ordering. A reader
// that sees a value stored by storeRelease also sees what the writer wrote before it.
template <class T>
T loadAcquire(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}
// T is deduced from both arguments, so the value must have exactly the field's type; callers cast
// slot numbers to int32_t for this.
template <class T>
void storeRelease(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

bool validSlot(int slot, int slots) { return slot >= 0 && slot < slots; }

// The parts of inserting and delivering that both rings share.
template <class Head>
struct Ring {
    static unsigned char* area(Head* h) { return reinterpret_cast<unsigned char*>(h) + sizeof(Head); }

    // Places the frame behind the previous one (or at the area's start when it would not fit),
    // copies it and fills the slot; the caller publishes it. False for a frame the area cannot
    // hold.
    static bool place(Head* h, bool& first, int& writeSlot, uint64_t areaSize, const unsigned char* data,
                      unsigned long length) {
        // Checked before anything changes, so a refused frame leaves the slot and the first flag
        // as they were. It also ensures that a frame moved to offset 0 fits.
        if (length > areaSize)
            return false;
        if (first) {
            first = false;
            writeSlot = 0;
            // Marks the ring as having no newest frame before slot 0 is rewritten.
            storeRelease(h->Newest, -1);
            h->Offset[0] = 0;
        } else {
            const int previous = writeSlot;
            writeSlot = (writeSlot + 1) % Head::kSlots;
            const uint64_t after = uint64_t(h->Offset[previous]) + h->Length[previous];
            // With an area of 1000 bytes, a previous frame at 600 of length 300 puts the next one
            // at 900. If that one has 200 bytes, 1100 exceeds the area and the check below moves
            // it to 0.
            h->Offset[writeSlot] = after > areaSize ? 0 : uint32_t(after);
        }
        if (uint64_t(h->Offset[writeSlot]) + length > areaSize)
            h->Offset[writeSlot] = 0;
        std::memcpy(area(h) + h->Offset[writeSlot], data, length);
        h->Length[writeSlot] = uint32_t(length);
        return true;
    }

    // The slot's bytes when the slot and its range are sound.
    static bool read(Head* h, uint64_t areaSize, int slot, const unsigned char** data, unsigned long* length,
                     uint64_t* time) {
        if (!validSlot(slot, Head::kSlots))
            return false;
        const uint64_t t = loadAcquire(h->Time[slot]);
        const uint32_t offset = h->Offset[slot];
        const uint32_t bytes = h->Length[slot];
        // Added in 64 bits, because two large 32-bit values could wrap round and pass the test.
        // The outputs are written only after this check, so a failed read leaves them untouched.
        if (uint64_t(offset) + bytes > areaSize)
            return false;
        if (time)
            *time = t;
        if (data)
            *data = area(h) + offset;
        if (length)
            *length = bytes;
        return true;
    }

    // Accepts a null head, so setting a header without a ring does nothing. Longer text is cut to
    // leave room for the terminator.
    static void setHeader(Head* h, const char* text) {
        if (!h || !text)
            return;
        std::strncpy(h->Header, text, sizeof h->Header - 1);
        h->Header[sizeof h->Header - 1] = '\0';
    }
};

void noFrame(unsigned long* length) {
    if (length)
        *length = 0;
}

} // namespace

// ---------------------------------------------------------------- video

CShareFrameQueue::CShareFrameQueue(MyLib::CEnvObj* env) : m_pEnv(env) {}

// Drops only the pointers. The environment pointer, the slot positions and m_bFirst remain as they
// are.
void CShareFrameQueue::m_S_Clear() {
    m_pRing = nullptr;
    m_pCam = nullptr;
}

VideoRingHead* CShareFrameQueue::head() const { return reinterpret_cast<VideoRingHead*>(m_pRing); }

int CShareFrameQueue::m_F_n_Init(int camera, bool create) {
    if (camera < 0 || !m_pEnv)
        return 0;
    m_pRing = m_pEnv->m_F_p_GetLiveVideoEnc(camera, create);
    if (!m_pRing)
        return 0;
    // Asked after the ring was requested, since the size belongs to the opened memory. A size no
    // larger than the head leaves a data size of 0, and then no frame can be inserted.
    const long size = m_pEnv->m_F_n_GetLiveVideoEncMemSize(camera);
    m_nDataSize = size > long(sizeof(VideoRingHead)) ? uint64_t(size) - sizeof(VideoRingHead) : 0;
    // Not created here, so it may be null: inserting still works, while m_F_n_GetNextFrame then
    // returns 3.
    m_pCam = m_pEnv->m_F_p_GetShmCamInfo(camera, false);
    m_nCamera = uint8_t(camera);
    return 1;
}

// Returns 1 for a stored frame, -1 for an empty one, and 0 without a ring or data or when the
// frame exceeds the area.
int CShareFrameQueue::m_F_n_InsertFrame(const unsigned char* data, unsigned long length, uint64_t time, bool key,
                                        int type) {
    if (!m_pRing || !data)
        return 0;
    if (length == 0)
        return -1;
    VideoRingHead* h = head();
    const bool first = m_bFirst;
    // A restarted writer withdraws the old key slot before it overwrites the ring, so readers do
    // not start from it.
    if (first)
        storeRelease(h->NewestKey, -1);
    if (!Ring<VideoRingHead>::place(h, m_bFirst, m_nWriteSlot, m_nDataSize, data, length))
        return 0;
    h->Type[m_nWriteSlot] = type;
    h->Key[m_nWriteSlot] = key ? 1 : 0;
    // The order is the protocol: bytes, type and key flag come first, then the time, and the
    // newest markers last. Publishing a marker earlier would let a reader pick a slot that is
    // still being filled.
    storeRelease(h->Time[m_nWriteSlot], time);
    if (key)
        storeRelease(h->NewestKey, int32_t(m_nWriteSlot));
    storeRelease(h->Newest, int32_t(m_nWriteSlot));
    return 1;
}

void CShareFrameQueue::m_S_SetSpecialHeader(const char* text) { Ring<VideoRingHead>::setHeader(head(), text); }

void CShareFrameQueue::m_S_SetProfileId(int id) {
    if (m_pRing)
        head()->ProfileId = id;
}

const char* CShareFrameQueue::m_F_s_GetSpecialHeader() const { return m_pRing ? head()->Header : nullptr; }

int CShareFrameQueue::m_F_n_GetProfileId() const { return m_pRing ? head()->ProfileId : -1; }

bool CShareFrameQueue::deliver(int slot, const unsigned char** data, unsigned long* length, uint64_t* time,
                               bool* key) const {
    if (!Ring<VideoRingHead>::read(head(), m_nDataSize, slot, data, length, time))
        return false;
    if (key)
        *key = head()->Key[slot] != 0;
    return true;
}

// Returns 1 with a frame, -1 when no newer frame is there yet, 2 when the stream is off, has
// changed or the slot is unsound, and 3 when the ring or camera record is absent. Codes 2 and -1
// also set the length to 0; code 3 leaves it alone.
int CShareFrameQueue::m_F_n_GetNextFrame(const unsigned char** data, unsigned long* length, uint64_t* time,
                                         bool* key) {
    if (!m_pRing || !m_pCam)
        return 3;
    if (m_pCam->StreamParamB == 0 || m_pCam->StreamParamA == 0) {
        noFrame(length);
        return 2;
    }
    VideoRingHead* h = head();
    if (m_bFirst) {
        m_bFirst = false;
        // Reading starts at a key frame because later frames of a video stream need one to decode.
        // Without a valid key slot it starts at slot 0.
        const int newestKey = loadAcquire(h->NewestKey);
        m_nReadSlot = validSlot(newestKey, VideoRingHead::kSlots) ? newestKey : 0;
        // Remembers which stream this reader follows, so that a later call can notice a change.
        std::memcpy(m_szTag, m_pCam->VideoStreamTag, sizeof m_szTag);
        m_szTag[sizeof m_szTag - 1] = '\0';
        m_nParamB = m_pCam->StreamParamB;
        m_nParamA = m_pCam->StreamParamA;
    } else {
        // A changed stream keeps giving 2 until m_F_n_GetNewestFrame restarts the reader and takes
        // the new tag and parameters.
        if (m_pCam->StreamParamB != m_nParamB || m_pCam->StreamParamA != m_nParamA ||
            std::strncmp(m_pCam->VideoStreamTag, m_szTag, sizeof m_szTag - 1) != 0) {
            noFrame(length);
            return 2;
        }
        const int next = (m_nReadSlot + 1) % VideoRingHead::kSlots;
        // Time shows whether the next slot is new. If the current slot has time 500 and the next
        // still holds 260 from the previous turn, or 0, the reader has caught up and stays where
        // it is. Equal times count as new.
        if (loadAcquire(h->Time[next]) < loadAcquire(h->Time[m_nReadSlot])) {
            noFrame(length);
            return -1;
        }
        m_nReadSlot = next;
    }
    if (!deliver(m_nReadSlot, data, length, time, key)) {
        noFrame(length);
        return 2;
    }
    return 1;
}

// Restarts the sequential reader, so the result is the newest key frame rather than simply the
// last frame inserted. The following m_F_n_GetNextFrame calls continue from there.
int CShareFrameQueue::m_F_n_GetNewestFrame(const unsigned char** data, unsigned long* length, uint64_t* time,
                                           bool* key) {
    m_bFirst = true;
    return m_F_n_GetNextFrame(data, length, time, key);
}

// With slot -1 it finds the key frame to start from for the time `from`; with a slot it gives the
// frame after it. It returns the slot delivered, to be passed in again, or -1 on failure. The
// sequential reading position is not touched.
int CShareFrameQueue::m_F_n_GetPeriodFrames(uint64_t from, int slot, const unsigned char** data,
                                            unsigned long* length, uint64_t* time, bool* key) {
    if (!m_pRing)
        return -1;
    constexpr int kSlots = VideoRingHead::kSlots;
    VideoRingHead* h = head();
    if (slot != -1) {
        if (!validSlot(slot, kSlots))
            return -1;
        // The end is reported by returning the same slot with the outputs unchanged: if the newest
        // is 7, passing 6 delivers 7, and passing 7 gives just 7 back.
        if (slot == loadAcquire(h->Newest))
            return slot;
        const int next = (slot + 1) % kSlots;
        return deliver(next, data, length, time, key) ? next : -1;
    }
    int current = loadAcquire(h->NewestKey);
    if (!validSlot(current, kSlots))
        return -1;
    // Back to the first frame at or before `from` (or never written); on a full ring the oldest
    // frame, just after the newest, ends the walk.
    const int newest = loadAcquire(h->Newest);
    // For times 100, 200 and 300 in slots 3, 4 and 5 and `from` 250, a walk starting at 5 stops at
    // 4, the first with a time not above 250.
    for (int steps = 0; steps < kSlots; ++steps) {
        const uint64_t t = loadAcquire(h->Time[current]);
        // Adding kSlots first keeps the result from going negative when current is 0.
        const int previous = (current + kSlots - 1) % kSlots;
        if (t <= from || t == 0 || previous == newest)
            break;
        current = previous;
    }
    // Then back to a key frame, at most one turn.
    for (int steps = 0; steps < kSlots; ++steps) {
        if (h->Key[current])
            return deliver(current, data, length, time, key) ? current : -1;
        current = (current + kSlots - 1) % kSlots;
    }
    return -1;
}

// ---------------------------------------------------------------- audio

CShareAudioQueue::CShareAudioQueue(MyLib::CEnvObj* env) : m_pEnv(env) {}

void CShareAudioQueue::m_S_Clear() {
    m_pRing = nullptr;
    m_pCam = nullptr;
}

AudioRingHead* CShareAudioQueue::head() const { return reinterpret_cast<AudioRingHead*>(m_pRing); }

// Returns 1 even when the environment gives no ring; the insert and read methods test for that
// themselves. The name argument is not used.
int CShareAudioQueue::m_F_n_Init(const char*, int camera, bool create) {
    if (camera < 0 || !m_pEnv)
        return 0;
    m_pCam = m_pEnv->m_F_p_GetShmCamInfo(camera, false);
    m_pRing = m_pEnv->m_F_p_GetShmAudioEnc(camera, create);
    const long size = m_pEnv->m_F_n_GetShmAudioEncMemSize(camera);
    m_nDataSize = m_pRing && size > long(sizeof(AudioRingHead)) ? size - long(sizeof(AudioRingHead)) : 0;
    m_nCamera = uint8_t(camera);
    return 1;
}

// Same results as the video insert, but without key flags: the time is published first, then the
// newest slot.
int CShareAudioQueue::m_F_n_InsertFrame(const unsigned char* data, unsigned long length, uint64_t time) {
    if (!m_pRing || !data)
        return 0;
    if (length == 0)
        return -1;
    AudioRingHead* h = head();
    if (!Ring<AudioRingHead>::place(h, m_bFirst, m_nWriteSlot, uint64_t(m_nDataSize), data, length))
        return 0;
    storeRelease(h->Time[m_nWriteSlot], time);
    storeRelease(h->Newest, int32_t(m_nWriteSlot));
    return 1;
}

void CShareAudioQueue::m_S_SetSpecialHeader(const char* text) { Ring<AudioRingHead>::setHeader(head(), text); }

void CShareAudioQueue::m_S_SetProfileId(int id) {
    if (m_pRing)
        head()->ProfileId = id;
}

const char* CShareAudioQueue::m_F_s_GetSpecialHeader() const { return m_pRing ? head()->Header : nullptr; }

int CShareAudioQueue::m_F_n_GetProfileId() const { return m_pRing ? head()->ProfileId : -1; }

int CShareAudioQueue::m_F_n_GetNextFrame(const unsigned char** data, unsigned long* length, uint64_t* time) {
    if (!m_pRing || !m_pCam)
        return 3;
    if (m_pCam->StreamParamB == 0 || m_pCam->StreamParamA == 0) {
        noFrame(length);
        return 2;
    }
    AudioRingHead* h = head();
    if (m_bFirst) {
        m_bFirst = false;
        // Audio starts at the newest frame, as this ring tracks no key frames.
        const int newest = loadAcquire(h->Newest);
        m_nReadSlot = validSlot(newest, AudioRingHead::kSlots) ? newest : 0;
        std::memcpy(m_szTag, m_pCam->AudioStreamTag, sizeof m_szTag);
        m_szTag[sizeof m_szTag - 1] = '\0';
    } else {
        // After the start only the tag tells a changed stream; a change of nonzero parameters
        // alone does not stop audio as it does video.
        if (std::strncmp(m_pCam->AudioStreamTag, m_szTag, sizeof m_szTag - 1) != 0) {
            noFrame(length);
            return 2;
        }
        const int next = (m_nReadSlot + 1) % AudioRingHead::kSlots;
        // An older time in the next slot means the reader has caught up, as in the video ring.
        if (loadAcquire(h->Time[next]) < loadAcquire(h->Time[m_nReadSlot])) {
            noFrame(length);
            return -1;
        }
        m_nReadSlot = next;
    }
    if (!Ring<AudioRingHead>::read(h, uint64_t(m_nDataSize), m_nReadSlot, data, length, time)) {
        noFrame(length);
        return 2;
    }
    return 1;
}
