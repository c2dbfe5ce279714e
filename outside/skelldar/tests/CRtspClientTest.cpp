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
#include <testsupport/WaitFor.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::waitFor;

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
        const nsRecord::st_FrameHeader* h = reader.m_F_p_GetFrameNext(false, false);
        if (!h) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        uint64_t t = 0;
        uint32_t flags = 0;
        std::memcpy(&t, reinterpret_cast<const uint8_t*>(h) + 8, 8);
        std::memcpy(&flags, reinterpret_cast<const uint8_t*>(h) + 16, 4);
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
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, 10000));
    EXPECT_TRUE(client.m_F_b_ThreadRun());

    const Received r = readFrames(20, 8000);
    EXPECT_GE(r.keyFrames, 1);
    EXPECT_GE(r.keyFrames + r.otherFrames, 20);
    EXPECT_TRUE(r.increasing);
    EXPECT_STREQ(rings.video.m_F_p_GetData()->szCodec, c.videoName);
    EXPECT_TRUE(waitFor([&] { return rings.audio.m_F_p_GetData()->nLastTime != 0; }, 5000));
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
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, 10000));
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
        EXPECT_TRUE(waitFor([&] { return server.clients() == 2; }, 10000));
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
    EXPECT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, 10000));
}

TEST(CRtspClient, ServerKilledMidStreamIsAStreamError) {
    Server server;
    ASSERT_TRUE(server.start({"--audio", "none"})) << server.error();
    Rings rings(server.url("admin", "admin", "/stream/CH0"));
    rings.info.m_nTimeoutMs1 = 1000;
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, 10000));
    server.process().kill(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !client.m_F_b_ThreadRun(); }, 5000));
    EXPECT_EQ(rings.info.m_nStatus.load(), CRtspInfo::emStat_StreamError);
}

TEST(CRtspClient, ReconnectsWithTheHeldInformation) {
    Server server;
    ASSERT_TRUE(server.start({"--audio", "none"})) << server.error();
    Rings rings(server.url("admin", "admin", "/stream/CH0"));
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    ASSERT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, 10000));
    client.m_S_Disconnect(true);
    EXPECT_FALSE(client.m_F_b_ThreadRun());
    ASSERT_NE(rings.video.m_F_n_GetLastFrameTime(), 0u);
    client.m_S_Connect(nullptr);
    EXPECT_TRUE(waitFor([&] { return rings.info.m_nStatus.load() == CRtspInfo::emStat_Streaming; }, 10000));
    EXPECT_GE(readFrames(3, 5000).keyFrames, 1);
}

TEST(CRtspClient, StopIsPromptWhileBlockedOnTheNetwork) {
    // A listener that accepts and never answers: the client blocks in its first request.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    Rings rings("rtsp://u:p@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/stream/CH0");
    rings.info.m_nTimeoutMs1 = rings.info.m_nTimeoutMs2 = 60000;
    CRtspClient client;
    client.m_S_Connect(&rings.info);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(client.m_F_b_ThreadRun());
    const int64_t t0 = monotonicMs();
    client.m_S_Disconnect(false);
    EXPECT_LT(monotonicMs() - t0, 20000);   // not the minute the network wait may last
    EXPECT_FALSE(client.m_F_b_ThreadRun());
    close(fd);
}
