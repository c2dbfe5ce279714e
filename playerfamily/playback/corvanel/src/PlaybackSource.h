#pragma once
// A channel's recordings as the engine reads them (CPlayBackSource), one GOP held whole with its
// frames walked (CGOPBuffer) and the slot's video decoding (CFrameDecoder).

#include <corvanel/PlaybackPorts.h>

#include <brasko/CDewraping.h>
#include <drumlet/PathSnapshot.h>
#include <oskavel/CMemManage.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CFfmpegDecV;

namespace dud::corvanel::internal {
class GopQueue;
}

namespace MyLib {

class CFrameDecoder;
using dud::corvanel::internal::GopQueue;

class CPlayBackSource {
public:
    static constexpr uint64_t kNone = ~0ull;

    explicit CPlayBackSource(std::unique_ptr<dud::corvanel::RecordingSource> source);
    // The caller's maker's source (the file source without one) over the roots, which it holds
    // for as long as it lives.
    CPlayBackSource(const dud::corvanel::SourceFactory& make, std::shared_ptr<const dud::drumlet::PathSnapshot> paths);
    ~CPlayBackSource();
    CPlayBackSource(const CPlayBackSource&) = delete;
    CPlayBackSource& operator=(const CPlayBackSource&) = delete;

    void m_S_Load(const MyDef::st_PB_SearchInfo& search);
    // Tables built (a search that found nothing counts).
    bool m_F_b_Ready() const;

    // Profile rows of the stream, or one of the two answers below.
    static constexpr int kNoRecording = -1;   // built, and the search found nothing
    static constexpr int kNotBuilt = 0;       // no table (yet)
    int m_F_n_ProfileCount(int stream) const;
    // GOPs of the stream; 0 without a table.
    int m_F_n_GOPCount(int stream) const;
    uint64_t m_F_n_GOPTime(int stream, int gop) const;
    uint32_t m_F_n_GOPLength(int stream, int gop) const;
    // The profile row of GOP `gop`; null when out of range.
    const uint8_t* m_F_p_Profile(int stream, int gop) const;
    uint32_t m_F_n_FourCC(int stream, int gop) const;
    int m_F_n_Width(int gop) const;
    int m_F_n_Height(int gop) const;
    // Audio: bits per sample and sample rate (Hz) of the GOP's profile.
    int m_F_n_AudioBits(int gop) const;
    int m_F_n_AudioRate(int gop) const;
    std::string m_F_s_GetCamNameOfGOP(int gop) const;

    // The last GOP at or before t, searched from s; -1 without a table or GOPs.
    int m_F_n_FindGOP(int stream, uint64_t t, int s) const;
    // Loads the GOPs in order into the queue; an immediate repeat of the queue's last is dropped.
    void m_S_LoadGOPs(int stream, const std::vector<int>& gops, GopQueue& queue);

private:
    const uint8_t* entry(int stream, int gop) const;

    std::shared_ptr<const dud::drumlet::PathSnapshot> m_pPaths;   // outlives the source that reads it
    std::unique_ptr<dud::corvanel::RecordingSource> m_pSource;
    bool m_bLoaded = false;
    // The slot's loader and the search feed may load at once; the tables are read-only by then.
    std::mutex m_csLoad;   // guards the loads through m_pSource
};

// One GOP as stored: frames of a 20-byte header (length u32, time u64 at 8, flags u8 at 16) and
// the payload.
class CGOPBuffer : public CMemManage {
public:
    struct Frame {
        const uint8_t* header;
        uint64_t time;
        uint8_t flags;
        const uint8_t* payload() const { return header + 20; }
        uint32_t length() const;
    };

    // Walks the held bytes: only frames that end inside the buffer count.
    void m_S_Init(int gop, uint32_t fourCC, uint64_t nextGopTime);
    bool m_F_b_HasFrames() const { return !m_vFrames.empty(); }
    int m_F_n_FrameCount() const { return static_cast<int>(m_vFrames.size()); }
    const Frame& m_F_r_Frame(int i) const { return m_vFrames[i]; }

    // Frame at time t, decoding up to it; null outside the GOP's time.
    const Frame* m_F_p_GetFrameAt(uint64_t t, CFrameDecoder* decoder);
    const Frame* m_F_p_GetPrevFrame(CFrameDecoder* decoder);
    const Frame* m_F_p_GetNextFrame(CFrameDecoder* decoder);
    void m_S_DecodeFrame(int i, CFrameDecoder* decoder);

    uint64_t m_nFirstTime = 0;
    uint64_t m_nEndTime = 0;
    int m_nGOP = -1;
    uint32_t m_nCodec = 0xFFFFFFFF;
    int m_nCursor = -1;
    // Its bytes came; a GOP that did not load (a recorder gone, a file gone) still stands for its
    // time in a queue, without frames.
    bool m_bLoaded = false;

private:
    std::vector<Frame> m_vFrames;
};

} // namespace MyLib

namespace dud::corvanel::internal {

// The GOPs of one stream queued for a slot, an export or a search feed, in order; the queue owns
// them. Every operation holds the queue's lock for its whole duration: a loader appends at the
// tail while one consumer takes from the head and frees what it took. Only the consumer borrows
// a GOP (head()); every other thread sees copies of a GOP's span.
class GopQueue {
public:
    GopQueue() = default;
    GopQueue(const GopQueue&) = delete;
    GopQueue& operator=(const GopQueue&) = delete;

    // What a thread other than the consumer reads of a queued GOP: copied under the lock, so the
    // consumer may take and free that GOP at any moment.
    struct Span {
        int gop;
        uint64_t firstTime;
        uint64_t endTime;
    };

    void pushTail(std::unique_ptr<MyLib::CGOPBuffer> gop);
    // Null (nothing taken) when empty.
    std::unique_ptr<MyLib::CGOPBuffer> popHead();
    // The consumer's view of the next GOP (the consumer's thread, or one that stopped it).
    MyLib::CGOPBuffer* head() const;
    // The last GOP's span for any thread; none when empty.
    std::optional<Span> tailSpan() const;
    int count() const;
    void clear();
    // The GOP indices, head first.
    std::vector<int> gops() const;

private:
    mutable std::mutex m_cs;   // guards m_items
    std::deque<std::unique_ptr<MyLib::CGOPBuffer>> m_items;
};

} // namespace dud::corvanel::internal

namespace MyLib {

// Decodes a slot's video frames straight into the slot's picture area, or into a private picture
// (grown to the pictures decoded) that is dewarped for fisheye slots or handed to an output without
// an area of its own.
class CFrameDecoder {
public:
    explicit CFrameDecoder(dud::corvanel::SlotOutput* output = nullptr);
    ~CFrameDecoder();
    CFrameDecoder(const CFrameDecoder&) = delete;
    CFrameDecoder& operator=(const CFrameDecoder&) = delete;

    void m_S_SetOutput(dud::corvanel::SlotOutput* output) { m_pOutput = output; }
    // The fisheye record to follow when there is no output (the search feed's decoder).
    void m_S_SetFisheye(Yqx_Def::CAM_FISHEYE_INFO_S* fisheye) { m_pFisheye = fisheye; }
    // "H264", "XVID" and "MJPG" have decoders; every other FourCC shows no picture.
    static bool s_F_b_HasDecoder(uint32_t fourCC);
    // True when pictures of this size are decoded at all (a recording's declared size is checked
    // against it; the buffers follow the pictures actually decoded).
    static bool s_F_b_DeclaredSizeAccepted(int width, int height);
    // Decodes one frame with the decoder for the FourCC; true when a picture reached the output.
    bool m_F_b_Decode(uint32_t fourCC, const uint8_t* payload, uint32_t length);
    // Decoded pictures; for tests and benchmarks.
    int m_F_n_Decoded() const { return m_nDecoded; }
    // The last picture decoded (before any dewarping); its pixels are the slot's when decoded
    // straight into its area.
    const BITMAPINFOHEADER& m_F_r_Header() const { return m_stHeader; }
    const uint8_t* m_F_p_Pixels() const { return m_pDecoded; }
    // The picture last handed on (dewarped when the slot dewarps); null before the first.
    const uint8_t* m_F_p_Shown() const { return m_pShown; }

private:
    void release();
    bool deliver(const uint8_t* pixels);

    dud::corvanel::SlotOutput* m_pOutput;
    Yqx_Def::CAM_FISHEYE_INFO_S* m_pFisheye = nullptr;
    const uint8_t* m_pShown = nullptr;
    const uint8_t* m_pDecoded = nullptr;
    CFfmpegDecV* m_pDecoder = nullptr;
    uint32_t m_nFourCC = 0xFFFFFFFF;
    CDewraping m_oDewarp;
    bool m_bDewarpReady = false;
    std::vector<uint8_t> m_vPicture;   // the decoder's output when not the slot's area
    std::vector<uint8_t> m_vDewarped;
    BITMAPINFOHEADER m_stHeader {};
    bool m_bTooLargeLogged = false;
    bool m_bNoDecoderLogged = false;
    int m_nDecoded = 0;
};

} // namespace MyLib
