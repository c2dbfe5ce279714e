// The engine object over synthetic recordings: set-up and its range, slots without recordings,
// the control state machine, the step list, the slider, steps by second and by frame, and the
// play clock driven step by step.

#include "CPlayBackChild.h"
#include "CorvanelTestKit.h"

#include <corvanel/PlaybackNotify.h>

#include <drumlet/RecordFormats.h>
#include <recfixture/RecFixture.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <chrono>

using dud::test::kHangMs;

namespace dud::test {
namespace {

using MyLib::CPlayBack;
constexpr uint64_t kMin = 60'000;

// Video of channel `channel`: `count` GOPs of `frames` frames 200 ms apart every `spanMs`.
SyntheticRecording videoRun(uint64_t start, int count, int spanMs = 2000, int frames = 10) {
    SyntheticRecording r;
    // This code has no decoder, so the slots report no video, but the frame times are still
    // followed. That lets the tests check timing without real pictures.
    r.video.fourCC = dud::drumlet::fourCC("NONE");
    r.video.addRun(start, count, spanMs, frames);
    return r;
}

// Real H.264 pictures of 320 x 240: `count` GOPs of five frames 200 ms apart, one a second.
SyntheticRecording h264Run(uint64_t start, int count) {
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("H264");
    // The pictures are encoded as one sequence and then cut into groups of five, so picture 3 of
    // GOP 2 is number 13 of the sequence and gets the time 2600 ms after the start.
    const auto frames = encodeVideo(VideoCodec::H264, count * 5, 5, 1);
    for (int g = 0; g < count; ++g) {
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 5; ++i) {
            const auto& f = frames[static_cast<size_t>(g * 5 + i)];
            const size_t at = bytes.size();
            // Growing the buffer zeroes the new header, so the header bytes not written below stay
            // 0. The picture's bytes are appended afterwards, which is why positions are taken
            // from the offset and no pointer is kept.
            bytes.resize(at + 20);
            dud::drumlet::putU32(&bytes[at], static_cast<uint32_t>(f.bytes.size()));
            dud::drumlet::putU64(&bytes[at + 8], start + static_cast<uint64_t>(g * 1000 + i * 200));
            // The key bit follows what the encoder reports for the picture, not its position in
            // the GOP.
            bytes[at + 16] = static_cast<uint8_t>(1 | (f.key ? 0x80 : 0));
            bytes.insert(bytes.end(), f.bytes.begin(), f.bytes.end());
        }
        r.video.times.push_back(start + static_cast<uint64_t>(g) * 1000);
        r.video.gops.push_back(std::move(bytes));
    }
    return r;
}

// Without a set-up there are no slots, and the queries must still answer: slot 0 has camera -1 and
// counts as having no data.
TEST(Engine, AFreshEngineIsStoppedAtSpeedOne) {
    CPlayBack engine;
    EXPECT_EQ(engine.m_F_n_GetCurState(), CPlayBack::PBC_STOP);
    EXPECT_EQ(engine.m_F_n_GetSpeed(), 1.0);
    EXPECT_EQ(engine.m_F_n_GetMaxSlider(), 1000);
    EXPECT_EQ(engine.m_F_n_GetCamID(0), -1);
    EXPECT_TRUE(engine.m_F_b_NoData(0));
}

TEST(Engine, SetUpNarrowsTheRangeToTheRecordings) {
    EngineRig rig;
    // 121 GOPs spaced 10 s apart put the last one 120 x 10 s = 20 minutes after the first.
    rig.recordings[3] = videoRun(kT0 + 20 * kMin, 121, 10'000, 2);   // 10:20:00 .. 10:40:00
    rig.setUp({3}, kT0, kT0 + 60 * kMin);
    EXPECT_EQ(rig.engine.m_F_n_GetStartTime(), kT0 + 20 * kMin);
    // The range runs 10 s past the start of the last GOP, so it ends at 10:40:10, well before the
    // 11:00:00 that was asked for.
    EXPECT_EQ(rig.engine.m_F_n_GetEndTime(), kT0 + 40 * kMin + 10'000);
    // The play time starts at the narrowed start, not at the 10:00:00 that was asked for.
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 20 * kMin);
    EXPECT_EQ(rig.system().PlayCount, 1);
    EXPECT_EQ(rig.engine.m_F_n_GetCamID(0), 3);
    int64_t first = 0, last = 0;
    rig.engine.m_S_GetSelFileTime(0, &first, &last);
    EXPECT_EQ(first, static_cast<int64_t>(kT0 + 20 * kMin));
    EXPECT_EQ(last, static_cast<int64_t>(kT0 + 40 * kMin + 10'000));
    EXPECT_EQ(rig.shownTime(0), kT0 + 20 * kMin) << "the first frame's time";
    EXPECT_EQ(rig.noVideo(0), 1) << "a FourCC without a decoder shows no picture";
    EXPECT_STREQ(rig.info(0).CamName, "Cam");
}

TEST(Engine, ASlotWithoutRecordingsIsReportedAndShownBlank) {
    EngineRig rig;
    rig.recordings[1] = videoRun(kT0, 30);
    // Clearing the width first shows that the 100 checked below was written by the set-up and was
    // not there before.
    rig.video(1).Bih.biWidth = 0;
    rig.setUp({1, 7}, kT0, kT0 + 10 * kMin);
    const auto messages = rig.notifier->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, corvanel::kPlaybackNoRecording);
    // The message carries the slot's index, 1, and not its channel, 7.
    EXPECT_EQ(messages[0].lParam, 1);
    EXPECT_TRUE(messages[0].sent);
    EXPECT_TRUE(rig.engine.m_F_b_NoData(1));
    EXPECT_FALSE(rig.engine.m_F_b_NoData(0));
    EXPECT_EQ(rig.video(1).Bih.biWidth, 100);
    EXPECT_EQ(rig.video(1).Bih.biHeight, 100);
    // A blank slot has no frame to take a time from, so it shows the engine's play time.
    EXPECT_EQ(rig.shownTime(1), rig.engine.m_F_n_GetPlayTime());
    EXPECT_EQ(rig.noVideo(1), 1);
    rig.control(CPlayBack::PBC_PLAY, 1.0);
    EXPECT_FALSE(rig.engine.m_F_p_Child(1)->m_F_b_Running()) << "an empty slot starts no threads";
    EXPECT_TRUE(rig.engine.m_F_p_Child(0)->m_F_b_Running());
}

// Set-ups that leave the engine without slots: controls do nothing afterwards.
struct FailedSetUp {
    const char* name;
    // Whether channel 0 gets ten GOPs from kT0. Without them the range is valid but holds nothing
    // to play.
    bool recording;
    uint64_t start, end;
    // The value of the flag handed to the set-up; false stands for a caller that has cancelled
    // before the set-up begins.
    bool keepGoing;
};

class EngineNotReady : public testing::TestWithParam<FailedSetUp> {};

// A failed set-up has to leave the engine as if none had been made: no slots, a start time of 0
// and a play count of 0. Asking for play at speed 2 must then change neither the state nor the
// shared play speed.
TEST_P(EngineNotReady, ControlsAreIgnored) {
    const FailedSetUp& c = GetParam();
    EngineRig rig;
    if (c.recording)
        rig.recordings[0] = videoRun(kT0, 10);
    std::atomic<bool> keepGoing {c.keepGoing};
    rig.setUp({0}, c.start, c.end, false, &keepGoing);
    EXPECT_EQ(rig.engine.m_F_n_SlotCount(), 0);
    EXPECT_EQ(rig.engine.m_F_n_GetStartTime(), 0u);
    EXPECT_EQ(rig.system().PlayCount, 0);
    rig.control(CPlayBack::PBC_PLAY, 2.0);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_STOP);
    EXPECT_EQ(rig.playSpeed(), 0.0);
}

// In the case outside the range, the ten GOPs start between 0 and 18 s, while the search begins at
// 10 minutes. The cancelled case has a good range and a recording, so the flag alone makes it
// fail.
INSTANTIATE_TEST_SUITE_P(SetUp, EngineNotReady,
                         testing::Values(FailedSetUp {"startEqualsEnd", true, kT0, kT0, true},
                                         FailedSetUp {"startAfterEnd", true, kT0 + 1, kT0, true},
                                         FailedSetUp {"noRecordingAnywhere", false, kT0, kT0 + kMin, true},
                                         FailedSetUp {"recordingOutsideTheRange", true, kT0 + 10 * kMin, kT0 + 20 * kMin, true},
                                         FailedSetUp {"cancelled", true, kT0, kT0 + kMin, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ControlCase {
    const char* name;
    CPlayBack::PLAYBACK_CONTROL code;
    double speed;
    // The state expected after the control. It differs from the code for the two steps, which
    // leave the engine paused.
    CPlayBack::PLAYBACK_CONTROL state;
    // The speed expected in the shared record, signed by direction: reverse at 4 gives -4, and a
    // state that does not play gives 0.
    double playSpeed;
};

class EngineControls : public testing::TestWithParam<ControlCase> {};

TEST_P(EngineControls, StateAndPlaySpeed) {
    const ControlCase& c = GetParam();
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0, 30);
    rig.setUp({0}, kT0, kT0 + 10 * kMin);
    // A value no case expects, written after the set-up, so that a 0 read back proves the control
    // itself stored it.
    rig.system().PlaySpeed = 99.0;
    rig.control(c.code, c.speed);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), c.state);
    EXPECT_EQ(rig.playSpeed(), c.playSpeed);
    // Pausing must also work from a state that is already paused or stopped, since the cases for
    // pause, stop and the two steps arrive here without playing.
    rig.control(CPlayBack::PBC_PAUSE);
    EXPECT_FALSE(rig.engine.m_F_p_Child(0)->m_F_b_Running()) << "pause joins the slot's threads";
}

INSTANTIATE_TEST_SUITE_P(Codes, EngineControls,
                         testing::Values(ControlCase {"reverse", CPlayBack::PBC_BACK, 4.0, CPlayBack::PBC_BACK, -4.0},
                                         ControlCase {"play", CPlayBack::PBC_PLAY, 4.0, CPlayBack::PBC_PLAY, 4.0},
                                         ControlCase {"pause", CPlayBack::PBC_PAUSE, 0, CPlayBack::PBC_PAUSE, 0.0},
                                         ControlCase {"stop", CPlayBack::PBC_STOP, 0, CPlayBack::PBC_STOP, 0.0},
                                         ControlCase {"stepBack", CPlayBack::PBC_PRE, 0, CPlayBack::PBC_PAUSE, 0.0},
                                         ControlCase {"stepForward", CPlayBack::PBC_NEXT, 0, CPlayBack::PBC_PAUSE, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step list: none forward at 2 or less, speed x 200 ms apart otherwise, ending at the range's edge.
struct StepCase {
    const char* name;
    CPlayBack::PLAYBACK_CONTROL code;
    double speed;
    int64_t stride;   // 0: no list
};

class EngineSteps : public testing::TestWithParam<StepCase> {};

// Starts from the middle of the recording so that both directions have room for a list, then
// checks three things: the last step is the edge of the range, the gaps before it equal the
// stride, and the last gap is no longer than a stride.
TEST_P(EngineSteps, StepListFollowsTheSpeed) {
    const StepCase& c = GetParam();
    EngineRig rig;
    // The last of the 30 GOPs starts at 58 s, and the range runs 10 s past it.
    rig.recordings[0] = videoRun(kT0, 30);   // one minute; range end kT0 + 68 s
    rig.setUp({0}, kT0, kT0 + 10 * kMin);
    rig.engine.m_S_SetPlayTime(kT0 + 30'000, true);
    // The clock must not eat the list: it waits for a tick that never comes.
    rig.control(c.code, c.speed);
    const std::vector<int64_t> steps = rig.engine.m_F_v_GetSteps();
    if (c.stride == 0) {
        EXPECT_TRUE(steps.empty());
        return;
    }
    // Three entries are the least that leave one full gap to check besides the shortened last one.
    ASSERT_GE(steps.size(), 3u);
    const int64_t edge = static_cast<int64_t>(c.code == CPlayBack::PBC_PLAY ? rig.engine.m_F_n_GetEndTime()
                                                                            : rig.engine.m_F_n_GetStartTime());
    EXPECT_EQ(steps.back(), edge);
    // The last gap is left out because the edge rarely falls on a whole stride: from 30 s to 68 s
    // there are 47.5 strides of 800 ms.
    for (size_t i = 1; i + 1 < steps.size(); ++i)
        EXPECT_EQ(steps[i] - steps[i - 1], c.stride) << i;
    EXPECT_LE(std::abs(steps.back() - steps[steps.size() - 2]), std::abs(c.stride));
}

// Reverse has a list even at speed 1, with a stride of -200 ms, while forward gets its first list
// above speed 2: 4 x 200 = 800 ms and 8 x 200 = 1600 ms.
INSTANTIATE_TEST_SUITE_P(Speeds, EngineSteps,
                         testing::Values(StepCase {"forward1", CPlayBack::PBC_PLAY, 1.0, 0},
                                         StepCase {"forward2", CPlayBack::PBC_PLAY, 2.0, 0},
                                         StepCase {"forward4", CPlayBack::PBC_PLAY, 4.0, 800},
                                         StepCase {"forward8", CPlayBack::PBC_PLAY, 8.0, 1600},
                                         StepCase {"reverse1", CPlayBack::PBC_BACK, 1.0, -200},
                                         StepCase {"reverse4", CPlayBack::PBC_BACK, 4.0, -800}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Engine, PlayTimeAndSliderAreClampedToTheRange) {
    EngineRig rig;
    // The last of the 45 GOPs starts at 44 x 2 = 88 s, and 10 s more give the end of the range.
    // The slider values below are fractions of these 98 s.
    rig.recordings[0] = videoRun(kT0, 45);   // 0 .. 88 s, range end 98 s
    rig.setUp({0}, kT0, kT0 + 10 * kMin);
    CPlayBack& e = rig.engine;
    e.m_S_SetPlayTime(kT0 - 5000, true);
    EXPECT_EQ(e.m_F_n_GetPlayTime(), kT0);
    EXPECT_EQ(e.m_F_n_GetSliderPos(), 0);
    e.m_S_SetPlayTime(kT0 + 10 * kMin, true);
    EXPECT_EQ(e.m_F_n_GetPlayTime(), e.m_F_n_GetEndTime());
    EXPECT_EQ(e.m_F_n_GetSliderPos(), 1000);
    e.m_S_SetSliderPos(250);
    // Position 250 of 1000 is a quarter of the range, 24.5 s.
    EXPECT_EQ(e.m_F_n_GetPlayTime(), kT0 + 98'000 / 4);
    EXPECT_EQ(e.m_F_n_GetTmFormSliderPos(500), kT0 + 49'000);
    // With 98 positions over 98 s one position is one second, so the 50.5 s set next must round
    // down to 50.
    e.m_S_SetMaxSlider(98);
    e.m_S_SetPlayTime(kT0 + 50'500, false);
    EXPECT_EQ(e.m_F_n_GetSliderPos(), 50);
}

TEST(Engine, StepsMoveBySecondsWithSeveralSlotsAndByFramesWithOne) {
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0 + 20 * kMin, 30);
    rig.recordings[1] = videoRun(kT0 + 20 * kMin, 30);
    rig.setUp({0, 1}, kT0, kT0 + 60 * kMin);
    // With two slots a step works on whole seconds: 15.7 s is cut to 15 s and one second is taken
    // off, giving 14 s. The step forward then adds one second and gives 15 s.
    rig.engine.m_S_SetPlayTime(kT0 + 20 * kMin + 15'700, true);
    rig.control(CPlayBack::PBC_PRE);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 20 * kMin + 14'000);
    rig.control(CPlayBack::PBC_NEXT);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 20 * kMin + 15'000);

    EngineRig one;
    one.recordings[0] = videoRun(kT0 + 20 * kMin, 30);
    one.setUp({0}, kT0, kT0 + 60 * kMin);
    // With one slot the step goes by frames. The GOP at 14 s has frames up to 15.8 s, so at 15.7 s
    // the frame on show is the one at 15.6 s and the one before it is at 15.4 s. Two steps forward
    // then pass 15.6 s and reach 15.8 s.
    one.engine.m_S_SetPlayTime(kT0 + 20 * kMin + 15'700, true);
    one.control(CPlayBack::PBC_PRE);
    EXPECT_EQ(one.engine.m_F_n_GetPlayTime(), kT0 + 20 * kMin + 15'400) << "the frame before the one on show";
    EXPECT_EQ(one.shownTime(0), kT0 + 20 * kMin + 15'400);
    one.control(CPlayBack::PBC_NEXT);
    one.control(CPlayBack::PBC_NEXT);
    EXPECT_EQ(one.engine.m_F_n_GetPlayTime(), kT0 + 20 * kMin + 15'800);
    // Across a GOP edge: the first frame of the GOP at 16 s.
    one.control(CPlayBack::PBC_NEXT);
    EXPECT_EQ(one.engine.m_F_n_GetPlayTime(), kT0 + 20 * kMin + 16'000);
    EXPECT_EQ(one.shownTime(0), kT0 + 20 * kMin + 16'000);
    // And back over it: the last frame of the GOP at 14 s.
    one.control(CPlayBack::PBC_PRE);
    EXPECT_EQ(one.shownTime(0), kT0 + 20 * kMin + 15'800);
}

// With no later frame to go to, the picture must stay, while the play time still drops from 3.8 s
// to 3 s. A caller cannot take an unchanged picture to mean an unchanged play time.
TEST(Engine, AStepForwardFromTheLastFrameChangesNothing) {
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0, 2, 2000, 10);   // last frame at 3.8 s
    rig.setUp({0}, kT0, kT0 + kMin);
    rig.engine.m_S_SetPlayTime(kT0 + 3800, true);
    ASSERT_EQ(rig.shownTime(0), kT0 + 3800);
    rig.engine.m_S_Next();
    EXPECT_EQ(rig.shownTime(0), kT0 + 3800);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 3000) << "only the rounding to the second";
}

// ---- the play clock, driven by the manual clock

TEST(EngineClock, ForwardFollowsTheTicksAndReportsTheEnd) {
    EngineRig rig;
    // The last GOP starts at 8 s and has frames up to 9.8 s; the range ends 10 s after its start,
    // at 18 s. Play goes on over the stretch without frames until that end.
    rig.recordings[0] = videoRun(kT0, 5);   // 0 .. 9.8 s, range end 18 s
    rig.setUp({0}, kT0, kT0 + kMin);
    rig.control(CPlayBack::PBC_PLAY, 1.0);
    rig.advance(500);
    // The clock thread wakes on its own after the manual clock has moved, so the play time is
    // waited for and not read at once.
    ASSERT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetPlayTime() == kT0 + 500; }, kHangMs, 1));
    // At 500 ms the latest frame that is due is the one at 400 ms, since frames come every 200 ms.
    ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) == kT0 + 400; }, kHangMs, 1)) << "the frame on show follows";
    rig.advance(2000);
    ASSERT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetPlayTime() == kT0 + 2500; }, kHangMs, 1));
    rig.advance(1);   // the slider follows on the next pass
    // Integer division gives 2501 x 1000 / 18000 = 138. One extra millisecond is played so that
    // there is another pass to update the slider.
    EXPECT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetSliderPos() == 2501 * 1000 / 18'000; }, kHangMs, 1));
    // About 15.5 s are left, so 16 steps of one second reach the end, and the limit of 40 leaves
    // room to spare.
    ASSERT_TRUE(rig.advanceUntil(1000, 40, [&] { return !rig.notifier->messages().empty(); }));
    ASSERT_EQ(rig.notifier->messages().size(), 1u);
    EXPECT_EQ(rig.notifier->messages()[0].wParam, corvanel::kPlaybackEnded);
    EXPECT_FALSE(rig.notifier->messages()[0].sent);
    // The last step would go past 18 s, and the play time must stop exactly at the end of the
    // range.
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0 + 18'000);
    EXPECT_EQ(rig.engine.m_F_n_GetCurState(), CPlayBack::PBC_PLAY) << "the player answers";
}

TEST(EngineClock, ReverseStepsBackAndReportsTheStart) {
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0, 5);
    rig.setUp({0}, kT0, kT0 + kMin);
    rig.engine.m_S_SetPlayTime(kT0 + 3000, true);
    rig.control(CPlayBack::PBC_BACK, 1.0);
    rig.advance(450);
    // Reverse moves in steps of 200 ms, also at speed 1. After 450 ms two steps are due, to 2800
    // and then 2600; the third would need 600 ms.
    ASSERT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetPlayTime() == kT0 + 2600; }, kHangMs, 1))
        << rig.engine.m_F_n_GetPlayTime() - kT0;
    // From 2600 ms back to the start takes six steps of 500 ms.
    ASSERT_TRUE(rig.advanceUntil(500, 40, [&] { return !rig.notifier->messages().empty(); }));
    ASSERT_EQ(rig.notifier->messages().size(), 1u);
    EXPECT_EQ(rig.notifier->messages()[0].wParam, corvanel::kPlaybackEnded);
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0);
}

TEST(EngineClock, FastForwardJumpsByStepTimes) {
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0, 30);
    rig.setUp({0}, kT0, kT0 + 10 * kMin);
    // At speed 4 the step list is 800 ms apart, so 4000 ms is the fifth step after the start.
    rig.control(CPlayBack::PBC_PLAY, 4.0);
    // A short buffer may hold the clock for a second first; every time shown is a step time.
    std::vector<uint64_t> seen;
    // The condition also samples the play time whenever it is polled and keeps the changes. A
    // quick step may be missed, but a time between two steps that is caught will fail the check
    // below.
    ASSERT_TRUE(rig.advanceUntil(250, 60, [&] {
        const uint64_t now = rig.engine.m_F_n_GetPlayTime();
        if (seen.empty() || seen.back() != now)
            seen.push_back(now);
        return now >= kT0 + 4000;
    }));
    EXPECT_GE(rig.engine.m_F_n_GetPlayTime(), kT0 + 4000);
    for (const uint64_t t : seen)
        EXPECT_EQ((t - kT0) % 800, 0u) << t - kT0;
}

TEST(EngineClock, AShortBufferHoldsTheClockForASecondWithoutAJump) {
    EngineRig rig;
    // With a single frame in each GOP, the first GOP covers 200 ms, too little for the clock to
    // run on.
    rig.recordings[0] = videoRun(kT0, 100, 200, 1);   // one frame a GOP: 200 ms queued at the start
    rig.setUp({0}, kT0, kT0 + kMin);
    // Set after the set-up and before play, so that the loads made while playing stall and the
    // buffer stays short.
    rig.log->hold = true;   // the read-ahead is slow
    rig.control(CPlayBack::PBC_PLAY, 1.0);
    ASSERT_TRUE(waitFor([&] { return rig.clock->m_F_n_Sleepers() > 0; }, kHangMs, 1));
    EXPECT_EQ(rig.clock->m_F_n_LastSleep(), 1000u) << "the clock holds for the slot";
    rig.log->hold = false;
    // The buffer must be full before the held second passes; otherwise the clock would find it
    // short again and hold once more.
    ASSERT_TRUE(waitFor([&] { return !rig.engine.m_F_b_CheckBufForStop(0); }, kHangMs, 1));
    rig.clock->advance(1000);
    // A sleep of 1 ms is the ordinary tick, so the clock has left the hold and is running again.
    ASSERT_TRUE(waitFor([&] { return rig.clock->m_F_n_Sleepers() > 0 && rig.clock->m_F_n_LastSleep() == 1; }, kHangMs, 1));
    EXPECT_EQ(rig.engine.m_F_n_GetPlayTime(), kT0) << "the held second is not played over";
    // The time continues from where the hold began: 300 ms of clock time give 300 ms of play,
    // without the held 1000.
    rig.advance(300);
    EXPECT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetPlayTime() == kT0 + 300; }, kHangMs, 1));
}

TEST(EngineClock, GopsWithoutADecoderShowNoVideoWhilePlayGoesOn) {
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0, 10);
    rig.setUp({0}, kT0, kT0 + kMin);
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    // At 2500 ms the frame due is the third of the GOP at 2 s, at 2400 ms. The time on show must
    // follow although nothing is ever decoded.
    rig.advance(2500);
    ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) == kT0 + 2400; }, kHangMs, 1));
    EXPECT_EQ(rig.noVideo(0), 1);
    EXPECT_EQ(rig.engine.m_F_p_Child(0)->m_F_n_Decoded(), 0);
}

TEST(EngineClock, ReleasingOneSlotLeavesTheOthersPlaying) {
    EngineRig rig;
    rig.recordings[2] = videoRun(kT0, 20);
    rig.recordings[5] = videoRun(kT0, 20);
    rig.setUp({2, 5}, kT0, kT0 + kMin);
    rig.control(CPlayBack::PBC_PLAY, 1.0);
    // The argument is the channel, not the slot: channel 2 is shown in slot 0. The other slot
    // keeps its index and its channel, so slot 1 still shows 5.
    rig.engine.m_S_Handle_Connect_Close(2);
    EXPECT_EQ(rig.engine.m_F_n_GetCamID(0), -1);
    EXPECT_EQ(rig.engine.m_F_n_GetCamID(1), 5);
    EXPECT_FALSE(rig.engine.m_F_p_Child(0)->m_F_b_Running());
    rig.advance(1000);
    EXPECT_TRUE(waitFor([&] { return rig.shownTime(1) == kT0 + 1000; }, kHangMs, 1));
    EXPECT_TRUE(rig.engine.m_F_p_Child(1)->m_F_b_Running());
}

TEST(EngineClock, PresenterPassesFollowTheFramesNotTheClockTicks) {
    EngineRig rig;
    constexpr int kSlots = 4;
    for (int c = 0; c < kSlots; ++c)
        rig.recordings[c] = videoRun(kT0, 10);   // a frame every 200 ms
    rig.setUp({0, 1, 2, 3}, kT0, kT0 + kMin);
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    const auto t0 = std::chrono::steady_clock::now();
    // The counters are read after play has started, so passes made during the set-up and the start
    // are left out.
    const uint64_t before = rig.engine.m_F_n_PresentPasses();
    const int sleeps = rig.clock->m_F_n_Sleeps();
    // 4 s of play in 40 ms moves, off the frame times (a GOP answers up to its next GOP's time):
    // 20 frames a slot.
    rig.advance(10);
    for (int i = 1; i <= 100; ++i) {
        rig.advance(40);
        // The frame due is the play time cut down to 200 ms: after five moves it is 210 ms and the
        // frame at 200 is due, and after 100 moves it is 4010 ms and the frame at 4000 is due.
        const uint64_t frame = kT0 + static_cast<uint64_t>((10 + i * 40) / 200 * 200);
        // Waiting for all four slots after each move keeps a slow machine from skipping frames,
        // which would make the lower bound on the passes fail.
        ASSERT_TRUE(waitFor(
            [&] {
                for (int s = 0; s < kSlots; ++s)
                    if (rig.shownTime(s) != frame)
                        return false;
                return true;
            },
            10'000, 1))
            << i;
    }
    // A pass is counted once it has returned, after its picture is out: the last may still run.
    EXPECT_TRUE(waitFor([&] { return rig.engine.m_F_n_PresentPasses() - before >= kSlots * 20u; }, kHangMs, 1));
    const uint64_t passes = rig.engine.m_F_n_PresentPasses() - before;
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(passes, kSlots * 20u) << "a pass for every frame";
    // About a pass per frame, per load and per 100 ms heartbeat (twice that for a busy machine):
    // not one per tick of the play clock, which ticks every millisecond.
    const uint64_t bound = kSlots * (2 * (20 + 10) + static_cast<uint64_t>(elapsedMs) / 100 + 2);
    EXPECT_LE(passes, bound) << passes << " passes over " << elapsedMs << " ms and " << rig.clock->m_F_n_Sleeps() - sleeps
                             << " clock ticks";
}

TEST(EngineClock, ARecordingDeclaringAPictureBeyondTheDecodersShowsNoVideoInItsSlotOnly) {
    EngineRig rig;
    rig.recordings[0] = h264Run(kT0, 4);
    SyntheticRecording huge = h264Run(kT0, 4);
    // Just the declared size changes; the encoded pictures are still 320 x 240. The refusal must
    // therefore come from the declared size.
    huge.width = huge.height = 65535;   // 6.4 GB a picture, were it believed
    rig.recordings[1] = huge;
    // Cleared before the set-up, so that the 1 checked below must have been written by it.
    rig.info(1).NoVideo = 0;
    rig.setUp({0, 1}, kT0, kT0 + kMin);
    EXPECT_EQ(rig.noVideo(0), 0);
    EXPECT_EQ(rig.video(0).Bih.biWidth, 320);
    // The set-up already decodes for the slot's first picture, before any play.
    EXPECT_GT(rig.engine.m_F_p_Child(0)->m_F_n_Decoded(), 0);
    EXPECT_EQ(rig.noVideo(1), 1);
    EXPECT_EQ(rig.shownTime(1), kT0) << "the time still follows";
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    rig.advance(1500);
    // Both slots reach the frame at 1400 ms, the latest one due at 1500 ms: refusing one slot's
    // pictures stops neither its time nor the other slot.
    ASSERT_TRUE(waitFor([&] { return rig.shownTime(0) == kT0 + 1400 && rig.shownTime(1) == kT0 + 1400; }, kHangMs, 1));
    EXPECT_EQ(rig.noVideo(0), 0);
    EXPECT_EQ(rig.noVideo(1), 1);
    EXPECT_EQ(rig.engine.m_F_p_Child(1)->m_F_n_Decoded(), 0) << "nothing decoded for the refused slot";
}

TEST(EngineClock, PauseJoinsEveryThread) {
    EngineRig rig;
    rig.recordings[0] = videoRun(kT0, 20);
    rig.recordings[1] = videoRun(kT0, 20);
    rig.setUp({0, 1}, kT0, kT0 + kMin);
    // Forward and reverse are both tried on the same engine, which also shows that threads can be
    // started again after a pause has joined them.
    for (const auto code : {CPlayBack::PBC_PLAY, CPlayBack::PBC_BACK}) {
        rig.control(code, 2.0);
        EXPECT_TRUE(rig.engine.m_F_p_Child(0)->m_F_b_Running());
        rig.control(CPlayBack::PBC_PAUSE);
        // Read without waiting: the threads must be finished by the time the control returns, for
        // both slots.
        EXPECT_FALSE(rig.engine.m_F_p_Child(0)->m_F_b_Running());
        EXPECT_FALSE(rig.engine.m_F_p_Child(1)->m_F_b_Running());
    }
}

} // namespace
} // namespace dud::test
