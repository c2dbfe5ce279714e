#include <common/CMemManage.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(CMemManage, AllocWithTheSameSizeKeepsContentsAnotherSizeReallocates) {
    CMemManage m(100);
    ASSERT_NE(m.m_F_p_GetMemPoint(), nullptr);
    ASSERT_EQ(m.m_F_n_GetMemSize(), 100u);
    std::memset(m.m_F_p_GetMemPoint(), 0xAB, 100);
    uint8_t* same = m.m_F_p_MemAlloc(100);
    EXPECT_EQ(same, m.m_F_p_GetMemPoint());
    EXPECT_EQ(same[99], 0xAB);
    ASSERT_NE(m.m_F_p_MemAlloc(200), nullptr);
    EXPECT_EQ(m.m_F_n_GetMemSize(), 200u);
    EXPECT_EQ(m.m_F_p_MemAlloc(0), nullptr);
    EXPECT_EQ(m.m_F_n_GetMemSize(), 0u);
    EXPECT_EQ(m.m_F_p_GetMemPoint(), nullptr);
}

TEST(CMemManage, EmptyObjectsAndZeroSizes) {
    CMemManage empty;
    EXPECT_EQ(empty.m_F_p_MemAlloc(0), nullptr);
    EXPECT_EQ(empty.m_F_n_GetMemSize(), 0u);
    empty.m_S_ZeroMem();
    CMemManage zero(0);
    EXPECT_EQ(zero.m_F_p_GetMemPoint(), nullptr);
    CMemManage huge(~0ull);   // cannot be allocated: stays empty
    EXPECT_EQ(huge.m_F_p_GetMemPoint(), nullptr);
    EXPECT_EQ(huge.m_F_n_GetMemSize(), 0u);
}

TEST(CMemManage, CopiesAreCheckedAgainstBothBuffers) {
    CMemManage m(100);
    m.m_S_ZeroMem();
    const char src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case { uint64_t count, offset; int32_t result; };
    const Case cases[] = {
        {10, 95, -1}, {10, 90, 10}, {0, 100, 0}, {1, 100, -1}, {10, ~0ull - 5, -1}, {100, 0, 100},
    };
    for (const Case& c : cases) {
        std::vector<char> big(c.count + 1, 7);
        EXPECT_EQ(m.m_F_n_MemCopy(c.count <= 10 ? src : big.data(), c.count, c.offset), c.result)
            << c.count << "@" << c.offset;
    }
    m.m_S_ZeroMem();
    ASSERT_EQ(m.m_F_n_MemCopy(src, 10, 90), 10);
    EXPECT_EQ(m.m_F_p_GetMemPoint()[99], 10);

    CMemManage dst(20);
    dst.m_S_ZeroMem();
    EXPECT_EQ(dst.m_F_n_MemCopy(m, 95, 10, 0), -1);     // source range outside
    EXPECT_EQ(dst.m_F_n_MemCopy(m, 90, 10, 15), -1);    // destination range outside
    EXPECT_EQ(dst.m_F_n_MemCopy(m, 90, 10, 10), 10);
    EXPECT_EQ(dst.m_F_p_GetMemPoint()[19], 10);
    EXPECT_EQ(dst.m_F_p_GetMemPoint()[9], 0);
}
