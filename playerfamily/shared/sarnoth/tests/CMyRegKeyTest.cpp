/*
 * Tests typed reading and writing of registry values below a fixed root key. Values are written
 * through the object and read back through it, and once through the plain registry functions to
 * confirm where they are stored. Reads that find no fitting value must return the given default or
 * leave the target unchanged.
 */
#include <sarnoth/CMyRegKey.h>

#include <oskavel/MyReg.h>

#include <gtest/gtest.h>

#include <cstring>

using MyLib::CMyRegKey;

TEST(MyRegKey, MainKeyAndSubKeyTexts) {
    const CMyRegKey reg;
    EXPECT_EQ(reg.m_F_s_GetMainkey(false), "SOFTWARE\\VUVARI\\");
    // The flag leaves out the leading SOFTWARE part.
    EXPECT_EQ(reg.m_F_s_GetMainkey(true), "VUVARI\\");
    EXPECT_EQ(reg.m_F_s_GetSubkey("Main\\Display"), "SOFTWARE\\VUVARI\\Main\\Display");
}

// Stored sizes include the terminator: "x" takes 2 bytes and counts, while an empty text takes 1
// and is treated as missing.
TEST(MyRegKey, TextsNeedTwoBytesToCountAndMissingValuesKeepTheTarget) {
    const CMyRegKey reg;
    reg.m_S_WriteSZ("System", "One", "x");
    reg.m_S_WriteSZ("System", "Empty", "");
    reg.m_S_WriteSZ("System", "HostName", "pc-01");
    struct Case {
        const char* value;
        const char* result;
    };
    for (const Case& c : {Case {"One", "x"}, Case {"Empty", "dflt"}, Case {"Missing", "dflt"},
                          Case {"HostName", "pc-01"}})
        EXPECT_EQ(reg.m_F_s_ReadSZ("System", c.value, "dflt"), c.result) << c.value;
    // Five characters and the terminator make 6; a missing key gives 0.
    EXPECT_EQ(reg.m_F_n_GetValueSize("System", "HostName"), 6u);
    EXPECT_EQ(reg.m_F_n_GetValueSize("Nowhere", "HostName"), 0u);

    std::string out = "kept";
    reg.m_S_ReadSZ("System", "Missing", out);
    EXPECT_EQ(out, "kept");
    // A value written with an embedded zero reads up to it.
    reg.m_S_Write("System", "Raw", "ab\0cd", 5);
    reg.m_S_ReadSZ("System", "Raw", out);
    EXPECT_EQ(out, "ab");

    char small[4] = "old";
    // The text needs 6 bytes and the buffer has 4. It is not cut but left out entirely.
    reg.m_S_ReadSZ("System", "HostName", small, sizeof small);   // does not fit: untouched
    EXPECT_STREQ(small, "old");
    char big[16] = {};
    reg.m_S_ReadSZ("System", "HostName", big, sizeof big);
    EXPECT_STREQ(big, "pc-01");
}

TEST(MyRegKey, NumbersWithDefaults) {
    const CMyRegKey reg;
    EXPECT_EQ(reg.m_F_n_ReadDWORD("System", "ViewByScale", 1), 1u);
    // A missing key behaves like a missing value.
    EXPECT_EQ(reg.m_F_n_ReadDWORD("Nowhere\\Deep", "ViewByScale", 5), 5u);
    reg.m_S_WriteDWORD("Main\\Display", "RunPlayback", 2);
    EXPECT_EQ(reg.m_F_n_ReadDWORD("Main\\Display", "RunPlayback", 0), 2u);
    int value = -1;
    reg.m_S_ReadDWORD("Main\\Display", "Missing", value);
    EXPECT_EQ(value, -1);
    reg.m_S_ReadDWORD("Main\\Display", "RunPlayback", value);
    EXPECT_EQ(value, 2);
    // The number needs more than 32 bits, so a halved value would be noticed.
    reg.m_S_WriteQWORD("System", "Big", 0x1122334455667788ull);
    EXPECT_EQ(reg.m_F_n_ReadQWORD("System", "Big", 0), 0x1122334455667788ull);
    EXPECT_EQ(reg.m_F_n_ReadQWORD("System", "Nope", 9), 9u);
    // A text read as a number does not fit: the default stays.
    reg.m_S_WriteSZ("System", "Text", "1234567");
    EXPECT_EQ(reg.m_F_n_ReadDWORD("System", "Text", 3), 3u);
}

TEST(MyRegKey, CopyDeleteAndTheFullKeyPaths) {
    const CMyRegKey reg;
    reg.m_S_WriteDWORD("Quad", "count", 1);
    reg.m_S_WriteDWORD("Quad\\Quad00", "Row", 2);
    reg.m_S_WriteSZ("Quad\\Quad00", "Rect000", "-1,-1");
    reg.m_S_CopyKey("Quad", "QuadCopy");
    EXPECT_EQ(reg.m_F_n_ReadDWORD("QuadCopy\\Quad00", "Row", 0), 2u);
    // Changed to 9 so that a second copy, which would bring back 1, can be detected.
    reg.m_S_WriteDWORD("QuadCopy", "count", 9);
    reg.m_S_CopyKey("Quad", "QuadCopy");   // an existing target stays as it is
    EXPECT_EQ(reg.m_F_n_ReadDWORD("QuadCopy", "count", 0), 9u);
    EXPECT_EQ(reg.m_F_n_ReadDWORD("Quad", "count", 0), 1u);

    // The values sit below the root, reachable through the registry functions.
    MyLib::DWORD size = 0;
    // A null buffer asks only for the size, which is 4 bytes for a DWORD.
    EXPECT_EQ(MyLib::g_F_RegGetKeyValue("SOFTWARE\\VUVARI\\Quad\\Quad00", 0, "Row", nullptr, &size), 0);
    EXPECT_EQ(size, 4u);

    reg.m_S_DelKeyValue("Quad", "count");
    EXPECT_EQ(reg.m_F_n_ReadDWORD("Quad", "count", 7), 7u);
    // Deleting a key takes its subkeys along, as the lookup in Quad00 shows.
    reg.m_S_DelKey("Quad");
    EXPECT_EQ(reg.m_F_s_ReadSZ("Quad\\Quad00", "Rect000", "gone"), "gone");
}
