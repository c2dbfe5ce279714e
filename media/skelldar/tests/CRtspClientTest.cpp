// The client against GStreamer's RTSP server on loopback: what arrives in the rings for each
// codec and transport, and how the status and deadline tell a failed, broken or stopped stream.

#include <skelldar/CRtspClient.h>
#include <skelldar/CRtspInfo.h>

#include <consoleshared/CShmEncAudio.h>
#include <consoleshared/CShmEncVideo.h>
#include <platform/Tick.h>
#include <rtspserver/RtspServer.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/WaitFor.h>
#include <testsupport/TestEnvironment.h>

#include "StreamParsing.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using dud::test::kHangMs;
using dud::test::kPastHangMs;

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::waitFor;
using dud::skelldar::internal::CompletionGuess;

namespace {

using Server = dud::test::RtspServer;

// The writer side of one channel, as a recorder object binds it.
struct Rings {
    CShmEncVideo_DUD video {0, 0, 0, true};
    CShmEncAudio_DUD audio {0, 0, 0, true};
    CRtspInfo info;
    explicit Rings(const std::string& url, int transport = CRtspInfo::emTrans_TCP) {
        info.m_pVideoRing = &video;
        info.m_pVideoHeader = video.m_F_p_GetData();
        info.m_pAudioRing = &audio;
        info.m_pAudioHeader = audio.m_F_p_GetData();
        info.m_sUrl = url;
        info.m_nTransport = transport;
    }
};

struct Received {
    int keyFrames = 0;
    int otherFrames = 0;
    uint64_t lastTime = 0;
    bool increasing = true;
};

// Reads the ring from a reader object, as the decoder service does, for a while.
Received readFrames(int frames, int timeoutMs) {
    CShmEncVideo_DUD reader(0, 0, 0, false);
    Received r;
    const int64_t end = monotonicMs() + timeoutMs;
    while (monotonicMs() < end && r.keyFrames + r.otherFrames < frames) {
        const nsRecord::st_FrameRef* h = reader.m_F_p_GetFrameNext(false, false);
        if (!h) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const uint64_t t = h->stHeader.nTime;
        const uint32_t flags = h->stHeader.nFlag;
        if (t <= r.lastTime)
            r.increasing = false;
        r.lastTime = t;
        (flags & 0x80) ? ++r.keyFrames : ++r.otherFrames;
    }
    return r;
}

} // namespace

struct CodecCase {
    const char* video;
    const char* audio;
    int transport;
    const char* videoName;
    const char* audioName;
};

std::string codecCaseName(const ::testing::TestParamInfo<CodecCase>& info) {
    static const char* transports[] = {"udp", "tcp", "http"};
    return std::string(info.param.video) + "_" + info.param.audio + "_" + transports[info.param.transport];
}

class CRtspClientCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CRtspClientCodecs, FramesAndCodecNamesReachTheRings) {
    const CodecCase& c = GetParam();
    Server server;
    ASSERT_TRUE(server.start({"--video", c.video, "--audio", c.audio, "--fps", "25"})) << server.error();
    Rings rings(server.url("admin", "admin", "/stream/CH0"), c.transport);
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, kHangMs));
    EXPECT_TRUE(client.m_F_b_ThreadRun());

    const Received r = readFrames(20, 8000);
    EXPECT_GE(r.keyFrames, 1);
    EXPECT_GE(r.keyFrames + r.otherFrames, 20);
    EXPECT_TRUE(r.increasing);
    EXPECT_STREQ(rings.video.m_F_p_GetData()->szCodec, c.videoName);
    EXPECT_TRUE(waitFor([&] { return rings.audio.m_F_p_GetData()->nLastTime != 0; }, kHangMs));
    EXPECT_STREQ(rings.audio.m_F_p_GetData()->szCodec, c.audioName);
    if (std::string(c.video) == "h264") {
        EXPECT_GT(rings.video.m_F_p_GetData()->nSpsSize, 0u);
        EXPECT_GT(rings.video.m_F_p_GetData()->nPpsSize, 0u);
    }
    // The deadline follows the stream: always ahead of now while frames arrive.
    EXPECT_GT(rings.info.m_nDeadlineMs.load(), static_cast<uint64_t>(monotonicMs()));

    client.m_S_Disconnect(false);
    EXPECT_FALSE(client.m_F_b_ThreadRun());
    EXPECT_EQ(rings.info.m_nStatus.load(), CRtspInfo::emStat_Stopped);
}

INSTANTIATE_TEST_SUITE_P(
    All, CRtspClientCodecs,
    ::testing::Values(CodecCase {"h264", "pcmu", CRtspInfo::emTrans_TCP, "H264", "PCMU"},
                      CodecCase {"h264", "g726", CRtspInfo::emTrans_UDP, "H264", "G726-32"},
                      CodecCase {"jpeg", "g726", CRtspInfo::emTrans_TCP, "JPEG", "G726-32"},
                      CodecCase {"mpeg4", "pcmu", CRtspInfo::emTrans_TCP, "MP4V-ES", "PCMU"}),
    codecCaseName);

TEST(CRtspClient, TunnelsOverHttpThroughTheTunnelPort) {
    Server server;
    ASSERT_TRUE(server.start({"--audio", "none"})) << server.error();
    // The URL names a port nobody listens on; the tunnel port is the server's.
    Rings rings("rtsp://admin:admin@127.0.0.1:1/stream/SCH0", CRtspInfo::emTrans_HTTP);
    rings.info.m_nTunnelPort = server.port();
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, kHangMs));
    EXPECT_GE(readFrames(5, 5000).keyFrames, 1);
}

// A connection that fails before its first frame is one attempt: no new login until the caller
// retries, and the thread waits for the caller's stop, which is prompt.
struct FailedAttempt {
    const char* name;
    bool listening;   // a server refusing the login, or a port where nobody listens
};

class CRtspClientFailedAttempt : public ::testing::TestWithParam<FailedAttempt> {};

TEST_P(CRtspClientFailedAttempt, NeverStreamsAndWaitsForTheCallerPastTheDeadline) {
    Server server;
    const dud::test::ClosedPort closed;
    std::string url;
    if (GetParam().listening) {
        ASSERT_TRUE(server.start({"--password", "right"})) << server.error();
        url = server.url("admin", "wrong", "/stream/CH0");
    } else {
        url = "rtsp://admin:wrong@127.0.0.1:" + std::to_string(closed.port()) + "/stream/CH0";
    }
    Rings rings(url);
    rings.info.m_nTimeoutMs2 = 1500;
    CRtspClient client;
    testing::internal::CaptureStderr();
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return static_cast<uint64_t>(monotonicMs()) > rings.info.m_nDeadlineMs.load(); },
                        10000));
    // Nothing to wait for: the thread must still be there a while past the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(client.m_F_b_ThreadRun());
    EXPECT_EQ(rings.info.m_nStatus.load(), CRtspInfo::emStat_NeverStreamed);
    if (GetParam().listening) {
        EXPECT_EQ(server.clients(), 1);
    }
    client.m_S_Disconnect(true);
    EXPECT_FALSE(client.m_F_b_ThreadRun());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("wrong"), std::string::npos) << log;   // the password never shows
    EXPECT_EQ(rings.video.m_F_n_GetLastFrameTime(), 0u);

    // The caller's retry is the next attempt.
    client.m_S_Connect(nullptr);
    if (GetParam().listening) {
        EXPECT_TRUE(waitFor([&] { return server.clients() == 2; }, kHangMs));
    }
    EXPECT_TRUE(client.m_F_b_ThreadRun());
}

INSTANTIATE_TEST_SUITE_P(Kinds, CRtspClientFailedAttempt,
                         ::testing::Values(FailedAttempt {"WrongPassword", true},
                                           FailedAttempt {"NobodyListening", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CRtspClient, PercentEncodedCredentialsAreUnderstood) {
    Server server;
    ASSERT_TRUE(server.start({"--user", "op@site", "--password", "p:w/1 %", "--audio", "none"})) << server.error();
    Rings rings(server.url("op%40site", "p%3Aw%2F1%20%25", "/stream/CH0"));
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    EXPECT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, kHangMs));
}

TEST(CRtspClient, ServerKilledMidStreamIsAStreamError) {
    Server server;
    ASSERT_TRUE(server.start({"--audio", "none"})) << server.error();
    Rings rings(server.url("admin", "admin", "/stream/CH0"));
    rings.info.m_nTimeoutMs1 = 1000;
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, kHangMs));
    server.process().kill(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !client.m_F_b_ThreadRun(); }, kHangMs));
    EXPECT_EQ(rings.info.m_nStatus.load(), CRtspInfo::emStat_StreamError);
}

TEST(CRtspClient, ReconnectsWithTheHeldInformation) {
    Server server;
    ASSERT_TRUE(server.start({"--audio", "none"})) << server.error();
    Rings rings(server.url("admin", "admin", "/stream/CH0"));
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, kHangMs));
    client.m_S_Disconnect(true);
    EXPECT_FALSE(client.m_F_b_ThreadRun());
    ASSERT_NE(rings.video.m_F_n_GetLastFrameTime(), 0u);
    client.m_S_Connect(nullptr);
    EXPECT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, kHangMs));
    EXPECT_GE(readFrames(3, 5000).keyFrames, 1);
}

TEST(CRtspClient, StopIsPromptWhileBlockedOnTheNetwork) {
    // A listener that accepts and never answers: the client blocks in its first request.
    const dud::test::LoopbackListener listener(4);
    ASSERT_NE(listener.port(), 0);
    Rings rings("rtsp://u:p@127.0.0.1:" + std::to_string(listener.port()) + "/stream/CH0");
    rings.info.m_nTimeoutMs1 = rings.info.m_nTimeoutMs2 = kPastHangMs;
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    // The client has connected once its connection waits in the listener's queue.
    pollfd pending {listener.fd(), POLLIN, 0};
    ASSERT_EQ(poll(&pending, 1, 60000), 1) << "the client never connected (a bound that only catches a hang)";
    ASSERT_TRUE(client.m_F_b_ThreadRun());
    const int64_t t0 = monotonicMs();
    client.m_S_Disconnect(false);
    EXPECT_LT(monotonicMs() - t0, kHangMs);   // not the network wait's ten minutes
    EXPECT_FALSE(client.m_F_b_ThreadRun());
}

// The sanitizer's count of allocated bytes, when the process runs with one.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

// Bytes the process has allocated now (freed blocks held back by a sanitizer do not count).
size_t allocatedBytes() {
    if (__sanitizer_get_current_allocated_bytes)
        return __sanitizer_get_current_allocated_bytes();
    return mallinfo2().uordblks;
}

// An RTSP server on loopback that answers every request and, after PLAY, sends H.264 over RTP
// interleaved in the connection as its script says, then idles until the client goes.
class HostileRtspServer {
public:
    using Script = std::function<void(HostileRtspServer&)>;

    explicit HostileRtspServer(Script script) : m_script(std::move(script)), m_listener(4) {
        m_thread = std::thread([this] { serve(); });
    }
    ~HostileRtspServer() {
        ::shutdown(m_listener.fd(), SHUT_RDWR);
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
        m_thread.join();
    }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(m_listener.port()) + "/stream"; }

    // One RTP packet with an H.264 payload on channel 0.
    bool sendRtp(uint32_t timestamp, bool marker, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> out = {'$', 0, uint8_t((payload.size() + 12) >> 8), uint8_t(payload.size() + 12),
                                    0x80, uint8_t((marker ? 0x80 : 0) | 96), uint8_t(m_seq >> 8), uint8_t(m_seq),
                                    uint8_t(timestamp >> 24), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8),
                                    uint8_t(timestamp), 0x12, 0x34, 0x56, 0x78};
        ++m_seq;
        out.insert(out.end(), payload.begin(), payload.end());
        return sendAll(out.data(), out.size());
    }
    // A whole picture in one packet: NAL type `type`, then `mark` (told apart by readers).
    bool sendPicture(uint32_t timestamp, int type, uint8_t mark) {
        return sendRtp(timestamp, true, {uint8_t(0x60 | type), mark, 0x88, 0x84, 0x21, 0xA0});
    }

private:
    bool sendAll(const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = ::send(m_client, p, n, MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }
    void reply(const std::string& cseq, const std::string& extra, const std::string& body = {}) {
        const std::string r = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n" + extra +
                              (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                              "\r\n" + body;
        sendAll(reinterpret_cast<const uint8_t*>(r.data()), r.size());
    }
    void serve() {
        m_client = m_listener.accept(-1);
        if (m_client < 0)
            return;
        std::string in;
        char buf[4096];
        for (;;) {
            const size_t end = in.find("\r\n\r\n");
            if (end == std::string::npos) {
                const ssize_t n = ::recv(m_client, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, static_cast<size_t>(n));
                continue;
            }
            const std::string request = in.substr(0, end);
            in.erase(0, end + 4);
            const size_t at = request.find("CSeq:");
            std::string cseq = at == std::string::npos ? "0" : request.substr(at + 5, request.find("\r\n", at) - at - 5);
            cseq.erase(0, cseq.find_first_not_of(' '));
            if (request.rfind("DESCRIBE", 0) == 0) {
                reply(cseq, "Content-Type: application/sdp\r\nContent-Base: " + url() + "/\r\n",
                      "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=hostile\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                      "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0LAHtkAoEf+yA==,aM48gA==\r\n"
                      "a=control:trackID=0\r\n");
            } else if (request.rfind("SETUP", 0) == 0) {
                reply(cseq, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\nSession: 4711\r\n");
            } else if (request.rfind("PLAY", 0) == 0) {
                reply(cseq, "Session: 4711\r\n");
                m_script(*this);
            } else {
                reply(cseq, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n");
            }
        }
        ::close(m_client);
    }

    Script m_script;
    dud::test::LoopbackListener m_listener;
    int m_client = -1;
    uint16_t m_seq = 1;
    std::thread m_thread;
};

} // namespace

// A camera whose access unit never ends: fragments of one picture under one time stamp, far more
// than a ring slot holds. The unit being gathered stops at the slot's size and is dropped, the
// ring refuses the frames that depend on it until the next key frame, and the stream goes on.
TEST(CRtspClient, AnAccessUnitThatNeverEndsIsCappedAndDropped) {
    constexpr size_t kHostileBytes = 96u << 20;
    HostileRtspServer server([](HostileRtspServer& s) {
        s.sendPicture(1000, 5, 'A');
        s.sendPicture(2000, 1, 'B');
        // Fragmentation units of an IDR picture: a start, then middles without an end.
        std::vector<uint8_t> fragment(7000, 0x5A);
        fragment[0] = 0x7C;
        fragment[1] = 0x85;
        s.sendRtp(3000, false, fragment);
        fragment[1] = 0x05;
        for (size_t sent = 0; sent < kHostileBytes; sent += fragment.size())
            if (!s.sendRtp(3000, false, fragment))
                return;
        s.sendPicture(4000, 1, 'C');   // depends on the dropped picture
        s.sendPicture(5000, 5, 'D');
        s.sendPicture(6000, 1, 'E');
        s.sendPicture(7000, 5, 'F');
    });
    CShmEncVideo_DUD video(0, 0, 0, true);
    CRtspInfo info;
    info.m_pVideoRing = &video;
    info.m_pVideoHeader = video.m_F_p_GetData();
    info.m_sUrl = server.url();
    info.m_nTimeoutMs1 = info.m_nTimeoutMs2 = 30000;

    const size_t before = allocatedBytes();
    std::atomic<size_t> peak {before};
    std::atomic<bool> watching {true};
    std::thread watch([&] {
        while (watching) {
            peak = std::max(peak.load(), allocatedBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    CRtspClient client;
    client.m_S_Connect(&info);

    CShmEncVideo_DUD reader(0, 0, 0, false);
    std::string marks;
    const int64_t end = monotonicMs() + 60000;
    while (monotonicMs() < end && marks.find('E') == std::string::npos) {
        if (const nsRecord::st_FrameRef* f = reader.m_F_p_GetFrameNext(false, false)) {
            if (f->stHeader.nLen >= 6)
                marks += static_cast<char>(f->pPayload[5]);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    watching = false;
    watch.join();
    client.m_S_Disconnect(true);
    EXPECT_EQ(marks, "ABDE") << "the picture after the dropped one waits for the next key frame";
    EXPECT_LT(peak.load() - before, size_t{48} << 20)
        << "the unit being gathered stays within a slot (" << CShmEncVideo::vs_nMaxGopSize_Main << " bytes)";
}

// A camera that cuts each picture into fragments, with the time between pictures given to the
// client: once its guesses have proved right, a picture reaches the ring before the next one is
// sent, whole, and its bytes are the fragments' in order.
TEST(CRtspClient, APictureIsWrittenWhenCompleteWithoutWaitingForTheNext) {
    constexpr int kLearning = CompletionGuess::vs_nTrustAfter + 4;
    constexpr int kPictures = kLearning + 10;
    CShmEncVideo_DUD video(0, 0, 0, true);
    std::atomic<int> arrivedAlone {0};
    std::vector<size_t> sizes;
    HostileRtspServer server([&](HostileRtspServer& s) {
        CShmEncVideo_DUD reader(0, 0, 0, false);
        int seen = 0;
        for (int n = 0; n < kPictures; ++n) {
            const uint8_t type = n == 0 ? 5 : 1;
            std::vector<uint8_t> fragment(1200, uint8_t(n));
            fragment[0] = 0x7C;                    // FU-A
            fragment[1] = uint8_t(0x80 | type);    // start
            s.sendRtp(uint32_t(1000 + 3600 * n), false, fragment);
            fragment[1] = type;
            s.sendRtp(uint32_t(1000 + 3600 * n), false, fragment);
            fragment.resize(300);
            fragment[1] = uint8_t(0x40 | type);    // end
            s.sendRtp(uint32_t(1000 + 3600 * n), true, fragment);
            // While learning, the picture waits for the next one; afterwards it must not.
            const int64_t end = monotonicMs() + (n < kLearning ? 200 : 10000);
            while (monotonicMs() < end) {
                if (const nsRecord::st_FrameRef* f = reader.m_F_p_GetFrameNext(false, false)) {
                    ++seen;
                    sizes.push_back(f->stHeader.nLen);
                }
                if (seen > n)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (n >= kLearning && seen > n)
                ++arrivedAlone;
        }
    });
    CRtspInfo info;
    info.m_pVideoRing = &video;
    info.m_pVideoHeader = video.m_F_p_GetData();
    info.m_sUrl = server.url();
    info.m_nTimeoutMs1 = info.m_nTimeoutMs2 = 30000;
    CRtspClient client;
    client.m_S_Connect(&info);
    ASSERT_TRUE(dud::test::waitFor([&] { return arrivedAlone.load() == kPictures - kLearning; }, 60000))
        << arrivedAlone.load() << " of " << kPictures - kLearning << " pictures reached the ring alone";
    client.m_S_Disconnect(true);
    ASSERT_GE(sizes.size(), size_t(kPictures));
    // Start code, NAL header, three fragments' payloads.
    EXPECT_EQ(sizes.back(), 4u + 1u + 1198u + 1198u + 298u);
}
