// Live video end to end with the real programs: GStreamer's RTSP server -> Rivenholt (recorder
// object and RTSP client) -> encoded ring -> Gallimont -> decoded picture, driven by demand
// stamps as a tile would give them.

#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CWinAES_DUD.h>

#include <platform/SharedMemory.h>
#include <platform/Tick.h>
#include <platform/WindowMessages.h>
#include <demorecorder/DemoRecorder.h>
#include <rtspserver/RtspServer.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/WaitFor.h>
#include "ServiceTestSupport.h"
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using dud::platform::monotonicMs;
using dud::test::ChildProcess;
using dud::test::Demand;
using dud::test::waitFor;

namespace {

struct LiveFixture : ::testing::Test {
    dud::test::RtspServer server;
    int port = 0;
    // Solid red unless a test wants the colour-bar pattern.
    std::vector<std::string> picture = {"--color", "0xffff0000"};

    void SetUp() override {
        std::vector<std::string> args = {"--audio", "none", "--user", "op", "--password", "s:cret"};
        args.insert(args.end(), picture.begin(), picture.end());
        ASSERT_TRUE(server.start(args)) << server.error();
        port = server.port();
        const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/system.xml")
            << "<root><NVR><N000 Type=\"1\" IP=\"127.0.0.1\" UID=\"op\" PWD=\""
            << CWinAES_DUD::s_F_s_Encrypt("s:cret") << "\" RtspPort=\"" << port
            << "\" HttpPort=\"1\" StreamType=\"1\" CamCount=\"1\"/></NVR></root>";
    }

    bool startService(ChildProcess& proc, const char* name) {
        return proc.start(dud::test::binDir() + "/" + name, {});
    }
};

int32_t connectState(CShmEncVideo_DUD& ring) {
    return ring.m_F_n_GetConnectStat();
}

// Maps the ring once the service has made it; true while it streams.
bool streaming(CShmEncVideo_DUD& ring) {
    if (!ring.m_F_p_GetData())
        ring.m_S_Init(0, 0, 0, false);
    return connectState(ring) == 2;
}

} // namespace

TEST_F(LiveFixture, StreamingServiceFollowsDemand) {
    ChildProcess rivenholt;
    ASSERT_TRUE(startService(rivenholt, "Rivenholt"));
    CShmEncVideo_DUD ring(0, 0, 0, false);
    {
        Demand demand({{0, 0, 0}});
        ASSERT_TRUE(waitFor([&] { return streaming(ring); }, 60000)) << "state " << connectState(ring);
        EXPECT_STREQ(ring.m_F_p_GetData()->szCodec, "H264");
        EXPECT_NE(ring.m_F_p_GetFrameNewestFromI(), nullptr);

        // A second instance ends at once and leaves the first streaming.
        ChildProcess second;
        ASSERT_TRUE(startService(second, "Rivenholt"));
        EXPECT_EQ(second.waitExit(30000), 0);
        EXPECT_TRUE(rivenholt.running());
    }
    // Nobody stamps: after 20 passes the recorder object goes and the ring says closed.
    EXPECT_TRUE(waitFor([&] { return connectState(ring) == 4; }, 60000)) << "state " << connectState(ring);
}

TEST_F(LiveFixture, ReloadRequestRestartsTheStreams) {
    ChildProcess rivenholt;
    ASSERT_TRUE(startService(rivenholt, "Rivenholt"));
    CShmEncVideo_DUD ring(0, 0, 0, false);
    Demand demand({{0, 0, 0}});
    ASSERT_TRUE(waitFor([&] { return streaming(ring); }, 60000));
    CShareMemSystem sys;
    ASSERT_TRUE(sys.m_F_n_Init(false));
    const uint64_t window = sys.m_F_p_GetData()->hWndStreaming;
    ASSERT_TRUE(dud::platform::isWindowAlive(window));
    EXPECT_TRUE(dud::platform::sendMessage(window, 1, {}));   // other kinds are ignored
    EXPECT_TRUE(dud::platform::sendMessage(window, 2, {}));
    EXPECT_TRUE(waitFor([&] { return connectState(ring) == 4; }, 60000));
    EXPECT_TRUE(waitFor([&] { return streaming(ring); }, 60000));
}

TEST_F(LiveFixture, DecodedPicturesReachTheChannel) {
    ChildProcess rivenholt, gallimont;
    ASSERT_TRUE(startService(rivenholt, "Rivenholt"));
    ASSERT_TRUE(startService(gallimont, "Gallimont"));
    Demand demand({{0, 0, 0}});
    auto pictureHolder = std::make_unique<CShmDecVideo_DUD>(0, 0, 0, false);
    CShmDecVideo_DUD& picture = *pictureHolder;
    ASSERT_TRUE(waitFor([&] {
        if (!picture.m_F_p_GetReadData())
            picture.m_S_Init(0, 0, 0, false);
        return picture.m_F_p_GetReadData() && picture.m_F_n_GetFrameTime() != 0;
    }, 60000));
    const CShmDecVideo::st_VideoDecInfo* info = picture.m_F_p_GetReadData();
    EXPECT_EQ(info->stBmpInfo.biWidth, 320);
    EXPECT_EQ(info->stBmpInfo.biHeight, 240);
    EXPECT_EQ(info->stBmpInfo.biCompression, FOURCC_YV12);
    const uint64_t first = picture.m_F_n_GetFrameTime();
    EXPECT_TRUE(waitFor([&] { return picture.m_F_n_GetFrameTime() > first; }, 60000));

    // Solid red: Y about 81, then the V plane (about 240), then the U plane (about 90).
    const auto* pixels = reinterpret_cast<const uint8_t*>(info) + sizeof(CShmDecVideo::st_VideoDecInfo);
    const size_t ySize = 320 * 240, cSize = 160 * 120;
    EXPECT_NEAR(pixels[ySize / 2 + 160], 81, 8);
    EXPECT_NEAR(pixels[ySize + cSize / 2], 240, 8);
    EXPECT_NEAR(pixels[ySize + cSize + cSize / 2], 90, 8);

    // Nobody watches any more: the decoder's job and the recorder object go, and with the last
    // holders gone the channel's mappings go too.
    demand.stop();
    pictureHolder.reset();
    EXPECT_TRUE(waitFor([] {
        return !dud::platform::SharedMemory::exists("DUD_VDEC_0000000") &&
               !dud::platform::SharedMemory::exists("DUD_VENC_0000000");
    }, 60000));
}

// The colour-bar pattern: bars over the top two thirds, other bands below. A picture put together
// from one slice of each frame (the encoder cuts frames into slices) would not show both.
struct LiveBarsFixture : LiveFixture {
    LiveBarsFixture() { picture = {"--size", "640x360"}; }
};

TEST_F(LiveBarsFixture, DecodedPicturesAreWholeFrames) {
    ChildProcess rivenholt, gallimont;
    ASSERT_TRUE(startService(rivenholt, "Rivenholt"));
    ASSERT_TRUE(startService(gallimont, "Gallimont"));
    Demand demand({{0, 0, 0}});
    CShmDecVideo_DUD picture(0, 0, 0, false);
    ASSERT_TRUE(waitFor([&] {
        if (!picture.m_F_p_GetReadData())
            picture.m_S_Init(0, 0, 0, false);
        return picture.m_F_p_GetReadData() && picture.m_F_n_GetFrameTime() != 0;
    }, 60000));
    // Past the encoder's first, coarse pictures.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const CShmDecVideo::st_VideoDecInfo* info = picture.m_F_p_GetReadData();
    ASSERT_EQ(info->stBmpInfo.biWidth, 640);
    ASSERT_EQ(info->stBmpInfo.biHeight, 360);
    const auto* y = reinterpret_cast<const uint8_t*>(info) + sizeof(CShmDecVideo::st_VideoDecInfo);
    // First column: a light grey bar at the top, a dark blue band at the bottom.
    EXPECT_GT(y[90 * 640 + 40], 150);
    EXPECT_LT(y[350 * 640 + 40], 80);
}

// The demo recorder with the default Connect Type (HTTP): the stream is tunnelled through the
// recorder's HTTP port, so the configured RTSP port (closed here) is never used.
TEST(LiveDemoRecorder, TheDefaultConnectTypeTunnelsThroughTheHttpPort) {
    dud::test::DemoRecorder recorder;
    ASSERT_TRUE(recorder.start({"--cameras", "1", "--user", "op", "--password", "s:cret", "--recorded-minutes", "1"}))
        << recorder.error();
    const dud::test::ClosedPort closed;
    const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/system.xml")
        << "<root><NVR><N000 Type=\"1\" IP=\"127.0.0.1\" UID=\"op\" PWD=\"" << CWinAES_DUD::s_F_s_Encrypt("s:cret")
        << "\" RtspPort=\"" << closed.port() << "\" HttpPort=\"" << recorder.httpPort()
        << "\" StreamType=\"0\" CamCount=\"1\"/></NVR></root>";

    ChildProcess rivenholt, gallimont;
    ASSERT_TRUE(rivenholt.start(dud::test::binDir() + "/Rivenholt", {}));
    ASSERT_TRUE(gallimont.start(dud::test::binDir() + "/Gallimont", {}));
    Demand demand({{0, 0, 0}});
    CShmEncVideo_DUD ring(0, 0, 0, false);
    ASSERT_TRUE(waitFor([&] { return streaming(ring); }, 60000)) << "state " << connectState(ring);
    EXPECT_STREQ(ring.m_F_p_GetData()->szCodec, "H264");

    // The main stream's pictures, decoded, one after another.
    CShmDecVideo_DUD picture(0, 0, 0, false);
    ASSERT_TRUE(waitFor([&] {
        if (!picture.m_F_p_GetReadData())
            picture.m_S_Init(0, 0, 0, false);
        return picture.m_F_p_GetReadData() && picture.m_F_n_GetFrameTime() != 0;
    }, 60000));
    EXPECT_EQ(picture.m_F_p_GetReadData()->stBmpInfo.biWidth, 640);
    EXPECT_EQ(picture.m_F_p_GetReadData()->stBmpInfo.biHeight, 360);
    const uint64_t first = picture.m_F_n_GetFrameTime();
    EXPECT_TRUE(waitFor([&] { return picture.m_F_n_GetFrameTime() > first; }, 60000));
}
