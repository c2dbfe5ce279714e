// The database library against real SQLite files.

#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <testsupport/SqliteChangeCounter.h>
#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace dud::test {
namespace {

SYSTEMTIME at(uint64_t ms) {
    SYSTEMTIME t;
    MyLib::g_S_ChangeTimeType(ms, t, nullptr);
    return t;
}

constexpr uint64_t kT0 = 1406713877000;

// Two connections work on one file: the reader sees the rows as soon as the writer's inserts have
// committed. The writer's open also has to make the "backup" folder.
TEST(RecordDb, TwoObjectsShareOneFileAndNamesStayAsGiven) {
    const std::string path = tempDir() + "/backup/file.db";
    MyLib::CRecordDB writer;
    writer.m_S_Open(path.c_str(), true);
    ASSERT_TRUE(writer.m_F_b_IsOpen());
    // Pasted into the SQL, the quote would end the literal and the rest would run as a statement.
    // Coming back unchanged shows that the name was bound as a value.
    const char* tricky = "20140730UTC/CH001/V'); DROP TABLE records; --.img";
    writer.m_S_AddRecord(tricky, 1, at(kT0), at(kT0 + 60'000), 1);
    writer.m_S_AddRecord("b.img", 2, at(kT0 + 30'000), at(kT0 + 90'000), 2);
    writer.m_S_AddRecord("open.img", 2, at(kT0 + 100'000), at(0), 1);

    MyLib::CRecordDB reader;
    reader.m_S_Open(path.c_str(), false);
    ASSERT_TRUE(reader.m_F_b_IsOpen());
    reader.m_S_GetAllRecord();
    const auto& all = reader.m_F_r_GetRecordList();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[0].szName, tricky);
    EXPECT_EQ(all[0].nStartMs, kT0);
    // kT0 lies 51 minutes 17 seconds past a UTC hour, so the end one minute later falls in minute
    // 52.
    EXPECT_EQ(all[0].stEnd.wMinute, 52);
    EXPECT_EQ(all[2].nEndMs, 0u);   // callers skip it

    // Seconds 60 to 70: the first record ends exactly at 60, b.img runs from 30 to 90, and
    // open.img starts at 100, outside the range.
    reader.m_S_QueryRecord_PB(at(kT0 + 60'000), at(kT0 + 70'000), {1, 2}, 0xFFFF);
    EXPECT_EQ(reader.m_F_r_GetRecordList().size(), 2u);   // touching ends count
    reader.m_S_QueryRecord_PB(at(kT0), at(kT0 + 70'000), {2}, 0xFFFF);
    ASSERT_EQ(reader.m_F_r_GetRecordList().size(), 1u);
    EXPECT_STREQ(reader.m_F_r_GetRecordList()[0].szName, "b.img");
    reader.m_S_QueryRecord_PB(at(kT0), at(kT0 + 70'000), {1, 2}, 1);
    EXPECT_EQ(reader.m_F_r_GetRecordList().size(), 1u);
    // Channel 1 has one record and it ended at second 60, one second before this range.
    reader.m_S_GetFirstRecordByTimeRange(at(kT0 + 61'000), at(kT0 + 62'000), 1);
    EXPECT_TRUE(reader.m_F_r_GetRecordList().empty());
    // On channel 2, b.img covers seconds 61 to 62.
    reader.m_S_GetFirstRecordByTimeRange(at(kT0 + 61'000), at(kT0 + 62'000), 2);
    EXPECT_EQ(reader.m_F_r_GetRecordList().size(), 1u);

    reader.m_S_Close();
    EXPECT_FALSE(reader.m_F_b_IsOpen());
    EXPECT_TRUE(reader.m_F_r_GetRecordList().empty());
    // The reader has left the open set by now; the writer is still in it and is closed from
    // outside. Its destructor later finds no handle and does nothing.
    MyLib::CSQLiteDB::m_S_CloseAllDB();
    EXPECT_FALSE(writer.m_F_b_IsOpen());
}

TEST(RecordDb, AMissingDatabaseIsNotCreatedForReading) {
    const std::string path = tempDir() + "/none/file.db";
    MyLib::CRecordDB reader;
    reader.m_S_Open(path.c_str(), false);
    EXPECT_FALSE(reader.m_F_b_IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
    // A query on a closed object is allowed and leaves an empty list.
    reader.m_S_GetAllRecord();
    EXPECT_TRUE(reader.m_F_r_GetRecordList().empty());
}

// Each test reads the whole system log: the log it wrote is removed at its end, as a new process
// finds none.
class SystemLog : public ::testing::Test {
protected:
    // The test body's objects are destroyed before this runs, so no connection still holds the
    // file.
    void TearDown() override { std::filesystem::remove(dud::lumbrith::logFolder() + "SystemLog.db"); }
};

TEST_F(SystemLog, AnObjectNeverOpenedStillRecords) {
    // The temporary opens the log inside m_S_AddLog and closes it at the end of the statement, so
    // the next object appends to an existing file.
    MyLib::CSystemLog(nullptr).m_S_AddLog(-1, 1, 12, "disk -- it's \"full\"");
    MyLib::CSystemLog other(nullptr);
    other.m_S_AddLog(-1, 1, 7, "Fix x");
    std::vector<MyLib::st_SystemLogEntry> log;
    MyLib::CSystemLog(nullptr).m_S_ReadAll(log);
    // Entries come back in the order they were written, not sorted by time.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].nCode, 12);
    EXPECT_EQ(log[0].strText, "disk -- it's \"full\"");
    EXPECT_EQ(log[1].nA, -1);
    EXPECT_EQ(log[1].nB, 1);
    // m_S_AddLog stamps the current time, which must be later than the fixed kT0.
    EXPECT_GT(log[1].nTimeMs, kT0);
    EXPECT_TRUE(std::filesystem::exists(dud::lumbrith::logFolder() + "SystemLog.db"));
}

// Many entries at once are one transaction: one write to the disk however many there are.
TEST_F(SystemLog, ABatchIsOneTransactionWithEveryEntry) {
    const std::string file = dud::lumbrith::logFolder() + "SystemLog.db";
    // This entry creates the file and its table, so the counter read next does not include that
    // work.
    MyLib::CSystemLog(nullptr).m_S_AddLog(-1, 1, 7, "first");
    const int64_t before = sqliteChangeCounter(file);
    ASSERT_GE(before, 0);
    std::vector<MyLib::st_SystemLogEntry> batch;
    for (int i = 0; i < 500; ++i)
        batch.push_back({kT0 + uint64_t(i), -1, 1, 11, "Cannot open V" + std::to_string(i) + ".img"});
    MyLib::CSystemLog(nullptr).m_S_AddLogs(batch);
    // SQLite raises this counter once for a transaction that changes the file; 500 separate
    // inserts would raise it by 500. Opening again adds nothing, because the table already exists.
    EXPECT_EQ(sqliteChangeCounter(file) - before, 1);

    std::vector<MyLib::st_SystemLogEntry> log;
    MyLib::CSystemLog(nullptr).m_S_ReadAll(log);
    // The 500 entries of the batch follow "first", hence the i + 1 below.
    ASSERT_EQ(log.size(), 501u);
    for (size_t i = 0; i < batch.size(); ++i) {
        EXPECT_EQ(log[i + 1].nTimeMs, batch[i].nTimeMs);
        EXPECT_EQ(log[i + 1].nCode, 11);
        EXPECT_EQ(log[i + 1].strText, batch[i].strText);
    }
    // An empty batch writes nothing.
    MyLib::CSystemLog(nullptr).m_S_AddLogs({});
    EXPECT_EQ(sqliteChangeCounter(file) - before, 1);
}

// The counts need an EventLog.db without other events in these times. Seen from kT0, Gate lasts
// from second 0 to 5, Door's from 10 with no end, and Yard from 20 to 21.
TEST(EventLog, QueriesByTimeTypeChannelFilterAndMaximum) {
    MyLib::CEventLog log(nullptr);
    log.m_S_LoadTypeString();
    EXPECT_STREQ(MyLib::CEventLog::vm_aryType[1].pName, "Motion");
    EXPECT_STREQ(MyLib::CEventLog::vm_aryType[0].pName, "");
    log.m_S_AddLog({kT0, kT0 + 5000, 1, "Gate", 3, 0, "motion", ""});
    log.m_S_AddLog({kT0 + 10'000, 0, 2, "Door's", 4, 0, "input", "--"});   // still open
    log.m_S_AddLog({kT0 + 20'000, kT0 + 21'000, 1, "Yard", 5, 0, "motion", ""});

    // The range covers all three, and sorting by start puts Door's at index 1.
    log.m_S_QueryLog(at(kT0), at(kT0 + 30'000), nullptr, {1, 2}, -1, 100000);
    ASSERT_EQ(log.m_F_r_GetLogList().size(), 3u);
    EXPECT_EQ(log.m_F_r_GetLogList()[1].strSource, "Door's");
    EXPECT_EQ(log.m_F_r_GetLogList()[1].nEnd, 0u);
    log.m_S_QueryLog(at(kT0 + 50'000), at(kT0 + 60'000), nullptr, {1, 2}, -1, 100000);
    ASSERT_EQ(log.m_F_r_GetLogList().size(), 1u);   // the open event lasts
    // Type 1 leaves Gate and Yard.
    log.m_S_QueryLog(at(kT0), at(kT0 + 30'000), nullptr, {1}, -1, 100000);
    EXPECT_EQ(log.m_F_r_GetLogList().size(), 2u);
    log.m_S_QueryLog(at(kT0), at(kT0 + 30'000), nullptr, {1, 2}, 5, 100000);
    EXPECT_EQ(log.m_F_r_GetLogList().size(), 1u);
    // The quote in the filter is bound like any other text and finds the source "Door's".
    log.m_S_QueryLog(at(kT0), at(kT0 + 30'000), "'s", {1, 2}, -1, 100000);
    EXPECT_EQ(log.m_F_r_GetLogList().size(), 1u);
    // The limit applies after sorting, so the two earliest events remain.
    log.m_S_QueryLog(at(kT0), at(kT0 + 30'000), nullptr, {1, 2}, -1, 2);
    EXPECT_EQ(log.m_F_r_GetLogList().size(), 2u);
    // An empty type set selects nothing; it does not mean every type.
    log.m_S_QueryLog(at(kT0), at(kT0 + 30'000), nullptr, {}, -1, 100);
    EXPECT_TRUE(log.m_F_r_GetLogList().empty());
}

} // namespace
} // namespace dud::test
