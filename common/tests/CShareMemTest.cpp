#include <common/CShareMem.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(CShareMem, OpenWithoutCreateOfMissingNameFails) {
    CShareMem m;
    EXPECT_EQ(m.m_F_n_OpenShareMem("absent", 64, false), 0);
    EXPECT_EQ(m.m_F_n_IsOpen(), 0);
    EXPECT_EQ(m.m_F_p_GetView(), nullptr);
    EXPECT_EQ(m.m_F_n_OpenShareMem("bad", 0, true), 0);
    EXPECT_EQ(m.m_F_n_OpenShareMem("bad", -5, true), 0);
}

TEST(CShareMem, AnExistingBlockIsNeverZeroedByAnOpen) {
    CShareMem a, b;
    ASSERT_EQ(a.m_F_n_OpenShareMem("block", 100, true), 1);
    const auto* view = static_cast<const unsigned char*>(a.m_F_p_GetView());
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(view[i], 0);
    std::memcpy(a.m_F_p_GetView(), "written", 8);
    ASSERT_EQ(b.m_F_n_OpenShareMem("block", 100, true), 1);
    EXPECT_STREQ(static_cast<const char*>(b.m_F_p_GetView()), "written");
    EXPECT_EQ(b.m_F_n_OpenShareMem("block", 101, false), 0) << "larger than the block";
    EXPECT_EQ(b.m_F_n_IsOpen(), 0);
}

TEST(CShareMem, ReopenReleasesTheFirstBlockAndCloseKeepsTheSize) {
    CShareMem m, probe;
    ASSERT_EQ(m.m_F_n_OpenShareMem("first", 64, true), 1);
    ASSERT_EQ(m.m_F_n_OpenShareMem("second", 32, true), 1);
    EXPECT_EQ(m.m_F_s_GetName(), "second");
    EXPECT_EQ(probe.m_F_n_OpenShareMem("first", 64, false), 0) << "first was released";
    EXPECT_EQ(m.m_S_CloseSM(), 1);
    EXPECT_EQ(m.m_S_CloseSM(), 0);
    EXPECT_EQ(m.m_F_s_GetName(), "");
    EXPECT_EQ(m.m_F_n_GetMemSize(), 32);
    EXPECT_EQ(m.m_F_n_IsOpen(), 0);
}

TEST(CShareMem, ZeroMemClearsTheRecordedSize) {
    CShareMem a, b;
    ASSERT_EQ(a.m_F_n_OpenShareMem("zero", 10000, true), 1);
    std::memset(a.m_F_p_GetView(), 0x5A, 10000);
    ASSERT_EQ(b.m_F_n_OpenShareMem("zero", 10000, false), 1);
    b.m_S_ZeroMem();
    const auto* view = static_cast<const unsigned char*>(a.m_F_p_GetView());
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ(view[i], 0) << i;
}
