/*
 * Opens libavcodec contexts and feeds them padded packets. Decoders are looked up by id and then
 * take the same path as encoders: allocate, let the caller fill in fields, open. A failure on the
 * way logs a line and returns null, and the owning pointer frees a half-prepared context.
 */
#include "FfmpegHandles.h"

#include <platform/Debug.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>
#include <string>

namespace dud::murrowell::internal {

CodecContextPtr openDecoder(AVCodecID id, const std::function<void(AVCodecContext*)>& setUp) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
        dud::platform::debugLine(std::string("Murrowell: no decoder for ") + avcodec_get_name(id));
        return nullptr;
    }
    return openCodec(codec, setUp);
}

CodecContextPtr openCodec(const AVCodec* codec, const std::function<void(AVCodecContext*)>& setUp) {
    // Damaged frames from the network are expected and skipped; libavcodec would write several
    // lines for each of them (some at its "fatal" level). Our own lines say what matters.
    static std::once_flag quiet;
    // The log level is global to the process, so setting it once is enough for all codecs.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    if (!codec) {
        dud::platform::debugLine("Murrowell: the codec is missing from libavcodec");
        return nullptr;
    }
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        dud::platform::debugLine("Murrowell: out of memory for a codec");
        return nullptr;
    }
    // Must run before avcodec_open2, which reads settings such as the thread count and codeword
    // size.
    setUp(ctx.get());
    const int rc = avcodec_open2(ctx.get(), codec, nullptr);
    if (rc < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(rc, text, sizeof text);
        dud::platform::debugLine(std::string("Murrowell: cannot open ") + codec->name + ": " + text);
        return nullptr;
    }
    return ctx;
}

bool sendPadded(AVCodecContext* ctx, AVPacket* packet, std::vector<uint8_t>& data) {
    const size_t size = data.size();
    data.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    av_packet_unref(packet);
    // Taken after the resize, which may move the bytes. The packet only borrows them, so
    // unreferencing it does not free the vector's memory, and its size leaves out the padding.
    packet->data = data.data();
    packet->size = int(size);
    return avcodec_send_packet(ctx, packet) >= 0;
}

} // namespace dud::murrowell::internal
