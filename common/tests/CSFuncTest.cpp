/*
 * Checks the static helpers of CSFunc, and the reading of typed folder names, against the real
 * system: child processes, files in a temporary folder, loopback sockets, threads, and pictures
 * read back through QImage. Diagnostics go to standard error, so tests that care about them
 * capture it around the call. The process list and the temporary folder outlast a single test.
 * Tests that leave children running therefore end them by name, and those working with files keep
 * to names of their own. Waits that must run out are checked against a lower and an upper time
 * limit.
 */
#include <common/CSFunc.h>
#include <common/TypedFolder.h>

#include <platform/Tick.h>
#include <testsupport/ClosedPort.h>
#include <testsupport/FolderTreeCases.h>
#include <testsupport/LoopbackListener.h>
#include <testsupport/TestEnvironment.h>
#include <testsupport/WaitFor.h>

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using dud::platform::monotonicMs;

namespace {

std::string childProgram() {
    return dud::test::testsBinDir() + "/DudPlatformChild";
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The temporary stream is closed at the end of the statement, so the text is in the file when this
// returns. A failed open goes unreported and shows only in the caller's checks.
void writeFile(const std::string& path, const std::string& text = "x") {
    std::ofstream(path) << text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls the process list until `name` occurs `count` times, for 400 rounds of 5 ms, about 2 s.
// When time runs out it returns what it last saw, so callers have to check the size. With a count
// of 0 it waits for processes to be gone.
std::vector<uint32_t> findEventually(const std::string& name, size_t count) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 400; ++i) {
        CSFunc::s_S_FindProc(name, ids, 0);
        if (ids.size() == count)
            break;
        usleep(5000);
    }
    return ids;
}

} // namespace

// ---------------------------------------------------------------- processes

TEST(CSFuncProcess, FindsAndEndsByExactNameButNeverTheCaller) {
    ASSERT_TRUE(CSFunc::s_F_b_CreateProc(childProgram(), {"sleep"}, false, 0));
    ASSERT_TRUE(CSFunc::s_F_b_CreateProc(childProgram(), {"sleep"}, true, 0));
    const std::vector<uint32_t> ids = findEventually("DudPlatformChild", 2);
    ASSERT_EQ(ids.size(), 2u);

    // The stale 42 shows that the list is emptied even when nothing is found. The names lack the
    // last letter, lack the beginning, differ in case or are empty, so only an exact match may
    // count.
    std::vector<uint32_t> some = {42};
    for (const char* other : {"DudPlatformChil", "PlatformChild", "dudplatformchild", ""}) {
        CSFunc::s_S_FindProc(other, some, 0);
        EXPECT_TRUE(some.empty()) << other;
    }
    CSFunc::s_S_FindProc("DudPlatformChild", some, ids[0]);
    EXPECT_EQ(some, std::vector<uint32_t> {ids[1]});

    // The caller is listed like any process of its name, and ending that name spares it.
    CSFunc::s_S_FindProc("TundrelTests", some, 0);
    // Holds only while a single test program of this name runs; a second one would be listed too,
    // and then be a target of the `s_F_b_CloseProc` call below.
    EXPECT_EQ(some, std::vector<uint32_t> {uint32_t(getpid())});
    CSFunc::s_S_FindProc("TundrelTests", some, uint32_t(getpid()));
    EXPECT_TRUE(some.empty());
    EXPECT_TRUE(CSFunc::s_F_b_CloseProc("TundrelTests"));

    EXPECT_TRUE(CSFunc::s_F_b_CloseProc("DudPlatformChild"));
    EXPECT_TRUE(findEventually("DudPlatformChild", 0).empty());
    EXPECT_TRUE(CSFunc::s_F_b_CloseProc("NoSuchProgramAnywhere"));
}

TEST(CSFuncProcess, StartWaitsUpToTheGivenTimeAndFailsWhenItCannotSpawn) {
    int64_t before = monotonicMs();
    // -1 waits for the child to end, and its exit code 3 does not turn the result into a failure.
    EXPECT_TRUE(CSFunc::s_F_b_CreateProc(childProgram(), {"exit", "3"}, false, -1));
    EXPECT_LT(monotonicMs() - before, dud::test::kHangMs);

    before = monotonicMs();
    EXPECT_TRUE(CSFunc::s_F_b_CreateProc(childProgram(), {"sleep"}, false, 300));
    const int64_t took = monotonicMs() - before;
    EXPECT_GE(took, 295);   // the wait ran out and still counts as started
    EXPECT_LT(took, dud::test::kHangMs);   // the child sleeps until killed
    EXPECT_EQ(findEventually("DudPlatformChild", 1).size(), 1u);
    EXPECT_TRUE(CSFunc::s_F_b_CloseProc("DudPlatformChild"));

    EXPECT_FALSE(CSFunc::s_F_b_CreateProc(dud::test::tempDir() + "/missing-program", {}, false, 0));
    EXPECT_FALSE(CSFunc::s_F_b_CreateProc("", {}, false, 0));
    // Arguments are passed as they are, never through a shell.
    const std::string marker = dud::test::tempDir() + "/marker";
    // A shell would run `touch` as a second command and create the marker. Waiting with -1
    // matters: without it the check could come before the child had done anything.
    EXPECT_TRUE(CSFunc::s_F_b_CreateProc(childProgram(), {"exit", "0; touch " + marker}, false, -1));
    EXPECT_FALSE(exists(marker));
}

// ---------------------------------------------------------------- files and folders

TEST(CSFuncFiles, CreateFolderTreesTakingDottedLastPartsForFileNamesUnlessASlashEnds) {
    const std::string base = dud::test::tempDir() + "/trees";
    std::filesystem::create_directories(base);
    dud::test::checkFolderTrees(base, [](const std::string& path) { return CSFunc::s_F_n_CreateDirectorys(path); });
}

// A file's folders are made whatever their names; the file's own name never becomes a folder, so
// a data file named without an extension can still be written there.
TEST(CSFuncFiles, CreateParentFoldersMakesTheFoldersOfAFileAndNeverTheFile) {
    const std::string base = dud::test::tempDir() + "/parents";
    std::filesystem::create_directories(base);
    writeFile(base + "/plain");
    struct Case {
        const char* file;     // below `base`
        int result;
        const char* folder;   // there afterwards (nullptr: nothing to check)
    };
    // The rows run in order on one tree: the first makes /r/CH005, and the second and fifth then
    // find it there and still give 1.
    const Case cases[] = {
        {"/r/CH005/VCH005_20140730100000", 1, "/r/CH005"},   // a data file without an extension
        {"/r/CH005/v_fileindex.index", 1, "/r/CH005"},
        {"/Lobby 2.0/CH001/data", 1, "/Lobby 2.0/CH001"},      // dots in a folder's name
        {"/.hidden/x", 1, "/.hidden"},
        {"/r/CH005/VCH005_20140730100000", 1, "/r/CH005"},   // the folders are there already
        {"/plain/sub/file", 0, nullptr},                     // a file stands where a folder must
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(CSFunc::s_F_n_CreateParentFolders(base + c.file), c.result);
        EXPECT_FALSE(isFolder(base + c.file)) << "the file's name became a folder";
        if (c.folder) {
            EXPECT_TRUE(isFolder(base + c.folder));
        }
    }
    // The file can then be written where the folders were made.
    EXPECT_TRUE(std::ofstream(base + cases[0].file).put('x').good());
    EXPECT_EQ(CSFunc::s_F_n_CreateParentFolders("name-only"), 1);
    EXPECT_FALSE(exists("name-only"));
}

// A typed folder: "~" is the home folder, a relative name lies in the folder given, and without
// one it is not read at all.
TEST(CSFuncFiles, TypedFoldersAreReadAgainstHomeOrTheGivenFolderOnly) {
    const QString home = QDir::homePath();
    struct Case {
        QString typed;
        QString base;
        QString read;
    };
    // Blanks around the text and a trailing slash are dropped and ".." is resolved, so "~/a/../b"
    // is b in the home folder. A base matters to relative names alone: "~" and absolute paths
    // ignore it.
    const Case cases[] = {
        {"~", {}, home},
        {" ~/x2/ ", {}, home + "/x2"},
        {"~/a/../b", "/base", home + "/b"},
        {"/tmp/out/", {}, "/tmp/out"},
        {"/tmp/out", "/base", "/tmp/out"},
        {"relbk", {}, {}},
        {"~x2", {}, {}},   // another user's home is not read
        {"./relbk", {}, {}},
        {"relbk", "/base", "/base/relbk"},
        {"  ", "/base", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dud::common::readTypedFolder(c.typed, c.base), c.read) << c.typed.toStdString();
}

TEST(CSFuncFiles, RemoveFolderTreesOnlyWhileTheyAreEmpty) {
    const std::string t = dud::test::tempDir();
    ASSERT_EQ(CSFunc::s_F_n_CreateDirectorys(t + "/r/s/u"), 1);
    ASSERT_EQ(CSFunc::s_F_n_CreateDirectorys(t + "/r/keep"), 1);
    // Removal climbs from the folder given: u goes, then s, which is now empty, and r stops it
    // because it still holds keep.
    EXPECT_EQ(CSFunc::s_F_n_RemoveDirectorys(t + "/r/s/u/"), 1);
    EXPECT_FALSE(exists(t + "/r/s"));
    EXPECT_TRUE(isFolder(t + "/r/keep"));
    EXPECT_TRUE(isFolder(t));

    writeFile(t + "/r/keep/file");
    EXPECT_EQ(CSFunc::s_F_n_RemoveDirectorys(t + "/r/keep"), 1);   // the walk reaches the root
    EXPECT_TRUE(exists(t + "/r/keep/file"));
    EXPECT_EQ(CSFunc::s_F_n_RemoveDirectorys(t + "/r/keep/file"), 1);
    EXPECT_TRUE(exists(t + "/r/keep/file"));   // a file is left alone
}

TEST(CSFuncFiles, EnumerateWithWildcardsDescendsOnlyIntoMatchingFolders) {
    const std::string t = dud::test::tempDir() + "/e";
    for (const char* d : {"", "/clips", "/sub.avi", "/sub.avi/deeper"})
        ASSERT_EQ(mkdir((t + d).c_str(), 0700), 0);
    for (const char* f : {"/x.avi", "/y.AVI", "/z.txt", "/noext", "/clips/in.avi", "/sub.avi/deep.avi"})
        writeFile(t + f);
    // A link back to the top folder whose name matches: following it would search the same tree
    // again and again, so it must be listed like a file and not entered.
    symlink(t.c_str(), (t + "/loop.avi").c_str());

    struct Case { std::string folder, pattern; bool recursive; std::vector<std::string> want; };
    // The pattern applies to folders as well as files: with "*.avi" the search enters sub.avi but
    // not clips, so clips/in.avi is missing. Case does not count (y.AVI), and "*.*" also takes
    // names without a dot (noext). Folders themselves are not listed.
    const Case cases[] = {
        {t, "*.avi", true, {"/loop.avi", "/sub.avi/deep.avi", "/x.avi", "/y.AVI"}},
        {t + "/", "*.avi", false, {"/loop.avi", "/x.avi", "/y.AVI"}},
        {t, "?.txt", false, {"/z.txt"}},
        {t, "*.*", false, {"/loop.avi", "/noext", "/x.avi", "/y.AVI", "/z.txt"}},
        {t, "*", true, {"/clips/in.avi", "/loop.avi", "/noext", "/sub.avi/deep.avi", "/x.avi", "/y.AVI", "/z.txt"}},
        {"", "*", true, {}},
        {t + "/missing", "*", true, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got = {"kept"};
        CSFunc::s_S_EnumerateFiles(c.folder, c.pattern, got, c.recursive);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "kept");   // appended, not replaced
        got.erase(got.begin());
        for (std::string& g : got) {
            ASSERT_EQ(g.rfind(t, 0), 0u) << g;
            g = g.substr(t.size());
            if (g.rfind("//", 0) == 0)
                g = g.substr(1);
        }
        // Folders are read in no fixed order, so the expected lists are written in sorted order.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want) << c.pattern << " in " << c.folder;
    }
}

TEST(CSFuncFiles, FileInfoWithAndWithoutWildcards) {
    // A folder of its own: the process's folder holds other tests' ".txt" files.
    const std::string t = dud::test::tempDir() + "/fileinfo";
    std::filesystem::remove_all(t);
    std::filesystem::create_directories(t);
    writeFile(t + "/info.txt", "12345");
    stDef_FindData d;
    ASSERT_TRUE(CSFunc::s_F_b_GetFileInfo(t + "/info.txt", &d));
    EXPECT_EQ(d.fileName, "info.txt");
    EXPECT_EQ(d.size, 5u);
    EXPECT_FALSE(d.isFolder);
    // In milliseconds since 1970 this lies in 2020; a value in seconds would be near 1.7 billion
    // and fail.
    EXPECT_GT(d.lastWriteMs, 1'600'000'000'000u);
    ASSERT_TRUE(CSFunc::s_F_b_GetFileInfo(t + "/*.TXT", &d));
    EXPECT_EQ(d.fileName, "info.txt");
    ASSERT_TRUE(CSFunc::s_F_b_GetFileInfo(t, &d));
    EXPECT_TRUE(d.isFolder);
    // Without a place for the result the call still answers whether the path exists.
    EXPECT_TRUE(CSFunc::s_F_b_GetFileInfo(t + "/info.txt", nullptr));

    EXPECT_FALSE(CSFunc::s_F_b_GetFileInfo(t + "/nothing*", &d));
    EXPECT_EQ(d.fileName, "");   // cleared
    // Two failures differ: a search without a match clears the result, an empty path leaves it
    // untouched.
    d.fileName = "untouched";
    EXPECT_FALSE(CSFunc::s_F_b_GetFileInfo("", &d));
    EXPECT_EQ(d.fileName, "untouched");
}

// ---------------------------------------------------------------- texts

TEST(CSFuncText, HexadecimalTextBothWays) {
    const uint8_t bytes[] = {0x0A, 0xFF, 0x1B};
    EXPECT_EQ(CSFunc::s_F_s_ByteToHexStr(bytes, 2), "0AFF");
    EXPECT_EQ(CSFunc::s_F_s_ByteToHexStr(bytes, 3), "0AFF1B");
    EXPECT_EQ(CSFunc::s_F_s_ByteToHexStr(bytes, 0), "");
    EXPECT_EQ(CSFunc::s_F_s_ByteToHexStr(bytes, -1), "");

    struct Case { std::string text; int32_t count; std::vector<uint8_t> want; };
    // 0xEE marks bytes that were not written. In "0AF" the last digit stands alone and gives 0x0F;
    // "G11G" splits into "G1", which stops at once and gives 0, and "1G", which gives 1. `count`
    // caps the output, and so does the text's length.
    const Case cases[] = {
        {"0aff", 2, {0x0A, 0xFF, 0xEE, 0xEE}},
        {"0AF", 2, {0x0A, 0x0F, 0xEE, 0xEE}},
        {"0A", 3, {0x0A, 0xEE, 0xEE, 0xEE}},     // bytes past the text are left alone
        {"0A0B0C0D", 2, {0x0A, 0x0B, 0xEE, 0xEE}},
        {"G11G", 2, {0x00, 0x01, 0xEE, 0xEE}},   // a pair stops at the first non-digit
        {"", 4, {0xEE, 0xEE, 0xEE, 0xEE}},
        {"12", 0, {0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(4, 0xEE);
        CSFunc::s_S_HexStrToByte(c.text, out.data(), c.count);
        EXPECT_EQ(out, c.want) << c.text;
    }
}

TEST(CSFuncText, Utf8AndUtf16RoundTrip) {
    // The characters beyond ASCII take 2, 3, 3 and 4 bytes in UTF-8. The last lies above U+FFFF
    // and becomes a surrogate pair, so the UTF-16 text has 9 units.
    const std::string utf8 = "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
    const std::u16string wide = CSFunc::s_F_s_Utf8ToUnicode(utf8);
    EXPECT_EQ(wide, u"Zo\u00EB \u65E5\u672C \U0001F600");
    EXPECT_EQ(CSFunc::s_F_s_UnicodeToUtf8(wide), utf8);
    EXPECT_EQ(CSFunc::s_F_s_Utf8ToUnicode(""), u"");
}

// ---------------------------------------------------------------- grid

TEST(CSFuncGrid, CellsShareTheRemainderAmongTheFirstRowsAndColumns) {
    // Cells are filled row by row. 100 / 3 is 33 with 1 left over, so the first column is 34 wide
    // and the others 33; 50 / 2 leaves nothing.
    std::vector<RECT> cells(6);
    CSFunc::s_S_CalWndRect(2, 3, cells, RECT {0, 0, 100, 50});
    const std::vector<RECT> want = {{0, 0, 34, 25}, {34, 0, 67, 25}, {67, 0, 100, 25},
                                    {0, 25, 34, 50}, {34, 25, 67, 50}, {67, 25, 100, 50}};
    EXPECT_EQ(cells, want);

    std::vector<RECT> big(768);
    CSFunc::s_S_CalWndRect(24, 32, big, RECT {10, 20, 650, 500});
    for (size_t i = 0; i < big.size(); ++i) {
        EXPECT_EQ(big[i].width(), 20);
        EXPECT_EQ(big[i].height(), 20);
    }
    // Cell 32 is the first of the second row: 20 + 20 = 40 from the top. The last cell must end
    // exactly at the area's corner, 650 and 500.
    EXPECT_EQ(big[32], (RECT {10, 40, 30, 60}));
    EXPECT_EQ(big[767], (RECT {630, 480, 650, 500}));

    const RECT marker {1, 2, 3, 4};
    struct Bad { int32_t rows, cols; size_t cells; RECT area; };
    // No rows, negative columns, too few cells for 2 x 3, and an area of no width: each must leave
    // all cells as they were.
    for (const Bad b : {Bad {0, 3, 6, {0, 0, 100, 50}}, Bad {2, -1, 6, {0, 0, 100, 50}},
                        Bad {2, 3, 5, {0, 0, 100, 50}}, Bad {2, 3, 6, {50, 0, 50, 50}}}) {
        std::vector<RECT> v(b.cells, marker);
        CSFunc::s_S_CalWndRect(b.rows, b.cols, v, b.area);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [&](const RECT& r) { return r == marker; }));
    }
}

// ---------------------------------------------------------------- sockets and threads

namespace {
using dud::test::LoopbackListener;

const sockaddr* sa(const sockaddr_in& addr) {
    return reinterpret_cast<const sockaddr*>(&addr);
}

int tcp() {
    return socket(AF_INET, SOCK_STREAM, 0);
}
} // namespace

TEST(CSFuncSocket, ConnectSucceedsAndARefusalFailsAtOnce) {
    const LoopbackListener open;
    const sockaddr_in openAt = open.address();
    int s = tcp();
    EXPECT_TRUE(CSFunc::s_F_n_ConnectTimeOut(s, sa(openAt), sizeof openAt, dud::test::kHangMs));
    close(s);
    s = tcp();
    EXPECT_TRUE(CSFunc::s_F_n_ConnectTimeOut(s, sa(openAt), sizeof openAt, 0));
    close(s);

    const dud::test::ClosedPort closed;
    const sockaddr_in closedAt = dud::test::loopbackAddress(closed.port());
    s = tcp();
    const int64_t before = monotonicMs();
    EXPECT_FALSE(CSFunc::s_F_n_ConnectTimeOut(s, sa(closedAt), sizeof closedAt, dud::test::kPastHangMs));
    EXPECT_LT(monotonicMs() - before, dud::test::kHangMs);   // not the time-out
    close(s);
    EXPECT_FALSE(CSFunc::s_F_n_ConnectTimeOut(-1, sa(openAt), sizeof openAt, 100));
}

TEST(CSFuncSocket, ConnectGivesUpAfterTheTimeOut) {
    // A listener whose queue is full drops further attempts without an answer.
    const LoopbackListener full(0);
    const sockaddr_in fullAt = full.address();
    std::vector<int> queued;
    int s = -1;
    // How many connections the kernel takes before the queue is full is not fixed here, so up to 8
    // are tried. Accepted ones stay open in `queued`, since closing them might make room.
    for (int i = 0; i < 8; ++i) {
        s = tcp();
        const int64_t before = monotonicMs();
        const bool ok = CSFunc::s_F_n_ConnectTimeOut(s, sa(fullAt), sizeof fullAt, 300);
        if (!ok) {
            const int64_t took = monotonicMs() - before;
            EXPECT_GE(took, 295);
            EXPECT_LT(took, dud::test::kHangMs);
            break;
        }
        queued.push_back(s);
        // After the loop only a failed attempt leaves a descriptor in `s`; the others belong to
        // `queued`.
        s = -1;
    }
    EXPECT_GE(s, 0) << "every connection was accepted";
    close(s);
    for (int q : queued)
        close(q);
}

TEST(CSFuncSocket, ForceCloseResetsTheConnection) {
    const LoopbackListener l;
    const sockaddr_in at = l.address();
    int s = tcp();
    ASSERT_TRUE(CSFunc::s_F_n_ConnectTimeOut(s, sa(at), sizeof at, 2000));
    const int peer = l.accept();
    ASSERT_GE(peer, 0);
    CSFunc::s_S_ForceCloseSocket(s);
    EXPECT_EQ(s, -1);
    char c;
    // An ordinary close would end the stream and make `recv` return 0; a reset makes it fail with
    // ECONNRESET.
    EXPECT_EQ(recv(peer, &c, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
    close(peer);
    CSFunc::s_S_ForceCloseSocket(s);   // -1 stays -1
    EXPECT_EQ(s, -1);
}

TEST(CSFuncSocket, ForceCloseThreadWakesAThreadBlockedInItsSocket) {
    const LoopbackListener l;
    const sockaddr_in at = l.address();
    int s = tcp();
    ASSERT_TRUE(CSFunc::s_F_n_ConnectTimeOut(s, sa(at), sizeof at, 0));
    const int peer = l.accept();
    std::atomic<bool> returned {false};
    CThreadHandle h;
    // The thread gets its own copy of the descriptor, because `s_S_ForceCloseThread` sets `s` to
    // -1 while the thread may still run. `returned` is shared by reference and so must outlive the
    // thread.
    ASSERT_TRUE(h.m_F_b_Start([fd = s, &returned] {
        char c;
        recv(fd, &c, 1, 0);   // no data ever comes
        returned = true;
    }, "blocked"));
    testing::internal::CaptureStderr();
    const int64_t before = monotonicMs();
    // The thread does not end within 200 ms, so its socket is closed under it, which wakes `recv`.
    // The handle is given up and a diagnostic line written.
    CSFunc::s_S_ForceCloseThread(h, 200, &s);
    const int64_t took = monotonicMs() - before;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_GE(took, 195);
    EXPECT_TRUE(h.m_F_b_IsNull());
    EXPECT_EQ(s, -1);
    EXPECT_NE(err.find("TerminateThread hThread = 0x"), std::string::npos) << err;
    EXPECT_NE(err.find("TIMEOUT = 200"), std::string::npos) << err;
    // The handle is null by now, so there is nothing left to join; polling for up to 1 s gives the
    // thread time to set `returned` before it goes out of scope.
    for (int i = 0; i < 200 && !returned; ++i)
        usleep(5000);
    EXPECT_TRUE(returned);
    close(peer);

    // A thread that ends in time: its socket is closed, no diagnostic line.
    int s2 = tcp();
    ASSERT_TRUE(h.m_F_b_Start([] {}, "quick"));
    testing::internal::CaptureStderr();
    CSFunc::s_S_ForceCloseThread(h, 2000, &s2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s2, -1);
    EXPECT_TRUE(h.m_F_b_IsNull());
    CSFunc::s_S_ForceCloseThread(h, 10, nullptr);   // null handle: nothing
}

// ---------------------------------------------------------------- diagnostics

TEST(CSFuncDebug, OneLineOfAtMost1022Characters) {
    testing::internal::CaptureStderr();
    CSFunc::s_S_Debug("%s(%d) %s", "name", 12, std::string(2000, 'x').c_str());
    CSFunc::s_S_Debug("short");
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t firstEnd = err.find('\n');
    ASSERT_NE(firstEnd, std::string::npos);
    // The newline comes on top of the limit: 1022 characters stand before it, at positions 0 to
    // 1021. The cut line must still end in one, or "short" would run on from it.
    EXPECT_EQ(firstEnd, 1022u);
    EXPECT_EQ(err.substr(0, 10), "name(12) x");
    EXPECT_EQ(err.substr(firstEnd + 1), "short\n");
    EXPECT_FALSE(CSFunc::s_F_b_IEIsProtectedMode());
}

// ---------------------------------------------------------------- pictures

namespace {
// A 16 x 16 YV12 block whose top half is dark and bottom half bright (neutral chroma).
std::vector<uint8_t> yv12TopDarkBottomBright() {
    // 256 brightness bytes come first, then 64 for each of the two chroma planes, 384 in all.
    std::vector<uint8_t> p(16 * 16 * 3 / 2, 128);
    for (int row = 0; row < 16; ++row)
        std::fill_n(p.begin() + row * 16, 16, row < 8 ? 16 : 235);
    return p;
}
} // namespace

TEST(CSFuncPicture, SaveChoosesTheFormatByNameAndKeepsTheOrientation) {
    const std::string t = dud::test::tempDir();
    const std::vector<uint8_t> yv12 = yv12TopDarkBottomBright();
    BITMAPINFOHEADER h;
    h.biWidth = 16;
    // YV12 rows run from the top although this height is positive; for the packed rows of the next
    // test a positive height means bottom row first.
    h.biHeight = 16;
    h.biBitCount = 12;
    h.biCompression = FOURCC_YV12;

    struct Case { std::string name; std::string magic; };
    // Case in the extension does not matter, a name with .bmp in the middle is saved as BMP in
    // spite of its .png ending, and JPEG is the format without an extension.
    const Case cases[] = {{"/snap.PNG", "\x89PNG"}, {"/snap.jpeg", "\xFF\xD8\xFF"},
                          {"/x.bmp.png", "BM"}, {"/noextension", "\xFF\xD8\xFF"}};
    for (const Case& c : cases) {
        CSFunc::s_S_SaveImg(t + c.name, h, yv12.data());
        const std::string bytes = readFile(t + c.name);
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << c.name;
        const QImage img(QString::fromStdString(t + c.name));
        ASSERT_FALSE(img.isNull()) << c.name;
        // Rows 2 and 13 lie away from the edge at row 8, where JPEG blurs. 235 itself would fail
        // the second check, so the video range 16 to 235 must be stretched to the full one.
        EXPECT_LT(qGray(img.pixel(8, 2)), 20) << c.name;
        EXPECT_GT(qGray(img.pixel(8, 13)), 235) << c.name;
    }
}

TEST(CSFuncPicture, SavePackedRowsWithPaddingAndBothOrders) {
    const std::string t = dud::test::tempDir();
    // 5 x 2 pixels, 24-bit rows padded to 16 bytes; first row in memory is the bottom row.
    std::vector<uint8_t> bits(32, 0);
    for (int x = 0; x < 5; ++x) {
        // Each pixel is stored blue, green, red. A row has 5 * 3 = 15 bytes and one of padding; a
        // reader that ignored it would start the top row at byte 15 and mix up the colours.
        bits[x * 3 + 0] = 200;             // bottom row: blue
        bits[16 + x * 3 + 2] = uint8_t(40 * x);   // top row: red ramp
    }
    BITMAPINFOHEADER h;
    h.biWidth = 5;
    h.biHeight = 2;
    h.biBitCount = 24;
    CSFunc::s_S_SaveImg(t + "/p.bmp", h, bits.data());
    QImage img(QString::fromStdString(t + "/p.bmp"));
    ASSERT_FALSE(img.isNull());
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(img.pixel(x, 0), qRgb(40 * x, 0, 0)) << x;
        EXPECT_EQ(img.pixel(x, 1), qRgb(0, 0, 200)) << x;
    }

    // 32-bit, top-down (negative height).
    std::vector<uint8_t> bits32 = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};
    h.biWidth = 2;
    // With a negative height the first row in memory is the top one, so bytes 1, 2, 3 are pixel
    // (0, 0) and come back as red 3, green 2, blue 1.
    h.biHeight = -2;
    h.biBitCount = 32;
    CSFunc::s_S_SaveImg(t + "/q.png", h, bits32.data());
    img = QImage(QString::fromStdString(t + "/q.png"));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.pixel(0, 0), qRgb(3, 2, 1));
    EXPECT_EQ(img.pixel(1, 1), qRgb(12, 11, 10));

    // Nothing is written for a path that cannot be written or a picture that cannot be read.
    CSFunc::s_S_SaveImg(t + "/no/such/folder/x.png", h, bits32.data());
    EXPECT_FALSE(exists(t + "/no"));
    // `h` carries over from the saved picture and one field is spoiled at a time: first the bit
    // count, then, with 32 restored, the width.
    h.biBitCount = 16;
    CSFunc::s_S_SaveImg(t + "/r.png", h, bits32.data());
    EXPECT_FALSE(exists(t + "/r.png"));
    h.biBitCount = 32;
    h.biWidth = 0;
    CSFunc::s_S_SaveImg(t + "/s.png", h, bits32.data());
    EXPECT_FALSE(exists(t + "/s.png"));
    // 480 bytes are more than the 15 * 16 * 3 / 2 = 360 of such a picture, so code that did accept
    // the odd width would still have data to read.
    const std::vector<uint8_t> yv12(15 * 16 * 2, 128);
    h.biWidth = 15;   // YV12 needs even sizes
    h.biHeight = 16;
    h.biCompression = FOURCC_YV12;
    CSFunc::s_S_SaveImg(t + "/t.png", h, yv12.data());
    EXPECT_FALSE(exists(t + "/t.png"));
}
