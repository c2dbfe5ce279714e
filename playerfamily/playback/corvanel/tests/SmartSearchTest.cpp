// Motion search and the smart-search frame feed against the stand-in dialog: check times, the
// first hit, running out, the sequential and per-second feeds and the fisheye settings.

#include "CPlayBackChild.h"
#include "CorvanelTestKit.h"
#include "FennickDouble.h"

#include <sarnoth/CMyRegKey.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <clocale>

namespace dud::test {
namespace {

using MyLib::CPlayBack;

class SmartSearch : public testing::Test {
protected:
    // Channel 4, H.264 at 5 fps for `seconds` from kT0, one colour a second.
    void record(int seconds) {
        // Five frames a second put the pictures 200 ms apart, at 0.0, 0.2, 0.4 s and so on; the
        // expected times in these tests are multiples of that step.
        VideoPlan plan;
        plan.channel = 4;
        plan.startMs = kT0;
        plan.seconds = seconds;
        rig.fixture->writeVideo(plan);
    }
    // The search runs on a thread of the engine, so the list is copied under the dialog's lock
    // before a test compares it.
    std::vector<SearchTime> detected() {
        std::lock_guard guard(dialog.lock);
        return dialog.detected;
    }

    EngineRig rig;
    FakeSearchDialog dialog;
};

// The recording lasts 20 s but the range ends at 5.2 s, so it is the range that ends this search.
TEST_F(SmartSearch, CheckTimesRunOutWithoutAHitAndStopOnce) {
    record(20);
    rig.setUp({4}, kT0, kT0 + 5200, true);
    ASSERT_EQ(rig.engine.m_F_n_GetEndTime(), kT0 + 5200);
    // Checking goes on from 3.0 s, so with half-second steps the first check time is 3.5 s. The 77
    // is a marker in `found`.
    CPlayBack::struct_MOTION_SEARCH search {0, &dialog, false, kT0, kT0 + 3000, 77};
    rig.engine.m_S_SetControl(CPlayBack::PBC_MOTION, &search);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_MOTION);
    ASSERT_TRUE(waitFor([&] { return dialog.stops.load() == 1; }, dud::test::kHangMs, 1));
    // Check times 3.5, 4.0, 4.5, 5.0 and the range end 5.2 s: the frames at or before them (a GOP
    // answers up to the time of the next one, so 4.0 s still shows the frame of 3.8 s).
    EXPECT_EQ(detected(), (std::vector<SearchTime> {kT0 + 3400, kT0 + 3800, kT0 + 4400, kT0 + 4800, kT0 + 5200}));
    // The marker is still there: a search without a hit leaves `found` as the caller set it.
    EXPECT_EQ(search.found, 77u);
    EXPECT_EQ(search.current, kT0 + 5200);
    EXPECT_EQ(dialog.pauses.load(), 0);
    rig.control(CPlayBack::PBC_PAUSE);
    EXPECT_FALSE(rig.engine.m_F_p_Child(0)->m_F_b_Running());
    // Counted again after the pause, because ending the search by hand must not send the dialog a
    // second stop.
    EXPECT_EQ(dialog.stops.load(), 1);
}

TEST_F(SmartSearch, TheFirstHitPausesTheDialogAndShowsItsFrame) {
    record(20);
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    // Steps of 700 ms do not line up with the 200 ms frames, so a check time and the time of the
    // frame it shows can differ.
    dialog.interval = 700;
    dialog.motionAt = [](SearchTime t) { return t >= kT0 + 6000; };
    CPlayBack::struct_MOTION_SEARCH search {0, &dialog, false, kT0, kT0, 0};
    rig.engine.m_S_SetControl(CPlayBack::PBC_MOTION, &search);
    ASSERT_TRUE(waitFor([&] { return dialog.pauses.load() == 1; }, dud::test::kHangMs, 1));
    EXPECT_EQ(search.found, kT0 + 6200) << "check time 6.3 s shows the frame of 6.2 s";
    EXPECT_EQ(detected().back(), kT0 + 6200);
    // Nine checks: 0.7, 1.4 and so on up to 9 x 0.7 = 6.3 s, the first one whose frame reaches 6.0
    // s.
    EXPECT_EQ(detected().size(), 9u);
    EXPECT_EQ(rig.shownTime(0), kT0 + 6200);
    // The colour changes every second, so the frame of 6.2 s carries colour 6. The tolerance of 12
    // allows for lossy coding.
    EXPECT_NEAR(rig.video(0).Pixels[0], colourOf(6).y, 12);
    rig.control(CPlayBack::PBC_PAUSE);
    EXPECT_EQ(dialog.stops.load(), 0);
}

// Sixteen slices are asked for but only 8 s are recorded, so slices 8 to 15 must come back in
// order with a time and no picture.
TEST_F(SmartSearch, SequentialSlicesWithoutRecordingGetTheirTimeAlone) {
    record(8);
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    dialog.camera = 4;
    for (int k = 0; k < 16; ++k)
        dialog.times.push_back(static_cast<int64_t>(kT0) + k * 1000);
    // The feed answers within the call: the pictures are checked straight after it, without
    // waiting.
    rig.engine.m_S_GetFastSeachGOP(&dialog);
    ASSERT_EQ(dialog.pictures.size(), 16u);
    for (int k = 0; k < 16; ++k) {
        const HandedPicture& p = dialog.pictures[k];
        EXPECT_EQ(p.index, k);
        EXPECT_EQ(p.time, kT0 + k * 1000u) << k;
        EXPECT_EQ(p.picture, k < 8) << k;
        if (k < 8) {
            EXPECT_EQ(p.width, 320);
            // 12 bits a pixel, a full luma plane and two quarter-size chroma planes: 320 x 240 x
            // 12 / 8 = 115200 bytes.
            EXPECT_EQ(p.sizeImage, 320u * 240 * 12 / 8);
            EXPECT_NEAR(p.firstLuma, colourOf(k).y, 12) << k;
        }
    }
}

TEST_F(SmartSearch, PerSecondFeedHandsEveryFrameBetweenTheTwoMarks) {
    record(8);
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    dialog.camera = 4;
    dialog.perSecond = true;
    dialog.times = {static_cast<int64_t>(kT0) + 1000, static_cast<int64_t>(kT0) + 2000, static_cast<int64_t>(kT0) + 3000};
    rig.engine.m_S_GetFastSeachGOP(&dialog);
    EXPECT_TRUE(dialog.pictures.empty()) << "three marks are no per-second request";
    // With the third mark gone, 1.0 s and 2.0 s remain as the two ends of the request.
    dialog.times.pop_back();
    rig.engine.m_S_GetFastSeachGOP(&dialog);
    // Both ends count: 1.0, 1.2, 1.4, 1.6, 1.8 and 2.0 s make six frames.
    ASSERT_EQ(dialog.pictures.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        // Frames of the per-second feed belong to no slice and carry index -1.
        EXPECT_EQ(dialog.pictures[i].index, -1);
        EXPECT_EQ(dialog.pictures[i].time, kT0 + 1000 + i * 200);
        EXPECT_TRUE(dialog.pictures[i].picture);
    }
}

// Slot 0 holds channel 4, so camera 9 matches nothing; both the sequential and the per-second
// request must come back empty.
TEST_F(SmartSearch, ADialogForACameraInNoSlotGetsNothing) {
    record(4);
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    dialog.camera = 9;
    dialog.times = {static_cast<int64_t>(kT0), static_cast<int64_t>(kT0) + 1000};
    rig.engine.m_S_GetFastSeachGOP(&dialog);
    dialog.perSecond = true;
    rig.engine.m_S_GetFastSeachGOP(&dialog);
    EXPECT_TRUE(dialog.pictures.empty());
}

struct FisheyeCase {
    const char* name;
    const char* cap;
    int mode;
};

class SmartSearchFisheye : public SmartSearch, public testing::WithParamInterface<FisheyeCase> {};

TEST_P(SmartSearchFisheye, TheRegistryDecidesTheSlotsFisheyeMode) {
    // Numbers are read the same whatever the locale's decimal mark.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // German writes the decimal mark as a comma, so a locale-bound parser would stop at the point
    // in "0.5" and read 0. If the system lacks this locale, the call changes nothing and the test
    // still runs.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    MyLib::CMyRegKey reg;
    reg.m_S_WriteSZ("Main\\Camera\\Cam004", "Cap", GetParam().cap);
    reg.m_S_WriteSZ("Main\\Camera\\Cam004", "CenterX", "0.5");
    reg.m_S_WriteSZ("Main\\Camera\\Cam004", "P4", "1.25");
    record(2);
    // Mode 6 stands beforehand, so the two cases that expect 0 show that it is cleared and not
    // merely left unset.
    rig.info(0).Fisheye.mode = 6;
    rig.setUp({4}, kT0, kT0 + 60'000, true);
    dialog.camera = 4;
    dialog.times = {static_cast<int64_t>(kT0), static_cast<int64_t>(kT0) + 1000};
    rig.engine.m_S_GetFastSeachGOP(&dialog);
    // The locale belongs to the whole process, so it is put back before the checks and later tests
    // do not inherit it.
    std::setlocale(LC_NUMERIC, before.c_str());
    EXPECT_EQ(rig.info(0).Fisheye.mode, GetParam().mode);
    if (GetParam().mode == 6) {
        EXPECT_FLOAT_EQ(rig.info(0).Fisheye.CenterX, 0.5f);
        EXPECT_FLOAT_EQ(rig.info(0).Fisheye.P4, 1.25f);
        // P1 was never written to the registry, and a missing value reads as 0.
        EXPECT_FLOAT_EQ(rig.info(0).Fisheye.P1, 0.0f);
    }
    // The pictures arrive in every case; the registry flag affects only the fisheye mode.
    EXPECT_EQ(dialog.pictures.size(), 2u);
}

// The character at index 22 decides. "flagOff" has every other flag set, so none of those may
// count, and "tooShort" ends before that index and must read as off.
INSTANTIATE_TEST_SUITE_P(Cap, SmartSearchFisheye,
                         testing::Values(FisheyeCase {"flagAt22", "0000000000000000000000100", 6},
                                         FisheyeCase {"flagOff", "1111111111111111111111011", 0},
                                         FisheyeCase {"tooShort", "0000000000000000000001", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace dud::test
