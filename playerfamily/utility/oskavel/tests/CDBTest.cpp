/*
 * Exercises a database wrapper on real SQLite files in a temporary folder: running statements,
 * filling a recordset, refusing bad input and sharing connections between objects. The fixture
 * makes an empty file before each test, because opening a path with no file behind it has to fail.
 * Sharing is made visible through temporary tables, which SQLite keeps private to one connection:
 * an object that can select from the table is on the connection that created it.
 */
#include <oskavel/CDB.h>

#include <testsupport/TestEnvironment.h>

#include <gtest/gtest.h>

#include <QDir>

#include <fstream>
#include <unistd.h>
#include <string>

using namespace MyLib;

namespace {

class CDBTest : public testing::Test {
protected:
    void SetUp() override {
        folder = dud::test::tempDir() + "/db";
        QDir().mkpath(QString::fromStdString(folder));
        path = folder + "/events.db";
        std::ofstream(path).flush(); // an empty file is an empty SQLite database
    }
    std::string folder;
    std::string path;
};

// The recordset must have been filled first, and columns count from 0. The result of the read is
// dropped, so a failure can show only in the text the caller compares.
std::string field(const CDB& db, short column) {
    std::string value;
    db.m_pRecordset->GetFieldValue(column, value);
    return value;
}

} // namespace

TEST_F(CDBTest, RunsStatementsAndReadsAQueryBack) {
    CDB db;
    ASSERT_EQ(db.m_F_n_Open(path.c_str(), "admin", "pw"), 1);
    EXPECT_EQ(db.m_F_b_IsOpen(), 1);
    // Three statements go in with one call, so the work must not end at the first semicolon; the
    // two rows counted below show that both inserts ran.
    EXPECT_EQ(db.m_F_n_ExecSQL("CREATE TABLE ev (id INTEGER, name TEXT); INSERT INTO ev VALUES (1, 'door');"
                               "INSERT INTO ev VALUES (2, NULL)"),
              1);
    EXPECT_EQ(db.m_F_n_ExecSQL("INSERT INTO nothing VALUES (1)"), 0);
    ASSERT_EQ(db.m_F_n_FillReocrdset("SELECT id, name FROM ev ORDER BY id"), 1);
    CRecordset& set = *db.m_pRecordset;
    EXPECT_TRUE(set.IsOpen());
    EXPECT_EQ(set.GetODBCFieldCount(), 2);
    EXPECT_EQ(set.GetFieldName(1), "name");
    EXPECT_EQ(set.GetRecordCount(), 2);
    EXPECT_EQ(field(db, 0), "1");
    EXPECT_EQ(field(db, 1), "door");
    set.MoveNext();
    EXPECT_TRUE(set.IsFieldNull(1));
    std::string v;
    EXPECT_TRUE(set.GetFieldValue("id", v));
    EXPECT_EQ(v, "2");
    set.MoveNext();
    EXPECT_TRUE(set.IsEOF());
    // The cast picks the overload that takes a column number, as a plain 0 also converts to a null
    // pointer. After the last row the read has to fail instead of repeating the old value.
    EXPECT_FALSE(set.GetFieldValue(short(0), v));
}

TEST_F(CDBTest, AFailingQueryLeavesAFreshClosedRecordset) {
    CDB db;
    ASSERT_EQ(db.m_F_n_Open(path.c_str(), "", ""), 1);
    ASSERT_EQ(db.m_F_n_ExecSQL("CREATE TABLE t (a)"), 1);
    ASSERT_EQ(db.m_F_n_FillReocrdset("SELECT a FROM t"), 1);
    // Kept for comparing addresses only. The failing query replaces the object, so this pointer
    // must not be dereferenced afterwards.
    const CRecordset* before = db.m_pRecordset.get();
    EXPECT_EQ(db.m_F_n_FillReocrdset("SELEKT broken"), 0);
    ASSERT_NE(db.m_pRecordset, nullptr);
    EXPECT_NE(db.m_pRecordset.get(), before);
    EXPECT_FALSE(db.m_pRecordset->IsOpen());
    EXPECT_EQ(db.m_F_n_FillReocrdset(""), 0);
    EXPECT_EQ(db.m_F_n_FillReocrdset(nullptr), 0);
    // The SQL is valid here; both calls fail only because the object was never opened.
    CDB closed;
    EXPECT_EQ(closed.m_F_n_FillReocrdset("SELECT 1"), 0);
    EXPECT_EQ(closed.m_F_n_ExecSQL("SELECT 1"), 0);
}

TEST_F(CDBTest, ConnectionsAreSharedByTheUpperCasedText) {
    CDB a, b, c;
    ASSERT_EQ(a.m_F_n_Open(path.c_str(), "u", "p"), 1);
    ASSERT_EQ(b.m_F_n_Open(path.c_str(), "u", "p"), 1);
    ASSERT_EQ(a.m_F_n_ExecSQL("CREATE TEMP TABLE shared (x)"), 1);
    // A temporary table is seen only on its own connection.
    EXPECT_EQ(b.m_F_n_FillReocrdset("SELECT x FROM shared"), 1);
    // On a file system that minds letter case no file has this name, and a missing file is
    // refused, so success means the open connection was found by its upper-cased text.
    const std::string upper = folder + "/EVENTS.DB";
    EXPECT_EQ(c.m_F_n_Open(upper.c_str(), "U", "P"), 1) << "the same text but for the letter case";
    EXPECT_EQ(c.m_F_n_FillReocrdset("SELECT x FROM shared"), 1);
    // Three objects hold the connection now. It has to outlive the first close and end with the
    // third, which takes the temporary table with it.
    a.m_F_n_Close();
    EXPECT_EQ(a.m_F_b_IsOpen(), 0);
    EXPECT_EQ(b.m_F_b_IsOpen(), 1);
    EXPECT_EQ(b.m_F_n_FillReocrdset("SELECT x FROM shared"), 1) << "closing one user keeps the connection";
    b.m_F_n_Close();
    c.m_F_n_Close();
    CDB d;
    ASSERT_EQ(d.m_F_n_Open(path.c_str(), "u", "p"), 1);
    EXPECT_EQ(d.m_F_n_FillReocrdset("SELECT x FROM shared"), 0) << "the last close ended the connection";
}

TEST_F(CDBTest, TheSamePathOnOneObjectKeepsItsConnection) {
    CDB db;
    ASSERT_EQ(db.m_F_n_Open(path.c_str(), "u", "p"), 1);
    ASSERT_EQ(db.m_F_n_ExecSQL("CREATE TEMP TABLE mark (x)"), 1);
    // A different password with the same path does not make an open object reconnect.
    EXPECT_EQ(db.m_F_n_Open(path.c_str(), "u", "another"), 1);
    EXPECT_EQ(db.m_F_n_FillReocrdset("SELECT x FROM mark"), 1) << "not reconnected";
    // Another object takes the connection through a path that differs in letter case only.
    const std::string link = folder + "/Events.db";
    // The link lets the second spelling name a real file, so both paths can be opened in their own
    // right.
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    CDB other;
    ASSERT_EQ(other.m_F_n_Open(link.c_str(), "u", "p"), 1);
    EXPECT_EQ(other.m_F_n_FillReocrdset("SELECT x FROM mark"), 1) << "shared across the letter case";
    // For the object itself that path is another one: it reopens, taking the shared connection.
    EXPECT_EQ(db.m_F_n_Open(link.c_str(), "u", "p"), 1);
    EXPECT_EQ(db.m_F_n_FillReocrdset("SELECT x FROM mark"), 1);
    other.m_F_n_Close();
    // With the other object closed, this one holds the last use. Reopening gives that use up
    // before taking a new one, so the temporary table is lost.
    EXPECT_EQ(db.m_F_n_Open(path.c_str(), "u", "p"), 1);
    EXPECT_EQ(db.m_F_n_FillReocrdset("SELECT x FROM mark"), 0) << "reopened alone: a new connection";
}

TEST_F(CDBTest, MissingFilesOtherFilesAndOverlongTextsAreRefused) {
    CDB db;
    EXPECT_EQ(db.m_F_n_Open((folder + "/none.db").c_str(), "u", "p"), 0);
    EXPECT_EQ(db.m_F_b_IsOpen(), 0);
    EXPECT_EQ(db.m_F_n_Open("", "u", "p"), 0);
    EXPECT_EQ(db.m_F_n_Open(nullptr, "u", "p"), 0);
    const std::string text = folder + "/text.db";
    std::ofstream(text) << "this is not a database, it is a text file of some length\n";
    EXPECT_EQ(db.m_F_n_Open(text.c_str(), "u", "p"), 0);
    // The name is 203 characters long, which usual file systems accept, so the file exists and
    // only the length of the connection text can cause the refusal.
    const std::string longName = folder + "/" + std::string(200, 'a') + ".db";
    std::ofstream(longName).flush();
    EXPECT_EQ(db.m_F_n_Open(longName.c_str(), "u", "p"), 0) << "the connection text passes 259 characters";
    EXPECT_EQ(db.m_F_n_Close(), 1);
}
