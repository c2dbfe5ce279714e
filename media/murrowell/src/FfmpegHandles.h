#pragma once
// Owners for libavcodec's objects and the one way the decoders open a codec.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <functional>
#include <memory>
#include <vector>

namespace dud::murrowell::internal {

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// An opened decoder for `id`, after `setUp` has filled in what the codec needs; null, with a
// diagnostic line, when the codec is missing or refuses to open.
CodecContextPtr openDecoder(AVCodecID id, const std::function<void(AVCodecContext*)>& setUp);
// The same for any codec, decoder or encoder (null: missing).
CodecContextPtr openCodec(const AVCodec* codec, const std::function<void(AVCodecContext*)>& setUp);

// Sends `data` as one packet; the codec reads a little past its input, so the padding it needs is
// appended to `data` first. False when the codec refuses the packet.
bool sendPadded(AVCodecContext* ctx, AVPacket* packet, std::vector<uint8_t>& data);

} // namespace dud::murrowell::internal
