/*
 * Compresses one planar 4:2:0 picture into a JPEG held in memory and, on request, writes those
 * bytes to disk. An encode opens a fresh MJPEG codec, feeds it a single frame and drains it, so
 * only the finished bytes outlive the call. Saving reads those same bytes, so it needs a
 * successful encode before it.
 */
#include <murrowell/CFFMEncJpg.h>

#include "FfmpegHandles.h"

#include <platform/Debug.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace dud::murrowell::internal;

namespace {

constexpr int32_t kMaxSide = 16384;

// Quality 100 is the finest quantiser libavcodec's JPEG encoder takes (2), quality 1 the coarsest
// (31); 75 gives 9.
int qscaleOf(int32_t quality) {
    const int q = std::clamp<int32_t>(quality, 1, 100);
    // Quality 50 gives 2 + 50 * 29 / 99 = 16; the clamp treats 0 and negative values as 1.
    return 2 + (100 - q) * 29 / 99;
}

} // namespace

struct CFFMEncJpg::Impl {
    std::vector<uint8_t> jpeg;
};

CFFMEncJpg::CFFMEncJpg() : m_pImpl(std::make_unique<Impl>()) {}
CFFMEncJpg::~CFFMEncJpg() = default;
CFFMEncJpg::CFFMEncJpg(CFFMEncJpg&&) noexcept = default;
CFFMEncJpg& CFFMEncJpg::operator=(CFFMEncJpg&&) noexcept = default;

const std::vector<uint8_t>& CFFMEncJpg::jpeg() const {
    return m_pImpl->jpeg;
}

bool CFFMEncJpg::m_F_b_Encode(int32_t nWidth, int32_t nHeight, const uint8_t* pYV12, int32_t nQuality) {
    std::vector<uint8_t>& out = m_pImpl->jpeg;
    // Clearing first means a failed encode leaves nothing behind, so a later save returns false
    // instead of writing the previous picture.
    out.clear();
    // Both sides must be even because the chroma planes below are taken as exactly half as wide
    // and half as high.
    if (!pYV12 || nWidth <= 0 || nHeight <= 0 || nWidth > kMaxSide || nHeight > kMaxSide || nWidth % 2 ||
        nHeight % 2)
        return false;
    CodecContextPtr ctx = openCodec(avcodec_find_encoder(AV_CODEC_ID_MJPEG), [&](AVCodecContext* c) {
        c->width = nWidth;
        c->height = nHeight;
        c->pix_fmt = AV_PIX_FMT_YUVJ420P;
        c->time_base = AVRational{1, 25};
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // With the QSCALE flag the encoder takes a fixed quantiser from here, in lambda units,
        // hence the factor.
        c->global_quality = FF_QP2LAMBDA * qscaleOf(nQuality);
    });
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!ctx || !frame || !packet)
        return false;
    // The frame points into the caller's planes: Y, then V, then U.
    const size_t area = size_t(nWidth) * size_t(nHeight);
    frame->format = AV_PIX_FMT_YUVJ420P;
    frame->width = nWidth;
    frame->height = nHeight;
    frame->data[0] = const_cast<uint8_t*>(pYV12);
    // libavcodec expects U in data[1] and V in data[2], while V comes first in memory. At 640x480,
    // V starts at byte 307200 and U at 384000.
    frame->data[2] = const_cast<uint8_t*>(pYV12 + area);
    frame->data[1] = const_cast<uint8_t*>(pYV12 + area + area / 4);
    frame->linesize[0] = nWidth;
    frame->linesize[1] = frame->linesize[2] = nWidth / 2;
    frame->quality = ctx->global_quality;
    frame->pts = 0;
    // The null frame marks the end of input, so the encoder gives up the picture without waiting
    // for more.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
        return false;
    if (avcodec_receive_packet(ctx.get(), packet.get()) < 0 || packet->size <= 0)
        return false;
    out.assign(packet->data, packet->data + packet->size);
    return true;
}

bool CFFMEncJpg::m_S_SaveImg(const char* path) {
    const std::vector<uint8_t>& jpeg = m_pImpl->jpeg;
    if (!path || !*path || jpeg.empty())
        return false;
    FILE* file = std::fopen(path, "wb");
    if (!file) {
        dud::platform::debugLine(std::string("CFFMEncJpg: cannot create ") + path + ": " + std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), file) == jpeg.size();
    // Closing flushes buffered bytes and can fail by itself, on a full disk for example, so both
    // results count.
    const bool closed = std::fclose(file) == 0;
    if (written && closed)
        return true;
    dud::platform::debugLine(std::string("CFFMEncJpg: cannot write ") + path);
    std::remove(path);
    return false;
}
