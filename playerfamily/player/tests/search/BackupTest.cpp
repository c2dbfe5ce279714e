/*
 * Runs the backup job on small recording trees built in a runtime folder and compares the
 * destination with the source. The fixture lays out two roots, a device folder for the source
 * database and a destination. A test records, may write database rows, prepares a job and then
 * runs it with a flag that the job polls for cancellation. To stop or fail a run at a chosen copy,
 * a test puts CopyHook in place of the job's copy function. The hook's state is static, so it is
 * reset before each test and the function is taken out again afterwards.
 */
#include "CPBBackup.h"

#include <drumlet/CLoadDataByFile.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/IniFile.h>
#include <oskavel/MyFunc.h>
#include <recfixture/RecFixture.h>
#include <sarnoth/ShareRecords.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace dud::test {
namespace {

using dud::player::CopyResult;

constexpr uint64_t kStart = 1714557600000ull; // 2024-05-01 10:00:00 UTC

// Folders are listed as well as files, so an empty result means that not even an empty folder was
// left behind. A missing folder also gives an empty list. The result is sorted because directory
// iteration has no fixed order.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        out.push_back(fs::relative(entry.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The test's copy: counts copies, clears the flag after a given number, fails a chosen file.
struct CopyHook {
    // The hook is installed as a plain function, which has no object to keep state in, so its
    // settings are static and survive from one test to the next until reset() is called.
    static inline std::atomic<int> calls {0};
    // The counter only grows from 1, so -1 is never reached and no stop happens.
    static inline int stopAfter = -1;
    static inline std::atomic<bool>* keepGoing = nullptr;
    static inline std::string failName;
    // A missing source returns before the counter and is not counted, a chosen name fails, and
    // anything else is really copied. calls is therefore the number of successful copies.
    static CopyResult copy(const std::string& from, const std::string& to, std::string& error) {
        if (!fs::is_regular_file(from))
            return CopyResult::Missing;
        if (!failName.empty() && fs::path(to).filename() == failName) {
            error = "No space left on device";
            // A half-written target is left on purpose, as on a full disk, so that the job has a
            // partial file to remove.
            std::ofstream(to) << "partial";
            return CopyResult::Failed;
        }
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        // The flag is cleared after the copy has succeeded. With stopAfter at 3 the third file is
        // complete, and the job notices the stop at its next look at the flag.
        if (++calls == stopAfter && keepGoing)
            *keepGoing = false;
        return CopyResult::Copied;
    }
    static void reset() {
        calls = 0;
        stopAfter = -1;
        keepGoing = nullptr;
        failName.clear();
    }
};

// The job is handed the addresses of sys, roots and item, so they are members and stay alive for
// as long as a test's job does.
class Backup : public testing::Test {
protected:
    void SetUp() override {
        // The case's runtime folder, short whatever TMPDIR is: the copy's flattened paths, which
        // hold the source's path once more, stay within a record's name.
        base = dud::test::runtimeFolder() + "/dud_backup";
        // The folder has a fixed name, so what an aborted earlier run left there is cleared first.
        fs::remove_all(base);
        rootA = base + "/src/a/rec";
        rootB = base + "/src/b/rec";
        device = base + "/src/device";
        dest = base + "/dest";
        for (const auto& f : {rootA, rootB, device, dest})
            fs::create_directories(f);
        roots = {rootA, rootB};
        sys = MyLib::SYS_INFO_S {};
        // The colon and the slash cannot stay in a folder name. Together with device number 42
        // this gives the backup folder Desk_1_x_42 used throughout the tests.
        std::strcpy(sys.HostName, "Desk:1/x");
        sys.DeviceId = 42;
        sys.TimeZone.Bias = -60;
        CopyHook::reset();
    }
    void TearDown() override {
        // The copy function is set for the whole process. Left in place, the hook would also serve
        // tests that expect the real copy.
        dud::player::setBackupCopyFunction(nullptr);
        fs::remove_all(base);
    }

    // Channel 0 on root A, channel 1 on root B, in range; channel 2 on root A far before it.
    void record() {
        {
            RecFixture fixture({rootA});
            VideoPlan p;
            p.startMs = kStart;
            p.seconds = 3;
            fixture.writeVideo(p);
            p.channel = 2;
            // Five hours earlier lies far outside the minute on either side that prepare() asks
            // for, although the file shares a root with channel 0.
            p.startMs = kStart - 5 * 3600 * 1000ull;
            fixture.writeVideo(p);
        }
        RecFixture fixture({rootB});
        VideoPlan p;
        p.channel = 1;
        p.startMs = kStart + 1000;
        p.seconds = 3;
        fixture.writeVideo(p);
    }
    // A source "file.db" in the device folder listing the given names.
    void writeDb(const std::vector<std::pair<std::string, int>>& rows) {
        // The rows are written in the given order. Every one spans the three seconds from kStart,
        // whatever file it names, so the time range never rules a row out.
        MyLib::CRecordDB db;
        db.m_S_Open((device + "/file.db").c_str(), true);
        SYSTEMTIME s, e;
        MyLib::g_S_ChangeTimeType(kStart, s, nullptr);
        MyLib::g_S_ChangeTimeType(kStart + 3000, e, nullptr);
        for (const auto& [name, channel] : rows)
            db.m_S_AddRecord(name.c_str(), static_cast<uint16_t>(channel), s, e, 1);
        db.m_S_Close();
    }
    // The default range is kStart plus and minus 60 seconds, which takes in channels 0 and 1 and
    // leaves out channel 2. file.db need not exist: tests that never call writeDb() prepare
    // successfully too.
    bool prepare(MyLib::CPBBackup& job, uint64_t start = kStart - 60000, uint64_t end = kStart + 60000) {
        const std::string cams(64, '1');
        dbPath = device + "/file.db";
        return job.m_F_b_Prepare(dest.c_str(), start, end, "11111", cams.c_str(), &sys, &roots, dbPath.c_str(),
                                 &item);
    }
    // The expected paths use the same flattening as the job. The rule itself is pinned by the
    // BackupNames test with literal results.
    std::string flat(const std::string& root) { return dud::player::flattenRoot(root); }

    std::string base, rootA, rootB, device, dest, dbPath;
    std::vector<std::string> roots;
    MyLib::SYS_INFO_S sys;
    dud::player::SharedText item;
};

// A colon followed by a backslash gives a single underscore, so D:\Rec becomes D_Rec. What follows
// /mnt/partRec/ stands alone, but /mnt/partRec itself has nothing after it and is flattened like
// other paths.
TEST(BackupNames, RootsFlattenToOneFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\Rec", "D_Rec"},
        {"/mnt/partRec/ch", "ch"},
        {"/data/rec", "_data_rec"},
        {"E:\\a\\b", "E_a_b"},
        {"/mnt/partRec", "_mnt_partRec"},
    };
    for (const auto& [root, want] : cases)
        EXPECT_EQ(dud::player::flattenRoot(root), want) << root;
}

TEST(BackupNames, HostNamesBecomeSafeFolderNames) {
    // The names are std::string because one holds a zero byte, and its length of 5 must be given
    // or the literal would end at "ab". The rows cover a cut at the zero byte, leading dots, the
    // fallback to "host" when nothing remains, and the limit of 64 characters.
    const std::pair<std::string, std::string> cases[] = {
        {"Desk", "Desk"},
        {"a/b\\c:d", "a_b_c_d"},
        {"..hidden", "hidden"},
        {"..", "host"},
        {"", "host"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string(100, 'x'), std::string(64, 'x')},
    };
    for (const auto& [name, want] : cases)
        EXPECT_EQ(dud::player::safeHostName(name), want) << name;
}

TEST_F(Backup, CopiesRangeOfBothRootsAndTheDatabaseAndPlaysFromTheCopy) {
    record();
    const auto chA0 = filesWithExtension(rootA, ".img");
    ASSERT_EQ(chA0.size(), 2u); // channels 0 and 2
    std::string ch0File;
    // Root A holds two recordings, and the one of channel 0 is told apart by the channel folder in
    // its path.
    for (const auto& f : chA0)
        if (f.find("CH000") != std::string::npos)
            ch0File = f;
    ASSERT_FALSE(ch0File.empty());
    // The source row holds the absolute path. The copy's row is compared with a relative one
    // further down.
    writeDb({{ch0File, 0}});

    MyLib::CPBBackup job;
    ASSERT_TRUE(prepare(job));
    std::atomic<bool> keepGoing {true};
    ASSERT_TRUE(job.m_F_b_Run(&keepGoing)) << job.m_F_s_GetReport();
    const std::string folder = dest + "/Desk_1_x_42";
    EXPECT_EQ(job.m_F_s_GetBackupFolder(), folder);

    // backup.ini holds the zone as 344 hexadecimal digits.
    const std::string info = dud::oskavel::IniFile(folder + "/backup.ini").value("TimeZone", "Info");
    // Two digits per byte make 172 bytes, the size of a TIME_ZONE_INFORMATION.
    ASSERT_EQ(info.size(), 344u);
    // The zone begins with its Bias of -60, which is FFFFFFC4 as a 32-bit number and C4FFFFFF when
    // written low byte first.
    EXPECT_EQ(info.substr(0, 8), "C4FFFFFF");

    // Every data and index file in range, byte for byte, below the flattened root; channel 2 is
    // out of range and leaves nothing.
    int copied = 0;
    for (const auto& [root, channel] : {std::pair{rootA, std::string("CH000")}, {rootB, std::string("CH001")}}) {
        for (const std::string ext : {".img", ".dat"})
            for (const auto& src : filesWithExtension(root, ext)) {
                // The part of src after the root begins with its slash, so it can be appended
                // directly to the flattened root.
                const std::string target = folder + "/" + flat(root) + src.substr(root.size());
                if (src.find(channel) == std::string::npos) {
                    EXPECT_FALSE(fs::exists(target)) << target;
                    continue;
                }
                ASSERT_TRUE(fs::exists(target)) << target;
                EXPECT_EQ(readFileBytes(target), readFileBytes(src)) << target;
                ++copied;
            }
    }
    // Two channels with one .img and one .dat each make 4. The count also keeps the loops above
    // from passing on empty file lists.
    EXPECT_EQ(copied, 4);
    for (const auto& f : filesBelow(folder)) {
        EXPECT_EQ(f.find("CH002"), std::string::npos) << f;
        EXPECT_EQ(f.find(".index"), std::string::npos) << f;
    }
    EXPECT_FALSE(fs::exists(folder + "/fileNew.db"));
    for (const auto& f : filesBelow(dest))
        EXPECT_NE(fs::path(f).extension(), ".tmp") << f;

    // The database row names the copy relative to the backup folder, in the stored form.
    MyLib::CRecordDB db;
    db.m_S_Open((folder + "/file.db").c_str(), false);
    ASSERT_TRUE(db.m_F_b_IsOpen());
    db.m_S_GetAllRecord();
    ASSERT_EQ(db.m_F_r_GetRecordList().size(), 1u);
    // The stored form begins with a separator and uses backslashes: /root/day/file becomes
    // \root\day\file, where root is the flattened name.
    std::string want = "/" + flat(rootA) + ch0File.substr(rootA.size());
    std::replace(want.begin(), want.end(), '/', '\\');
    EXPECT_EQ(db.m_F_r_GetRecordList()[0].szName, want);
    db.m_S_Close();
    // The last name tried is the text companion's index (missing ones are tried too).
    EXPECT_EQ(item.get(), "T" + fs::path(ch0File).replace_extension(".dat").filename().string().substr(1));

    // The copy plays from another place: move the destination, read its periods through the loader.
    const std::string moved = base + "/elsewhere";
    // After the move nothing exists at the old place, so a path that still pointed there could not
    // be read.
    fs::rename(dest, moved);
    const std::string movedFolder = moved + "/Desk_1_x_42";
    std::vector<std::string> copyRoots {movedFolder + "/" + flat(rootA), movedFolder + "/" + flat(rootB)};
    const std::string copyDb = movedFolder + "/file.db";
    // The prefix has no slash at its end because the stored names begin with a separator of their
    // own.
    const std::string prefix = movedFolder;
    MyDef::st_PB_PathInfo path {&copyRoots, copyDb.c_str(), prefix.c_str()};
    // The search structure takes a pointer into this string, so the string is not const and must
    // outlive the loop.
    std::string mask = "11111";
    std::set<int> channels;
    // Channel 2 is asked for as well. It was out of range and must come back without periods.
    for (int ch : {0, 1, 2}) {
        MyLib::CLoadDataByFile loader;
        loader.m_S_SetPathInfo(&path);
        MyDef::st_PB_SearchInfo search {kStart - 60000, kStart + 60000, mask.data(), ch};
        std::list<RPBDef::struct_REC_INFO> periods;
        loader.m_S_LoadOnlyVideoProfile(&search, periods);
        if (!periods.empty())
            channels.insert(ch);
    }
    EXPECT_EQ(channels, (std::set<int> {0, 1}));
}

TEST_F(Backup, PlayerCopyNamesTheBackupFolder) {
    // A made-up package of one program and one library in a subfolder stands for the player, so
    // the test does not depend on what lies beside the test program.
    const std::string package = base + "/package";
    fs::create_directories(package + "/lib");
    std::ofstream(package + "/Player") << "program";
    std::ofstream(package + "/lib/libx.so") << "library";
    MyLib::CPBBackup job;
    job.m_S_SetPackageFolder(package);
    ASSERT_TRUE(prepare(job));
    std::atomic<bool> keepGoing {true};
    ASSERT_TRUE(job.m_F_b_Run(&keepGoing));
    // The player is copied after the run and goes beside the backup folder, not into it. Lang.ini
    // then has to name that folder.
    ASSERT_TRUE(job.m_F_b_CopyPlayer("lang_ger.dll"));
    EXPECT_EQ(readFileBytes(dest + "/lib/libx.so"), readFileBytes(package + "/lib/libx.so"));
    dud::oskavel::IniFile lang(dest + "/Lang.ini");
    EXPECT_EQ(lang.value("Player", "Device"), "Desk_1_x_42");
    // Nothing recorded in range: the backup folder holds only backup.ini.
    EXPECT_EQ(filesBelow(dest + "/Desk_1_x_42"), std::vector<std::string> {"backup.ini"});
}

// A stop at every check point (before a catalogue, a data file, a database row) leaves nothing.
TEST_F(Backup, StopAtAnyPointLeavesNothing) {
    record();
    writeDb({{filesWithExtension(rootA + "/", ".img")[0], 0}});
    dud::player::setBackupCopyFunction(&CopyHook::copy);
    int total = 0;
    size_t fullCount = 0;
    {
        // An undisturbed run through the hook comes first. It gives the number of copies to stop
        // at and the size of a complete backup.
        MyLib::CPBBackup job;
        ASSERT_TRUE(prepare(job));
        std::atomic<bool> keepGoing {true};
        ASSERT_TRUE(job.m_F_b_Run(&keepGoing));
        total = CopyHook::calls;
        fullCount = filesBelow(dest).size();
        fs::remove_all(dest);
        fs::create_directories(dest);
    }
    // Two recordings make four files and the database row two more. A total above 6 shows that the
    // catalogues go through the hook as well and are covered by the stops.
    ASSERT_GT(total, 6);
    int stopped = 0;
    for (int n = 1; n <= total; ++n) {
        // reset() comes before the new settings because it would clear them, and the counter must
        // start from zero in each round for n to mean the nth copy.
        CopyHook::reset();
        std::atomic<bool> keepGoing {true};
        CopyHook::stopAfter = n;
        CopyHook::keepGoing = &keepGoing;
        MyLib::CPBBackup job;
        ASSERT_TRUE(prepare(job));
        const bool ok = job.m_F_b_Run(&keepGoing);
        if (!ok) {
            ++stopped;
            // The report has to say that the run was cancelled, so a run that failed for another
            // reason does not count as a stop.
            EXPECT_NE(job.m_F_s_GetReport().find("cancelled"), std::string::npos) << n;
            EXPECT_EQ(filesBelow(dest), std::vector<std::string> {}) << "stopped after copy " << n;
        } else {
            // Only the copies of the last row come after the last check: then the backup is whole.
            EXPECT_EQ(filesBelow(dest).size(), fullCount) << n;
        }
        // The next round needs an empty destination, otherwise a leftover of this one would be
        // blamed on it.
        fs::remove_all(dest);
        fs::create_directories(dest);
    }
    // With a total of 8, stops after copies 1 to 6 cancel the run, while those after 7 and 8 come
    // too late and the run succeeds.
    EXPECT_EQ(stopped, total - 2); // the last row's data and index file
}

TEST_F(Backup, WriteFailureUndoesAllAndNamesTheFile) {
    record();
    // The hook compares names without folders. That is enough here, because channel 1 is recorded
    // only on root B.
    const std::string victim = fs::path(filesWithExtension(rootB, ".img")[0]).replace_extension(".dat").filename();
    dud::player::setBackupCopyFunction(&CopyHook::copy);
    CopyHook::failName = victim;
    MyLib::CPBBackup job;
    ASSERT_TRUE(prepare(job));
    std::atomic<bool> keepGoing {true};
    EXPECT_FALSE(job.m_F_b_Run(&keepGoing));
    EXPECT_NE(job.m_F_s_GetReport().find(victim), std::string::npos) << job.m_F_s_GetReport();
    // This text comes from the hook's error argument, so the cause of a failed copy must reach the
    // report along with the name.
    EXPECT_NE(job.m_F_s_GetReport().find("No space left"), std::string::npos);
    EXPECT_EQ(filesBelow(dest), std::vector<std::string> {});
}

// The destination is an ordinary file, in which no folder can be made. The failure has to show in
// the preparation, before any run, and the file must survive it.
TEST_F(Backup, UnwritableDestinationCreatesNothing) {
    const std::string file = base + "/plainfile";
    std::ofstream(file) << "x";
    MyLib::CPBBackup job;
    const std::string cams(64, '1');
    // The call is written out because prepare() always uses dest. It also passes no database path.
    EXPECT_FALSE(job.m_F_b_Prepare(file.c_str(), kStart, kStart + 1000, "11111", cams.c_str(), &sys, &roots,
                                   nullptr, &item));
    EXPECT_NE(job.m_F_s_GetReport().find("Cannot create"), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(filesBelow(dest), std::vector<std::string> {});
}

TEST_F(Backup, MissingListedFileIsSkippedAndNamed) {
    record();
    const std::string gone = filesWithExtension(rootB, ".img")[0];
    // The file is deleted after recording, so the catalogue still lists it. Unlike a failed write,
    // a missing source does not fail the run: it is named in the report and the rest is copied.
    fs::remove(gone);
    MyLib::CPBBackup job;
    ASSERT_TRUE(prepare(job));
    std::atomic<bool> keepGoing {true};
    ASSERT_TRUE(job.m_F_b_Run(&keepGoing));
    EXPECT_NE(job.m_F_s_GetReport().find(gone), std::string::npos) << job.m_F_s_GetReport();
    const std::string folder = dest + "/Desk_1_x_42/" + flat(rootA);
    EXPECT_FALSE(filesWithExtension(folder, ".img").empty());
}

TEST_F(Backup, DatabaseRowsOutsideTheRootsAreSkipped) {
    record();
    const std::string outside = base + "/other/20240501UTC/CH000/V1.img";
    fs::create_directories(fs::path(outside).parent_path());
    std::ofstream(outside) << "secret";
    const std::string good = filesWithExtension(rootA, ".img")[0];
    // The second row begins with root A's text but climbs out of it with "..", so comparing the
    // beginning alone would let it through. The third row is valid and shows that the good one is
    // kept among the bad.
    writeDb({{outside, 0}, {rootA + "/../../other/20240501UTC/CH000/V1.img", 0}, {good, 0}});
    MyLib::CPBBackup job;
    ASSERT_TRUE(prepare(job));
    std::atomic<bool> keepGoing {true};
    ASSERT_TRUE(job.m_F_b_Run(&keepGoing)) << job.m_F_s_GetReport();
    // The paths are relative to the destination, so "other" can appear in them only through a
    // copied outside row.
    for (const auto& f : filesBelow(dest))
        EXPECT_EQ(f.find("other"), std::string::npos) << f;
    MyLib::CRecordDB db;
    db.m_S_Open((dest + "/Desk_1_x_42/file.db").c_str(), false);
    ASSERT_TRUE(db.m_F_b_IsOpen());
    db.m_S_GetAllRecord();
    // Skipped rows must also be absent from the copied database, which leaves the good one.
    EXPECT_EQ(db.m_F_r_GetRecordList().size(), 1u);
    db.m_S_Close();
}

} // namespace
} // namespace dud::test
