/*
 * Tests the registry functions, which keep their keys and values in a settings file, and the
 * lookup of an INI file beside the program. The tests write values through the library, then read
 * sizes, contents and child lists back to see what a deletion, a copy or a failed write left
 * behind. The stored keys outlast a single test, so the tests either use key names of their own or
 * remove what a later one would count.
 */
#include <oskavel/MyReg.h>

#include <platform/Process.h>
#include <platform/SettingsStore.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

using namespace MyLib;

namespace {

void writeText(const char* key, const char* name, const char* text) {
    // The length includes the closing zero, so a one-character text is stored as 2 bytes.
    ASSERT_EQ(g_F_RegWrite(key, kRegSz, name, reinterpret_cast<const BYTE*>(text),
                           static_cast<DWORD>(std::strlen(text) + 1)),
              kErrorSuccess);
}

DWORD sizeOf(const char* key, const char* name) {
    DWORD size = 0;
    // With no buffer the call reports the size alone. A failure gives 0, which no text from
    // writeText can have, as its zero byte counts.
    return g_F_RegGetKeyValue(key, 0, name, nullptr, &size) == kErrorSuccess ? size : 0;
}

std::vector<std::string> children(const char* key) {
    std::vector<std::string> list;
    g_S_RegQueryKey(key, list);
    // Sorted, so the comparisons don't depend on the order of listing.
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

TEST(MyLibRegistry, ReadsWithAndWithoutABufferAndTooSmallBuffers) {
    writeText("SOFTWARE\\T", "Ten", "123456789");   // 10 bytes with the zero
    const uint32_t number = 0xA1B2C3D4;
    // A closing backslash names the same key: the cases below read N without it.
    ASSERT_EQ(g_F_RegWrite("SOFTWARE\\T\\", kRegDword, "N", reinterpret_cast<const BYTE*>(&number), 4), 0);

    struct Case {
        const char* key;
        const char* name;
        DWORD bufferSize;
        long result;
        DWORD sizeOut;
    };
    // The size goes in as the room and comes out as the value's length, also when the room is too
    // small: 4 in, 10 out. A missing value or key leaves it at the 64 passed in.
    for (const Case& c : {Case {"SOFTWARE\\T", "Ten", 64, kErrorSuccess, 10},
                          Case {"SOFTWARE\\T", "Ten", 4, kErrorMoreData, 10},
                          Case {"SOFTWARE\\T", "Ten", 10, kErrorSuccess, 10},
                          Case {"SOFTWARE\\T", "Missing", 64, kErrorFileNotFound, 64},
                          Case {"SOFTWARE\\Nope", "Ten", 64, kErrorFileNotFound, 64},
                          Case {"SOFTWARE\\T", "N", 4, kErrorSuccess, 4}}) {
        SCOPED_TRACE(std::string(c.key) + " " + c.name + " " + std::to_string(c.bufferSize));
        BYTE buffer[64];
        std::memset(buffer, 0xEE, sizeof buffer);
        DWORD size = c.bufferSize;
        EXPECT_EQ(g_F_RegGetKeyValue(c.key, 0, c.name, buffer, &size), c.result);
        EXPECT_EQ(size, c.sizeOut);
        if (c.result != kErrorSuccess) {
            EXPECT_EQ(buffer[0], 0xEE);   // untouched
        }
        // The by-value form gives the same result.
        EXPECT_EQ(g_F_RegGetKeyValue(c.key, 0, c.name, buffer, c.bufferSize), c.result);
    }
    BYTE text[64];
    DWORD size = sizeof text;
    ASSERT_EQ(g_F_RegGetKeyValue("SOFTWARE\\T", 0, "Ten", text, &size), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "123456789");
    EXPECT_EQ(sizeOf("SOFTWARE\\T", "N"), 4u);
    uint32_t back = 0;
    ASSERT_EQ(g_F_RegGetKeyValue("SOFTWARE\\T", 0, "N", reinterpret_cast<BYTE*>(&back), DWORD(4)), 0);
    EXPECT_EQ(back, number);
    EXPECT_EQ(g_F_RegDelKey("SOFTWARE\\T"), 1);   // the next test counts the children of SOFTWARE
}

TEST(MyLibRegistry, DeleteValuesAndWholeTrees) {
    // A key that isn't there counts as deleted.
    EXPECT_EQ(g_F_RegDelKey("SOFTWARE\\Never"), 1);
    writeText("SOFTWARE\\Tree\\A\\B\\C", "v", "x");
    writeText("SOFTWARE\\Tree\\A", "w", "y");
    writeText("SOFTWARE\\Tree", "top", "z");
    writeText("SOFTWARE\\Keep", "k", "1");
    EXPECT_EQ(g_F_RegDelKey("SOFTWARE\\Tree"), 1);
    EXPECT_EQ(sizeOf("SOFTWARE\\Tree\\A\\B\\C", "v"), 0u);
    EXPECT_EQ(sizeOf("SOFTWARE\\Tree", "top"), 0u);
    // Holds only if no earlier test leaves a key under SOFTWARE.
    EXPECT_EQ(children("SOFTWARE"), (std::vector<std::string> {"SOFTWARE\\Keep"}));

    // A missing value is a success, a missing key is not.
    EXPECT_EQ(g_F_RegDelKeyValue("SOFTWARE\\Keep", "absent"), kErrorSuccess);
    EXPECT_EQ(g_F_RegDelKeyValue("SOFTWARE\\Nope", "k"), kErrorFileNotFound);
    EXPECT_EQ(g_F_RegDelKeyValue("SOFTWARE\\Keep", "k"), kErrorSuccess);
    EXPECT_EQ(sizeOf("SOFTWARE\\Keep", "k"), 0u);
}

TEST(MyLibRegistry, CopyNeverMergesAndCreatesKeysOnlyForValues) {
    writeText("Src\\Sub\\Deep", "d", "1");
    writeText("Src", "s", "2");
    const uint64_t q = 0x0102030405060708ull;
    ASSERT_EQ(g_F_RegWrite("Src\\Sub", kRegQword, "q", reinterpret_cast<const BYTE*>(&q), 8), 0);
    EXPECT_EQ(g_F_RegCopyKey("Src", "Dst"), 1);
    EXPECT_EQ(sizeOf("Dst\\Sub\\Deep", "d"), 2u);
    EXPECT_EQ(sizeOf("Dst\\Sub", "q"), 8u);
    EXPECT_EQ(sizeOf("Dst", "s"), 2u);

    writeText("Other", "o", "other");
    EXPECT_EQ(g_F_RegCopyKey("Src", "Other"), 0);   // an existing target is left alone
    EXPECT_EQ(children("Other"), std::vector<std::string> {});
    EXPECT_EQ(sizeOf("Other", "s"), 0u);

    EXPECT_EQ(g_F_RegCopyKey("Missing", "Fresh"), 0);
    EXPECT_EQ(g_F_RegCopyKey("Src", "Src\\Sub\\Inside"), 0);   // would copy into itself
    // Key names ignore case here, so this target also lies inside Src.
    EXPECT_EQ(g_F_RegCopyKey("Src", "src\\New"), 0);
    EXPECT_EQ(children("Src\\Sub"), (std::vector<std::string> {"Src\\Sub\\Deep"}));
}

TEST(MyLibRegistry, CopyOfAKeyWithOnlyEmptySubKeysCreatesNothing) {
    writeText("Hollow\\Empty", "gone", "1");
    // Writing a value and deleting it again is how the test gets a key with no values in it.
    ASSERT_EQ(g_F_RegDelKeyValue("Hollow\\Empty", "gone"), kErrorSuccess);
    writeText("Hollow", "x", "1");
    ASSERT_EQ(g_F_RegDelKeyValue("Hollow", "x"), kErrorSuccess);
    writeText("Hollow2\\Empty", "v", "1");
    // The value sits one level down, and that is enough for the copy to succeed.
    EXPECT_EQ(g_F_RegCopyKey("Hollow2", "Target"), 1);
    EXPECT_EQ(children("Target"), (std::vector<std::string> {"Target\\Empty"}));
    // A source holding no value anywhere is not a key to copy at all.
    EXPECT_EQ(g_F_RegCopyKey("Hollow", "Target2"), 0);
    EXPECT_EQ(children("Target2"), std::vector<std::string> {});
}

TEST(MyLibRegistry, QueryListsTheGivenPathAndEachChild) {
    // "key" gets no value itself. B is listed because of Deeper, which stays out of the list, as
    // that goes only one level down.
    writeText("key\\A", "v", "1");
    writeText("key\\B\\Deeper", "v", "1");
    EXPECT_EQ(children("key"), (std::vector<std::string> {"key\\A", "key\\B"}));
    EXPECT_EQ(children("nothing"), std::vector<std::string> {});
}

TEST(MyLibRegistry, WritesThatCannotReachTheFileAreFailures) {
    // Makes sure the settings file exists, or removing it below would fail.
    writeText("RO", "v", "1");
    const QString file = dud::platform::SettingsStore("PlayerRegistry").fileName();
    // A folder where the file belongs cannot be written by anyone, the superuser included.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    const BYTE data[2] = {'x', 0};
    EXPECT_EQ(g_F_RegWrite("RO", kRegSz, "w", data, 2), kErrorAccessDenied);
    ASSERT_TRUE(QDir(file).removeRecursively());
    // The same write works once the folder is gone, so the earlier failure does not stick.
    EXPECT_EQ(g_F_RegWrite("RO", kRegSz, "w", data, 2), kErrorSuccess);
}

TEST(MyLibIni, FolderAndFileBesideTheProgram) {
    INI ini;
    g_S_GetINI("x.ini", &ini);
    EXPECT_EQ(ini.m_strFolder, dud::platform::programFolder() + "/");
    EXPECT_EQ(ini.m_strFile, ini.m_strFolder + "x.ini");
    INI untouched {"a", "b"};
    // A null name leaves the record as it was.
    g_S_GetINI(nullptr, &untouched);
    EXPECT_EQ(untouched.m_strFolder, "a");
}
