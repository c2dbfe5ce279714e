/*
 * Builds encoded test streams in memory. Both encodeVideo forms meet in the painting one, which
 * opens an encoder, paints one reused picture at a time and sends it in. encodeAudio opens its
 * encoder the same way but cuts the coded tone into equal blocks afterwards. Packets leave an
 * encoder through drain, once after each frame sent and once more after the null frame that ends
 * the stream. The colour table and the fourCC choices also live here, so that what is painted and
 * what is written in a header come from one place.
 */
#include <recfixture/RecFixture.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dud::test {

namespace {

// FFmpeg's free functions take the address of a pointer and null it; here that is the deleter's
// own copy, which unique_ptr no longer needs.
struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Context = std::unique_ptr<AVCodecContext, ContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

constexpr Yuv kColours[8] = {{41, 240, 110}, {210, 16, 146}, {145, 54, 34}, {81, 90, 240},
                             {170, 166, 16}, {106, 202, 222}, {235, 128, 128}, {16, 128, 128}};

// Takes packets until the encoder has none ready; wanting more input, the end of the stream and an
// error all end the loop alike. The bytes are copied, so the one packet can be used again.
void drain(AVCodecContext* ctx, AVPacket* packet, std::vector<EncodedFrame>& out) {
    while (avcodec_receive_packet(ctx, packet) == 0) {
        out.push_back({std::vector<uint8_t>(packet->data, packet->data + packet->size),
                       (packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(packet);
    }
}

// setUp runs between allocation and opening, because the encoder reads size, format and rates when
// it opens. A missing encoder or a refused setting throws, and the context is freed on the way
// out.
Context open(const char* name, const std::function<void(AVCodecContext*)>& setUp) {
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw std::runtime_error(std::string("encoder missing: ") + name);
    Context ctx(avcodec_alloc_context3(codec));
    setUp(ctx.get());
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        throw std::runtime_error(std::string("encoder refuses to open: ") + name);
    return ctx;
}

} // namespace

// The second modulo keeps negative indexes in the table: -1 % 8 is -1, plus 8 is 7, the last
// colour. Index 8 comes round to the first again.
Yuv colourOf(int index) { return kColours[((index % 8) + 8) % 8]; }

uint32_t fourCCOf(VideoCodec codec) {
    switch (codec) {
    case VideoCodec::H264: return drumlet::fourCC("H264");
    case VideoCodec::Mpeg4: return drumlet::fourCC("XVID");
    default: return drumlet::fourCC("MJPG");
    }
}

// Both G.711 laws share one code and both G.726 packings another, so the code alone doesn't tell
// the variants apart.
uint32_t fourCCOf(AudioCodec codec) {
    return codec == AudioCodec::G711ALaw || codec == AudioCodec::G711ULaw ? drumlet::fourCC("G711")
                                                                          : drumlet::fourCC("G726");
}

// With colourEvery 5, pictures 0 to 4 get colour 0 and 5 to 9 colour 1; zero or less counts as 1.
std::vector<EncodedFrame> encodeVideo(VideoCodec codec, int count, int gop, int colourEvery, int width, int height) {
    return encodeVideo(codec, count, gop, width, height, [&](int i, const Planes& picture) {
        const Yuv c = colourOf(i / std::max(1, colourEvery));
        // Rows are filled one by one because a stride may be wider than the picture. The chroma
        // planes have half the width and half the height.
        for (int y = 0; y < height; ++y)
            std::memset(picture.y + y * picture.yStride, c.y, width);
        for (int y = 0; y < height / 2; ++y) {
            std::memset(picture.u + y * picture.uStride, c.u, width / 2);
            std::memset(picture.v + y * picture.vStride, c.v, width / 2);
        }
    });
}

// gop must not be zero, since the picture index is taken modulo it.
std::vector<EncodedFrame> encodeVideo(VideoCodec codec, int count, int gop, int width, int height,
                                      const std::function<void(int, const Planes&)>& paint, int bitRate) {
    const char* name = codec == VideoCodec::H264 ? "libx264" : codec == VideoCodec::Mpeg4 ? "mpeg4" : "mjpeg";
    Context ctx = open(name, [&](AVCodecContext* c) {
        c->width = width;
        c->height = height;
        c->time_base = {1, 25};
        c->framerate = {25, 1};
        c->gop_size = gop;
        // Without B-frames the packets come out in painting order, so entry i of the result is
        // picture i.
        c->max_b_frames = 0;
        // The Motion-JPEG encoder gets the full-range format; its plane layout is the same 4:2:0,
        // so paint needs no special case.
        c->pix_fmt = codec == VideoCodec::Mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
        c->bit_rate = bitRate > 0 ? bitRate : 0;
        c->thread_count = 1;
        // These are private options of libx264. Turning scene cuts off keeps x264 from adding key
        // frames where the colour jumps, which would upset the gop spacing.
        if (codec == VideoCodec::H264) {
            av_opt_set(c->priv_data, "preset", "ultrafast", 0);
            av_opt_set(c->priv_data, "tune", "zerolatency", 0);
            // Parameter sets in front of every key frame, so each file plays on its own.
            av_opt_set(c->priv_data, "x264-params", "repeat-headers=1:scenecut=0", 0);
            if (bitRate <= 0)
                av_opt_set(c->priv_data, "crf", "30", 0);
        }
    });
    Frame frame(av_frame_alloc());
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame.get(), 0);
    Packet packet(av_packet_alloc());
    std::vector<EncodedFrame> out;
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the last picture's buffer. This must come
        // before the plane pointers are taken, as it may swap in a new buffer.
        av_frame_make_writable(frame.get());
        paint(i, Planes {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1],
                         frame->linesize[2]});
        frame->pts = i;
        // Forces the key frames: with gop 5 they are pictures 0, 5, 10 and so on.
        frame->pict_type = i % gop == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        frame->key_frame = i % gop == 0;
        avcodec_send_frame(ctx.get(), frame.get());
        drain(ctx.get(), packet.get(), out);
    }
    // A null frame tells the encoder that no more input comes, so that it gives up any packets it
    // held back.
    avcodec_send_frame(ctx.get(), nullptr);
    drain(ctx.get(), packet.get(), out);
    return out;
}

std::vector<EncodedFrame> encodeAudio(AudioCodec codec, int count, int blockMs) {
    const char* name = codec == AudioCodec::G711ALaw   ? "pcm_alaw"
                       : codec == AudioCodec::G711ULaw ? "pcm_mulaw"
                       : codec == AudioCodec::G726Rtp ? "g726le"
                                                       : "g726";
    Context ctx = open(name, [&](AVCodecContext* c) {
        c->sample_rate = 8000;
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&c->ch_layout, 1);
        // At 8000 samples a second, 32000 bit/s is 4 bits a sample and 64000 is 8.
        c->bit_rate = codec == AudioCodec::G726Rtp || codec == AudioCodec::G726BigEndian ? 32000 : 64000;
        c->time_base = {1, 8000};
    });
    // 8 kHz is 8 samples a millisecond, so a 200 ms block has 1600.
    const int samples = 8 * blockMs;
    const int64_t total = static_cast<int64_t>(count) * samples;
    // G.726 takes fixed frames; encode the whole tone in the codec's frames, then cut the byte
    // stream into blocks (both codecs give a whole number of bytes per block of 8 ms multiples).
    const int frameSamples = ctx->frame_size > 0 ? ctx->frame_size : samples;
    Packet packet(av_packet_alloc());
    std::vector<EncodedFrame> coded;
    // Every frame is full, so the last may run past the total; the cut into count blocks drops the
    // surplus.
    for (int64_t n = 0; n < total; n += frameSamples) {
        Frame frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = frameSamples;
        av_channel_layout_default(&frame->ch_layout, 1);
        frame->sample_rate = 8000;
        av_frame_get_buffer(frame.get(), 0);
        auto* pcm = reinterpret_cast<int16_t*>(frame->data[0]);
        // The phase runs on from n, so the tone has no jump between frames; one period is 20
        // samples.
        for (int s = 0; s < frameSamples; ++s)
            pcm[s] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 400 * static_cast<double>(n + s) / 8000));
        frame->pts = n;
        avcodec_send_frame(ctx.get(), frame.get());
        drain(ctx.get(), packet.get(), coded);
    }
    avcodec_send_frame(ctx.get(), nullptr);
    drain(ctx.get(), packet.get(), coded);
    std::vector<uint8_t> stream;
    for (auto& c : coded)
        stream.insert(stream.end(), c.bytes.begin(), c.bytes.end());
    const bool g726 = codec == AudioCodec::G726Rtp || codec == AudioCodec::G726BigEndian;
    // A 200 ms block is 800 bytes in G.726, two samples to a byte, and 1600 in G.711.
    const size_t blockBytes = g726 ? static_cast<size_t>(samples) / 2 : static_cast<size_t>(samples);
    std::vector<EncodedFrame> out;
    // Stops early if the stream is short, so a block is whole or absent. Each block is marked as a
    // key.
    for (int i = 0; i < count && (i + 1) * blockBytes <= stream.size(); ++i)
        out.push_back({std::vector<uint8_t>(stream.begin() + i * blockBytes, stream.begin() + (i + 1) * blockBytes),
                       true});
    return out;
}

} // namespace dud::test
