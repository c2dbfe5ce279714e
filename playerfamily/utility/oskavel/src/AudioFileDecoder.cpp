/*
 * Decodes the best audio stream of a file into interleaved 16-bit stereo samples at one fixed
 * rate. A Decoder is opened once and then decoded once: opening builds a chain of descriptor,
 * custom reader, container, codec and resampler, and decoding pulls packets through it until the
 * file ends or the sample limit is reached. A failure while opening is logged and leaves the
 * output empty.
 */
#include "AudioFileDecoder.h"

#include <platform/Debug.h>
#include <platform/RegularFile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
struct IoFree {
    // The buffer is taken from the context, not from the pointer first passed in, because FFmpeg
    // may have replaced it since; avio_context_free does not release it.
    void operator()(AVIOContext* io) const {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

constexpr int kIoBufferBytes = 64 * 1024;

// The decoder reads the file through its descriptor opened by the regular-file rule, so what it
// probes and reads is what the rule let through.
int readFile(void* opaque, uint8_t* buffer, int size) {
    const int fd = *static_cast<const int*>(opaque);
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // End of file must be reported as AVERROR_EOF; a read callback may not return 0 for it.
        return n < 0 ? AVERROR(errno) : n == 0 ? AVERROR_EOF : int(n);
    }
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
    const int fd = *static_cast<const int*>(opaque);
    // AVSEEK_SIZE asks for the file's size and must not move the position.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which lseek does not know, so it is masked out.
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Counts single 16-bit values over all channels, not sample frames; the cast comes first so that
// the product is computed in size_t.
constexpr size_t kMaxSamples = size_t(kDecodedRate) * kDecodedChannels * kMaxDecodedSeconds;

class Decoder {
public:
    bool open(const std::string& path) {
        file_.emplace(dud::platform::openRegularFile(path, dud::platform::OpenFor::Read));
        if (file_->outcome() != dud::platform::OpenedFile::Outcome::Opened)
            return fail("cannot open '" + path + "': " + dud::platform::describe(*file_));
        fd_ = file_->fd();
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
        // The reader keeps the address of fd_, so this object must stay where it is while io_
        // lives.
        io_.reset(buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, &fd_, readFile, nullptr, seekFile) : nullptr);
        if (!io_) {
            // Without a context nobody owns the buffer yet, so it is released here; av_free
            // accepts null.
            av_free(buffer);
            return fail("no memory to read " + path);
        }
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw)
            return fail("no memory to read " + path);
        raw->pb = io_.get();
        // The name still guides the probe by its extension.
        if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
            return fail("cannot open or recognise " + path);
        // Ownership is taken only now because avformat_open_input frees the context itself when it
        // fails.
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
            // Frees a resampler that was allocated but did not initialise; null is fine too.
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
        // The limit is tested between packets, so the last one may overshoot it; the surplus is
        // cut after the loop.
        while (!ended && pcm.size() < kMaxSamples) {
            const int rc = av_read_frame(format_.get(), packet.get());
            // A read error ends the loop just like the end of the file, and what was decoded so
            // far is kept.
            if (rc < 0) {
                avcodec_send_packet(codec_.get(), nullptr); // drain
                ended = true;
            } else {
                if (packet->stream_index == stream_)
                    avcodec_send_packet(codec_.get(), packet.get()); // a bad packet is skipped
                av_packet_unref(packet.get());
            }
            // One packet may give no frame or several, so frames are taken until the codec wants
            // more input or is drained.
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
        // An upper bound per channel that includes samples the resampler still holds, so a flush
        // with 0 new samples also gets its room.
        const int room = swr_get_out_samples(swr_.get(), samples);
        if (room <= 0)
            return;
        const size_t at = pcm.size();
        pcm.resize(at + size_t(room) * kDecodedChannels);
        auto* out = reinterpret_cast<uint8_t*>(pcm.data() + at);
        const int n = swr_convert(swr_.get(), &out, room, const_cast<const uint8_t**>(in), samples);
        // Cuts the vector back to what was really written. With two channels, a room of 1200 adds
        // 2400 values; if 1152 come back, 2304 remain. An error removes the whole addition.
        pcm.resize(at + size_t(n > 0 ? n : 0) * kDecodedChannels);
    }

    // Released in the reverse order: the format before its reader, the reader before the file.
    std::optional<dud::platform::OpenedFile> file_;
    int fd_ = -1;
    std::unique_ptr<AVIOContext, IoFree> io_;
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
