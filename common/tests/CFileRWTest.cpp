#include <common/CFileRW.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(CFileRW, OpenTypesOnExistingAndMissingFiles) {
    const std::string dir = dud::test::tempDir();
    struct Case { int type; bool exists; int opened; const char* after; uint64_t size; };
    const Case cases[] = {
        {0, true, 1, "old", 3},  {0, false, 0, nullptr, 0},
        {1, true, 1, "old", 3},  {1, false, 0, nullptr, 0},
        {2, true, 1, "", 0},     {2, false, 1, "", 0},
        {3, true, 1, "old", 3},  {3, false, 1, "", 0},
        {7, true, 1, "old", 3},  // any other type reads only
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = dir + "/open" + std::to_string(n++);
        if (c.exists)
            std::ofstream(path, std::ios::binary) << "old";
        CFileRW f;
        ASSERT_EQ(f.m_F_n_Open(path.c_str(), c.type), c.opened) << c.type << " " << c.exists;
        EXPECT_EQ(f.m_F_b_IsOpen(), c.opened);
        if (!c.opened) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        EXPECT_EQ(contents(path), c.after);
        EXPECT_EQ(f.m_F_n_Seek(0, 1), 0u) << "position at the start";
        EXPECT_EQ(f.m_F_n_Seek(0, 2), c.size);
    }
}

TEST(CFileRW, ReadOnlyIgnoresWritesAndWritableRoundTrips) {
    const std::string path = dud::test::tempDir() + "/rw.bin";
    {
        CFileRW w(path.c_str(), CFileRW::emVal_CreateAlways);
        ASSERT_TRUE(w.m_F_b_IsOpen());
        w.m_S_Write("0123456789", 10);
        EXPECT_EQ(w.m_F_n_Seek(-4, 2), 6u);
        w.m_S_Write("AB", 2);
    }
    EXPECT_EQ(contents(path), "012345AB89");

    CFileRW r(path.c_str(), 0);
    r.m_S_Write("zz", 2);
    EXPECT_EQ(contents(path), "012345AB89");
    char buf[16] = {};
    EXPECT_EQ(r.m_F_n_Seek(3, 0), 3u);
    EXPECT_EQ(r.m_F_n_Read(buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "345A");
    EXPECT_EQ(r.m_F_n_Read(buf, 16), 3u) << "short read at the end";
    EXPECT_EQ(r.m_F_n_Read(buf, 16), 0u);
    EXPECT_EQ(r.m_F_n_Seek(-1, 0), 0xFFFFFFFFull) << "before the start is refused";
    EXPECT_EQ(r.m_F_n_Seek(0, 9), 0xFFFFFFFFull);
}

TEST(CFileRW, ClosedObjectsAndFailedReopen) {
    CFileRW none("", 3);
    EXPECT_EQ(none.m_F_b_IsOpen(), 0);
    char buf[4];
    EXPECT_EQ(none.m_F_n_Read(buf, 4), 0xFFFFFFFFu);
    EXPECT_EQ(none.m_F_n_Seek(0, 0), 0xFFFFFFFFull);
    none.m_S_Write("x", 1);

    const std::string path = dud::test::tempDir() + "/a.bin";
    CFileRW f(path.c_str(), 3);
    ASSERT_TRUE(f.m_F_b_IsOpen());
    // A failed open closes the file that was open before.
    EXPECT_EQ(f.m_F_n_Open((dud::test::tempDir() + "/missing").c_str(), 1), 0);
    EXPECT_EQ(f.m_F_b_IsOpen(), 0);
    // The UTF-16 name opens the same file.
    std::u16string wide;
    for (char ch : path)
        wide.push_back(static_cast<char16_t>(ch));
    EXPECT_EQ(f.m_F_n_Open(wide, 0), 1);
}

TEST(CFileRW, OthersMayReadButNotWrite) {
    const std::string path = dud::test::tempDir() + "/shared.bin";
    std::ofstream(path) << "data";
    CFileRW a(path.c_str(), 0), b(path.c_str(), 0);
    EXPECT_TRUE(a.m_F_b_IsOpen());
    EXPECT_TRUE(b.m_F_b_IsOpen()) << "two readers";
    CFileRW w;
    EXPECT_EQ(w.m_F_n_Open(path.c_str(), 2), 0) << "a writer while readers hold it";
    EXPECT_EQ(contents(path), "data");
    a.m_S_Close();
    b.m_S_Close();
    ASSERT_EQ(w.m_F_n_Open(path.c_str(), 3), 1);
    CFileRW r;
    EXPECT_EQ(r.m_F_n_Open(path.c_str(), 0), 0) << "a reader while a writer holds it";
}
