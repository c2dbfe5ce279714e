/*
 * Decodes H.264, MPEG-4 Part 2 and Motion JPEG frames into one packed YV12 picture: luma, then V,
 * then U. The fixed-buffer call is a wrapper around the one that asks a callback for the
 * destination; that one builds a padded copy of the input, sends it to libavcodec and writes out
 * what comes back. Stored parameter sets are put in front of H.264 key frames that lack them. The
 * codec keeps reference pictures between calls, so the frames of one stream belong to one object,
 * in order.
 */
#include <murrowell/CFfmpegDecV.h>
#include <murrowell/CFfmpegDec_H264.h>
#include <murrowell/CFfmpegDec_MJPG.h>
#include <murrowell/CFfmpegDec_MPG4.h>

#include "FfmpegHandles.h"
#include "H264AnnexB.h"

#include <platform/Debug.h>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>
#include <vector>

using namespace dud::murrowell::internal;

namespace {

// A parameter set larger than this is no parameter set.
constexpr int32_t kMaxParamSetBytes = 4096;

// The JPEG variants carry the same planes as their plain twins; only the range flag differs. The
// samples are passed on as the stream has them, so the converter must not rescale them.
AVPixelFormat withoutRangeFlag(AVPixelFormat f) {
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

// The destination is packed, while libavcodec often pads its rows for alignment. Equal stride and
// width allow one copy; otherwise the padding is left out row by row.
void copyPlane(uint8_t* dst, int width, int height, const uint8_t* src, int srcStride) {
    if (srcStride == width) {
        std::memcpy(dst, src, size_t(width) * size_t(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(dst + size_t(y) * width, src + size_t(y) * srcStride, size_t(width));
}

} // namespace

struct CFfmpegDecV::Impl {
    CodecContextPtr ctx;
    PacketPtr packet;
    FramePtr frame;
    // Owned here and freed by the destructor. It stays null until a picture arrives that needs
    // conversion, and sws_freeContext accepts null.
    SwsContext* sws = nullptr;
    std::vector<uint8_t> input;     // the frame with parameter sets and padding
    std::vector<uint8_t> paramSets; // Annex B SPS then PPS; H.264 only
    bool isH264 = false;
    // Holds the picture's byte count; -1 matches no real count, so the first refusal is reported.
    int64_t reportedTooLarge = -1;  // the last picture size refused, reported once

    ~Impl() { sws_freeContext(sws); }

    int32_t writePicture(const AVFrame* f, const PictureDestination& destination, BITMAPINFOHEADER* header);
};

// The three reserved arguments are ignored. A codec that cannot be opened leaves ctx null, and
// decoding then returns 0.
CFfmpegDecV::CFfmpegDecV(int codecId, int32_t, int32_t, bool) : m_pImpl(std::make_unique<Impl>()) {
    const auto id = AVCodecID(codecId);
    m_pImpl->isH264 = id == AV_CODEC_ID_H264;
    m_pImpl->ctx = openDecoder(id, [](AVCodecContext* c) {
        // One job per worker and one worker per processor: the codec must not start threads.
        c->thread_count = 1;
        // A stream's declared size is outside data: the codec allocates no picture beyond ours.
        c->max_pixels = vs_nMaxPicturePixels;
    });
    m_pImpl->packet.reset(av_packet_alloc());
    m_pImpl->frame.reset(av_frame_alloc());
}

CFfmpegDecV::~CFfmpegDecV() = default;

void CFfmpegDecV::m_S_DeleteSelf(CFfmpegDecV** ppHolder) {
    if (ppHolder)
        *ppHolder = nullptr;
    delete this;
}

bool CFfmpegDecV::m_F_n_SetParamSets(const uint8_t* pSps, int32_t nSpsLen, const uint8_t* pPps,
                                     int32_t nPpsLen) {
    // A refused call leaves the sets stored earlier in place. Accepted sets are only kept here;
    // they reach the codec with the next IDR frame that has no SPS of its own.
    if (!m_pImpl->isH264 || !pSps || !pPps || nSpsLen <= 0 || nPpsLen <= 0 ||
        nSpsLen > kMaxParamSetBytes || nPpsLen > kMaxParamSetBytes)
        return false;
    auto& sets = m_pImpl->paramSets;
    sets.clear();
    h264AppendAnnexB(sets, pSps, size_t(nSpsLen));
    h264AppendAnnexB(sets, pPps, size_t(nPpsLen));
    return true;
}

int32_t CFfmpegDecV::m_F_n_Decoder(stDef_DecParam stParam) {
    Impl& d = *m_pImpl;
    const uint8_t* payload = stParam.pInput;
    const int32_t room = stParam.nOutputSize;
    uint8_t* const out = stParam.pOutput;
    const std::function<void()>& beforeWrite = stParam.fnBeforeWrite;
    // The lambda may hold references to the parameter and to locals because it is only called
    // before m_F_n_DecodeInto returns.
    return m_F_n_DecodeInto(
        payload, stParam.nInputLen,
        [&d, room, out, &beforeWrite](int w, int h, size_t bytes) -> uint8_t* {
            if (!out || room <= 0)
                return nullptr;
            // The output size counts pixels, and 4:2:0 needs one and a half bytes for each:
            // 704x576 is 405504 pixels and 608256 bytes.
            const int64_t roomBytes = int64_t(room) + room / 2;
            // The byte test matters for odd sides, whose chroma is rounded up. A 5x5 picture needs
            // 25 + 2 * 9 = 43 bytes, but room for 25 pixels gives only 37.
            if (int64_t(w) * h > room || int64_t(bytes) > roomBytes) {
                if (d.reportedTooLarge != int64_t(bytes)) {
                    d.reportedTooLarge = int64_t(bytes);
                    dud::platform::debugLine("Murrowell: picture " + std::to_string(w) + "x" + std::to_string(h) +
                                             " does not fit the output of " + std::to_string(room) +
                                             " pixels; not written");
                }
                return nullptr;
            }
            // Runs only once the picture is known to fit, just before the first byte is written,
            // so a refused picture does not trigger it.
            if (beforeWrite)
                beforeWrite();
            return out;
        },
        stParam.pBmpHeader);
}

int32_t CFfmpegDecV::m_F_n_DecodeInto(const uint8_t* pInput, int32_t nInputLen, const PictureDestination& destination,
                                      BITMAPINFOHEADER* pBmpHeader) {
    Impl& d = *m_pImpl;
    if (!d.ctx || !d.packet || !d.frame || !pInput || nInputLen <= 0)
        return 0;

    // The codec gets a copy of its own, with the parameter sets in front where they are missing.
    const size_t len = size_t(nInputLen);
    // Also removes the padding that sendPadded appended during the previous call.
    d.input.clear();
    // The sets must precede the slice, since the codec needs them to decode it. Frames that bring
    // their own SPS are left as they are.
    if (d.isH264 && !d.paramSets.empty() && h264IdrWithoutSps(pInput, len))
        d.input.insert(d.input.end(), d.paramSets.begin(), d.paramSets.end());
    // A bare NAL unit gets a start code here; without one it would run into the parameter set in
    // front of it.
    if (d.isH264)
        h264AppendAnnexB(d.input, pInput, len);
    else
        d.input.insert(d.input.end(), pInput, pInput + len);
    if (!sendPadded(d.ctx.get(), d.packet.get(), d.input))
        return 0; // damaged: skipped, the next frame is tried

    // Normally one picture comes out; should more, the newest one is shown.
    int32_t written = 0;
    while (avcodec_receive_frame(d.ctx.get(), d.frame.get()) == 0) {
        // A picture that is refused returns 0 and leaves the size of an earlier one from the same
        // call standing.
        if (const int32_t n = d.writePicture(d.frame.get(), destination, pBmpHeader))
            written = n;
        av_frame_unref(d.frame.get());
    }
    return written;
}

int32_t CFfmpegDecV::Impl::writePicture(const AVFrame* f, const PictureDestination& destination,
                                        BITMAPINFOHEADER* header) {
    if (f->width <= 0 || f->height <= 0)
        return 0;
    const int w = f->width;
    const int h = f->height;
    // Chroma sides round up so that an odd last column or row still has its samples: a width of 5
    // gives 3.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const int64_t lumaBytes = int64_t(w) * h;
    const int64_t chromaBytes = int64_t(cw) * ch;
    const int64_t pictureBytes = lumaBytes + 2 * chromaBytes;
    // Checked before the destination is asked, so the callback never sees a size that is not
    // accepted.
    if (!s_F_b_SizeAccepted(w, h))
        return 0;
    uint8_t* y = destination ? destination(w, h, size_t(pictureBytes)) : nullptr;
    if (!y)
        return 0;

    // V lies before U in YV12. At 704x576, V starts at byte 405504 and U at 506880.
    uint8_t* v = y + lumaBytes;
    uint8_t* u = v + chromaBytes;
    const auto format = AVPixelFormat(f->format);
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        copyPlane(y, w, h, f->data[0], f->linesize[0]);
        copyPlane(u, cw, ch, f->data[1], f->linesize[1]);
        copyPlane(v, cw, ch, f->data[2], f->linesize[2]);
    } else {
        // The cached context is reused while size and format stay the same and replaced when they
        // change. Source and target sizes are equal, so only the sample layout is converted.
        sws = sws_getCachedContext(sws, w, h, withoutRangeFlag(format), w, h, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) {
            dud::platform::debugLine(std::string("Murrowell: cannot convert pictures of format ") +
                                     (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format)
                                                                  : "unknown"));
            return 0;
        }
        // swscale wants the planes as Y, U, V; the pointers put U and V in their YV12 places.
        uint8_t* dst[4] = {y, u, v, nullptr};
        const int dstStride[4] = {w, cw, cw, 0};
        sws_scale(sws, f->data, f->linesize, 0, h, dst, dstStride);
    }

    // Reached only after the picture has been written, so a refused or unconvertible one leaves
    // the caller's header untouched.
    if (BITMAPINFOHEADER* bh = header) {
        bh->biSize = sizeof(BITMAPINFOHEADER);
        bh->biWidth = w;
        bh->biHeight = h;
        bh->biPlanes = 1;
        // 8 bits of luma a pixel plus two chroma samples shared by four pixels: 8 + 16 / 4 = 12.
        bh->biBitCount = 12;
        bh->biCompression = FOURCC_YV12;
        bh->biSizeImage = uint32_t(pictureBytes);
    }
    return int32_t(pictureBytes);
}

CFfmpegDec_H264::CFfmpegDec_H264(int32_t a, int32_t b, bool c)
    : CFfmpegDecV(AV_CODEC_ID_H264, a, b, c) {}
CFfmpegDec_MPG4::CFfmpegDec_MPG4(int32_t a, int32_t b, bool c)
    : CFfmpegDecV(AV_CODEC_ID_MPEG4, a, b, c) {}
CFfmpegDec_MJPG::CFfmpegDec_MJPG(int32_t a, int32_t b, bool c)
    : CFfmpegDecV(AV_CODEC_ID_MJPEG, a, b, c) {}
