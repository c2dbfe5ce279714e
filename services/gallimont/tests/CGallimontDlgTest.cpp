// The decoder service's rules on its own objects: where a new job goes, when an idle job is
// released, a codec change in the ring and the picture's frame time. The encoded rings are
// written here as the streaming service's RTSP client writes them.

#include "CGallimontDlg.h"

#include "MediaSamples.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/CShmDecVideo.h>
#include <consoleshared/CShmEncVideo.h>
#include <consoleshared/CShmRunTick.h>

#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

using dud::test::waitFor;

namespace {

constexpr int kKeyFrame = 2;

// The dialog with its timer stopped: the test runs the passes itself.
class TestGallimont : public CGallimontDlg {
public:
    explicit TestGallimont(int workers) : CGallimontDlg(workers) {}
    void load() {
        m_S_LoadCamCount();
        m_S_StopWork();
    }
};

class GallimontFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/DUD_Data";
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/system.xml") << "<root><NVR><N000 Type=\"1\" CamCount=\"8\"/></NVR></root>";
        ASSERT_TRUE(demand.m_F_n_Init(true));
    }

    // A main-stream ring of camera `cam`, as the RTSP client leaves it after connecting.
    CShmEncVideo_DUD& ring(int cam, const char* codec, int32_t state = nsDUD::emVal_Stat_Connecting) {
        rings.push_back(std::make_unique<CShmEncVideo_DUD>(0, cam, 0, true));
        rings.back()->m_S_ResetBuf();
        rings.back()->m_S_SetCodecName(codec);
        rings.back()->m_S_SetConnectStat(state);
        return *rings.back();
    }
    void stamp(int cam) { demand.m_F_b_StampDemand(0, cam, 0, ++tick); }

    CShmRunTick demand;
    // A stamp counts only when it changes; each case has a demand block of its own, made empty.
    uint32_t tick = 1000;
    std::vector<std::unique_ptr<CShmEncVideo_DUD>> rings;
};

// Red JPEG pictures of 64 x 48.
std::vector<dud::test::Bytes> redJpegs() {
    const std::string path = dud::test::tempDir() + "/red.mjpg";
    EXPECT_TRUE(dud::test::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=64x48:rate=25", "-frames:v", "3",
                                      "-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-f", "mjpeg", path}));
    return dud::test::splitJpeg(dud::test::readFile(path));
}

} // namespace

TEST_F(GallimontFixture, NewJobsGoToTheLeastLoadedWorkerTheFirstOnATie) {
    TestGallimont dlg(3);
    dlg.load();
    const std::vector<std::vector<size_t>> after = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 1}, {2, 2, 1}};
    for (int cam = 0; cam < static_cast<int>(after.size()); ++cam) {
        ring(cam, "H264");
        for (int earlier = 0; earlier <= cam; ++earlier)
            stamp(earlier);   // the earlier jobs stay demanded
        dlg.m_S_PollRunTick();
        EXPECT_EQ(dlg.m_F_v_JobCounts(), after[static_cast<size_t>(cam)]) << "job " << cam;
    }
}

TEST_F(GallimontFixture, AnIdleJobIsReleasedAfterTenStillPolls) {
    TestGallimont dlg(1);
    dlg.load();
    ring(0, "H264");
    stamp(0);
    dlg.m_S_PollRunTick();
    const int slot = CShmRunTick::s_F_n_CalcID(0, 0, 0);
    ASSERT_TRUE(dlg.m_F_b_HasJob(slot));
    for (int still = 1; still < CGallimontDlg::vs_nIdlePasses; ++still) {
        dlg.m_S_PollRunTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));   // worker passes run meanwhile
        ASSERT_TRUE(dlg.m_F_b_HasJob(slot)) << "after " << still << " still polls";
    }
    dlg.m_S_PollRunTick();
    EXPECT_TRUE(waitFor([&] { return !dlg.m_F_b_HasJob(slot); }, dud::test::kHangMs));
}

TEST_F(GallimontFixture, RingsWithoutACodecItKnowsGiveNoJob) {
    TestGallimont dlg(1);
    dlg.load();
    ring(0, "PCMU");
    stamp(0);
    stamp(1);   // no ring at all
    dlg.m_S_PollRunTick();
    EXPECT_EQ(dlg.m_F_v_JobCounts(), std::vector<size_t> {0});
}

TEST_F(GallimontFixture, ACodecChangeInTheRingReplacesTheDecoder) {
    const auto jpegs = redJpegs();
    ASSERT_FALSE(jpegs.empty());
    TestGallimont dlg(1);
    dlg.load();
    CShmEncVideo_DUD& writer = ring(0, "H264");
    stamp(0);
    dlg.m_S_PollRunTick();
    ASSERT_EQ(dlg.m_F_v_JobCounts(), std::vector<size_t> {1});

    // A reconnection to a camera that now sends JPEG.
    writer.m_S_ResetBuf();
    writer.m_S_SetCodecName("JPEG");
    writer.m_S_SetConnectStat(nsDUD::emVal_Stat_Streaming);
    CShmDecVideo_DUD picture(0, 0, 0, false);
    ASSERT_NE(picture.m_F_p_GetReadData(), nullptr);
    uint64_t t = 5000;
    EXPECT_TRUE(waitFor([&] {
        stamp(0);
        dlg.m_S_PollRunTick();
        for (const auto& jpeg : jpegs)
            writer.m_F_n_AddFrame(t += 40, jpeg.data(), static_cast<int>(jpeg.size()), kKeyFrame);
        return picture.m_F_p_GetReadData()->stBmpInfo.biWidth == 64;
    }, 10000, 50));
    const CShmDecVideo::st_VideoDecInfo* info = picture.m_F_p_GetReadData();
    EXPECT_EQ(info->stBmpInfo.biHeight, 48);
    const auto* y = reinterpret_cast<const uint8_t*>(info) + sizeof(CShmDecVideo::st_VideoDecInfo);
    EXPECT_NEAR(y[24 * 64 + 32], 81, 8);   // red
}

TEST_F(GallimontFixture, EveryFrameHandedToTheCodecMovesThePicturesTime) {
    TestGallimont dlg(1);
    dlg.load();
    CShmEncVideo_DUD& writer = ring(0, "JPEG", nsDUD::emVal_Stat_Streaming);
    stamp(0);
    dlg.m_S_PollRunTick();
    CShmDecVideo_DUD picture(0, 0, 0, false);
    ASSERT_NE(picture.m_F_p_GetReadData(), nullptr);
    // A key frame the codec makes no picture of: its time is published all the same.
    const uint8_t damaged[] = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x02, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    ASSERT_TRUE(writer.m_F_n_AddFrame(777000, damaged, sizeof damaged, kKeyFrame));
    EXPECT_TRUE(waitFor([&] { return picture.m_F_n_GetFrameTime() == 777000; }, dud::test::kHangMs));
    EXPECT_EQ(picture.m_F_p_GetReadData()->stBmpInfo.biWidth, 0);
}
