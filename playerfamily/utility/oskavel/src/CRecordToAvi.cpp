/*
 * Writes an AVI 1.0 file with video, text and optional audio streams, plus an .srt file holding
 * the text as cues. m_F_n_CreateAviFile reserves zeroed room for the headers, the write methods
 * append chunks through writeChunk, which also collects the index, and m_S_CloseAviFile has finish
 * add the index and fill in the headers. Create must come before m_S_SetAudioInfo and
 * m_S_SetStartTime because it resets the whole state. Three clocks hold the time at which the next
 * video, audio and text are due, and a write error is remembered in failed until the next create.
 */
#include <oskavel/CRecordToAvi.h>

#include <platform/Debug.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kAviifKeyframe = 0x10;
constexpr uint32_t kAvifHasIndex = 0x10;
// Room kept after the RIFF header for "hdrl", written when the file closes (three streams need
// about 500 bytes); the rest of the room stays a "JUNK" chunk.
constexpr uint32_t kHeaderRoom = 1024;
// The RIFF header takes 12 bytes and the JUNK chunk header 8, so the movi list starts at 1044 and
// its type code at 1052. The first chunk follows at 1056.
constexpr long kMoviListPos = 12 + 8 + kHeaderRoom;
constexpr long kMoviFourccPos = kMoviListPos + 8;
// AVI 1.0 keeps 32-bit sizes; stop well before them.
constexpr int64_t kMaxFileBytes = 0x7FF00000;

// The clocks take any 64-bit time a caller hands over; they stop at the ends of the range
// instead of wrapping.
int64_t later(int64_t clock, int64_t ms) {
    int64_t sum;
    if (__builtin_add_overflow(clock, ms, &sum))
        return ms < 0 ? INT64_MIN : INT64_MAX;
    return sum;
}

// samples * 1000 / rate without overflowing the product.
int64_t samplesToMs(int64_t samples, uint32_t rate) {
    int64_t product;
    if (__builtin_mul_overflow(samples, int64_t(1000), &product))
        return samples < 0 ? INT64_MIN : INT64_MAX;
    // The result is cut to whole milliseconds: 1024 samples at 48000 Hz give 21. The rate must not
    // be zero; both callers make sure of that.
    return product / int64_t(rate);
}

// The first character lands in the low byte, and u32 writes the low byte first, so the letters
// appear in the file in reading order.
constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct Bytes {
    std::vector<uint8_t> b;
    void u32(uint32_t v) {
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(v >> (8 * k)));
    }
    void u16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    void raw(const void* p, size_t n) {
        const auto* c = static_cast<const uint8_t*>(p);
        b.insert(b.end(), c, c + n);
    }
    // A chunk with its size and the pad byte of an odd size.
    void chunk(uint32_t id, const Bytes& body) {
        u32(id);
        // The size field leaves out the pad byte: a body of 5 bytes is stored with size 5 and
        // takes 14 bytes in all.
        u32(uint32_t(body.b.size()));
        raw(body.b.data(), body.b.size());
        if (body.b.size() % 2)
            b.push_back(0);
    }
    void list(uint32_t type, const Bytes& body) {
        u32(fourcc("LIST"));
        u32(uint32_t(body.b.size() + 4));
        u32(type);
        raw(body.b.data(), body.b.size());
    }
};

struct StreamHead {
    uint32_t type, handler, scale, rate, length, quality, sampleSize;
    int16_t frame[4];
};

// rate divided by scale gives units per second, and length is counted in those units. The fields
// of strh must keep this order and width, 56 bytes in all, as readers find them by offset.
Bytes streamList(const StreamHead& h, const Bytes& format, const char* name) {
    Bytes strh;
    strh.u32(h.type);
    strh.u32(h.handler);
    strh.u32(0); // flags
    strh.u16(0); // priority
    strh.u16(0); // language
    strh.u32(0); // initial frames
    strh.u32(h.scale);
    strh.u32(h.rate);
    strh.u32(0); // start
    strh.u32(h.length);
    strh.u32(0); // suggested buffer size
    strh.u32(h.quality);
    strh.u32(h.sampleSize);
    for (int16_t v : h.frame)
        strh.u16(uint16_t(v));
    Bytes strn;
    strn.raw(name, std::strlen(name) + 1);
    Bytes body;
    body.chunk(fourcc("strh"), strh);
    body.chunk(fourcc("strf"), format);
    body.chunk(fourcc("strn"), strn);
    Bytes out;
    out.list(fourcc("strl"), body);
    return out;
}

struct IndexEntry {
    uint32_t id, flags, offset, size;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

namespace MyLib {

struct CRecordToAvi::Impl {
    FilePtr file;
    bool video = false;
    int frameCount = 0;
    bool audio = false;
    int audioPos = 0;
    WAVEFORMATEX audioFormat{};
    bool text = false;
    int textCount = 0;
    int64_t nextVideo = 0, nextAudio = 0, nextText = 0;
    uint32_t written = 0;
    int interval = 0, remainder = 0, fps = 0;
    std::string name;
    FilePtr subtitle;
    std::string subtitleName;
    BITMAPINFO videoFormat{};
    std::vector<IndexEntry> index;
    // End of the last complete chunk. It moves only after a full write, so chunk offsets and the
    // place of the index are taken from here.
    int64_t filePos = 0;
    bool failed = false;

    bool writeChunk(uint32_t id, const BYTE* data, uint32_t size, uint32_t flags);
    void finish();
    void releaseAndRemove();
    void stepVideoClock() {
        // At 30 fps the interval is 33 and the remainder 10, so 10 frames in 30 get 34 ms and the
        // other 20 get 33, which adds up to exactly 1000 ms and keeps the clock from drifting.
        nextVideo = later(nextVideo, interval + ((fps > 0 && frameCount % fps < remainder) ? 1 : 0));
    }
};

bool CRecordToAvi::Impl::writeChunk(uint32_t id, const BYTE* data, uint32_t size, uint32_t flags) {
    if (!file || failed)
        return false;
    // Header, data, pad and the index entries including the new one must fit, because the index is
    // written behind the data at the close. A first chunk of 5 bytes needs 8 + 5 + 1 + 16 = 30.
    const int64_t need = 8 + int64_t(size) + (size % 2) + 16 * int64_t(index.size() + 1);
    if (filePos + need > kMaxFileBytes) {
        dud::platform::debugLine("CRecordToAvi: the file would pass the AVI 1.0 size; chunk refused");
        failed = true;
        return false;
    }
    const uint32_t head[2] = {id, size};
    static const uint8_t pad = 0;
    bool ok = std::fwrite(head, sizeof head, 1, file.get()) == 1;
    if (ok && size)
        ok = std::fwrite(data, size, 1, file.get()) == 1;
    if (ok && size % 2)
        ok = std::fwrite(&pad, 1, 1, file.get()) == 1;
    if (!ok) {
        failed = true;
        return false;
    }
    // Offsets count from the movi type code, so the first chunk, at 1056, gets offset 4.
    index.push_back({id, flags, uint32_t(filePos - kMoviFourccPos), size});
    filePos += 8 + size + size % 2;
    return true;
}

// The index, the list and RIFF sizes, and the headers in the room kept for them.
void CRecordToAvi::Impl::finish() {
    if (!file)
        return;
    std::FILE* f = file.get();
    bool ok = true;
    Bytes idx;
    for (const IndexEntry& e : index) {
        idx.u32(e.id);
        idx.u32(e.flags);
        idx.u32(e.offset);
        idx.u32(e.size);
    }
    Bytes idxChunk;
    idxChunk.chunk(fourcc("idx1"), idx);
    // Seeking to filePos puts the index over what a broken chunk write left behind, so the list
    // can still be closed after a failure.
    ok = ok && std::fseek(f, long(filePos), SEEK_SET) == 0 &&
         std::fwrite(idxChunk.b.data(), idxChunk.b.size(), 1, f) == 1;
    // Neither size counts its own id and size field. With no chunks filePos is 1056: the list size
    // is 4, for the type code alone, and the empty index adds 8 bytes, giving a RIFF size of 1056.
    const uint32_t riffSize = uint32_t(filePos + idxChunk.b.size() - 8);
    const uint32_t moviSize = uint32_t(filePos - kMoviListPos - 8);

    const BITMAPINFOHEADER& bh = videoFormat.bmiHeader;
    const auto w16 = int16_t(std::clamp<int32_t>(bh.biWidth, -32768, 32767));
    const auto h16 = int16_t(std::clamp<int32_t>(bh.biHeight, -32768, 32767));
    Bytes avih;
    avih.u32(fps > 0 ? uint32_t(1000000 / fps) : 0);
    avih.u32(0); // max bytes per second
    avih.u32(0); // padding granularity
    avih.u32(kAvifHasIndex);
    avih.u32(uint32_t(frameCount));
    avih.u32(0); // initial frames
    avih.u32(audio ? 3 : 2);
    avih.u32(0); // suggested buffer size
    avih.u32(uint32_t(bh.biWidth));
    avih.u32(uint32_t(std::abs(bh.biHeight)));
    for (int k = 0; k < 4; ++k)
        avih.u32(0);
    Bytes videoStrf;
    videoStrf.raw(&videoFormat, sizeof videoFormat);
    Bytes textStrf;
    textStrf.u32(0);
    Bytes hdrl;
    hdrl.chunk(fourcc("avih"), avih);
    const auto rate = uint32_t(fps) * 10000u;
    auto append = [&hdrl](const Bytes& b) { hdrl.raw(b.b.data(), b.b.size()); };
    // The order of the streams sets their numbers, which must match the chunk ids 00dc, 01tx and
    // 02wb. Audio comes last so that leaving it out does not renumber the text. At 25 fps rate
    // over scale is 250000 / 10000.
    append(streamList({fourcc("vids"), bh.biCompression, 10000, rate, uint32_t(frameCount), 0, 0,
                       {0, 0, w16, h16}},
                      videoStrf, "Video"));
    append(streamList({fourcc("txts"), fourcc("DRAW"), 1, 1, uint32_t(textCount), 0, 0, {0, 0, w16, h16}},
                      textStrf, "Text"));
    if (audio) {
        Bytes audioStrf;
        audioStrf.raw(&audioFormat, sizeof audioFormat);
        const WAVEFORMATEX& a = audioFormat;
        // The unit is one block: 16-bit stereo at 48000 Hz has 192000 bytes a second over 4 bytes
        // a block, so 48000 units a second.
        append(streamList({fourcc("auds"), 0, a.nBlockAlign, a.nAvgBytesPerSec, uint32_t(audioPos), 10000,
                           uint32_t(a.nChannels * a.wBitsPerSample / 8), {0, 0, 0, 0}},
                          audioStrf, "Audio"));
    }
    Bytes head;
    head.u32(fourcc("RIFF"));
    head.u32(riffSize);
    head.u32(fourcc("AVI "));
    head.list(fourcc("hdrl"), hdrl);
    const uint32_t used = uint32_t(head.b.size() - 12);
    if (used + 8 <= kHeaderRoom + 8) {
        // The rest of the room, as a JUNK chunk.
        head.u32(fourcc("JUNK"));
        // With 500 bytes used, JUNK gets size 524 and the resize pads the buffer to 1044, exactly
        // where the movi list begins; another length would overwrite chunks or leave a gap.
        head.u32(kHeaderRoom - used);
        head.b.resize(kMoviListPos, 0);
    } else {
        ok = false; // cannot happen with three streams
    }
    head.u32(fourcc("LIST"));
    head.u32(moviSize);
    head.u32(fourcc("movi"));
    ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(head.b.data(), head.b.size(), 1, f) == 1;
    ok = ok && std::fflush(f) == 0;
    if (!ok)
        failed = true;
    if (std::fclose(file.release()) != 0)
        failed = true;
}

void CRecordToAvi::Impl::releaseAndRemove() {
    file.reset();
    if (!name.empty())
        std::remove(name.c_str());
    if (subtitle) {
        subtitle.reset();
        std::remove(subtitleName.c_str());
    }
    video = text = audio = false;
}

CRecordToAvi::CRecordToAvi() : m_pImpl(std::make_unique<Impl>()) {}
CRecordToAvi::~CRecordToAvi() {
    if (m_pImpl)
        m_S_CloseAviFile();
}
CRecordToAvi::CRecordToAvi(CRecordToAvi&&) noexcept = default;
CRecordToAvi& CRecordToAvi::operator=(CRecordToAvi&& other) noexcept {
    if (this != &other) {
        if (m_pImpl)
            m_S_CloseAviFile();
        m_pImpl = std::move(other.m_pImpl);
    }
    return *this;
}

bool CRecordToAvi::m_F_n_CreateAviFile(const char* name, const BITMAPINFO* format, int fps,
                                       const char* header) {
    if (!m_pImpl)
        m_pImpl = std::make_unique<Impl>();
    m_S_CloseAviFile();
    Impl& d = *m_pImpl;
    d = Impl{};
    if (!name || !*name || !format || fps <= 0)
        return false;
    d.name = name;
    // The comparison ignores case: "clip" becomes "clip.avi", while "CLIP.AVI" stays as it is.
    std::string tail = d.name.size() >= 4 ? d.name.substr(d.name.size() - 4) : d.name;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (tail != ".avi")
        d.name += ".avi";
    d.file.reset(std::fopen(d.name.c_str(), "wb"));
    if (!d.file) {
        d.name.clear();
        return false;
    }
    // The headers are written at the close; until then their room is zeros.
    const std::vector<uint8_t> room(kMoviFourccPos + 4, 0);
    if (std::fwrite(room.data(), room.size(), 1, d.file.get()) != 1) {
        d.releaseAndRemove();
        return false;
    }
    d.filePos = kMoviFourccPos + 4;
    d.fps = fps;
    d.interval = 1000 / fps;
    d.remainder = 1000 % fps;
    d.videoFormat = *format;
    d.video = true;
    d.text = true;
    d.subtitleName = d.name.substr(0, d.name.size() - 3) + "srt";
    d.subtitle.reset(std::fopen(d.subtitleName.c_str(), "wb"));
    if (!d.subtitle)
        dud::platform::debugLine("CRecordToAvi: no subtitle file " + d.subtitleName + "; cues skipped");
    else if (header && *header)
        std::fputs(header, d.subtitle.get());
    return true;
}

// Accepted once per file; a second format is ignored. The zero checks keep later divisions by the
// block size and rate valid.
void CRecordToAvi::m_S_SetAudioInfo(const WAVEFORMATEX* format) {
    Impl& d = *m_pImpl;
    if (!d.file || d.audio)
        return;
    if (!format || format->nBlockAlign == 0 || format->nSamplesPerSec == 0 || format->nAvgBytesPerSec == 0) {
        dud::platform::debugLine("CRecordToAvi: unusable audio format; the file is given up");
        d.releaseAndRemove();
        return;
    }
    d.audioFormat = *format;
    d.audio = true;
    d.audioPos = 0;
}

void CRecordToAvi::m_S_SetStartTime(int64_t ms) {
    m_pImpl->nextVideo = m_pImpl->nextAudio = m_pImpl->nextText = ms;
}

void CRecordToAvi::m_S_WriteVideo(const BYTE* data, int length, bool key) {
    Impl& d = *m_pImpl;
    if (!d.file || !d.video)
        return;
    // A missing frame becomes an empty chunk, so it still takes its place in the stream and its
    // time on the clock.
    if (!data || length < 0)
        length = 0;
    d.writeChunk(fourcc("00dc"), data, uint32_t(length), key ? kAviifKeyframe : 0);
    ++d.frameCount;
    d.written += uint32_t(length);
    d.stepVideoClock();
}

void CRecordToAvi::m_S_CalNextVideoTime() { m_pImpl->stepVideoClock(); }

void CRecordToAvi::m_S_WriteAudio(const BYTE* data, int length) {
    Impl& d = *m_pImpl;
    if (!d.file || !d.audio || !data || length <= 0)
        return;
    const int align = d.audioFormat.nBlockAlign;
    int rest = length;
    const BYTE* p = data;
    // Whole blocks only; a tail shorter than one block is dropped.
    while (rest >= align) {
        // With 4-byte blocks, 10 bytes give 2 samples and 8 bytes written; the remaining 2 end the
        // loop.
        const int samples = rest / align;
        const int bytes = samples * align;
        if (!d.writeChunk(fourcc("02wb"), p, uint32_t(bytes), kAviifKeyframe)) {
            dud::platform::debugLine("Error in _WriteAudioStream");
            return;
        }
        d.audioPos += samples;
        d.nextAudio = later(d.nextAudio, samplesToMs(samples, d.audioFormat.nSamplesPerSec));
        d.written += uint32_t(bytes);
        p += bytes;
        rest -= bytes;
    }
}

void CRecordToAvi::m_S_CalNextAudioTime(long samples) {
    Impl& d = *m_pImpl;
    // Without an accepted format the rate is zero, and dividing by it must be avoided.
    if (d.audioFormat.nSamplesPerSec)
        d.nextAudio = later(d.nextAudio, samplesToMs(samples, d.audioFormat.nSamplesPerSec));
}

void CRecordToAvi::m_S_WriteText(const BYTE* text, int length) {
    Impl& d = *m_pImpl;
    if (!d.file || !d.text)
        return;
    if (!text || length < 0)
        length = 0;
    d.writeChunk(fourcc("01tx"), text, uint32_t(length), kAviifKeyframe);
    // One text stands for one second, so the count before the increment is the start of the cue:
    // 3661 gives 01:01:01 and cue number 3662.
    const int second = d.textCount++;
    d.nextText = later(d.nextText, 1000);
    d.written += uint32_t(length);
    // After a failed write the pair is given up: the cues stop growing with it.
    if (!d.subtitle || d.failed)
        return;
    // The cue ends at the first zero byte or at length, so the text need not be terminated.
    const std::string cueText =
        text ? std::string(reinterpret_cast<const char*>(text), strnlen(reinterpret_cast<const char*>(text),
                                                                        size_t(length)))
             : std::string();
    const int h = second / 3600, m = second / 60 % 60, s = second % 60;
    if (std::fprintf(d.subtitle.get(), "%d\n%02d:%02d:%02d,000-->%02d:%02d:%02d,999\n%s\n\n", d.textCount, h, m, s,
                     h, m, s, cueText.c_str()) < 0) {
        dud::platform::debugLine("CRecordToAvi: the subtitle file " + d.subtitleName + " could not be written");
        d.failed = true;
    }
}

void CRecordToAvi::m_S_CalNextTextTime() { m_pImpl->nextText = later(m_pImpl->nextText, 1000); }

void CRecordToAvi::m_S_CloseAviFile() {
    Impl& d = *m_pImpl;
    // finish reads the audio flag to decide on the third stream, so the flags are cleared
    // afterwards. A repeated close finds no open file and has nothing left to write.
    d.finish();
    d.video = d.audio = d.text = false;
    if (d.subtitle) {
        if (std::fclose(d.subtitle.release()) != 0) {
            dud::platform::debugLine("CRecordToAvi: the subtitle file could not be completed");
            d.failed = true;
        }
    }
}

bool CRecordToAvi::m_F_b_Create() const { return m_pImpl && m_pImpl->file != nullptr; }
uint32_t CRecordToAvi::m_F_n_GetWriteSzie() const { return m_pImpl->written; }
int64_t CRecordToAvi::m_F_n_GetNextVideoTime() const { return m_pImpl->nextVideo; }
int64_t CRecordToAvi::m_F_n_GetNextAudioTime() const { return m_pImpl->nextAudio; }
int64_t CRecordToAvi::m_F_n_GetNextTextTime() const { return m_pImpl->nextText; }
std::string CRecordToAvi::m_F_s_GetFileName() const { return m_pImpl->name; }
// True at whole seconds of video: at 25 fps after 0, 25 and 50 frames.
bool CRecordToAvi::m_F_b_n_IsMultipleFPS() const {
    return m_pImpl->fps > 0 && m_pImpl->frameCount % m_pImpl->fps == 0;
}
bool CRecordToAvi::m_F_b_Failed() const { return m_pImpl->failed; }

} // namespace MyLib
