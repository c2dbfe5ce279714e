/*
 * Exercises a byte buffer that owns its memory: allocating, resizing, copying with a range check
 * and handing over by move. The two ways to set a size differ in what survives, as allocating
 * keeps the contents only for an unchanged size while reallocating keeps the leading bytes that
 * fit. Addresses are compared to see whether the same block is still in use.
 */
#include <oskavel/CMemManage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using MyLib::BYTE;
using MyLib::CMemManage;

TEST(MyLibMemManage, MemAllocKeepsContentsOnlyForTheSameSize) {
    CMemManage mem;
    EXPECT_EQ(mem.m_F_n_MemAlloc(0), 0);   // 0 on an empty object allocates nothing
    EXPECT_EQ(mem.m_F_p_GetMemPoint(), nullptr);

    ASSERT_EQ(mem.m_F_n_MemAlloc(16), 0);
    std::memset(mem.m_F_p_GetMemPoint(), 0x5A, 16);
    BYTE* before = mem.m_F_p_GetMemPoint();
    ASSERT_EQ(mem.m_F_n_MemAlloc(16), 0);
    EXPECT_EQ(mem.m_F_p_GetMemPoint(), before);
    EXPECT_EQ(mem.m_F_p_GetMemPoint()[15], 0x5A);

    // After a change of size only the size and the address getters are checked, as callers must
    // not count on the old contents.
    ASSERT_EQ(mem.m_F_n_MemAlloc(32), 0);
    EXPECT_EQ(mem.m_F_n_GetMemSize(), 32u);
    EXPECT_EQ(mem.m_F_b_GetMemPoint(), mem.m_F_p_GetMemPoint());
    EXPECT_EQ(reinterpret_cast<BYTE*>(mem.m_F_s_GetString()), mem.m_F_p_GetMemPoint());
}

TEST(MyLibMemManage, ReAllocKeepsTheFirstBytesAndAllocatesWhenEmpty) {
    CMemManage mem;
    mem.m_S_MemReAlloc(100);
    ASSERT_NE(mem.m_F_p_GetMemPoint(), nullptr);
    ASSERT_EQ(mem.m_F_n_GetMemSize(), 100u);
    for (unsigned i = 0; i < 100; ++i)
        mem.m_F_p_GetMemPoint()[i] = static_cast<BYTE>(i);
    mem.m_S_MemReAlloc(200);
    ASSERT_EQ(mem.m_F_n_GetMemSize(), 200u);
    for (unsigned i = 0; i < 100; ++i)
        ASSERT_EQ(mem.m_F_p_GetMemPoint()[i], i);
    mem.m_S_MemReAlloc(10);
    EXPECT_EQ(mem.m_F_n_GetMemSize(), 10u);
    EXPECT_EQ(mem.m_F_p_GetMemPoint()[9], 9);
}

TEST(MyLibMemManage, MemCopyRefusesRangesOutsideTheBuffer) {
    CMemManage mem(10);
    mem.m_S_ZeroMem();
    const BYTE data[4] = {1, 2, 3, 4};
    struct Case {
        unsigned count, position;
        int result;
    };
    // 4 bytes at 6 end exactly at 10 and fit, 4 at 7 would end at 11, and no bytes at 10 are
    // allowed. In the last two cases the 32-bit sum wraps to 0 and to 1, so a check that simply
    // adds the values would let them through.
    for (const Case& c : {Case {4, 6, 0}, Case {4, 7, -1}, Case {0, 10, 0}, Case {1, 0xFFFFFFFFu, -1},
                          Case {0xFFFFFFFFu, 2, -1}}) {
        SCOPED_TRACE(testing::Message() << c.count << "@" << c.position);
        EXPECT_EQ(mem.m_F_n_MemCopy(data, c.count, c.position), c.result);
    }
    // The copy to position 6 left 4 in the last byte; a partly done copy to position 7 would have
    // put 3 there.
    EXPECT_EQ(mem.m_F_p_GetMemPoint()[9], 4);
    EXPECT_EQ(mem.m_F_p_GetMemPoint()[5], 0);
}

TEST(MyLibMemManage, MovingHandsTheBufferOnOnce) {
    CMemManage a(8);
    BYTE* buffer = a.m_F_p_GetMemPoint();
    CMemManage b(std::move(a));
    EXPECT_EQ(b.m_F_p_GetMemPoint(), buffer);
    // The source must let go of the block, or both destructors would free it.
    EXPECT_EQ(a.m_F_p_GetMemPoint(), nullptr);
    EXPECT_EQ(a.m_F_n_GetMemSize(), 0u);
    a = std::move(b);
    EXPECT_EQ(a.m_F_p_GetMemPoint(), buffer);
    a.m_S_DelMem();
    // Deleting twice must be harmless, since the buffer is already empty the second time.
    a.m_S_DelMem();
    EXPECT_EQ(a.m_F_n_GetMemSize(), 0u);
}
