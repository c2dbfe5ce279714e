// The recorder objects' live stream against GStreamer's RTSP server: the URL and transport they
// hand the client, and the connection states 0-6 the streaming service polls, as they appear in
// the channel's video ring for readers in other processes.

#include "src/CLiveStream.h"
#include "src/CRtspInfo_DUD.h"
#include "NvrTestSupport.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CWinAES_DUD.h>

#include <common/CShareMem.h>

#include <platform/Tick.h>
#include <rtspserver/RtspServer.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/WaitFor.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <thread>

using dud::test::kHangMs;

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::waitFor;

namespace {

uint64_t now() { return static_cast<uint64_t>(monotonicMs()); }

// The RTSP server with the recorder entries' credentials.
struct Server : dud::test::RtspServer {
    int port = 0;
    bool start() {
        if (!RtspServer::start({"--user", "op", "--password", "p@ss:1", "--audio", "pcmu"}))
            return false;
        port = RtspServer::port();
        return true;
    }
};

// One recorder entry in the environment's in-memory system.xml.
void setRecorder(CEnvObj& env, const std::string& attrs) {
    auto lock = env.m_F_o_LockSysXml();
    env.m_F_p_GetMemSysXML()->m_F_b_LoadXML("<root><NVR><N000 " + attrs + "/></NVR></root>");
}

std::string entry(int type, int port, const std::string& password, int streamType = 1) {
    return "Type=\"" + std::to_string(type) + "\" IP=\"127.0.0.1\" UID=\"op\" PWD=\"" +
           CWinAES_DUD::s_F_s_Encrypt(password) + "\" RtspPort=\"" + std::to_string(port) +
           "\" HttpPort=\"1\" StreamType=\"" + std::to_string(streamType) + "\"";
}

} // namespace

TEST(LiveStream, UrlNamesTheStreamAndEncodesCredentials) {
    struct Case { const char* user; const char* pass; int port, stream, camera; const char* url; };
    const Case cases[] = {
        {"admin", "admin", 554, 1, 3, "rtsp://admin:admin@10.0.0.5:554/stream/SCH3"},
        {"admin", "admin", 8554, 0, 3, "rtsp://admin:admin@10.0.0.5:8554/stream/CH3"},
        {"op@x", "p:w/1", 554, 0, 0, "rtsp://op%40x:p%3Aw%2F1@10.0.0.5:554/stream/CH0"},
        {"", "", 554, 0, 0, "rtsp://:@10.0.0.5:554/stream/CH0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLiveStream::s_F_s_BuildUrl(c.user, c.pass, "10.0.0.5", c.port, c.stream, c.camera), c.url);
}

TEST(LiveStream, StreamTypePicksTheTransport) {
    struct Case { int streamType; int transport; int tunnelPort; };
    const Case cases[] = {
        {0, CRtspInfo::emTrans_HTTP, 8080}, {1, CRtspInfo::emTrans_TCP, 0},
        {2, CRtspInfo::emTrans_UDP, 0}, {7, CRtspInfo::emTrans_UDP, 0},   // unknown: kept as it was
    };
    CRtspInfo_DUD info;
    info.m_nTransport = CRtspInfo::emTrans_UDP;
    for (const Case& c : cases) {
        info.m_S_SetInfo({"rtsp://u:p@h:554/stream/CH0", 8080, c.streamType, nullptr, nullptr});
        EXPECT_EQ(info.m_nTransport, c.transport) << c.streamType;
        EXPECT_EQ(info.m_nTunnelPort, c.tunnelPort) << c.streamType;
        EXPECT_EQ(info.m_nTimeoutMs1, 5000u);
        EXPECT_EQ(info.m_nTimeoutMs2, 10000u);
    }
}

class LiveStreamKinds : public ::testing::TestWithParam<int> {};

TEST_P(LiveStreamKinds, StreamsThenStopsInOrder) {
    Server server;
    ASSERT_TRUE(server.start()) << server.error();
    CEnvObj env;
    setRecorder(env, entry(GetParam(), server.port, "p@ss:1"));
    auto nvr = dud::test::NvrPtr(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(0, nullptr, &env));
    ASSERT_TRUE(nvr);
    EXPECT_EQ(nvr->m_F_n_GetConnectStat(now()), nsDUD::emVal_Stat_NotStarted);
    nvr->m_S_Connect(0, 0, 1);
    CShmEncVideo_DUD reader(0, 0, 1, false);   // as a tile in another process binds it
    ASSERT_NE(reader.m_F_p_GetData(), nullptr);
    ASSERT_TRUE(waitFor([&] { return nvr->m_F_n_GetConnectStat(now()) == nsDUD::emVal_Stat_Streaming; }, kHangMs));
    EXPECT_EQ(reader.m_F_n_GetConnectStat(), nsDUD::emVal_Stat_Streaming);
    EXPECT_STREQ(reader.m_F_p_GetData()->szCodec, "H264");
    // Both streams of a camera send their sound to the camera's stream-0 audio ring.
    CShmEncAudio_DUD audio(0, 0, 0, false);
    ASSERT_NE(audio.m_F_p_GetData(), nullptr);
    EXPECT_TRUE(waitFor([&] { return audio.m_F_p_GetData()->nLastTime != 0; }, kHangMs));

    nvr->m_S_Disconnect(true);
    EXPECT_EQ(reader.m_F_n_GetConnectStat(), nsDUD::emVal_Stat_Closed);
    EXPECT_EQ(nvr->m_F_n_GetConnectStat(now()), nsDUD::emVal_Stat_Closed);

    nvr->m_S_Connect(0, 0, 1);   // again, with what the client holds
    EXPECT_TRUE(waitFor([&] { return nvr->m_F_n_GetConnectStat(now()) == nsDUD::emVal_Stat_Streaming; }, kHangMs));
    nvr.reset();
    EXPECT_EQ(reader.m_F_n_GetConnectStat(), nsDUD::emVal_Stat_Closed);
}

INSTANTIATE_TEST_SUITE_P(PcAndEmbedded, LiveStreamKinds, ::testing::Values(0, 1));

// A ring that cannot be made (here a smaller block holds its name, as a full /dev/shm refuses it)
// leaves the recorder object running with a failed connection; the retry the streaming service
// makes then makes the ring and streams.
TEST(LiveStream, RingThatCannotBeMadeIsAFailedConnectionUntilARetryMakesIt) {
    Server server;
    ASSERT_TRUE(server.start());
    CEnvObj env;
    setRecorder(env, entry(1, server.port, "p@ss:1"));
    auto blocker = std::make_unique<CShareMem>();
    ASSERT_EQ(blocker->m_F_n_OpenShareMem("DUD_VENC_0000000", 64, true), 1);
    auto nvr = dud::test::NvrPtr(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(0, nullptr, &env));
    testing::internal::CaptureStderr();
    nvr->m_S_Connect(0, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no video ring for recorder 0 camera 0 stream 0"), std::string::npos) << err;
    EXPECT_EQ(nvr->m_F_n_GetConnectStat(now()), nsDUD::emVal_Stat_ConnectFailed);

    blocker.reset();
    nvr->m_S_Connect(0, 0, 0);
    CShmEncVideo_DUD reader(0, 0, 0, false);
    ASSERT_NE(reader.m_F_p_GetData(), nullptr);
    EXPECT_TRUE(waitFor([&] { return nvr->m_F_n_GetConnectStat(now()) == nsDUD::emVal_Stat_Streaming; }, kHangMs));
    EXPECT_EQ(reader.m_F_n_GetConnectStat(), nsDUD::emVal_Stat_Streaming);
}

TEST(LiveStream, ServerKilledMidStreamIsAStreamError) {
    Server server;
    ASSERT_TRUE(server.start()) << server.error();
    CEnvObj env;
    setRecorder(env, entry(1, server.port, "p@ss:1"));
    auto nvr = dud::test::NvrPtr(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(0, nullptr, &env));
    nvr->m_S_Connect(0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return nvr->m_F_n_GetConnectStat(now()) == nsDUD::emVal_Stat_Streaming; }, kHangMs));
    server.process().kill(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return nvr->m_F_n_GetConnectStat(now()) == nsDUD::emVal_Stat_StreamError; }, kHangMs));
}

TEST(LiveStream, WrongPasswordFailsAtTheDeadline) {
    Server server;
    ASSERT_TRUE(server.start()) << server.error();
    CEnvObj env;
    setRecorder(env, entry(1, server.port, "wrong"));
    auto nvr = dud::test::NvrPtr(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(0, nullptr, &env));
    nvr->m_S_Connect(0, 0, 0);
    // Judged as the streaming service does, with its "now": the refused login is still
    // "connecting" before the deadline (never "closed", which would bring the 3 s retry), and
    // "connection failed" past it (10 s).
    ASSERT_TRUE(waitFor([&] { return server.clients() == 1; }, kHangMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(nvr->m_F_n_GetConnectStat(now()), nsDUD::emVal_Stat_Connecting);
    EXPECT_EQ(nvr->m_F_n_GetConnectStat(now() + 10001), nsDUD::emVal_Stat_ConnectFailed);
    EXPECT_EQ(server.clients(), 1);
}

TEST(LiveStream, EmptyEntryMakesAWellFormedAttemptThatFails) {
    CEnvObj env;
    setRecorder(env, "Type=\"1\"");
    auto nvr = dud::test::NvrPtr(CWndNvrBase::s_F_p_CreateNvrObjectByNvrID(0, nullptr, &env));
    nvr->m_S_Connect(0, 0, 0);
    EXPECT_EQ(nvr->m_F_n_GetConnectStat(now() + 10001), nsDUD::emVal_Stat_ConnectFailed);
}
