#include "AudioFileDecoder.h"

#include <platform/Debug.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace dud::oskavel::internal {

namespace {

struct FormatClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

constexpr size_t kMaxSamples = size_t(kDecodedRate) * kDecodedChannels * kMaxDecodedSeconds;

class Decoder {
public:
    bool open(const std::string& path) {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
            return fail("cannot open or recognise " + path);
        format_.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0)
            return fail("no stream information in " + path);
        const AVCodec* codec = nullptr;
        stream_ = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (stream_ < 0 || !codec)
            return fail("no audio stream in " + path);
        codec_.reset(avcodec_alloc_context3(codec));
        if (!codec_ || avcodec_parameters_to_context(codec_.get(), raw->streams[stream_]->codecpar) < 0 ||
            avcodec_open2(codec_.get(), codec, nullptr) < 0)
            return fail("the audio decoder does not open for " + path);
        AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
        SwrContext* swr = nullptr;
        if (codec_->ch_layout.nb_channels < 1 ||
            swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kDecodedRate, &codec_->ch_layout,
                                codec_->sample_fmt, codec_->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
            swr_free(&swr);
            return fail("the sound format of " + path + " cannot be converted");
        }
        swr_.reset(swr);
        return true;
    }

    bool decode(std::vector<int16_t>& pcm) {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        if (!packet || !frame)
            return false;
        bool ended = false;
        while (!ended && pcm.size() < kMaxSamples) {
            const int rc = av_read_frame(format_.get(), packet.get());
            if (rc < 0) {
                avcodec_send_packet(codec_.get(), nullptr); // drain
                ended = true;
            } else {
                if (packet->stream_index == stream_)
                    avcodec_send_packet(codec_.get(), packet.get()); // a bad packet is skipped
                av_packet_unref(packet.get());
            }
            while (avcodec_receive_frame(codec_.get(), frame.get()) == 0) {
                convert(frame->extended_data, frame->nb_samples, pcm);
                av_frame_unref(frame.get());
            }
        }
        convert(nullptr, 0, pcm); // what the resampler still holds
        if (pcm.size() > kMaxSamples)
            pcm.resize(kMaxSamples);
        return !pcm.empty();
    }

private:
    bool fail(const std::string& why) {
        dud::platform::debugLine("CPlayAudioFile: " + why);
        return false;
    }

    void convert(uint8_t** in, int samples, std::vector<int16_t>& pcm) {
        const int room = swr_get_out_samples(swr_.get(), samples);
        if (room <= 0)
            return;
        const size_t at = pcm.size();
        pcm.resize(at + size_t(room) * kDecodedChannels);
        auto* out = reinterpret_cast<uint8_t*>(pcm.data() + at);
        const int n = swr_convert(swr_.get(), &out, room, const_cast<const uint8_t**>(in), samples);
        pcm.resize(at + size_t(n > 0 ? n : 0) * kDecodedChannels);
    }

    std::unique_ptr<AVFormatContext, FormatClose> format_;
    std::unique_ptr<AVCodecContext, CodecFree> codec_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    int stream_ = -1;
};

} // namespace

bool decodeAudioFile(const std::string& path, std::vector<int16_t>& pcm) {
    pcm.clear();
    Decoder decoder;
    return decoder.open(path) && decoder.decode(pcm);
}

} // namespace dud::oskavel::internal
