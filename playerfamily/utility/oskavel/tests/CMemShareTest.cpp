/*
 * Exercises named shared memory whose block starts with a four-byte size in front of the area
 * handed to users. Objects of one process that use the same name share one mapping, which lasts
 * until the last of them closes. Whoever creates the block sets the size, and later users get that
 * size whatever they ask for. False sizes are planted through the raw platform class, and a child
 * process shows that size and contents cross the process border.
 */
#include <oskavel/CMemShare.h>

#include <platform/SharedMemory.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace MyLib;

TEST(CMemShareTest, TheCreatorWritesThePrefixAndLaterUsersShareTheMapping) {
    CMemShare first(100, "X");
    ASSERT_EQ(first.m_F_n_IsOpen(), 1);
    EXPECT_EQ(first.m_F_n_Get_SM_Size(), 100u);
    EXPECT_EQ(first.m_F_s_Get_SM_Name(), "X");
    // The pointer handed out lies just behind the size, which is stored low byte first: 100 is the
    // bytes 100, 0, 0, 0.
    const BYTE* prefix = first.m_F_b_Get_SM_Pointer() - 4;
    EXPECT_EQ(prefix[0], 100);
    EXPECT_EQ(prefix[1] | prefix[2] | prefix[3], 0);

    CMemShare second;
    EXPECT_EQ(second.m_S_CreateSM(50, "X"), 0);
    EXPECT_EQ(second.m_F_b_Get_SM_Pointer(), first.m_F_b_Get_SM_Pointer()) << "one mapping per process";
    EXPECT_EQ(second.m_F_n_Get_SM_Size(), 100u);
    CMemShare third("X");
    EXPECT_EQ(third.m_F_b_Get_SM_Pointer(), first.m_F_b_Get_SM_Pointer());

    // Closing resets this object alone; the other two keep the mapping alive.
    first.m_S_CloseSM();
    EXPECT_EQ(first.m_F_n_IsOpen(), 0);
    EXPECT_EQ(first.m_F_b_Get_SM_Pointer(), nullptr);
    EXPECT_EQ(first.m_F_n_Get_SM_Size(), 0u);
    EXPECT_EQ(first.m_F_s_Get_SM_Name(), "");
    EXPECT_EQ(second.m_F_n_WriteSM("abc", 3, 0), 0) << "still mapped for the other users";
    EXPECT_EQ(std::memcmp(third.m_F_b_Get_SM_Pointer(), "abc", 3), 0);
    second.m_S_CloseSM();
    third.m_S_CloseSM();
    EXPECT_FALSE(dud::platform::SharedMemory::exists("X")) << "the last use unmaps";
}

TEST(CMemShareTest, OpeningAMissingOrBadNameFails) {
    CMemShare share;
    EXPECT_EQ(share.m_S_OpenSM("NeverMade"), -1);
    EXPECT_EQ(share.m_F_n_IsOpen(), 0);
    EXPECT_EQ(share.m_S_CreateSM(0, "Zero"), -1);
    EXPECT_EQ(share.m_S_CreateSM(10, ""), -1);
    EXPECT_EQ(share.m_S_CreateSM(10, "a/b"), -1);
    EXPECT_EQ(share.m_S_OpenSM(nullptr), -1);
}

TEST(CMemShareTest, WritesStayInsideThePrefixSize) {
    CMemShare share(100, "W");
    const std::vector<uint8_t> data(128, 0xCD);
    BYTE* area = share.m_F_b_Get_SM_Pointer();
    // 95 + 10 passes 100. The write is refused as a whole, so even the five bytes that would fit
    // stay untouched.
    EXPECT_EQ(share.m_F_n_WriteSM(data.data(), 10, 95), -1);
    EXPECT_EQ(area[95], 0) << "a refused write copies nothing";
    struct Case {
        DWORD length, offset;
        int result;
    };
    // 90 + 10 ends exactly at 100, and an empty write at 100 is still allowed. 10 + 0xFFFFFFF8
    // wraps to 2 in 32 bits and 0xFFFFFFFF + 1 wraps to 0, so the range check must not rely on the
    // plain sum.
    for (const Case& c : {Case {10, 90, 0}, Case {0, 100, 0}, Case {1, 100, -1}, Case {100, 0, 0},
                          Case {101, 0, -1}, Case {10, 0xFFFFFFF8u, -1}, Case {0xFFFFFFFFu, 1, -1}}) {
        EXPECT_EQ(share.m_F_n_WriteSM(data.data(), c.length, c.offset), c.result) << c.length << "@" << c.offset;
    }
    EXPECT_EQ(area[99], 0xCD);
    CMemShare closed;
    EXPECT_EQ(closed.m_F_n_WriteSM(data.data(), 1, 0), -1);
    EXPECT_EQ(share.m_F_n_WriteSM(nullptr, 1, 0), -1);
}

TEST(CMemShareTest, APrefixClaimingMoreThanTheBlockIsRefused) {
    dud::platform::SharedMemory raw;
    ASSERT_EQ(raw.open("Liar", 16, true), dud::platform::SharedMemory::Result::Created);
    // These bytes claim 65535 in a block of 16, so believing them would let writes run past the
    // block. Creating must fail as well, because the name exists and its size is read, not
    // replaced.
    const uint8_t claim[4] = {0xFF, 0xFF, 0, 0};
    std::memcpy(raw.data(), claim, 4);
    CMemShare share;
    EXPECT_EQ(share.m_S_OpenSM("Liar"), -1);
    EXPECT_EQ(share.m_S_CreateSM(8, "Liar"), -1);

    // 12 is the most this block can hold, 16 less the 4 bytes of the size.
    const uint8_t honest[4] = {12, 0, 0, 0};
    std::memcpy(raw.data(), honest, 4);
    EXPECT_EQ(share.m_S_OpenSM("Liar"), 0);
    EXPECT_EQ(share.m_F_n_Get_SM_Size(), 12u);
}

TEST(CMemShareTest, ThreadsCreatingOneNameGetOneRecord) {
    constexpr int kThreads = 8;
    // The vector has its full length before the threads start, so no element moves and each thread
    // touches only its own. The sizes asked for run from 64 to 71, and as any thread may win, only
    // the addresses are compared.
    std::vector<CMemShare> shares(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&shares, i] { shares[size_t(i)].m_S_CreateSM(DWORD(64 + i), "Race"); });
    for (std::thread& t : threads)
        t.join();
    for (const CMemShare& s : shares)
        EXPECT_EQ(s.m_F_b_Get_SM_Pointer(), shares[0].m_F_b_Get_SM_Pointer());
    // Destroying the objects gives back their uses without an explicit close.
    shares.clear();
    EXPECT_FALSE(dud::platform::SharedMemory::exists("Race"));
}

TEST(CMemShareTest, MovesCarryTheUse) {
    CMemShare a(32, "Move");
    // A move hands the use on and adds none. If it counted another, the single close at the end
    // would leave the name in existence.
    CMemShare b(std::move(a));
    EXPECT_EQ(a.m_F_n_IsOpen(), 0);
    EXPECT_EQ(b.m_F_n_Get_SM_Size(), 32u);
    CMemShare c;
    c = std::move(b);
    EXPECT_EQ(c.m_F_n_IsOpen(), 1);
    c.m_S_CloseSM();
    EXPECT_FALSE(dud::platform::SharedMemory::exists("Move"));
}

TEST(CMemShareTest, AnotherProcessSeesTheSizeAndTheContents) {
    CMemShare share(100, "Cross");
    ASSERT_EQ(share.m_F_n_WriteSM("hello", 5, 0), 0);
    dud::test::ChildProcess child;
    // The child asks for 50 bytes but has to report the 100 set here.
    ASSERT_TRUE(child.start(dud::test::testsBinDir() + "/OskavelUtilityChild", {"memshare", "50", "Cross"}));
    EXPECT_EQ(child.readLine().value_or("?"), "size 100") << "only the creator writes the prefix";
    EXPECT_EQ(child.readLine().value_or("?"), "hello");
    // This line orders the two processes: the area is compared only after the child has reported
    // that it is done, by when "child" has replaced "hello".
    ASSERT_TRUE(child.waitForLine("done"));
    EXPECT_EQ(std::memcmp(share.m_F_b_Get_SM_Pointer(), "child", 5), 0);
    child.writeLine("quit");
    EXPECT_EQ(child.waitExit(), 0);
}
