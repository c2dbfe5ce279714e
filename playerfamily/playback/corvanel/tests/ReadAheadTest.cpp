// Read-ahead of video, audio and text over synthetic recordings: what each speed and direction
// loads, the step rule that skips GOPs, the end of the recordings and the text window.

#include "CPlayBackChild.h"
#include "CorvanelTestKit.h"

#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

using dud::test::kHangMs;

namespace dud::test {
namespace {

using MyLib::CPlayBack;
using corvanel::kAudio;
using corvanel::kText;
using corvanel::kVideo;

// A recording of count GOPs that start spanMs apart from kT0, each with the given number of
// frames. Frames are 200 ms apart, so run(3, 2000, 10) has its last frame at 4000 + 1800 = 5800
// ms.
SyntheticRecording run(int count, int spanMs, int frames) {
    SyntheticRecording r;
    r.video.fourCC = dud::drumlet::fourCC("NONE");
    r.video.addRun(kT0, count, spanMs, frames);
    return r;
}

// What the loader asked for after it went quiet: the loads stop growing for five looks 20 ms
// apart (one look was too short for a loader kept waiting for a CPU on a busy machine).
std::vector<uint32_t> settledLoads(LoadLog& log, int stream) {
    std::vector<uint32_t> before;
    int quiet = 0;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<uint32_t> now = log.of(stream);
        // An empty log does not count as quiet, so a loader that has not begun yet is waited for.
        // After 200 looks, about 4 s, the last state seen is returned even if it never settled.
        quiet = now == before && !now.empty() ? quiet + 1 : 0;
        if (quiet == 5)
            return now;
        before = std::move(now);
    }
    return before;
}

TEST(ReadAhead, AtSpeedOneFiveConsecutiveGopsFollowTheQueuedOne) {
    EngineRig rig;
    rig.recordings[0] = run(30, 2000, 10);
    rig.setUp({0}, kT0, kT0 + 10 * 60'000);
    rig.engine.m_S_SetPlayTime(kT0 + 1000, true);
    rig.control(CPlayBack::PBC_PLAY, 1.0);
    const std::vector<uint32_t> loads = settledLoads(*rig.log, kVideo);
    ASSERT_GE(loads.size(), 5u);
    // Only the tail of the log is compared, because the set-up and the jump to 1 s may already
    // have loaded GOP 0.
    EXPECT_EQ(std::vector<uint32_t>(loads.end() - 5, loads.end()), (std::vector<uint32_t> {1, 2, 3, 4, 5}))
        << "GOPs starting at 2, 4, 6 and 8 s, and the one at 10 s beyond the 8 s limit";
    EXPECT_EQ(std::set<uint32_t>(loads.begin(), loads.end()), (std::set<uint32_t> {0, 1, 2, 3, 4, 5}));
    // GOP 5 starts at 10 s and ends where GOP 6 begins, at 12 s.
    EXPECT_EQ(rig.engine.m_F_n_GetBufferedUntil(0), kT0 + 12'000);
    EXPECT_EQ(rig.engine.m_F_p_Child(0)->m_F_v_QueuedGOPs(kVideo), (std::vector<int> {0, 1, 2, 3, 4, 5}));
}

TEST(ReadAhead, FastForwardReadsOnlyGopsHoldingStepTimes) {
    EngineRig rig;
    rig.recordings[0] = run(60, 1000, 5);
    rig.setUp({0}, kT0, kT0 + 10 * 60'000);
    rig.control(CPlayBack::PBC_PLAY, 8.0);
    const std::vector<uint32_t> loads = settledLoads(*rig.log, kVideo);
    std::set<uint32_t> holding;
    // At speed 8 the steps are 1600 ms apart: 0, 1600, 3200, 4800, 6400, 8000 fall in GOPs 0, 1,
    // 3, 4, 6 and 8, so 2, 5 and 7 hold no step. Times past the 60 GOPs count for the last one,
    // 59.
    for (uint64_t t = 0; t <= 69'000; t += 1600)
        holding.insert(static_cast<uint32_t>(std::min<uint64_t>(t / 1000, 59)));
    // Without a minimum count the loop below would also pass on an empty log.
    EXPECT_GE(loads.size(), 20u);
    for (const uint32_t gop : loads)
        EXPECT_TRUE(holding.count(gop)) << "GOP " << gop << " holds no step time";
    for (const uint32_t skipped : {2u, 5u, 7u})
        EXPECT_EQ(std::count(loads.begin(), loads.end(), skipped), 0) << skipped;
}

TEST(ReadAhead, TheEndOfTheRecordingsStopsTheWaitForThisSlot) {
    EngineRig rig;
    rig.recordings[0] = run(3, 2000, 10);   // the last GOP ends at 8.8 s
    rig.setUp({0}, kT0, kT0 + 10 * 60'000);
    rig.start(CPlayBack::PBC_PLAY, 1.0);
    EXPECT_NE(rig.engine.m_F_n_GetBufferedUntil(0), CPlayBack::kNone);
    rig.advance(3000);   // under 6 s queued ahead: the loader looks for more and finds the end
    // kNone replaces the buffered time once nothing more can be loaded. From then on this slot
    // must not hold the clock, which the next check confirms.
    ASSERT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetBufferedUntil(0) == CPlayBack::kNone; }, kHangMs, 1));
    EXPECT_FALSE(rig.engine.m_F_b_CheckBufForStop(0));
    EXPECT_TRUE(waitFor([&] { return rig.engine.m_F_p_Child(0)->m_F_v_QueuedGOPs(kVideo) == std::vector<int> {1, 2}; },
                        10'000, 1))
        << "GOP 0 was shown and dropped, nothing after GOP 2 was asked for";
    EXPECT_EQ(rig.log->of(kVideo).back(), 2u);
}

TEST(ReadAhead, ReverseNearTheRangeStartLoadsItsGopOnceThenStops) {
    EngineRig rig;
    rig.recordings[0] = run(10, 2000, 10);
    rig.setUp({0}, kT0, kT0 + 10 * 60'000);
    rig.engine.m_S_SetPlayTime(kT0 + 3000, true);
    // Loads made so far are counted so they can be cut off below; GOP 0 may already be among them
    // and would spoil the count of one.
    const size_t before = rig.log->of(kVideo).size();
    rig.control(CPlayBack::PBC_BACK, 1.0);
    // 3 s lies in GOP 1, which runs from 2 to 4 s. Playing back needs that GOP and then GOP 0,
    // where the range starts, and after it there is nothing left to read.
    ASSERT_TRUE(waitFor([&] { return rig.engine.m_F_n_GetBufferedUntil(0) == CPlayBack::kNone; }, kHangMs, 1));
    const std::vector<uint32_t> all = rig.log->of(kVideo);
    const std::vector<uint32_t> reverse(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(std::count(reverse.begin(), reverse.end(), 0u), 1) << "the GOP of the range start, once";
    EXPECT_EQ(rig.engine.m_F_p_Child(0)->m_F_v_QueuedGOPs(kVideo), (std::vector<int> {1, 0}))
        << "the reverse queue runs from later to earlier GOPs";
}

TEST(ReadAhead, SoundIsRebuiltAroundThePlayTimeAtSpeedOne) {
    EngineRig rig;
    SyntheticRecording r = run(10, 2000, 10);
    r.audio.fourCC = dud::drumlet::fourCC("NONE");
    r.audio.addRun(kT0, 100, 200, 1);
    rig.recordings[0] = r;
    rig.setUp({0}, kT0, kT0 + 10 * 60'000);
    rig.engine.m_S_SetPlayTime(kT0 + 1000, true);
    rig.control(CPlayBack::PBC_PLAY, 1.0);
    // The log is read without waiting, so the sound loads must have been asked for by the time
    // control returns.
    const std::vector<uint32_t> loads = rig.log->of(kAudio);
    ASSERT_GE(loads.size(), 31u);
    // Blocks are 200 ms long: the play time of 1000 ms is in block 5, and 6 s later, at 7000 ms,
    // is block 35. That makes 31 loads.
    for (uint32_t i = 0; i <= 30; ++i)
        EXPECT_EQ(loads[i], 5 + i) << "from the block holding the play time to the one 6 s later";
}

TEST(ReadAhead, ATextQueueTenSecondsAheadGetsTheNextSevenGops) {
    EngineRig rig;
    SyntheticRecording r = run(10, 2000, 10);
    // One text GOP a second, so a GOP's index is also its offset from kT0 in seconds.
    for (int i = 0; i < 40; ++i) {
        r.text.times.push_back(kT0 + static_cast<uint64_t>(i) * 1000);
        r.text.gops.push_back(textGop(r.text.times.back(), "line " + std::to_string(i)));
    }
    rig.recordings[0] = r;
    rig.setUp({0}, kT0, kT0 + 10 * 60'000);
    EXPECT_STREQ(rig.text(0).Text, "line 0");
    MyLib::CPlayBackChild& child = *rig.engine.m_F_p_Child(0);
    child.m_F_r_Queue(kText).clear();
    // Puts GOP 10 in the queue by hand while the play time is still kT0. The forward load then
    // continues from that tail and adds 11 to 17, without filling in GOPs 0 to 9.
    child.m_F_p_Source()->m_S_LoadGOPs(kText, {10}, child.m_F_r_Queue(kText));
    child.m_F_b_LoadText(1);
    EXPECT_EQ(child.m_F_v_QueuedGOPs(kText), (std::vector<int> {10, 11, 12, 13, 14, 15, 16, 17}));
    // Reverse from an empty queue at 20.5 s: the GOP holding the play time and six before it.
    child.m_F_r_Queue(kText).clear();
    rig.engine.m_S_SetPlayTime(kT0 + 20'500, false);
    child.m_F_b_LoadText(2);
    EXPECT_EQ(child.m_F_v_QueuedGOPs(kText), (std::vector<int> {20, 19, 18, 17, 16, 15, 14}));
}

TEST(ReadAhead, StoredTextIsBoundedAndNeedsNoTerminator) {
    EngineRig rig;
    SyntheticRecording r = run(2, 2000, 10);
    r.text.times = {kT0};
    r.text.gops = {textGop(kT0, std::string(3000, 'x'), false)};
    rig.recordings[0] = r;
    // A marker in the last byte of the text field: it has to be overwritten by the terminator, or
    // the text read back would run past 1023 characters.
    rig.text(0).Text[1023] = 'y';
    rig.setUp({0}, kT0, kT0 + 60'000);
    EXPECT_EQ(std::string(rig.text(0).Text), std::string(1023, 'x'));
    EXPECT_EQ(rig.textTime(0), kT0);

    // The text shown before was much longer, so "short" reads back alone only if its end is marked
    // or the rest of the field is cleared.
    r.text.gops = {textGop(kT0, "short", false)};
    rig.recordings[0] = r;
    rig.setUp({0}, kT0, kT0 + 60'000);
    EXPECT_EQ(std::string(rig.text(0).Text), "short");
}

} // namespace
} // namespace dud::test
