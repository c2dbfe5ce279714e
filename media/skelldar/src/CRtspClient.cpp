#include <skelldar/CRtspClient.h>
#include <skelldar/CRtspInfo.h>

#include "StreamParsing.h"

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>
#include <platform/CancelToken.h>
#include <platform/Debug.h>
#include <platform/Tick.h>
#include <platform/WallClock.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using dud::platform::debugLine;
using dud::platform::monotonicMs;

namespace {

// The video ring's type of a picture.
int pictureType(bool key) { return key ? CShmEncVideo::emVal_Frame_I : CShmEncVideo::emVal_Frame_P; }

// How long an orderly stop may spend on the teardown before the connection is dropped.
constexpr int64_t kTeardownMs = 1000;

uint64_t utcNowMs() { return static_cast<uint64_t>(dud::platform::wallClockMs()); }

// FFmpeg's own lines go through the diagnostic output with credentials hidden: the URL it
// prints carries the recorder's user and password.
void ffmpegLog(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > AV_LOG_WARNING)
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    std::string text = dud::skelldar::internal::redactCredentials(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty())
        debugLine("Skelldar: " + text);
}

void installLogFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_callback(ffmpegLog);
        avformat_network_init();
    });
}

std::string upperName(const char* name) {
    std::string s = name ? name : "UNKNOWN";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string videoCodecName(const AVCodecParameters* par) {
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: return "H264";
    case AV_CODEC_ID_MPEG4: return "MP4V-ES";
    case AV_CODEC_ID_MJPEG: return "JPEG";
    default: return upperName(avcodec_get_name(par->codec_id));
    }
}

std::string audioCodecName(const AVCodecParameters* par) {
    switch (par->codec_id) {
    case AV_CODEC_ID_PCM_MULAW: return "PCMU";
    case AV_CODEC_ID_PCM_ALAW: return "PCMA";
    case AV_CODEC_ID_ADPCM_G726:
    case AV_CODEC_ID_ADPCM_G726LE: {
        const int bits = par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 4;
        return "G726-" + std::to_string(bits * 8);
    }
    default: return upperName(avcodec_get_name(par->codec_id));
    }
}

// A packet kept without copying its bytes (its reference moves here) while its access unit is
// gathered, with where its NAL units lie in `NalSpans` of the client.
struct HeldPacket {
    AVPacket* packet = nullptr;
    uint32_t firstSpan = 0;
    uint32_t spanCount = 0;

    HeldPacket(AVPacket* from, uint32_t first, uint32_t count) : packet(av_packet_alloc()), firstSpan(first), spanCount(count) {
        if (packet)
            av_packet_move_ref(packet, from);
    }
    HeldPacket(HeldPacket&& o) noexcept
        : packet(std::exchange(o.packet, nullptr)), firstSpan(o.firstSpan), spanCount(o.spanCount) {}
    HeldPacket& operator=(HeldPacket&& o) noexcept {
        std::swap(packet, o.packet);
        firstSpan = o.firstSpan;
        spanCount = o.spanCount;
        return *this;
    }
    HeldPacket(const HeldPacket&) = delete;
    HeldPacket& operator=(const HeldPacket&) = delete;
    ~HeldPacket() { av_packet_free(&packet); }
    // What holding it costs: its bytes, the packet and buffer records, and its spans, so a stream
    // of tiny packets cannot hold more than the cap either.
    size_t size() const;
};

// A NAL unit's bytes in a held packet; type -1: the bytes continue the previous packet's unit.
struct NalSpan {
    uint32_t offset;
    uint32_t length;
    int type;
};

// The packet and buffer records of a held packet, with the buffer's padding (generous).
constexpr size_t kHeldPacketOverhead = 256;

size_t HeldPacket::size() const {
    return (packet ? static_cast<size_t>(packet->size) : 0) + kHeldPacketOverhead + spanCount * sizeof(NalSpan);
}

using Gatherer = dud::skelldar::internal::UnitGatherer<HeldPacket>;

} // namespace

struct CRtspClient::Impl {
    CRtspInfo* info = nullptr;
    std::thread thread;
    std::atomic<bool> running {false};
    dud::platform::CancelToken stop;   // the orderly or forced end of the session
    std::atomic<bool> force {false};
    std::atomic<int64_t> teardownDeadline {0};
    // The receiving thread's own.
    uint64_t lastFrameTime = 0;
    std::string redactedUrl;   // for diagnostics
    // The H.264 access unit still being received, at most one ring slot: a unit that would not
    // fit a slot could never be stored.
    Gatherer pendingAu {CShmEncVideo::vs_nMaxGopSize_Main};
    std::vector<NalSpan> spans;                               // of the packets in pendingAu
    std::vector<CShmEncVideo::stDef_Part> parts;              // the frame being written
    std::vector<uint8_t> parameterSet;                        // one gathered over packets
    int parameterSetType = -1;
    int64_t lastVideoPts = AV_NOPTS_VALUE;
    dud::skelldar::internal::CompletionGuess completion;

    static int interrupted(void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        const int64_t now = monotonicMs();
        if (self->stop.isCancelled()) {
            if (self->force.load())
                return 1;
            return now > self->teardownDeadline.load() ? 1 : 0;
        }
        // Past the deadline the caller gives the stream up anyway; do not stay blocked.
        return static_cast<uint64_t>(now) > self->info->m_nDeadlineMs.load() ? 1 : 0;
    }

    void start() {
        // Set before the thread runs, so a caller polling right after the connect never sees
        // the previous session's deadline or status.
        info->m_nStatus = CRtspInfo::emStat_NeverStreamed;
        info->m_nDeadlineMs = static_cast<uint64_t>(monotonicMs()) + info->m_nTimeoutMs2;
        stop.rearm();
        force = false;
        running = true;
        thread = std::thread([this] {
            dud::platform::setThreadName("RtspClient");
            run();
            running = false;
        });
    }

    void halt(bool forced) {
        if (!thread.joinable())
            return;
        force = forced;
        teardownDeadline = monotonicMs() + kTeardownMs;
        stop.cancel();
        thread.join();
    }

    uint64_t nextTime(int gap) {
        // Strictly increasing, with room for the parameter sets written at t - 2 and t - 1.
        const uint64_t t = std::max(utcNowMs(), lastFrameTime + static_cast<uint64_t>(gap));
        lastFrameTime = t;
        return t;
    }

    bool addVideo(uint64_t t, const uint8_t* data, size_t size, int type) {
        if (!info->m_pVideoRing || size > static_cast<size_t>(INT32_MAX))
            return false;
        return info->m_pVideoRing->m_F_n_AddFrame(t, data, static_cast<int>(size), type);
    }

    void storeParameterSets(const uint8_t* data, size_t size) {
        for (const dud::skelldar::internal::NalUnit& nal : dud::skelldar::internal::splitAnnexB(data, size)) {
            if (nal.type == 7)
                addVideo(lastFrameTime, nal.data, nal.size, CShmEncVideo::emVal_Frame_SPS);
            else if (nal.type == 8)
                addVideo(lastFrameTime, nal.data, nal.size, CShmEncVideo::emVal_Frame_PPS);
        }
    }

    // The RTP depacketizer hands over an access unit in several packets (one per NAL unit, or
    // one per fragment of a large one); they share a time stamp. A unit is written when it is
    // guessed complete (see CompletionGuess) or when the next one begins, so a frame in the ring
    // is always a whole picture. Each packet is scanned once; its bytes are copied once, into
    // the ring.
    bool onH264Packet(AVPacket* pkt) {
        namespace sp = dud::skelldar::internal;
        const auto size = static_cast<size_t>(pkt->size);
        const int leadingType = sp::leadingNalType(pkt->data, size);
        const bool startsNal = leadingType >= 0;
        const bool startsUnit = leadingType == 9 || pkt->pts != lastVideoPts;
        lastVideoPts = pkt->pts;
        completion.beforePacket(startsUnit);
        if (pendingAu.pieces() == 0)
            spans.clear();
        if (startsUnit && pendingAu.pieces() > 0) {
            bool accepted = false;
            pendingAu.flush([&](std::vector<HeldPacket>& unit) { accepted = addH264(unit); });
            spans.clear();
            if (accepted)
                markStreaming();
        }
        const auto first = static_cast<uint32_t>(spans.size());
        int slices = 0;
        sp::forEachNal(
            pkt->data, size,
            [&](const uint8_t* data, size_t n) {
                spans.push_back({static_cast<uint32_t>(data - pkt->data), static_cast<uint32_t>(n), -1});
            },
            [&](const sp::NalUnit& nal) {
                spans.push_back({static_cast<uint32_t>(nal.data - pkt->data), static_cast<uint32_t>(nal.size), nal.type});
                slices += nal.type >= 1 && nal.type <= 5;
            });
        const auto count = static_cast<uint32_t>(spans.size()) - first;
        bool accepted = false;
        const auto took = pendingAu.take(pkt->pts, startsUnit, HeldPacket(pkt, first, count),
                                         [&](std::vector<HeldPacket>& unit) { accepted = addH264(unit); });
        if (took == Gatherer::Took::Dropped)
            spans.resize(first);
        if (took == Gatherer::Took::Overflowed) {
            spans.clear();
            debugLine("CRtspClient: an access unit of " + redactedUrl + " passed " + std::to_string(unitCap()) +
                      " bytes and was dropped; waiting for the next key frame");
            if (info->m_pVideoRing)
                info->m_pVideoRing->m_S_DropUntilKeyFrame();
        } else if (took == Gatherer::Took::Gathered && completion.afterPacket(startsNal, slices, size)) {
            pendingAu.flush([&](std::vector<HeldPacket>& unit) { accepted = addH264(unit); });
            spans.clear();
        }
        if (completion.trusted() && !guessOnLogged) {
            guessOnLogged = true;
            debugLine("CRtspClient: the access units of " + redactedUrl + " are written as soon as they are complete");
        }
        if (completion.off() && !guessOffLogged) {
            guessOffLogged = true;
            debugLine("CRtspClient: the access units of " + redactedUrl +
                      " went on after they looked complete; each is written when the next begins");
        }
        return accepted;
    }
    bool guessOnLogged = false;
    bool guessOffLogged = false;

    void markStreaming() {
        info->m_nDeadlineMs = static_cast<uint64_t>(monotonicMs()) + info->m_nTimeoutMs1;
        info->m_nStatus = CRtspInfo::emStat_Streaming;
    }

    size_t unitCap() const {
        return info->m_pVideoRing ? info->m_pVideoRing->m_F_n_GetMaxGopSize() : CShmEncVideo::vs_nMaxGopSize_Main;
    }

    // A parameter set gathered so far goes to the ring's own area.
    void storeParameterSet() {
        if (parameterSetType >= 0 && !parameterSet.empty())
            addVideo(lastFrameTime, parameterSet.data(), parameterSet.size(),
                     parameterSetType == 7 ? CShmEncVideo::emVal_Frame_SPS : CShmEncVideo::emVal_Frame_PPS);
        parameterSetType = -1;
        parameterSet.clear();
    }

    // One H.264 access unit: parameter sets go to the ring's own areas, the slices (and SEI) with
    // 4-byte start codes make the frame, written straight from the held packets.
    bool addH264(const std::vector<HeldPacket>& unit) {
        static constexpr uint8_t startCode[4] = {0, 0, 0, 1};
        parts.clear();
        bool key = false;
        bool inFrame = false;   // the current NAL unit belongs to the frame
        for (const HeldPacket& held : unit) {
            if (!held.packet)
                continue;
            for (uint32_t i = held.firstSpan; i < held.firstSpan + held.spanCount && i < spans.size(); ++i) {
                const NalSpan& span = spans[i];
                const uint8_t* data = held.packet->data + span.offset;
                if (span.type < 0) {
                    if (inFrame)
                        parts.push_back({data, span.length});
                    else if (parameterSetType >= 0 && parameterSet.size() + span.length <= 4096)
                        parameterSet.insert(parameterSet.end(), data, data + span.length);
                    continue;
                }
                storeParameterSet();
                inFrame = false;
                if (span.type == 7 || span.type == 8) {
                    parameterSetType = span.type;
                    parameterSet.assign(data, data + span.length);
                } else if (span.type != 9) {   // 9: access unit delimiter
                    key |= span.type == 5;
                    inFrame = true;
                    parts.push_back({startCode, sizeof startCode});
                    parts.push_back({data, span.length});
                }
            }
        }
        storeParameterSet();
        if (parts.empty() || !info->m_pVideoRing)
            return false;
        return info->m_pVideoRing->m_F_n_AddFrameParts(nextTime(key ? 3 : 1), parts.data(),
                                                       static_cast<int>(parts.size()), pictureType(key));
    }

    bool addMpeg4(const AVPacket* pkt, const AVCodecParameters* par) {
        const auto* data = pkt->data;
        const auto size = static_cast<size_t>(pkt->size);
        if (!dud::skelldar::internal::isMpeg4KeyFrame(data, size))
            return addVideo(nextTime(1), data, size, CShmEncVideo::emVal_Frame_P);
        // A decoder joining at this key frame needs the stream's configuration in front of it.
        if (par->extradata_size > 0 && !dud::skelldar::internal::hasMpeg4Config(data, size)) {
            std::vector<uint8_t> withConfig(par->extradata, par->extradata + par->extradata_size);
            withConfig.insert(withConfig.end(), data, data + size);
            return addVideo(nextTime(3), withConfig.data(), withConfig.size(), CShmEncVideo::emVal_Frame_I);
        }
        return addVideo(nextTime(3), data, size, CShmEncVideo::emVal_Frame_I);
    }

    void run();
    void waitForStopAfterFailure();
};

void CRtspClient::Impl::run() {
    CRtspInfo& in = *info;
    lastFrameTime = utcNowMs();
    pendingAu = Gatherer(unitCap());
    spans.clear();
    lastVideoPts = AV_NOPTS_VALUE;
    completion = {};
    guessOnLogged = false;
    guessOffLogged = false;
    // Both rings start empty for every connection, so readers never mix two sessions.
    if (in.m_pVideoRing)
        in.m_pVideoRing->m_S_ResetBuf();
    if (in.m_pAudioRing)
        in.m_pAudioRing->m_S_ResetBuf();

    std::string url = in.m_sUrl;
    const char* transport = "tcp";
    if (in.m_nTransport == CRtspInfo::emTrans_UDP) {
        transport = "udp";
    } else if (in.m_nTransport == CRtspInfo::emTrans_HTTP) {
        transport = "http";
        if (in.m_nTunnelPort > 0)
            url = dud::skelldar::internal::replacePort(url, in.m_nTunnelPort);
    }
    const std::string shownUrl = dud::skelldar::internal::redactCredentials(url);
    redactedUrl = shownUrl;

    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        return;
    ctx->interrupt_callback.callback = &Impl::interrupted;
    ctx->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", transport, 0);
    av_dict_set_int(&opts, "timeout", static_cast<int64_t>(in.m_nTimeoutMs1) * 1000, 0);
    av_dict_set(&opts, "allowed_media_types", "video+audio", 0);
    const int opened = avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (opened < 0) {
        char err[128];
        av_strerror(opened, err, sizeof err);
        debugLine("CRtspClient: cannot open " + shownUrl + ": " + err);
        waitForStopAfterFailure();
        return;  // avformat_open_input freed the context
    }

    int videoIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters* vpar = videoIndex >= 0 ? ctx->streams[videoIndex]->codecpar : nullptr;
    const AVCodecParameters* apar = audioIndex >= 0 ? ctx->streams[audioIndex]->codecpar : nullptr;

    if (vpar && vpar->codec_id == AV_CODEC_ID_H264) {
        // Our own gathering makes the access units, with a cap; libavformat's parser would gather
        // a unit that never ends without any bound first. Set before the first read, which is
        // when the parser would be made.
        ctx->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
    }
    if (vpar && in.m_pVideoRing) {
        in.m_pVideoRing->m_S_SetCodecName(videoCodecName(vpar).c_str());
        char sdp[8192] = {};
        AVFormatContext* one[1] = {ctx};
        if (av_sdp_create(one, 1, sdp, sizeof sdp) == 0)
            in.m_pVideoRing->m_S_SetSdp(sdp);
        if (vpar->codec_id == AV_CODEC_ID_H264 && vpar->extradata_size > 0)
            storeParameterSets(vpar->extradata, static_cast<size_t>(vpar->extradata_size));
    }
    if (apar && in.m_pAudioRing)
        in.m_pAudioRing->m_S_SetCodecName(audioCodecName(apar).c_str());

    AVPacket* pkt = av_packet_alloc();
    while (pkt && !stop.isCancelled()) {
        const int rc = av_read_frame(ctx, pkt);
        if (rc < 0) {
            if (!stop.isCancelled()) {
                char err[128];
                av_strerror(rc, err, sizeof err);
                debugLine("CRtspClient: stream " + shownUrl + " ended: " + err);
                if (in.m_nStatus.load() == CRtspInfo::emStat_Streaming)
                    in.m_nStatus = CRtspInfo::emStat_StreamError;
            }
            break;
        }
        if (pkt->stream_index == videoIndex && vpar && pkt->size > 0) {
            bool accepted = false;
            if (vpar->codec_id == AV_CODEC_ID_H264)
                accepted = onH264Packet(pkt);
            else if (vpar->codec_id == AV_CODEC_ID_MPEG4)
                accepted = addMpeg4(pkt, vpar);
            else if (vpar->codec_id == AV_CODEC_ID_MJPEG)
                accepted = addVideo(nextTime(3), pkt->data, static_cast<size_t>(pkt->size), CShmEncVideo::emVal_Frame_I);
            else
                accepted = addVideo(nextTime(3), pkt->data, static_cast<size_t>(pkt->size),
                                    pictureType(pkt->flags & AV_PKT_FLAG_KEY));
            if (accepted)
                markStreaming();
        } else if (pkt->stream_index == audioIndex && in.m_pAudioRing && pkt->size > 0) {
            in.m_pAudioRing->m_F_n_Add(utcNowMs(), pkt->data, pkt->size);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (stop.isCancelled() && in.m_nStatus.load() != CRtspInfo::emStat_StreamError)
        in.m_nStatus = in.m_nStatus.load() == CRtspInfo::emStat_Streaming ? CRtspInfo::emStat_Stopped
                                                                          : in.m_nStatus.load();
    avformat_close_input(&ctx);  // sends the teardown unless interrupted
    waitForStopAfterFailure();
}

void CRtspClient::Impl::waitForStopAfterFailure() {
    // An attempt that never brought a frame is one attempt: the thread stays until the caller
    // stops it, so the caller sees "connecting" until the deadline and "connection failed" after
    // it, and the next attempt is the caller's retry instead of an immediate new login.
    if (info->m_nStatus.load() != CRtspInfo::emStat_NeverStreamed)
        return;
    while (!stop.waitFor(1000)) {
    }
}

CRtspClient::CRtspClient() : d_(std::make_unique<Impl>()) { installLogFilter(); }

CRtspClient::~CRtspClient() { d_->halt(true); }

void CRtspClient::m_S_Connect(CRtspInfo* info) {
    if (info)
        d_->info = info;
    if (!d_->info)
        return;
    d_->halt(true);
    d_->start();
}

void CRtspClient::m_S_Disconnect(bool force) { d_->halt(force); }

bool CRtspClient::m_F_b_ThreadRun() const { return d_->running.load(); }
