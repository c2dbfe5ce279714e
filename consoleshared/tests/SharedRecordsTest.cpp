/*
 * Checks the records that the console's programs share through named memory, with two objects in
 * one process playing the two sides. Init with true creates the mapping if need be, while Init
 * with false only opens one that exists and otherwise returns 0 and leaves the data pointer null.
 * What one object writes must then be seen through the other. The checks for absent mappings hold
 * only while nothing else has the same names open.
 */
#include <consoleshared/CShareMemCH_Info.h>
#include <consoleshared/CShareMemNVR_Info.h>
#include <consoleshared/CShareMemSystem.h>
#include <consoleshared/CShmRunTick.h>
#include <consoleshared/CShmWDT_DUD.h>

#include <platform/SharedMemory.h>
#include <platform/Tick.h>

#include <gtest/gtest.h>

#include <cstring>

using dud::platform::SharedMemory;

// The expected ids follow (rec * 64 + cam) * 2 + stream, so 1, 2, 1 gives (64 + 2) * 2 + 1 = 133
// and 15, 63, 1 gives the highest, 2047. Any part out of range gives -1, so it cannot land on
// another channel's id.
TEST(CShmRunTick, ChannelIndexes) {
    struct Case { int rec, cam, stream, id; };
    const Case cases[] = {
        {0, 0, 0, 0}, {15, 63, 1, 2047}, {1, 2, 1, 133}, {0, 0, 1, 1},
        {16, 0, 0, -1}, {-1, 0, 0, -1}, {0, 64, 0, -1}, {0, -1, 0, -1}, {0, 0, 2, -1}, {0, 0, -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CShmRunTick::s_F_n_CalcID(c.rec, c.cam, c.stream), c.id) << c.rec << "," << c.cam << "," << c.stream;
}

TEST(CShmRunTick, StampsReachBothHalvesOfAnotherBinding) {
    CShmRunTick stamper, service;
    EXPECT_EQ(service.m_F_n_Init(false), 0);
    EXPECT_EQ(service.m_F_p_GetData(), nullptr);
    EXPECT_FALSE(stamper.m_F_b_StampDemand(0, 0, 0, 5)) << "unbound";
    ASSERT_EQ(stamper.m_F_n_Init(true), 1);
    ASSERT_EQ(service.m_F_n_Init(true), 1);
    // One stamp sets both the stream tick and the decode tick of id 133. Id 132, the same camera's
    // other stream, must stay 0.
    EXPECT_TRUE(stamper.m_F_b_StampDemand(1, 2, 1, 0xFFFFFFF0u));
    EXPECT_EQ(service.m_F_n_GetStreamTick(133), 0xFFFFFFF0u);
    EXPECT_EQ(service.m_F_n_GetDecodeTick(133), 0xFFFFFFF0u);
    EXPECT_EQ(service.m_F_n_GetStreamTick(132), 0u);
    EXPECT_FALSE(stamper.m_F_b_StampDemand(16, 0, 0, 7));
    // 2048 is one past the last id. The 0 returned here is also what an unstamped channel gives,
    // so a caller cannot tell the two apart.
    EXPECT_EQ(service.m_F_n_GetStreamTick(2048), 0u);
    EXPECT_EQ(service.m_F_n_GetDecodeTick(-1), 0u);
    // Without a tick argument the current tick is stamped. The check below compares distances from
    // `before`, not raw ticks, because a 32-bit millisecond count wraps after about 49.7 days.
    const uint32_t before = dud::platform::tickCountMs();
    EXPECT_TRUE(stamper.m_F_b_StampDemand(15, 63, 1));
    const uint32_t after = dud::platform::tickCountMs();
    // Stamped now: not before the call began, not after it returned.
    EXPECT_LE(dud::platform::tickElapsedMs(service.m_F_n_GetDecodeTick(2047), before),
              dud::platform::tickElapsedMs(after, before));
}

TEST(CShareMemSystem, AbsentUntilCreatedThenSharedFieldByField) {
    CShareMemSystem early;
    EXPECT_EQ(early.m_F_n_Init(false), 0);
    EXPECT_EQ(early.m_F_p_GetData(), nullptr);

    CShareMemSystem console, other;
    ASSERT_EQ(console.m_F_n_Init(true), 1);
    ASSERT_EQ(other.m_F_n_Init(false), 1);
    nsDUD::stDef_SYS_INFO* s = console.m_F_p_GetData();
    // Rights: exactly nine units, no terminator, and the time zone begins right after them.
    EXPECT_TRUE(s->szRights.set(u"110011001", false));
    std::memset(s->byTimeZoneConsole, 0xFF, 4);
    // The nine units fill the field and the bytes after them are 0xFF, so get() must stop at the
    // field's size and not look for a terminator.
    EXPECT_EQ(other.m_F_p_GetData()->szRights.get(), u"110011001");
    EXPECT_EQ(other.m_F_p_GetData()->byTimeZoneConsole[0], 0xFF);
    EXPECT_FALSE(s->szRights.set(u"1100110011", false)) << "ten rights do not fit";
    // The refused text must not have spilled into the time zone either.
    EXPECT_EQ(other.m_F_p_GetData()->byTimeZoneConsole[0], 0xFF);

    // A monitor to the left of the primary one has negative coordinates, so the sign must survive
    // the record.
    s->stMonitor[9].set({-1280, 0, 0, 1024});
    EXPECT_EQ(other.m_F_p_GetData()->stMonitor[9].get().left, -1280);
    EXPECT_EQ(other.m_F_p_GetData()->szProgramFolder.get(), u"");
}

TEST(CWideText, CutsKeepTheTerminatorAndWholeCharacters) {
    // Four units hold three characters plus a terminator, or four when set() is told to leave the
    // terminator out. set() returns whether the whole text was kept.
    nsDUD::CWideText<4> t;
    struct Case { std::u16string in; bool terminated; std::u16string out; bool whole; };
    const Case cases[] = {
        {u"abc", true, u"abc", true},
        {u"abcd", true, u"abc", false},
        {u"abcd", false, u"abcd", true},
        {u"ab\U0001F600", true, u"ab", false},   // the pair would be split: dropped whole
        {u"a\U0001F600", true, u"a\U0001F600", true},
        {u"", true, u"", true},
    };
    for (const Case& c : cases) {
        // Fills all four units with no terminator, so a shorter text reads back correctly only if
        // set() ends it itself.
        t.set(u"zzzz", false);  // old text that must not show through
        EXPECT_EQ(t.set(c.in, c.terminated), c.whole);
        EXPECT_EQ(t.get(), c.out);
    }
}

TEST(CShmWDT_DUD, SlotsPathsAndHeartbeats) {
    CShmWDT_DUD program, watchdog;
    ASSERT_EQ(program.m_F_n_Init(true), 1);
    ASSERT_EQ(watchdog.m_F_n_Init(false), 1);
    EXPECT_TRUE(program.m_F_b_SetSlot(2, u"/opt/dud/Rivenholt", 10000));
    EXPECT_TRUE(program.m_F_b_StampHeartbeat(2, 777));
    EXPECT_EQ(watchdog.m_F_p_GetData()->szPath[2].get(), u"/opt/dud/Rivenholt");
    EXPECT_EQ(watchdog.m_F_n_GetHeartbeat(2), 777u);
    // The unary plus passes a plain value to the macro, which would otherwise take a reference to
    // the field inside the record.
    EXPECT_EQ(+watchdog.m_F_p_GetData()->nTimeoutMs[2], 10000u);
    // A path that does not fit leaves the slot unwatched rather than naming another program.
    EXPECT_FALSE(program.m_F_b_SetSlot(2, std::u16string(260, u'x'), 10000));
    EXPECT_EQ(watchdog.m_F_p_GetData()->szPath[2].get(), u"");
    // With its terminator, 259 units is the longest path that fits; the 260 tried above are one
    // too many.
    EXPECT_TRUE(program.m_F_b_SetSlot(2, std::u16string(259, u'x'), 10000));
    // Slot 3 is already out of range, and a negative slot is refused for heartbeats too.
    EXPECT_FALSE(program.m_F_b_SetSlot(3, u"x", 1));
    EXPECT_FALSE(program.m_F_b_StampHeartbeat(-1, 1));
}

TEST(SmallRecords, IndexesAndNames) {
    CShareMemNVR_Info nvr;
    EXPECT_EQ(nvr.m_F_n_Init(-1, true), 0);
    EXPECT_EQ(nvr.m_F_p_GetData(), nullptr);
    // Padding -1 to three places would give "-01", so this shows the bad index was refused before
    // any mapping was made.
    EXPECT_FALSE(SharedMemory::exists("DUD_NVR_INFO-01"));
    ASSERT_EQ(nvr.m_F_n_Init(3, true), 1);
    EXPECT_EQ(nvr.m_F_n_GetIndex(), 3);
    EXPECT_TRUE(SharedMemory::exists("DUD_NVR_INFO003"));

    CShareMemCH_Info ch;
    EXPECT_EQ(ch.m_F_n_Init(-5, true), 0);
    // The index is valid here; it fails only because create is false and no mapping exists. The
    // same call with true then succeeds.
    EXPECT_EQ(ch.m_F_n_Init(63, false), 0) << "not created yet";
    ASSERT_EQ(ch.m_F_n_Init(63, true), 1);
    EXPECT_TRUE(SharedMemory::exists("DUD_LIVE_CH_INFO063"));
    EXPECT_NE(ch.m_F_p_GetData(), nullptr);
}
