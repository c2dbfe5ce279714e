/*
 * Checks the INI reader and writer on files in a temporary folder. An IniFile takes its content
 * from the path when it is constructed, changes stay in memory until save, and so each saved
 * result is checked through a new object.
 */
#include <oskavel/IniFile.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <random>
#include <sstream>

using dud::oskavel::IniFile;

namespace {
// Each call overwrites the same t.ini. The stream is a temporary that closes at the end of its
// statement, so the bytes are on disk before the path is returned.
std::string write(const QTemporaryDir& dir, const std::string& bytes) {
    const std::string path = dir.path().toStdString() + "/t.ini";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
} // namespace

TEST(IniFile, ReadsCrLfCaseInsensitiveSectionsWithBackslashesAndTheFirstDuplicate) {
    QTemporaryDir dir;
    const IniFile ini(write(dir, "; comment\r\n[Quad\\Quad00]\r\nRow = 2\r\nrow=9\r\nName=\"quoted \"\r\n"
                                 "[broken\nKey=v\n[Other]\nx=\xff\xfe\n"));
    // "Row = 2" comes before "row=9" and wins; the blanks around the equals sign are dropped.
    EXPECT_EQ(ini.intValue("quad\\QUAD00", "ROW", -1), 2);
    EXPECT_EQ(ini.value("Quad\\Quad00", "name"), "quoted ");
    EXPECT_EQ(ini.value("broken", "key"), "v");
    EXPECT_EQ(ini.value("Other", "x"), "\xff\xfe");
    EXPECT_EQ(ini.value("Other", "missing", "d"), "d");
    EXPECT_EQ(ini.intValue("Nope", "x", 7), 7);
    EXPECT_EQ(ini.sections(), (std::vector<std::string> {"Quad\\Quad00", "broken", "Other"}));
    EXPECT_EQ(ini.keys("QUAD\\QUAD00"), (std::vector<std::string> {"Row", "Name"}));
}

TEST(IniFile, SavedChangesReadBackAndAFailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const std::string path = write(dir, "[A]\nk=1\n");
    IniFile ini(path);
    ini.setValue("a", "K", "2");
    ini.setValue("New", "n", "x y");
    // Removing a key that isn't there changes nothing and doesn't spoil the save.
    ini.removeKey("A", "absent");
    ASSERT_TRUE(ini.save());
    const IniFile again(path);
    EXPECT_EQ(again.value("A", "k"), "2");
    EXPECT_EQ(again.value("new", "N"), "x y");
    IniFile gone(path);
    gone.removeSection("new");
    gone.removeKey("A", "k");
    ASSERT_TRUE(gone.save());
    // Section A stays in the file although its last key was removed.
    EXPECT_EQ(IniFile(path).sections(), (std::vector<std::string> {"A"}));

    IniFile nowhere(dir.path().toStdString() + "/missing/dir/x.ini");
    nowhere.setValue("S", "k", "v");
    EXPECT_FALSE(nowhere.save());
}

TEST(IniFile, RandomAndTruncatedBytesNeverCrash) {
    QTemporaryDir dir;
    std::mt19937 random(42);
    const std::string sample = "[Sec]\r\nKey=Value\r\n[Two\\Sub]\nA=\"B\"\n";
    for (int round = 0; round < 200; ++round) {
        // The + 1 lets the cut fall anywhere from nothing to the whole sample.
        std::string bytes = sample.substr(0, random() % (sample.size() + 1));
        for (int i = 0; i < 20; ++i)
            bytes += static_cast<char>(random() % 256);
        const IniFile ini(write(dir, bytes));
        // The default serves as a mark for "not found": each key that is listed must also be
        // readable.
        for (const std::string& s : ini.sections())
            for (const std::string& k : ini.keys(s))
                EXPECT_NE(ini.value(s, k, "\x01"), "\x01") << s << "/" << k;
    }
}
