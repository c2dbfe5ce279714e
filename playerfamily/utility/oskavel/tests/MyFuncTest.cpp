/*
 * Checks the free helper functions, mostly with small tables of inputs and expected results:
 * rectangles, URL and hex texts, times of day, folders, numbered texts, processes and ports. The
 * later tests work on real things, namely temporary folders, a started program and a listening
 * socket. Output buffers are often filled with a marker first, so that a call which must write
 * nothing can be told from one that does.
 */
#include <oskavel/MyFunc.h>

#include <platform/PathParts.h>
#include <platform/Process.h>
#include <testsupport/FolderTreeCases.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/WaitFor.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace MyLib;

TEST(MyLibSplitRect, RemaindersGoToTheFirstColumnsAndRows) {
    RECT cells[4] {};
    // The cells are filled row by row: cells[1] lies to the right of cells[0] and cells[2] below
    // it. The height 1081 doesn't divide by 2, so the first row gets 541 and the second 540.
    g_S_SplitRect(RECT {0, 0, 1922, 1081}, 2, 2, cells);
    for (const RECT& c : cells)
        EXPECT_EQ(c.width(), 961);
    EXPECT_EQ(cells[0].height(), 541);
    EXPECT_EQ(cells[2].height(), 540);
    EXPECT_EQ(cells[1].left, cells[0].right);
    EXPECT_EQ(cells[2].top, cells[0].bottom);
    EXPECT_EQ(cells[3].right, 1922);
    EXPECT_EQ(cells[3].bottom, 1081);

    RECT three[3] {};
    g_S_SplitRect(RECT {0, 0, 10, 10}, 1, 3, three);
    EXPECT_EQ(three[0].width(), 4);
    EXPECT_EQ(three[1].width(), 3);
    EXPECT_EQ(three[2].width(), 3);
}

// Zero or negative counts and an area without width or height leave the marker standing. The last
// call only has to return, as it has no array to write to.
TEST(MyLibSplitRect, NothingIsWrittenForBadArguments) {
    const RECT marker {7, 7, 7, 7};
    struct Case {
        RECT area;
        int rows, columns;
    };
    for (const Case& c : {Case {{0, 0, 10, 10}, 0, 2}, Case {{0, 0, 10, 10}, 2, -1},
                          Case {{0, 0, 0, 10}, 1, 1}, Case {{0, 0, 10, 0}, 1, 1}}) {
        RECT cells[4] = {marker, marker, marker, marker};
        g_S_SplitRect(c.area, c.rows, c.columns, cells);
        EXPECT_EQ(cells[0].left, 7);
    }
    g_S_SplitRect(RECT {0, 0, 10, 10}, 1, 1, nullptr);
}

TEST(MyLibUrl, EncodeKeepsOnlyLettersAndDigits) {
    struct Case {
        std::string text, encoded;
    };
    // A blank becomes %20 and not a plus sign. Letters outside ASCII are encoded byte by byte, and
    // the hex digits are upper case.
    for (const Case& c : {Case {"a b-9", "a%20b%2D9"}, Case {"A+z", "A%2Bz"}, Case {"\xC3\xA4", "%C3%A4"},
                          Case {"", ""}}) {
        EXPECT_EQ(g_F_s_EncodeURL(c.text), c.encoded);
        EXPECT_EQ(g_F_s_DecodeURL(c.encoded), c.text);
    }
}

TEST(MyLibUrl, DecodeStopsAtZeroAndNeverReadsPastTheEnd) {
    struct Case {
        std::string encoded, text;
    };
    // A broken escape gives the value of the digits before the bad one: "%4G" is byte 4, with the
    // G used up. "%zz" has none and gives 0, which ends the text before the q. A plus sign stays a
    // plus sign.
    for (const Case& c : {Case {"%41%42c", "ABc"}, Case {"a+b", "a+b"}, Case {"x%00y", "x"},
                          Case {"%4Gx", std::string("\x04x")}, Case {"ab%4", std::string("ab\x04")},
                          Case {"ab%", "ab"}, Case {"%zzq", ""}}) {
        SCOPED_TRACE(c.encoded);
        // A copy of exactly the text's length, so that a read past its end shows in the sanitizer.
        EXPECT_EQ(g_F_s_DecodeURL(std::string(c.encoded.data(), c.encoded.size())), c.text);
    }
}

TEST(MyLibHex, EncodeAndDecodeMemory) {
    const BYTE bytes[4] = {0x00, 0x1A, 0xFF, 0x7e};
    EXPECT_EQ(g_F_s_EncodeMem(bytes, 4), "001AFF7E");
    struct Case {
        const char* text;
        int count;
        std::vector<BYTE> out;
    };
    // Blanks between pairs are skipped, a single last digit writes nothing, and count limits the
    // output even when more text follows.
    for (const Case& c : {Case {"001AFF7E", 4, {0x00, 0x1A, 0xFF, 0x7E}}, Case {"00 1a ff", 3, {0x00, 0x1A, 0xFF}},
                          Case {"0A0", 3, {0x0A, 0xEE, 0xEE}}, Case {"", 2, {0xEE, 0xEE}},
                          Case {"0102", 1, {0x01, 0xEE}}}) {
        SCOPED_TRACE(c.text);
        // The 0xEE filler shows which bytes the call left alone.
        std::vector<BYTE> out(c.out.size(), 0xEE);
        g_S_DecodeMem(c.text, out.data(), c.count);
        EXPECT_EQ(out, c.out);
    }
}

TEST(MyLibTexts, RootNameLengthAndCodePages) {
    EXPECT_EQ(g_F_s_GetRootName("C:\\x"), "C:");
    EXPECT_EQ(g_F_s_GetRootName("\\\\server\\share"), "");
    EXPECT_EQ(g_F_n_CalStrSize(nullptr), 0);
    EXPECT_EQ(g_F_n_CalStrSize("abc"), 3);
    // Both directions treat the ANSI side as UTF-8, so valid text passes through unchanged.
    EXPECT_EQ(g_F_s_UTF8ToANSI("Gr\xC3\xBC\xC3\x9F"), "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(g_F_s_ANSIToUTF8("a\xFF"), "a\xEF\xBF\xBD");   // invalid: U+FFFD
    EXPECT_FALSE(g_F_b_IEIsProtectedMode());
}

TEST(MyLibDayTime, MillisecondsSinceMidnightBothWays) {
    SYSTEMTIME t {};
    t.wYear = 2024;
    t.wDay = 3;
    g_S_ChangeDayTimeType(uint64_t(13 * 3600000 + 5 * 60000 + 7 * 1000 + 89), t);
    EXPECT_EQ(t.wHour, 13);
    EXPECT_EQ(t.wMinute, 5);
    EXPECT_EQ(t.wSecond, 7);
    EXPECT_EQ(t.wMilliseconds, 89);
    // Only the time fields are written; the date set above stays. The way back ignores the date
    // too, so the same milliseconds come out.
    EXPECT_EQ(t.wYear, 2024);
    uint64_t ms = 0;
    g_S_ChangeDayTimeType(t, ms);
    EXPECT_EQ(ms, uint64_t(13 * 3600000 + 5 * 60000 + 7 * 1000 + 89));
    // Hours are not wrapped at midnight: 25 hours give hour 25.
    g_S_ChangeDayTimeType(uint64_t(25) * 3600000, t);
    EXPECT_EQ(t.wHour, 25);
}

TEST(MyLibFolders, CreateFolderTreesAsTheConsoleFamilyDoes) {
    QTemporaryDir dir;
    dud::test::checkFolderTrees(dir.path().toStdString(),
                                [](const std::string& path) { return g_F_n_CreateDirectorys(path.c_str()); });
}

TEST(MyLibFolders, CreateWithTheDotRuleAndRemoveEmptyParents) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    EXPECT_EQ(g_F_n_CreateDirectorys((base + "/a/b/c").c_str()), 1);
    struct stat st {};
    EXPECT_EQ(::stat((base + "/a/b/c").c_str(), &st), 0);
    // A last part with a dot is taken for a file name, so only the folder f is created.
    EXPECT_EQ(g_F_n_CreateDirectorys((base + "/f/file.txt").c_str()), 1);
    EXPECT_EQ(::stat((base + "/f").c_str(), &st), 0);
    EXPECT_NE(::stat((base + "/f/file.txt").c_str(), &st), 0);   // taken for a file name
    EXPECT_EQ(g_F_n_CreateDirectorys((base + "/a").c_str()), 1);   // exists
    std::ofstream(base + "/a/keep.txt") << "x";

    // Removes c and then the emptied b, and stops at a, where keep.txt lies.
    g_F_n_RemoveDirectorys((base + "/a/b/c").c_str());
    EXPECT_NE(::stat((base + "/a/b").c_str(), &st), 0);
    EXPECT_EQ(::stat((base + "/a").c_str(), &st), 0);   // holds a file
}

TEST(MyLibFolders, EnumerateFoldersNamesPathsAndTrees) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    g_F_n_CreateDirectorys((base + "/x/y").c_str());
    g_F_n_CreateDirectorys((base + "/z").c_str());
    std::ofstream(base + "/file") << "1";
    std::vector<std::string> names, paths, tree;
    g_S_EnumerateFolders(base.c_str(), names, false, false);
    // The slash at the end of the base must not lead to a double slash in the paths.
    g_S_EnumerateFolders((base + "/").c_str(), paths, false, true);
    // The tree lists full paths although the last argument is false, unlike the flat list above.
    g_S_EnumerateFolders(base.c_str(), tree, true, false);
    // The order in which a folder is read is not fixed, so the lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(names, (std::vector<std::string> {"x", "z"}));
    EXPECT_EQ(paths, (std::vector<std::string> {base + "/x", base + "/z"}));
    ASSERT_EQ(tree.size(), 3u);
    const auto x = std::find(tree.begin(), tree.end(), base + "/x");
    ASSERT_NE(x, tree.end());
    EXPECT_EQ(*(x + 1), base + "/x/y");   // each folder before its own sub folders
    std::vector<std::string> none;
    g_S_EnumerateFolders("", none, true, true);
    EXPECT_TRUE(none.empty());

    std::vector<std::string> files;
    g_S_EnumerateFiles(base.c_str(), "*", files, false);
    EXPECT_EQ(files, (std::vector<std::string> {base + "/file"}));
}

TEST(MyLibLanguageFile, NumberedTextsAreFoundWithoutRegardToTheFileNamesCase) {
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    // Besides two good entries the file has a comment, a number with a letter in it, a line
    // without a number and a number without text. The mixed line ends show that a carriage return
    // doesn't become part of a text.
    std::ofstream(base + "/Lang_Eng.dll", std::ios::binary)
        << "# header\r\n2101\tPlay\r\n2146\tLong text here\n21x\tbad\n\tnone\n3000\t\n";
    char buffer[64];
    struct Case {
        int id, size;
        const char* file;
        int result;
        const char* text;
    };
    const std::string lower = base + "/lang_eng.DLL";
    // The size counts the closing zero, so 5 cuts the text to "Long". Number 3000 exists with an
    // empty text and gives 0, just like a missing one.
    for (const Case& c : {Case {2101, 64, lower.c_str(), 4, "Play"}, Case {2146, 5, lower.c_str(), 4, "Long"},
                          Case {9999, 64, lower.c_str(), 0, "-"}, Case {3000, 64, lower.c_str(), 0, "-"},
                          Case {2101, 0, lower.c_str(), 0, "-"}, Case {2101, 64, "", 0, "-"},
                          Case {2101, 64, "/no/such/Lang_Eng.dll", 0, "-"}}) {
        SCOPED_TRACE(c.id);
        std::strcpy(buffer, "-");
        EXPECT_EQ(g_F_n_LoadDllString(c.id, buffer, c.size, c.file), c.result);
        if (c.result > 0) {
            EXPECT_STREQ(buffer, c.text);
        }
    }
    EXPECT_EQ(g_F_n_LoadDllString(2101, nullptr, 10, lower.c_str()), 0);
}

TEST(MyLibLanguageFile, ABareNameIsTheFileBesideTheProgramNotInTheWorkingFolder) {
    // A name of this process alone, beside the test program and in the working folder.
    const std::string name = "lang_here" + std::to_string(::getpid()) + ".dll";
    const std::string beside = dud::platform::programFolder() + "/" + name;
    std::ofstream(beside, std::ios::binary) << "2510\tBeside\n";
    QTemporaryDir work;
    std::ofstream(work.path().toStdString() + "/" + name, std::ios::binary) << "2510\tWorking\n2511\tOnly here\n";
    char before[PATH_MAX] = {};
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // No check stands between this and the change back, so the test can't end early and leave the
    // program in a folder that is about to be deleted.
    ASSERT_EQ(::chdir(work.path().toLocal8Bit().constData()), 0);
    char buffer[64] = {};
    const int found = g_F_n_LoadDllString(2510, buffer, sizeof buffer, name.c_str());
    // Number 2511 stands only in the working folder's file, so 0 shows that this file isn't tried
    // as a second choice. The second half of the buffer is used to keep the first result.
    const int missing = g_F_n_LoadDllString(2511, buffer + 32, 32, name.c_str());
    // A path with a folder is taken as given.
    char relative[64] = {};
    const int given = g_F_n_LoadDllString(2510, relative, sizeof relative, ("./" + name).c_str());
    ASSERT_EQ(::chdir(before), 0);
    // This file lies outside the temporary folder, so it has to be removed by hand.
    std::remove(beside.c_str());
    EXPECT_EQ(found, 6);
    EXPECT_STREQ(buffer, "Beside");
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(given, 7);
    EXPECT_STREQ(relative, "Working");
}

TEST(MyLibProcesses, FoundWithoutRegardToCaseAndEndedByNameNeverTheCaller) {
    QTemporaryDir dir;
    // A copy of sleep under a name of its own, so that searching and ending by name meet only the
    // process started here.
    const std::string program = dir.path().toStdString() + "/MyLibSleeper";
    ASSERT_TRUE(QFile::copy("/bin/sleep", QString::fromStdString(program)));
    const auto started = dud::platform::startProgram(program, {"30"}, "", false);
    ASSERT_TRUE(started.started);
    std::vector<uint32_t> ids;
    ASSERT_TRUE(dud::test::waitFor([&] {
        g_S_FindProc("mylibSLEEPER", ids, 0);
        return ids.size() == 1;
    }, 5000));
    EXPECT_EQ(ids[0], static_cast<uint32_t>(started.pid));
    // The last argument is a process id to leave out, here the only match.
    g_S_FindProc("MyLibSleeper", ids, ids[0]);
    EXPECT_TRUE(ids.empty());

    EXPECT_EQ(g_F_n_FindSameExe(), 0u);   // no second instance of this test program
    EXPECT_TRUE(g_F_b_CloseProc(dud::platform::fileNameOf(dud::platform::programPath())));   // the caller is not touched

    // Ends the program long before its 30 seconds are over, again without regard to case.
    EXPECT_TRUE(g_F_b_CloseProc("MYLIBSLEEPER"));
    EXPECT_TRUE(dud::platform::waitForExit(started.pid, 60000));
    EXPECT_TRUE(g_F_b_CloseProc("MyLibSleeper"));   // none left
}

TEST(MyLibNetwork, CheckPortAndMacAddressForm) {
    EXPECT_FALSE(g_F_b_CheckPort(-1));
    // A port held by a loopback listener is not free.
    const dud::test::LoopbackListener listener(1);
    ASSERT_NE(listener.port(), 0);
    EXPECT_FALSE(g_F_b_CheckPort(listener.port()));
    // A socket forced shut is closed and forgotten (here a second descriptor of the listener's).
    int held = ::dup(listener.fd());
    ASSERT_GE(held, 0);
    g_S_ForceCloseSocket(held);
    // The variable is taken by reference and set to -1, so the closed number can't be used again
    // by mistake.
    EXPECT_EQ(held, -1);

    const std::string mac = g_F_s_GetMacAddress();
    // A machine may have no address to report, so an empty text is accepted. Otherwise the form is
    // six upper-case hex pairs with five colons, 17 characters.
    if (!mac.empty()) {
        EXPECT_EQ(mac.size(), 17u);
        for (size_t i = 2; i < mac.size(); i += 3)
            EXPECT_EQ(mac[i], ':');
        EXPECT_EQ(mac.find_first_of("abcdef"), std::string::npos);
    }
}
