/*
 * Decodes 8 kHz mono G.711 and G.726 into 16-bit PCM through libavcodec. The derived constructors
 * only choose a codec id and a codeword size; opening, feeding and draining are shared. The codec
 * context lives as long as the object, so G.726's adaptive state runs on from call to call and the
 * pieces of one stream must arrive in order.
 */
#include <murrowell/CFfmpegDecA.h>
#include <murrowell/CFfmpegDec_G711.h>
#include <murrowell/CFfmpegDec_G726.h>

#include "FfmpegHandles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

using namespace dud::murrowell::internal;

namespace {
constexpr int kSampleRate = 8000;
}

struct CFfmpegDecA::Impl {
    CodecContextPtr ctx;
    PacketPtr packet;
    FramePtr frame;
    std::vector<uint8_t> input; // a padded copy of the input
};

CFfmpegDecA::CFfmpegDecA(int codecId, int bitsPerSample) : m_pImpl(std::make_unique<Impl>()) {
    m_pImpl->ctx = openDecoder(AVCodecID(codecId), [bitsPerSample](AVCodecContext* c) {
        c->sample_rate = kSampleRate;
        av_channel_layout_default(&c->ch_layout, 1);
        // The G.726 decoder takes its codeword size from this field while opening; G.711 passes 0.
        c->bits_per_coded_sample = bitsPerSample;
    });
    if (m_pImpl->ctx && m_pImpl->ctx->sample_fmt != AV_SAMPLE_FMT_S16)
        m_pImpl->ctx.reset(); // every decoder used here gives 16-bit samples; anything else is a mistake
    m_pImpl->packet.reset(av_packet_alloc());
    m_pImpl->frame.reset(av_frame_alloc());
}

CFfmpegDecA::~CFfmpegDecA() = default;

void CFfmpegDecA::m_S_DeleteSelf(CFfmpegDecA** ppHolder) {
    // The holder is cleared before the object goes away, and no member is touched after the
    // delete. The object must have come from new.
    if (ppHolder)
        *ppHolder = nullptr;
    delete this;
}

int32_t CFfmpegDecA::m_F_n_Decoder(const uint8_t* pInput, int32_t nInputLen, uint8_t* pOutput) {
    Impl& d = *m_pImpl;
    if (!d.ctx || !d.packet || !d.frame || !pInput || nInputLen <= 0 || !pOutput)
        return 0;
    // The copy is needed because sendPadded lengthens the buffer, which the caller's const input
    // does not allow.
    d.input.assign(pInput, pInput + nInputLen);
    if (!sendPadded(d.ctx.get(), d.packet.get(), d.input))
        return 0;

    int32_t written = 0;
    while (avcodec_receive_frame(d.ctx.get(), d.frame.get()) == 0) {
        const AVFrame* f = d.frame.get();
        const int64_t bytes = int64_t(f->nb_samples) * 2; // mono, 16 bits
        const int64_t room = vs_nMaxOutSize - written;
        // PCM beyond the limit is dropped, but the loop goes on so that the codec is drained for
        // the next call.
        const int64_t n = std::min(bytes, room);
        if (n > 0 && f->format == AV_SAMPLE_FMT_S16 && f->ch_layout.nb_channels == 1) {
            std::memcpy(pOutput + written, f->data[0], size_t(n));
            written += int32_t(n);
        }
        av_frame_unref(d.frame.get());
    }
    return written;
}

namespace {
// A rate that is not one of the four gives 0 bits a sample, which the codec refuses to open.
int g726Bits(int32_t nBitRate) {
    // 24000 gives 3 bits. 12345 fails the remainder test, 48000 would give 6 and -32000 gives -4,
    // so these end as 0.
    return nBitRate % kSampleRate == 0 && nBitRate / kSampleRate >= 2 && nBitRate / kSampleRate <= 5
               ? nBitRate / kSampleRate
               : 0;
}
} // namespace

CFfmpegDec_G726::CFfmpegDec_G726(int32_t nBitRate)
    : CFfmpegDec_G726(nBitRate, dud::murrowell::G726Packing::Rtp) {}

CFfmpegDec_G726::CFfmpegDec_G726(int32_t nBitRate, dud::murrowell::G726Packing packing)
    : CFfmpegDecA(packing == dud::murrowell::G726Packing::Rtp ? AV_CODEC_ID_ADPCM_G726LE : AV_CODEC_ID_ADPCM_G726,
                  g726Bits(nBitRate)) {}

CFfmpegDec_G711::CFfmpegDec_G711(bool bULaw)
    : CFfmpegDec_G711(bULaw ? dud::murrowell::G711Law::ULaw : dud::murrowell::G711Law::ALaw) {}

CFfmpegDec_G711::CFfmpegDec_G711(dud::murrowell::G711Law law)
    : CFfmpegDecA(law == dud::murrowell::G711Law::ULaw ? AV_CODEC_ID_PCM_MULAW : AV_CODEC_ID_PCM_ALAW, 0) {}
