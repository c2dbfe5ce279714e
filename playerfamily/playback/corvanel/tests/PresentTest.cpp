// Playing recording trees end to end: real files through the recording source, real decoders,
// the presenter checked through the shared records (the picture's colour and time against the
// play time, the no-video flag, the camera name, texts and sound).

#include "CPlayBackChild.h"
#include "CorvanelTestKit.h"

#include <drumlet/PathSnapshot.h>
#include <oskavel/AudioCodecSettings.h>
#include <recfixture/RecFixture.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace dud::test {
namespace {

using MyLib::CPlayBack;

// Channel 0, H.264 at 5 fps from `start`.
VideoPlan planAt(uint64_t start, int seconds) {
    VideoPlan plan;
    plan.startMs = start;
    plan.seconds = seconds;
    return plan;
}

struct PresentCase {
    const char* name;
    VideoCodec video;
    AudioCodec audio;
};

class Present : public testing::TestWithParam<PresentCase> {};

// Second s of the recording shows colourOf(s); 5 fps, one GOP a second.
TEST_P(Present, PictureSoundAndTextFollowThePlayTime) {
    const PresentCase& c = GetParam();
    EngineRig rig;
    VideoPlan plan;
    plan.channel = 2;
    plan.codec = c.video;
    plan.startMs = kT0;
    plan.seconds = 6;
    plan.camName = "Gate";
    rig.fixture->writeVideo(plan);
    if (c.audio == AudioCodec::G711ALaw)
        oskavel::setRecordingG711Law(murrowell::G711Law::ALaw);
    rig.fixture->writeAudio({2, c.audio, kT0, 6, 200, 60});
    rig.fixture->writeText(2, kT0, 6);
    rig.system().AudioMode = 2;
    rig.system().AudioSlot = 0;
    rig.setUp({2}, kT0, kT0 + 60'000, true);
    ASSERT_EQ(rig.engine.m_F_n_SlotCount(), 1);
    EXPECT_EQ(rig.engine.m_F_n_GetEndTime(), kT0 + (c.video == VideoCodec::Mjpeg ? 5800 : 5000) + 10'000)
        << "the last GOP + 10 s";
    EXPECT_STREQ(rig.info(0).CamName, "Gate");
    EXPECT_NEAR(rig.video(0).Pixels[0], colourOf(0).y, 12);

    rig.start(CPlayBack::PBC_PLAY, 1.0);
    MyLib::AUDIO_D_S& sound = *rig.env.m_F_p_GetShmAudioDec(true);
    rig.advance(100);   // off the GOP edges: a GOP answers up to its next GOP's time
    for (int s = 1; s <= 4; ++s) {
        rig.advance(1000);
        const uint64_t second = kT0 + static_cast<uint64_t>(s) * 1000;
        ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) == second; }, dud::test::kHangMs, 1))
            << s << " play " << rig.engine.m_F_n_GetPlayTime() - kT0 << " shown " << rig.shownTime(0) - kT0;
        EXPECT_NEAR(rig.video(0).Pixels[0], colourOf(s).y, 12) << s;
        EXPECT_EQ(rig.video(0).Bih.biWidth, 320);
        EXPECT_EQ(rig.noVideo(0), 0);
        EXPECT_EQ(rig.frameType(0), 1);
        ASSERT_TRUE(waitFor([&] { return rig.textTime(0) == second; }, dud::test::kHangMs, 1)) << s;
        EXPECT_EQ(std::string(rig.text(0).Text), "POS line " + std::to_string(s));
        ASSERT_TRUE(waitFor([&] { return dud::sarnoth::soundTime(sound) == second; }, dud::test::kHangMs, 1)) << s;
        EXPECT_EQ(sound.Length, 3200u) << "200 ms of 8 kHz 16-bit sound";
    }
    EXPECT_TRUE(rig.engine.m_F_p_Child(0)->m_F_b_WaveOpen());
    dud::sarnoth::setAudioSlot(rig.system(), 1);
    EXPECT_TRUE(waitFor([&] { return !rig.engine.m_F_p_Child(0)->m_F_b_WaveOpen(); }, dud::test::kHangMs, 1))
        << "another slot's sound closes this one's output";
}

INSTANTIATE_TEST_SUITE_P(Codecs, Present,
                         testing::Values(PresentCase {"h264_ulaw", VideoCodec::H264, AudioCodec::G711ULaw},
                                         PresentCase {"mjpeg_alaw", VideoCodec::Mjpeg, AudioCodec::G711ALaw},
                                         PresentCase {"mpeg4_g726", VideoCodec::Mpeg4, AudioCodec::G726Rtp}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Presenter, NoSoundAtDoubleSpeedOrForAnotherSlot) {
    EngineRig rig;
    rig.fixture->writeVideo(planAt(kT0, 4));
    rig.fixture->writeAudio({0, AudioCodec::G711ULaw, kT0, 4, 200, 60});
    rig.system().AudioMode = 2;
    rig.system().AudioSlot = 0;
    rig.setUp({0}, kT0, kT0 + 60'000, true);
    rig.start(CPlayBack::PBC_PLAY, 2.0);
    ASSERT_TRUE(rig.advanceUntil(100, 100, [&] { return rig.shownTime(0) >= kT0 + 1000; }));
    ASSERT_GE(rig.shownTime(0), kT0 + 1000);
    EXPECT_EQ(rig.engine.m_F_p_Child(0)->m_F_n_LoadedGOPs(corvanel::kAudio), 0u);
    EXPECT_FALSE(rig.engine.m_F_p_Child(0)->m_F_b_WaveOpen());
}

TEST(Presenter, AGapLeavesTheLastFrameWithNoVideoUntilTheNextRecording) {
    EngineRig rig;
    VideoPlan plan = planAt(kT0, 2);
    rig.fixture->writeVideo(plan);
    plan.startMs = kT0 + 8000;   // 10:00:08 after a gap (the first GOP ends 3 s after its last frame)
    plan.colourEverySeconds = 100;
    rig.fixture->writeVideo(plan);
    rig.setUp({0}, kT0, kT0 + 60'000, true);
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    rig.advance(100);
    for (uint64_t t = 200; t <= 1800; t += 200) {
        rig.advance(200);
        ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) == kT0 + t; }, dud::test::kHangMs, 1)) << t;
    }
    rig.advance(4100);
    ASSERT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetPlayTime() == kT0 + 6000; }, dud::test::kHangMs, 1));
    ASSERT_TRUE(waitFor([&] { return rig.noVideo(0) == 1; }, dud::test::kHangMs, 1));
    EXPECT_EQ(rig.shownTime(0), kT0 + 1800) << "the last frame before the gap stays";
    for (int i = 0; i < 3; ++i)
        rig.advance(1000);
    ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) >= kT0 + 8000; }, dud::test::kHangMs, 1));
    EXPECT_TRUE(waitFor([&] { return rig.noVideo(0) == 0; }, dud::test::kHangMs, 1));
    EXPECT_NEAR(rig.video(0).Pixels[0], colourOf(0).y, 12);
}

TEST(Presenter, ADataFileRemovedWhilePlayingShowsNoVideoAndPlayGoesOn) {
    EngineRig rig;
    VideoPlan plan = planAt(kT0, 3);
    rig.fixture->writeVideo(plan);
    plan.startMs = kT0 + 3000;
    plan.camName = "Second";
    rig.fixture->writeVideo(plan);
    rig.setUp({0}, kT0, kT0 + 60'000, true);
    ASSERT_EQ(rig.engine.m_F_n_SlotCount(), 1);
    // Truncate every data file: the GOP loads beyond what was queued fail.
    for (const std::string& file : filesWithExtension(rig.roots[0], ".img"))
        std::filesystem::resize_file(file, 200);
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    // The clock may hold for the slot's failing loads; it goes on all the same.
    ASSERT_TRUE(rig.advanceUntil(500, 60, [&] { return rig.engine.m_F_n_GetPlayTime() >= kT0 + 5000; }));
    EXPECT_GE(rig.engine.m_F_n_GetPlayTime(), kT0 + 5000);
    EXPECT_TRUE(waitFor([&] { return rig.noVideo(0) == 1; }, dud::test::kHangMs, 1));
    rig.control(CPlayBack::PBC_PAUSE);
}

// The fisheye slot: the first picture sets the dewarper up (not shown), later ones are dewarped.
TEST(Presenter, FisheyePicturesAreDewarpedFromTheSecondOn) {
    EngineRig rig;
    VideoPlan plan = planAt(kT0, 2);
    rig.fixture->writeVideo(plan);
    Yqx_Def::CAM_FISHEYE_INFO_S& fish = rig.info(0).Fisheye;
    fish.mode = Yqx_Def::kFisheyeModePlayer;
    fish.CenterX = fish.CenterY = 0.5f;
    fish.P4 = 1.0f;
    rig.video(0).Pixels[0] = 7;
    rig.setUp({0}, kT0, kT0 + 60'000, true);
    EXPECT_EQ(rig.video(0).Pixels[0], 7) << "the set-up picture is not shown";
    rig.engine.m_S_SetPlayTime(kT0 + 1000, true);
    EXPECT_EQ(rig.shownTime(0), kT0 + 1000);
    EXPECT_EQ(rig.video(0).Bih.biWidth, 320);
    const uint8_t corner = rig.video(0).Pixels[0];
    EXPECT_NE(corner, 7) << "a dewarped picture arrived";
}

// The operator picks another folder while the slots play: the window rewrites its own record in
// place and hands the engine a new snapshot. The playing slots go on with the folder they were
// made with; the next set-up plays the new one. scripts/tsan.sh runs this under ThreadSanitizer.
TEST(Presenter, AFolderChosenWhilePlayingIsPlayedFromTheNextSetUp) {
    EngineRig rig;
    const std::string first = rig.roots.front(), second = first + "_other";
    std::filesystem::remove_all(second);
    VideoPlan plan = planAt(kT0, 4);
    plan.camName = "First";
    rig.fixture->writeVideo(plan);
    rig.fixture->setRoot(second);
    plan.startMs = kT0 + 20'000;
    plan.camName = "Second";
    rig.fixture->writeVideo(plan);
    std::vector<std::string> folders {first};
    std::string db = first + "/file.db", prefix;
    MyDef::st_PB_PathInfo record {&folders, db.c_str(), prefix.c_str()};
    rig.engine.m_S_SetSysInfo(&rig.env, &record);

    rig.setUp({0}, kT0, kT0 + 60'000, true);
    ASSERT_EQ(rig.engine.m_F_n_GetStartTime(), kT0);
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    rig.advance(1100);
    ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) >= kT0 + 1000; }, dud::test::kHangMs, 1));

    folders.assign(1, second);
    db = second + "/file.db";
    record.pDbPath = db.c_str();
    rig.engine.m_S_SetPaths(drumlet::PathSnapshot::copyOf(&record));
    folders.assign(1, "/nonexistent");   // the window's strings are its own again
    rig.advance(1000);
    EXPECT_TRUE(waitFor([&] { return rig.shownTime(0) >= kT0 + 2000; }, dud::test::kHangMs, 1))
        << "the playing slot goes on; shown " << rig.shownTime(0) - kT0;
    rig.control(CPlayBack::PBC_PAUSE);
    EXPECT_STREQ(rig.info(0).CamName, "First");

    rig.setUp({0}, kT0, kT0 + 60'000, true);
    ASSERT_EQ(rig.engine.m_F_n_SlotCount(), 1);
    EXPECT_EQ(rig.engine.m_F_n_GetStartTime(), kT0 + 20'000) << "the range narrows to the new folder's recording";
    EXPECT_STREQ(rig.info(0).CamName, "Second");
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    rig.advance(1100);
    EXPECT_TRUE(waitFor([&] { return rig.shownTime(0) >= kT0 + 21'000; }, dud::test::kHangMs, 1))
        << "play goes on in the new folder; shown " << rig.shownTime(0) - kT0;
    rig.control(CPlayBack::PBC_PAUSE);
    EXPECT_STREQ(rig.info(0).CamName, "Second");
}

} // namespace
} // namespace dud::test
