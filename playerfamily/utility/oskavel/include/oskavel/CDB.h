#pragma once
// A database connection that runs SQL statements and fills one read-only record set with a
// query's rows. The database is an SQLite file: the "Dbq" path of the connection text names it
// (Access files cannot be read on this system; user and password are kept in the connection text
// but SQLite has neither). Statements are run as given: this is an SQL runner by design.
//
// Objects that open the same connection text (compared upper-cased) share one connection, with
// a use count; the last to close it closes the database. Connection texts longer than 259
// characters are refused rather than cut, so two different texts never share a connection. The
// shared list is not locked: open and close on one thread. Move-only.

#include <oskavel/OskavelExport.h>

#include <memory>
#include <string>
#include <vector>

namespace MyLib {

// A query's result held in memory: column names and every row's values as text (a NULL value
// reads as an empty text and IsFieldNull). Closed until filled; one current row.
class OSKAVEL_EXPORT CRecordset {
public:
    bool IsOpen() const { return m_bOpen; }
    // Drops the rows and columns.
    void Close();
    // True when there is no current row (past the last row, or no rows).
    bool IsEOF() const { return !m_bOpen || m_nRow >= m_vRows.size(); }
    bool IsBOF() const { return !m_bOpen || m_vRows.empty() || m_bBeforeFirst; }
    void MoveFirst();
    void MoveNext();
    void MovePrev();
    void MoveLast();
    long GetRecordCount() const { return static_cast<long>(m_vRows.size()); }
    short GetODBCFieldCount() const { return static_cast<short>(m_vColumns.size()); }
    // The column's name; empty for an index out of range.
    std::string GetFieldName(short index) const;
    // The current row's value of the column (by index or by name, exact); false and an empty
    // value when there is no current row or no such column.
    bool GetFieldValue(short index, std::string& value) const;
    bool GetFieldValue(const char* name, std::string& value) const;
    bool IsFieldNull(short index) const;

private:
    friend class CDB;
    struct Cell {
        std::string text;
        bool null = false;
    };
    bool m_bOpen = false;
    bool m_bBeforeFirst = false;
    size_t m_nRow = 0;
    std::vector<std::string> m_vColumns;
    std::vector<std::vector<Cell>> m_vRows;
};

class OSKAVEL_EXPORT CDB {
public:
    static constexpr size_t kMaxConnectText = 259;

    CDB() = default;
    // m_F_n_Close.
    ~CDB();
    CDB(CDB&& other) noexcept;
    CDB& operator=(CDB&& other) noexcept;
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    // 1 at once when a connection is held and `file` equals the path of the last open exactly
    // (user and password are not compared). Otherwise closes, stores the path and takes the
    // shared connection of the connection text, opening the file when no object holds it; 1, or 0
    // when the file cannot be opened as a database or the connection text is too long.
    int m_F_n_Open(const char* file, const char* user, const char* password);
    // Closes the record set, releases the connection (closed with its last use); 1.
    int m_F_n_Close();
    // 1 when a connection is held and its database is open.
    int m_F_b_IsOpen() const;
    // 1 when the statement (or statements) ran; 0 without an open database or on an SQL error.
    int m_F_n_ExecSQL(const char* statement);
    // Fills the record set with the query's result (a fresh record set on the first use); 1, or 0
    // for a null or empty query, without an open database, or when the query fails (the record
    // set is then a fresh, closed one).
    int m_F_n_FillReocrdset(const char* query);

    // The record set; null until the first m_F_n_FillReocrdset. Owned by this object.
    std::unique_ptr<CRecordset> m_pRecordset;

private:
    void* m_pConnection = nullptr; // this object's use of a shared connection record
    std::string m_strPath;
};

} // namespace MyLib
