// Recording periods, the any-recording probe, the backup listing and the player package.

#include "Bytes.h"
#include "RecordingTimes.h"

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CRecordFn.h>
#include <drumlet/RecordFormats.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/CMyRegKey.h>
#include <sarnoth/CRecFunc.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utime.h>

namespace dud::test {
namespace {

namespace fs = std::filesystem;
using namespace dud::drumlet;
using Period = RPBDef::struct_REC_INFO;
// Recordings and database rows are written into a folder of the test's own, and a loader pointed
// at it is asked for periods, for a yes or no, or for a backup listing; the answers are compared
// with times worked out from the input. The player package cases use no loader: they fill the
// settings under "Quad", run the copy and read back the Lang.ini it produces. Those settings
// outlive a case, so both package cases delete the key when they are done with it.
constexpr uint64_t kSecondHour = 1406678400000 + 7'200'000;   // 2014-07-30 02:00 UTC

// The using-declaration makes the base's index check public so that a case can call it directly;
// nothing is overridden.
class OpenLoader : public MyLib::CLoadDataByFile {
public:
    using CLoadDataByFile::m_S_ChkDatForBackupFile;
};

SYSTEMTIME utc(uint64_t ms) {
    SYSTEMTIME t;
    MyLib::g_S_ChangeTimeType(ms, t, nullptr);
    return t;
}

// Opens the database anew for one row and lets the object go at return, so no writer is still
// alive when the loader looks at the file. An end of 0 marks a recording that was never finished.
void addDbRow(const std::string& db, const std::string& name, uint16_t channel, uint64_t start, uint64_t end, int type) {
    MyLib::CRecordDB d;
    d.m_S_Open(db.c_str(), true);
    d.m_S_AddRecord(name.c_str(), channel, utc(start), utc(end), type);
}

std::vector<std::tuple<int, int, uint64_t, uint64_t>> tuples(const std::list<Period>& periods) {
    std::vector<std::tuple<int, int, uint64_t, uint64_t>> out;
    for (const Period& p : periods) {
        const uint64_t start = p.nStartTm, end = p.nEndTm;   // packed fields: copied, not bound
        out.emplace_back(p.nChannel, p.nRecordType, start, end);
    }
    return out;
}

class Periods : public testing::Test {
protected:
    // The path info holds a pointer to roots and the character pointers of db and prefix, so db
    // and prefix must not be changed while the loader is in use. A change to the contents of roots
    // does reach the loader, and AnyRecordingProbe relies on that. The folder is wiped first
    // because new rows would join those of an earlier run.
    void SetUp() override {
        root = tempDir() + "/p_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(root);
        fs::create_directories(root);
        roots = {root};
        db = root + "/file.db";
        prefix = root + "/";
        info = {&roots, db.c_str(), prefix.c_str()};
        loader.m_S_SetPathInfo(&info);
    }
    MyDef::st_PB_SearchInfo search(uint64_t start, uint64_t end, int channel) {
        return {start, end, mask.data(), channel};
    }
    // The other fields of the plan keep their defaults, which give type 1 and five frames a
    // second. The last frame therefore lies 200 ms before the full length, and that is where the
    // period ends.
    void record(int channel, uint64_t start, int seconds) {
        RecFixture fixture(roots);
        VideoPlan p;
        p.channel = channel;
        p.startMs = start;
        p.seconds = seconds;
        fixture.writeVideo(p);
    }

    std::string root, db, prefix;
    std::vector<std::string> roots;
    std::string mask = "11111";
    MyDef::st_PB_PathInfo info {};
    OpenLoader loader;
};

TEST_F(Periods, VersionedIndexSplitsAtGaps) {
    Bytes index;
    index.u16(1).text("RecordDat", 10).u8('#').u8('$');
    MyLib::st_FILE_INFO head;
    std::memcpy(&head, index.b.data(), 14);
    // The sum covers the 14 bytes written so far (2 + 10 + 1 + 1) and is appended as two more, so
    // the header takes 16 bytes. Changing one of the bytes above changes the sum too.
    index.u16(static_cast<uint16_t>(MyLib::g_F_n_CalChecksum(reinterpret_cast<const char*>(&head), 14)));
    // Entries of 16 bytes: time, offset, length. Offset 0 marks a gap, here at 3000, so one period
    // runs from 1000 to 2000 and the next from 4000 to 5000. The first entry comes twice and must
    // not yield a period of its own.
    for (auto [t, o] : {std::pair{1000, 96}, {1000, 96}, {2000, 500}, {3000, 0}, {4000, 900}, {5000, 1200}})
        index.u64(t).u32(o).u32(o ? 100 : 0);
    writeBytes(root + "/v.dat", index.b);
    writeBytes(root + "/plain.dat", Bytes().u32(96).u64(1000).u32(96).u64(1000).b);
    const Period given {9, 2, 500, 9000};
    std::list<Period> out;
    loader.m_S_ChkDatForBackupFile((root + "/v.img").c_str(), &given, out);
    EXPECT_EQ(tuples(out), (decltype(tuples(out)){{9, 2, 1000, 2000}, {9, 2, 4000, 5000}}));
    out.clear();
    loader.m_S_ChkDatForBackupFile((root + "/plain.img").c_str(), &given, out);   // not versioned: unchanged
    loader.m_S_ChkDatForBackupFile((root + "/missing.img").c_str(), &given, out);  // no index: nothing
    // One element after two calls: the plain index passes the given period through, and the
    // missing one adds nothing.
    EXPECT_EQ(tuples(out), (decltype(tuples(out)){{9, 2, 500, 9000}}));
}

// Periods from files and from the database come out as one list sorted by start, and overlapping
// ones are not merged.
TEST_F(Periods, DatabaseFirstOnEqualStartsAndEndlessRowsIgnored) {
    record(0, kSecondHour, 3);
    record(0, kSecondHour + 20'000, 2);
    addDbRow(db, "20140730UTC/CH000/VCH000x.img", 0, kSecondHour, kSecondHour + 9000, 2);
    addDbRow(db, "20140730UTC/CH000/VCH000y.img", 0, kSecondHour + 5000, kSecondHour + 25'000, 3);
    addDbRow(db, "20140730UTC/CH000/VCH000z.img", 0, kSecondHour + 1000, 0, 4);   // never finished
    auto s = search(kSecondHour - 1000, kSecondHour + 60'000, 0);
    std::list<Period> out;
    loader.m_S_LoadOnlyVideoProfile(&s, out);
    // A file's period ends at its last frame: 3 s at 200 ms a frame end at 2800, and the 2 s file
    // from 20000 ends at 21800. The type 3 row spans 5000 to 25000 and still leaves the file
    // inside it listed.
    EXPECT_EQ(tuples(out), (decltype(tuples(out)){{0, 2, kSecondHour, kSecondHour + 9000},
                                                    {0, 1, kSecondHour, kSecondHour + 2800},
                                                    {0, 3, kSecondHour + 5000, kSecondHour + 25'000},
                                                    {0, 1, kSecondHour + 20'000, kSecondHour + 21'800}}));
}

// The two halves take one source each: the first finds recordings below the roots while no
// database row exists, the second has rows but no roots.
TEST_F(Periods, AnyRecordingProbe) {
    record(7, kSecondHour, 2);
    auto all = search(kSecondHour - 1000, kSecondHour + 5000, -1);
    auto ch7 = search(kSecondHour - 1000, kSecondHour + 5000, 7);
    auto ch3 = search(kSecondHour - 1000, kSecondHour + 5000, 3);
    EXPECT_TRUE(loader.m_F_b_IsFindRecordByTimeRange(&all));
    EXPECT_TRUE(loader.m_F_b_IsFindRecordByTimeRange(&ch7));
    EXPECT_FALSE(loader.m_F_b_IsFindRecordByTimeRange(&ch3));
    EXPECT_FALSE(loader.m_F_b_IsFindRecordByTimeRange(nullptr));

    // Without catalogue hits channel -1 asks the database for every channel.
    roots.clear();
    const uint64_t now = MyLib::g_F_n_GetCurTm();
    addDbRow(db, "x/VCH012a.img", 12, now - 2000, 0, 1);   // never finished: not a hit
    auto recent = search(now - 5000, now + 5000, -1);
    EXPECT_FALSE(loader.m_F_b_IsFindRecordByTimeRange(&recent));
    addDbRow(db, "x/VCH012b.img", 12, now - 2000, now - 1000, 1);
    EXPECT_TRUE(loader.m_F_b_IsFindRecordByTimeRange(&recent));
    // A database last written before the range began is not opened at all.
    const utimbuf old {static_cast<time_t>(now / 1000 - 3600), static_cast<time_t>(now / 1000 - 3600)};
    ASSERT_EQ(::utime(db.c_str(), &old), 0);
    // The finished row that was found a moment ago is still in the file. Just the modification
    // time has moved, to an hour ago, while the range starts five seconds ago, so the answer turns
    // on that time alone.
    EXPECT_FALSE(loader.m_F_b_IsFindRecordByTimeRange(&recent));
}

// A character of the mask stands for the channel of its position, counted from 0, so "0001" keeps
// channel 3. Channel 7 lies past the end of the four characters and is left out as well.
TEST_F(Periods, BackupListingKeepsTheMaskedChannels) {
    record(3, kSecondHour, 2);
    record(7, kSecondHour, 2);
    addDbRow(db, "20140730UTC/CH003/VCH003a.img", 3, kSecondHour, kSecondHour + 1000, 1);
    addDbRow(db, "20140730UTC/CH007/VCH007a.img", 7, kSecondHour, kSecondHour + 1000, 1);
    // Channel, type and times equal those of the row to be kept, so the path leading out of the
    // root is the one reason for this row to be dropped.
    addDbRow(db, "../outside/VCH003b.img", 3, kSecondHour, kSecondHour + 1000, 1);
    const std::string copy = root + "/copy.db";
    std::vector<std::string> paths;
    auto s = search(kSecondHour - 1000, kSecondHour + 5000, -1);
    loader.m_S_GetBackupFile(&s, "0001", copy.c_str(), paths);
    ASSERT_FALSE(paths.empty());
    for (const auto& p : paths)
        EXPECT_NE(p.find("/CH003/"), std::string::npos) << p;
    MyLib::CRecordDB result;
    result.m_S_Open(copy.c_str(), false);
    result.m_S_GetAllRecord();
    ASSERT_EQ(result.m_F_r_GetRecordList().size(), 1u);
    EXPECT_EQ(result.m_F_r_GetRecordList()[0].nChannel, 3);
    EXPECT_STREQ(result.m_F_r_GetRecordList()[0].szName, "20140730UTC/CH003/VCH003a.img");
}

TEST(PlayerPackage, ListAndCopyModesWithLayouts) {
    const std::string package = tempDir() + "/pbcopy";
    writeBytes(package + "/Player", {1, 2, 3});
    writeBytes(package + "/res/a.bmp", {4, 5});
    const MyLib::CMyRegKey reg;
    reg.m_S_WriteDWORD("Quad", "count", 2);
    reg.m_S_WriteDWORD("Quad\\Quad00", "Row", 2);
    reg.m_S_WriteDWORD("Quad\\Quad00", "Col", 3);
    reg.m_S_WriteDWORD("Quad\\Quad00", "Num", 2);
    reg.m_S_WriteSZ("Quad\\Quad00", "Rect000", "0,0,1,1");
    reg.m_S_WriteDWORD("Quad\\Quad01", "Num", 1);
    reg.m_S_WriteSZ("Quad\\Quad01", "Cam", "5,6");

    const std::string listed = tempDir() + "/listed";
    std::string result;
    dud::drumlet::copyPlayerPackage(package, listed.c_str(), "Lang_en.so", &result);
    EXPECT_EQ(result, listed + "/Lang.ini");
    EXPECT_FALSE(fs::exists(listed + "/res/a.bmp"));
    const oskavel::IniFile list(result);
    EXPECT_EQ(list.value("Player", "Count"), "2");
    EXPECT_EQ(list.value("Player", "replace"), package);
    std::set<std::string> named {list.value("Player", "path0"), list.value("Player", "path1")};
    EXPECT_EQ(named, (std::set<std::string>{package + "/Player", package + "/res/a.bmp"}));
    EXPECT_EQ(list.value("Lang", "Dll"), "Lang_en.so");
    EXPECT_EQ(list.value("Quad", "count"), "2");
    EXPECT_EQ(list.value("Quad\\Quad00", "Row"), "2");
    EXPECT_EQ(list.value("Quad\\Quad00", "Col"), "3");
    EXPECT_EQ(list.value("Quad\\Quad00", "Rect000"), "0,0,1,1");
    // Num = 2 covers panes 0 and 1. Pane 1 has no setting and is written as "-1,-1", while pane 2
    // is not written at all.
    EXPECT_EQ(list.value("Quad\\Quad00", "Rect001"), "-1,-1");
    EXPECT_EQ(list.value("Quad\\Quad00", "Rect002", "none"), "none");
    EXPECT_EQ(list.value("Quad\\Quad00", "Cam"), "2");   // missing: the "Num" text again
    EXPECT_EQ(list.value("Quad\\Quad01", "Cam"), "5,6");

    const std::string copied = tempDir() + "/copied";
    dud::drumlet::copyPlayerPackage(package, copied.c_str(), "Lang_de.so", nullptr);
    EXPECT_EQ(readFileBytes(copied + "/res/a.bmp"), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(readFileBytes(copied + "/Player"), (std::vector<uint8_t>{1, 2, 3}));
    const oskavel::IniFile ini(copied + "/Lang.ini");
    EXPECT_EQ(ini.value("Player", "Count", "none"), "none");
    EXPECT_EQ(ini.value("Lang", "Dll"), "Lang_de.so");

    // No layouts: only the count of none.
    reg.m_S_DelKey("Quad");
    const std::string bare = tempDir() + "/bare";
    // The source folder does not exist, which is no error here: the list of files is simply empty.
    dud::drumlet::copyPlayerPackage(tempDir() + "/nothing", bare.c_str(), "x", &result);
    const oskavel::IniFile empty(result);
    EXPECT_EQ(empty.value("Player", "Count"), "0");
    EXPECT_EQ(empty.value("Quad", "count"), "0");
    EXPECT_TRUE(empty.sections().size() == 3u);
}

// The layout and pane counts in the settings are written outside this system: a package carries
// at most the layouts "Quad%02d" names and the panes "Rect%03d" names, a line names a count read
// beyond that, and the layout count written is the number carried. A count of 0xFFFFFFFF ends
// the copy as soon as the bound does (only the case's hang bound waits for it).
struct CountCase {
    const char* name;
    unsigned long layouts;   // in the settings
    unsigned long panes;     // of the last layout carried
    const char* countWritten;
    size_t lastPane;         // the last "Rect%03d" written
    const char* said;        // in the diagnostics; empty: none
};

// A case sets the pane count of a single layout, the last one to be carried, then looks at that
// layout and one step beyond both bounds.
TEST(PlayerPackage, CountsReadFromTheSettingsAreBounded) {
    const CountCase cases[] = {
        {"atTheBounds", 100, 1000, "100", 999, ""},
        {"oneLayoutMore", 101, 3, "100", 2, "the settings count 101 layouts; the first 100 are copied"},
        {"allBitsSet", 0xFFFFFFFFul, 0xFFFFFFFFul, "100", 999, "the settings count 4294967295 layouts"},
        {"allBitsSetPanes", 2, 0xFFFFFFFFul, "2", 999, "the settings count 4294967295 panes in Quad\\Quad01"},
    };
    // %02lu pads to two digits but does not cut: 1 gives "Quad01", 99 gives "Quad99" and 100 gives
    // "Quad100", the key that must not appear.
    const auto layoutKey = [](unsigned long n) {
        char key[32];
        std::snprintf(key, sizeof key, "Quad\\Quad%02lu", n);
        return std::string(key);
    };
    const MyLib::CMyRegKey reg;
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        reg.m_S_DelKey("Quad");
        reg.m_S_WriteDWORD("Quad", "count", c.layouts);
        // Index of the last layout carried: 101 layouts give min(101, 100) - 1 = 99, and 2 give 1.
        // A case with 0 layouts would wrap around here, so the table needs at least 1.
        const unsigned long last = std::min(c.layouts, 100ul) - 1;
        const std::string lastKey = layoutKey(last);
        reg.m_S_WriteDWORD(lastKey.c_str(), "Num", c.panes);
        const std::string folder = tempDir() + "/" + c.name;
        std::string result;
        // Google Test allows one capture of stderr at a time, and it runs until it is fetched. A
        // fatal assertion between the two calls would leave it running.
        testing::internal::CaptureStderr();
        dud::drumlet::copyPlayerPackage(tempDir() + "/nothing", folder.c_str(), "x", &result);
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        const oskavel::IniFile list(result);
        EXPECT_EQ(list.value("Quad", "count"), c.countWritten);
        // The last layout carried, with its last pane; nothing after either.
        char pane[16];
        std::snprintf(pane, sizeof pane, "Rect%03zu", c.lastPane);
        EXPECT_EQ(list.value(lastKey, pane, "none"), "-1,-1");
        std::snprintf(pane, sizeof pane, "Rect%03zu", c.lastPane + 1);
        EXPECT_EQ(list.value(lastKey, pane, "none"), "none");
        EXPECT_EQ(list.value(layoutKey(last + 1), "Row", "none"), "none");
        // Exactly 100 layouts and 1000 panes must pass without a message, so the bounds themselves
        // are still allowed.
        if (*c.said)
            EXPECT_NE(diagnostics.find(c.said), std::string::npos) << diagnostics;
        else
            EXPECT_EQ(diagnostics.find("Player package: the settings count"), std::string::npos) << diagnostics;
    }
    reg.m_S_DelKey("Quad");
}

} // namespace
} // namespace dud::test
