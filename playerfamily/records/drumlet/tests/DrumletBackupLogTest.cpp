// A backup database naming many missing files: every failure keeps its system-log entry, and the
// entries of one load are written together, so the load stays proportional to its rows.

#include "RecordingTimes.h"

#include <drumlet/CLoadDataByFile.h>
#include <drumlet/CMyFile.h>
#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <testsupport/SqliteChangeCounter.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace dud::test {
namespace {

namespace fs = std::filesystem;

std::string systemLogFile() { return dud::lumbrith::logFolder() + "SystemLog.db"; }

TEST(DrumletLogBatch, EntriesWaitForTheOutermostBatch) {
    drumlet::logEntry(7, "alone");
    const int64_t before = sqliteChangeCounter(systemLogFile());
    ASSERT_GE(before, 0);
    {
        const drumlet::LogBatch outer;
        drumlet::logEntry(11, "one");
        {
            const drumlet::LogBatch inner;
            drumlet::logEntry(11, "two");
        }
        // The inner batch's end writes nothing: the outer one holds its entries.
        EXPECT_EQ(sqliteChangeCounter(systemLogFile()), before);
        EXPECT_EQ(systemLog().size(), 1u);
        drumlet::logEntry(12, "three");
    }
    EXPECT_EQ(sqliteChangeCounter(systemLogFile()) - before, 1);
    const auto log = systemLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].strText, "one");
    EXPECT_EQ(log[2].strText, "two");
    EXPECT_EQ(log[3].strText, "three");
    EXPECT_EQ(log[3].nCode, 12);
    // A batch with no entries writes nothing; an entry outside any batch is written at once.
    { const drumlet::LogBatch empty; }
    EXPECT_EQ(sqliteChangeCounter(systemLogFile()) - before, 1);
    drumlet::logEntry(7, "after");
    EXPECT_EQ(sqliteChangeCounter(systemLogFile()) - before, 2);
}

TEST(DrumletLogBatch, ALoadOfMissingBackupFilesWritesTheirEntriesTogether) {
    const std::string root = tempDir() + "/backup";
    fs::create_directories(root);
    const std::string db = root + "/file.db";
    constexpr int kRows = 400;
    {
        MyLib::CRecordDB writer;
        writer.m_S_Open(db.c_str(), true);
        ASSERT_TRUE(writer.m_F_b_IsOpen());
        for (int i = 0; i < kRows; ++i) {
            SYSTEMTIME s, e;
            MyLib::g_S_ChangeTimeType(kFirstHour + uint64_t(i) * 1000, s, nullptr);
            MyLib::g_S_ChangeTimeType(kFirstHour + uint64_t(i) * 1000 + 900, e, nullptr);
            writer.m_S_AddRecord(("20140730UTC\\CH000\\V" + std::to_string(100000 + i) + ".img").c_str(), 0, s, e, 1);
        }
    }
    drumlet::logEntry(7, "before the load");
    const int64_t before = sqliteChangeCounter(systemLogFile());
    ASSERT_GE(before, 0);

    std::vector<std::string> roots {root};
    const std::string prefix = root + "/";
    MyDef::st_PB_PathInfo info {&roots, db.c_str(), prefix.c_str()};
    MyLib::CLoadDataByFile loader;
    loader.m_S_SetPathInfo(&info);
    std::string mask = "11111";
    MyDef::st_PB_SearchInfo search {kFirstHour - 1000, kFirstHour + uint64_t(kRows) * 1000, mask.data(), 0};
    loader.m_S_LoadIndex(&search);

    EXPECT_EQ(sqliteChangeCounter(systemLogFile()) - before, 1) << "one transaction for the load's entries";
    // Only this load's entries count (they name its folder): an earlier test of this process
    // may have logged others.
    std::set<std::string> named;
    for (const auto& entry : systemLog())
        if (entry.nCode == 11 && entry.strText.find(prefix) != std::string::npos)
            named.insert(entry.strText);
    EXPECT_EQ(named.size(), size_t(kRows)) << "each missing file keeps its entry";
    for (int i : {0, kRows / 2, kRows - 1}) {
        const std::string file = prefix + "20140730UTC/CH000/V" + std::to_string(100000 + i) + ".img";
        EXPECT_TRUE(std::any_of(named.begin(), named.end(),
                                [&](const std::string& t) { return t.find(file) != std::string::npos; }))
            << file;
    }
}

} // namespace
} // namespace dud::test
