/*
 * Loads recordings one GOP at a time and turns their frames into pictures. CPlayBackSource reads
 * times, lengths and codecs from the tables built by loadIndex, fills a buffer for each requested
 * GOP and appends it to a GopQueue. CGOPBuffer splits those bytes into frames and feeds them to a
 * CFrameDecoder in stored order, which writes the picture to the slot's output or keeps it
 * privately. The index must be loaded before GOPs can be found. One mutex serialises the calls
 * that load GOPs, and each queue has its own.
 */
#include "PlaybackSource.h"

#include <platform/Tick.h>

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/RecordFormats.h>
#include <murrowell/CFfmpegDecV.h>
#include <murrowell/VideoDecoderFor.h>
#include <oskavel/MyFunc.h>
#include <platform/CancelToken.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace dud::corvanel {
namespace {

using dud::drumlet::getU16;
using dud::drumlet::getU32;
using dud::drumlet::getU64;

// Maps stream numbers to the loader's separate video, audio and text calls. Another number gives
// null tables and kGopOutOfRange, which the callers handle like absent data.
class FileSource : public RecordingSource {
public:
    explicit FileSource(const MyDef::st_PB_PathInfo* paths) {
        m_oLoader.m_S_RemoveAllBuffer();
        if (paths)
            m_oLoader.m_S_SetPathInfo(paths);
    }
    ~FileSource() override { m_oLoader.m_S_RemoveAllBuffer(); }

    void loadIndex(const MyDef::st_PB_SearchInfo& search) override { m_oLoader.m_S_LoadIndex(&search); }
    const uint8_t* profileTable(int stream) const override {
        switch (stream) {
        case kVideo: return m_oLoader.m_F_p_GetProfileTable_V();
        case kAudio: return m_oLoader.m_F_p_GetProfileTable_A();
        case kText: return m_oLoader.m_F_p_GetProfileTable_T();
        default: return nullptr;
        }
    }
    const uint8_t* indexTable(int stream) const override {
        switch (stream) {
        case kVideo: return m_oLoader.m_F_p_GetIndexTable_V();
        case kAudio: return m_oLoader.m_F_p_GetIndexTable_A();
        case kText: return m_oLoader.m_F_p_GetIndexTable_T();
        default: return nullptr;
        }
    }
    int loadGop(int stream, uint32_t gop, char* buffer, int size) override {
        switch (stream) {
        case kVideo: return m_oLoader.m_F_n_LoadVideoGOP(gop, buffer, size);
        case kAudio: return m_oLoader.m_F_n_LoadAudioGOP(gop, buffer, size);
        case kText: return m_oLoader.m_F_n_LoadTextGOP(gop, buffer, size);
        default: return dud::drumlet::kGopOutOfRange;
        }
    }

private:
    MyLib::CLoadDataByFile m_oLoader;
};

class SystemClock : public EngineClock {
public:
    uint32_t tick() override { return dud::platform::tickCountMs(); }
    // The result is true when the full time passed and false when the wait was cancelled.
    bool sleep(uint32_t ms, const dud::platform::CancelToken& stop) override { return !stop.waitFor(ms); }
};

} // namespace

std::unique_ptr<RecordingSource> makeFileSource(const MyDef::st_PB_PathInfo* paths) {
    return std::make_unique<FileSource>(paths);
}

std::shared_ptr<EngineClock> systemClock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

uint32_t ManualClock::tick() { return m_nNow.load(); }

bool ManualClock::sleep(uint32_t ms, const dud::platform::CancelToken& stop) {
    // The sum may wrap; the signed difference in the loop still gives the time left. From
    // 0xFFFFFFFB, a sleep of 10 ends at 5, and 5 minus 0xFFFFFFFB is 10.
    const uint32_t until = m_nNow.load() + ms;
    m_nLastSleep = ms;
    ++m_nSleeps;
    ++m_nSleepers;
    bool stopped = stop.isCancelled();
    // Real 1 ms slices: the test moves the time from its own thread.
    while (!stopped && static_cast<int32_t>(until - m_nNow.load()) > 0)
        stopped = stop.waitFor(1);
    --m_nSleepers;
    return !stopped;
}

void ManualClock::advance(uint32_t ms) { m_nNow.fetch_add(ms); }

} // namespace dud::corvanel

namespace MyLib {

using dud::drumlet::getU16;
using dud::drumlet::getU32;
using dud::drumlet::getU64;
using namespace dud::corvanel;

namespace {
constexpr size_t kEntry = sizeof(RPBDef::struct_INDEX_ENTRY);
constexpr size_t rowSize(int stream) {
    return stream == kVideo ? dud::drumlet::kVideoRecordSize
         : stream == kAudio ? dud::drumlet::kAudioRecordSize
                            : dud::drumlet::kTextRecordSize;
}
} // namespace

// ---- CPlayBackSource

CPlayBackSource::CPlayBackSource(std::unique_ptr<RecordingSource> source) : m_pSource(std::move(source)) {}

// The snapshot is kept as a member because the source receives just a raw pointer obtained from
// it.
CPlayBackSource::CPlayBackSource(const SourceFactory& make, std::shared_ptr<const dud::drumlet::PathSnapshot> paths)
    : m_pPaths(std::move(paths)) {
    const MyDef::st_PB_PathInfo* record = m_pPaths ? m_pPaths->record() : nullptr;
    m_pSource = make ? make(record) : makeFileSource(record);
}

CPlayBackSource::~CPlayBackSource() = default;

void CPlayBackSource::m_S_Load(const MyDef::st_PB_SearchInfo& search) {
    if (m_pSource)
        m_pSource->loadIndex(search);
    m_bLoaded = true;
}

// When the video profile table reports no recording, that table alone is enough, as there is
// nothing to look up. Otherwise all three streams need both their profile and index tables.
bool CPlayBackSource::m_F_b_Ready() const {
    if (!m_bLoaded || !m_pSource || !m_pSource->profileTable(kVideo))
        return false;
    if (m_F_n_ProfileCount(kVideo) == kNoRecording)
        return true;
    for (int s = kVideo; s <= kText; ++s)
        if (!m_pSource->profileTable(s) || !m_pSource->indexTable(s))
            return false;
    return true;
}

int CPlayBackSource::m_F_n_ProfileCount(int stream) const {
    const uint8_t* table = m_pSource ? m_pSource->profileTable(stream) : nullptr;
    if (!table)
        return kNotBuilt;
    const uint32_t count = getU32(table);
    // Both 0 and 0xFFFFFFFF mean no recording, which differs from a table not built yet. The clamp
    // keeps a huge count from turning negative as an int.
    return count == 0 || count == 0xFFFFFFFF ? kNoRecording : static_cast<int>(std::min<uint32_t>(count, 0x7FFFFFFF));
}

int CPlayBackSource::m_F_n_GOPCount(int stream) const {
    const uint8_t* table = m_pSource ? m_pSource->indexTable(stream) : nullptr;
    if (!table)
        return 0;
    const uint32_t count = getU32(table);
    return count == 0xFFFFFFFF ? 0 : static_cast<int>(std::min<uint32_t>(count, 0x7FFFFFFF));
}

// An index table is a 4-byte count followed by fixed-size entries: the GOP's time at offset 0, its
// profile row at 12 and its length at 14. The range check here guards the getters built on it, so
// they can be called with any GOP number and return their default.
const uint8_t* CPlayBackSource::entry(int stream, int gop) const {
    if (gop < 0 || gop >= m_F_n_GOPCount(stream))
        return nullptr;
    return m_pSource->indexTable(stream) + 4 + static_cast<size_t>(gop) * kEntry;
}

uint64_t CPlayBackSource::m_F_n_GOPTime(int stream, int gop) const {
    const uint8_t* e = entry(stream, gop);
    return e ? getU64(e) : kNone;
}

uint32_t CPlayBackSource::m_F_n_GOPLength(int stream, int gop) const {
    const uint8_t* e = entry(stream, gop);
    return e ? getU32(e + 14) : 0;
}

const uint8_t* CPlayBackSource::m_F_p_Profile(int stream, int gop) const {
    const uint8_t* e = entry(stream, gop);
    if (!e)
        return nullptr;
    const uint16_t row = getU16(e + 12);
    const int rows = m_F_n_ProfileCount(stream);
    // The row number comes from the recording's index, so it is checked against the profile table
    // before it becomes an address.
    if (rows <= 0 || row >= rows)
        return nullptr;
    return m_pSource->profileTable(stream) + 4 + row * rowSize(stream);
}

uint32_t CPlayBackSource::m_F_n_FourCC(int stream, int gop) const {
    const uint8_t* p = m_F_p_Profile(stream, gop);
    return p ? getU32(p + 16) : 0xFFFFFFFF;
}

int CPlayBackSource::m_F_n_Width(int gop) const {
    const uint8_t* p = m_F_p_Profile(kVideo, gop);
    return p ? getU16(p + 369) : 0;
}

int CPlayBackSource::m_F_n_Height(int gop) const {
    const uint8_t* p = m_F_p_Profile(kVideo, gop);
    return p ? getU16(p + 371) : 0;
}

int CPlayBackSource::m_F_n_AudioBits(int gop) const {
    const uint8_t* p = m_F_p_Profile(kAudio, gop);
    return p ? p[304] : 0;
}

int CPlayBackSource::m_F_n_AudioRate(int gop) const {
    const uint8_t* p = m_F_p_Profile(kAudio, gop);
    if (!p)
        return 0;
    // The catalogue keeps kHz; a value in Hz is taken as it is.
    const int rate = getU16(p + 305);
    // A stored 8 becomes 8000, while 44100 stays 44100. A stored 0 stays 0, the same result as for
    // an unknown profile.
    return rate < 1000 ? rate * 1000 : rate;
}

std::string CPlayBackSource::m_F_s_GetCamNameOfGOP(int gop) const {
    const uint8_t* p = m_F_p_Profile(kVideo, gop);
    if (!p)
        return {};
    const char* name = reinterpret_cast<const char*>(p + 303);
    // The name field need not end in a zero byte, so the scan stops after 66 bytes.
    const std::string stored(name, strnlen(name, 66));
    const uint64_t marker = getU64(p + 25);
    // Marker 24 selects conversion from UTF-8. Other values return the bytes as stored, and a
    // nonzero one is also logged.
    if (marker == 24)
        return g_F_s_UTF8ToANSI(stored.c_str());
    if (marker != 0)
        g_S_Debug("m_F_p_GetCamNameByProfile codec error");
    return stored;
}

// Scans forward for the last GOP starting at or before t, which relies on ascending times. With
// starts 1000, 4000 and 7000 and s = 0, t = 5000 gives 1, t = 4000 gives 1 and t = 9000 gives 2.
// Entry s itself is not compared, so a t before it still gives s. An empty index gives -1.
int CPlayBackSource::m_F_n_FindGOP(int stream, uint64_t t, int s) const {
    if (!m_pSource || !m_pSource->indexTable(stream))
        return -1;
    const int last = m_F_n_GOPCount(stream) - 1;
    for (int i = std::max(s, 0) + 1; i <= last; ++i) {
        const uint64_t time = m_F_n_GOPTime(stream, i);
        if (time == t)
            return i;
        if (time > t)
            return i - 1;
    }
    return last;
}

// Loads the GOPs in the order given, which becomes their order in the queue. The load lock is
// taken anew for each GOP, so another thread's load can run in between. A GOP that fails to load
// is still queued, unless it repeats the tail.
void CPlayBackSource::m_S_LoadGOPs(int stream, const std::vector<int>& gops, GopQueue& queue) {
    if (m_pSource) {
        std::lock_guard lock(m_csLoad);
        m_pSource->prepareGops(stream, gops);
    }
    for (const int gop : gops) {
        const uint32_t length = m_F_n_GOPLength(stream, gop);
        auto buffer = std::make_unique<CGOPBuffer>();
        std::unique_lock lock(m_csLoad);
        bool loaded = false;
        // A length of 0 also covers a GOP number outside the index. An allocation result of 0
        // means success.
        if (length > 0 && buffer->m_F_n_MemAlloc(length) == 0) {
            loaded = m_pSource->loadGop(stream, static_cast<uint32_t>(gop), buffer->m_F_s_GetString(),
                                        static_cast<int>(length)) == dud::drumlet::kGopLoaded;
            if (!loaded) {
                g_S_Debug("Playback: GOP %d of stream %d did not load", gop, stream);
                // Without its memory the buffer yields no frames in m_S_Init, so a partly filled
                // load is never parsed.
                buffer->m_S_DelMem();
            }
        }
        lock.unlock();
        // The next GOP's start limits how long this one counts as current; the last GOP has no
        // such limit.
        const uint64_t next = gop + 1 < m_F_n_GOPCount(stream) ? m_F_n_GOPTime(stream, gop + 1) : kNone;
        buffer->m_S_Init(gop, m_F_n_FourCC(stream, gop), next);
        buffer->m_bLoaded = loaded;
        // A GOP equal to the current tail is dropped here and its buffer freed. Only the tail is
        // compared, so the same GOP may stand elsewhere in the queue.
        const std::optional<GopQueue::Span> last = queue.tailSpan();
        if (last && last->gop == gop) {
            g_S_Debug("No Add");
            continue;
        }
        if (!buffer->m_F_b_HasFrames()) {
            // A failed or empty load still stands for its time in the queue, with no frames.
            buffer->m_nFirstTime = m_F_n_GOPTime(stream, gop);
            // With a start of 10000, a next GOP at 12000 ends this one at 12000, and one at 20000
            // ends it at 13000.
            buffer->m_nEndTime = std::min(next, buffer->m_nFirstTime + 3000);
        }
        queue.pushTail(std::move(buffer));
    }
}

// ---- CGOPBuffer

uint32_t CGOPBuffer::Frame::length() const { return getU32(header); }

// Indexes the frames in the loaded memory without copying them. The entries point into that
// memory, so they hold only until it is freed or reloaded. A cursor of -1 means that no frame has
// been decoded yet.
void CGOPBuffer::m_S_Init(int gop, uint32_t fourCC, uint64_t nextGopTime) {
    m_nGOP = gop;
    m_nCodec = fourCC;
    m_nCursor = -1;
    m_vFrames.clear();
    const uint8_t* bytes = m_F_p_GetMemPoint();
    const uint64_t size = bytes ? m_F_n_GetMemSize() : 0;
    // 64-bit offsets: a stored length near 4 GB cannot wrap past the end.
    for (uint64_t o = 0; o + sizeof(dud::drumlet::FrameHeader) <= size;) {
        const uint64_t end = o + sizeof(dud::drumlet::FrameHeader) + getU32(bytes + o);
        // A frame that would run past the end stops the scan; the complete frames before it stay
        // usable.
        if (end > size)
            break;
        m_vFrames.push_back({bytes + o, getU64(bytes + o + 8), bytes[o + 16]});
        o = end;
    }
    if (m_vFrames.empty()) {
        m_nFirstTime = m_nEndTime = 0;
        return;
    }
    m_nFirstTime = m_vFrames.front().time;
    // The last frame stays current for up to 3000 after its own time, but not past the next GOP's
    // start. A last frame at 5960 with the next GOP at 6000 ends at 6000; with the next at 20000
    // it ends at 8960.
    m_nEndTime = std::min(nextGopTime, m_vFrames.back().time + 3000);
}

// Returns the last frame at or before t, having decoded up to it, or null when t lies outside the
// GOP's span, whose two ends both count as inside. The frame is returned even if decoding it
// failed, so its time and kind remain usable.
const CGOPBuffer::Frame* CGOPBuffer::m_F_p_GetFrameAt(uint64_t t, CFrameDecoder* decoder) {
    if (m_vFrames.empty() || t < m_nFirstTime || t > m_nEndTime)
        return nullptr;
    int k = 0;
    for (int i = 1; i < m_F_n_FrameCount() && m_vFrames[i].time <= t; ++i)
        k = i;
    // This frame was the last one decoded, so repeated calls within its duration cost no decoding.
    if (k == m_nCursor)
        return &m_vFrames[k];
    // A frame can depend on those before it, so none may be skipped. Moving from cursor 4 to 7
    // decodes 5, 6 and 7; moving from 7 back to 4 starts over and decodes 0 to 4.
    const int from = k > m_nCursor ? m_nCursor + 1 : 0;
    for (int i = from; i <= k; ++i)
        m_S_DecodeFrame(i, decoder);
    m_nCursor = k;
    return &m_vFrames[k];
}

// Steps back by decoding again from frame 0, so a step costs more the later it lies in the GOP. At
// frame 0 it returns null and the caller has to go to another GOP.
const CGOPBuffer::Frame* CGOPBuffer::m_F_p_GetPrevFrame(CFrameDecoder* decoder) {
    if (m_vFrames.empty() || m_nCursor == 0)
        return nullptr;
    // An untouched GOP is entered from its end: with 10 frames, cursor -1 leads to frame 9 and
    // cursor 5 to frame 4.
    const int cursor = (m_nCursor == -1 ? m_F_n_FrameCount() : m_nCursor) - 1;
    for (int i = 0; i <= cursor; ++i)
        m_S_DecodeFrame(i, decoder);
    m_nCursor = cursor;
    return &m_vFrames[cursor];
}

// An untouched GOP starts at frame 0, since the cursor moves from -1. At the last frame the result
// is null and the cursor stays.
const CGOPBuffer::Frame* CGOPBuffer::m_F_p_GetNextFrame(CFrameDecoder* decoder) {
    if (m_vFrames.empty() || m_nCursor >= m_F_n_FrameCount() - 1)
        return nullptr;
    ++m_nCursor;
    m_S_DecodeFrame(m_nCursor, decoder);
    return &m_vFrames[m_nCursor];
}

// With a null decoder nothing is decoded, yet the callers still move the cursor, so frames can be
// walked for their data alone.
void CGOPBuffer::m_S_DecodeFrame(int i, CFrameDecoder* decoder) {
    if (decoder && i >= 0 && i < m_F_n_FrameCount())
        decoder->m_F_b_Decode(m_nCodec, m_vFrames[i].payload(), m_vFrames[i].length());
}


// ---- CFrameDecoder

CFrameDecoder::CFrameDecoder(SlotOutput* output) : m_pOutput(output) {}

bool CFrameDecoder::s_F_b_HasDecoder(uint32_t code) {
    using dud::drumlet::fourCC;
    return code == fourCC("H264") || code == fourCC("XVID") || code == fourCC("MJPG");
}

bool CFrameDecoder::s_F_b_DeclaredSizeAccepted(int width, int height) {
    // An unknown size (0) is left to the pictures themselves.
    return CFfmpegDecV::s_F_b_SizeAccepted(std::max(width, 1), std::max(height, 1));
}

CFrameDecoder::~CFrameDecoder() { release(); }

void CFrameDecoder::release() {
    if (m_pDecoder)
        m_pDecoder->m_S_DeleteSelf(&m_pDecoder);
    m_pDecoder = nullptr;
    // This is also the code returned for a GOP without a profile. Such a GOP therefore creates no
    // decoder after a release and ends in the no-video branch.
    m_nFourCC = 0xFFFFFFFF;
}

bool CFrameDecoder::m_F_b_Decode(uint32_t fourCC, const uint8_t* payload, uint32_t length) {
    // The decoder is kept across frames and GOPs of one codec because it holds the reference
    // pictures. The code is stored even when no decoder could be made, so creation is not tried
    // again for every frame.
    if (fourCC != m_nFourCC) {
        release();
        m_pDecoder = dud::murrowell::newVideoDecoder(fourCC);
        m_nFourCC = fourCC;
    }
    if (!m_pDecoder) {
        if (!m_bNoDecoderLogged)
            g_S_Debug("Playback: no video decoder for FourCC %08x", fourCC);
        m_bNoDecoderLogged = true;
        if (m_pOutput)
            m_pOutput->setNoVideo(true);
        return false;
    }
    // The decoder takes a signed 32-bit length, so a larger one would turn negative in the cast.
    if (length > static_cast<uint32_t>(INT32_MAX))
        return false;
    // Straight into the slot's picture unless the picture is dewarped first; the private picture
    // grows with the pictures actually decoded.
    Yqx_Def::CAM_FISHEYE_INFO_S* fisheye = m_pOutput ? m_pOutput->fisheye() : m_pFisheye;
    const bool dewarp = fisheye && fisheye->mode != Yqx_Def::kFisheyeModeOff;
    const SlotOutput::PictureArea area = m_pOutput && !dewarp ? m_pOutput->pictureArea() : SlotOutput::PictureArea {};
    bool direct = false, refused = false;
    // The decoder calls this with the picture's size to learn where to write; null refuses the
    // picture. Both flags are reset on entry because the second decode attempt may ask again.
    const auto destination = [&](int w, int h, size_t bytes) -> uint8_t* {
        direct = false;
        refused = false;
        if (area.pixels) {
            if (bytes > area.bytes) {
                refused = true;
                if (!m_bTooLargeLogged)
                    g_S_Debug("Playback: a %dx%d picture does not fit the slot's picture record", w, h);
                m_bTooLargeLogged = true;
                return nullptr;
            }
            direct = true;
            return area.pixels;
        }
        // The buffer grows but does not shrink. Growing may move it, so its address is read again
        // after decoding.
        if (m_vPicture.size() < bytes)
            m_vPicture.resize(bytes);
        return m_vPicture.data();
    };
    BITMAPINFOHEADER header {};
    // The one retry: some decoders give the picture of a frame only on the second call.
    if (m_pDecoder->m_F_n_DecodeInto(payload, static_cast<int32_t>(length), destination, &header) == 0 &&
        m_pDecoder->m_F_n_DecodeInto(payload, static_cast<int32_t>(length), destination, &header) == 0) {
        // A refused picture switches the slot to no video. A plain decode failure leaves the
        // output as it was.
        if (refused && m_pOutput)
            m_pOutput->setNoVideo(true);
        return false;
    }
    ++m_nDecoded;
    m_stHeader = header;
    // This is the picture before any dewarping, while m_pShown is the one meant for display.
    m_pDecoded = direct ? area.pixels : m_vPicture.data();
    if (direct) {
        m_bTooLargeLogged = false;
        m_pShown = area.pixels;
        // The pixels are already in the slot's picture, so only the header is passed on and the
        // copy in deliver is skipped.
        m_pOutput->pictureWritten(m_stHeader);
        return true;
    }
    return deliver(m_vPicture.data());
}

// Takes a picture from the private buffer, dewarps it if the slot asks for that, and copies it to
// the output. False means that this picture was not put on show.
bool CFrameDecoder::deliver(const uint8_t* pixels) {
    // When the header gives no size, it is worked out as 4:2:0: 640x480 gives 460800 bytes. The
    // height may be negative, as bitmap headers allow, hence the abs.
    const size_t bytes = m_stHeader.biSizeImage ? m_stHeader.biSizeImage
                                                : static_cast<size_t>(m_stHeader.biWidth) * std::abs(m_stHeader.biHeight) * 3 / 2;
    Yqx_Def::CAM_FISHEYE_INFO_S* fisheye = m_pOutput ? m_pOutput->fisheye() : m_pFisheye;
    if (fisheye && fisheye->mode != Yqx_Def::kFisheyeModeOff) {
        const int w = m_stHeader.biWidth, h = std::abs(m_stHeader.biHeight);
        // The check runs only once the dewarper has been set up. A new set-up also sizes the
        // output buffer for one luma and two quarter-size chroma planes; 640x480 needs 307200 plus
        // twice 76800 bytes.
        if (!m_bDewarpReady || m_oDewarp.m_F_b_CheckParameter(*fisheye, w, h)) {
            m_bDewarpReady = m_oDewarp.m_F_b_Init(*fisheye, w, h);
            if (m_bDewarpReady)
                m_vDewarped.assign(static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w) * h / 4), 0);
            return false;   // this picture is not shown
        }
        if (!m_oDewarp.m_F_b_Dewrap(pixels, m_vDewarped.data(), fisheye))
            return false;
        pixels = m_vDewarped.data();
    }
    // Points into a buffer of this object, which the next decoded picture overwrites. It is set
    // before the output is tried, so it is available without an output too.
    m_pShown = pixels;
    if (!m_pOutput)
        return true;
    if (m_pOutput->putPicture(m_stHeader, pixels, bytes)) {
        // A picture that fits re-arms the log message, so a run of oversized pictures is reported
        // once.
        m_bTooLargeLogged = false;
        return true;
    }
    if (!m_bTooLargeLogged)
        g_S_Debug("Playback: a %dx%d picture does not fit the slot's picture record", m_stHeader.biWidth,
                  m_stHeader.biHeight);
    m_bTooLargeLogged = true;
    m_pOutput->setNoVideo(true);
    return false;
}

} // namespace MyLib

namespace dud::corvanel::internal {

void GopQueue::pushTail(std::unique_ptr<MyLib::CGOPBuffer> gop) {
    std::lock_guard lock(m_cs);
    m_items.push_back(std::move(gop));
}

// Ownership passes to the caller, and an empty queue gives null.
std::unique_ptr<MyLib::CGOPBuffer> GopQueue::popHead() {
    std::lock_guard lock(m_cs);
    if (m_items.empty())
        return nullptr;
    std::unique_ptr<MyLib::CGOPBuffer> gop = std::move(m_items.front());
    m_items.pop_front();
    return gop;
}

// The queue keeps ownership and the lock covers just the lookup. The pointer is valid until that
// GOP is popped or the queue is cleared, so the caller must not let another thread do either while
// using it.
MyLib::CGOPBuffer* GopQueue::head() const {
    std::lock_guard lock(m_cs);
    return m_items.empty() ? nullptr : m_items.front().get();
}

// Returns copied values rather than a pointer, so the result stays usable when the GOP is popped
// meanwhile.
std::optional<GopQueue::Span> GopQueue::tailSpan() const {
    std::lock_guard lock(m_cs);
    if (m_items.empty())
        return std::nullopt;
    const MyLib::CGOPBuffer& last = *m_items.back();
    return Span {last.m_nGOP, last.m_nFirstTime, last.m_nEndTime};
}

int GopQueue::count() const {
    std::lock_guard lock(m_cs);
    return static_cast<int>(m_items.size());
}

void GopQueue::clear() {
    std::deque<std::unique_ptr<MyLib::CGOPBuffer>> gone;
    {
        std::lock_guard lock(m_cs);
        // The swap empties the queue in one step, and from then on pointers obtained from head
        // must no longer be used.
        gone.swap(m_items);
    }
    // Freed outside the lock: a large GOP's release does not hold up the loader.
}

// The list is a snapshot in queue order, which may be out of date as soon as the lock is released.
std::vector<int> GopQueue::gops() const {
    std::lock_guard lock(m_cs);
    std::vector<int> out;
    out.reserve(m_items.size());
    for (const auto& gop : m_items)
        out.push_back(gop->m_nGOP);
    return out;
}

} // namespace dud::corvanel::internal
