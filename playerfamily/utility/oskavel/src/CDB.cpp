/*
 * Runs SQL on SQLite files behind an interface that still builds Access-style connection texts.
 * Open CDB objects with the same connection text share one SQLite handle from a process-wide list,
 * which counts its users and closes the handle with the last one. A query is read to its end into
 * a CRecordset, whose moves and field reads then work on that copy in memory without touching the
 * database. Open must succeed before statements or queries do anything, and nothing here locks, so
 * all of it belongs on one thread.
 */
#include <oskavel/CDB.h>

#include <platform/Debug.h>

#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <list>
#include <utility>

namespace MyLib {

namespace {

// CDB objects hold the plain address of an element, so the container must be one that never moves
// its elements, as std::list does. The element owns db, and erasing it closes the handle.
struct Connection {
    sqlite3* db = nullptr;
    std::string upperText;
    int uses = 0;

    ~Connection() {
        if (db)
            sqlite3_close_v2(db);
    }
};

// The process-wide shared connections (one thread, as the class says: no lock).
std::list<Connection>& connections() {
    static std::list<Connection> list;
    return list;
}

// The text is never given to SQLite: it serves for the length check and, in upper case, as the key
// for sharing. User and password are part of it, so the same file under another user gets a handle
// of its own.
std::string connectText(const char* file, const char* user, const char* password) {
    return std::string("Driver={Microsoft Access Driver (*.mdb)};Dbq=") + (file ? file : "") +
           ";Uid=" + (user ? user : "") + ";Pwd=" + (password ? password : "") + ";";
}

std::string upper(const std::string& text) {
    return QString::fromUtf8(text.c_str()).toUpper().toStdString();
}

// Gives back one use. The handle is looked up by address before it is counted down, and then set
// to null, so a second call does nothing.
void release(void*& handle) {
    if (!handle)
        return;
    std::list<Connection>& list = connections();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (&*it == handle) {
            if (--it->uses == 0)
                list.erase(it);
            break;
        }
    }
    handle = nullptr;
}

sqlite3* database(void* handle) { return handle ? static_cast<Connection*>(handle)->db : nullptr; }

} // namespace

void CRecordset::Close() {
    m_bOpen = false;
    m_bBeforeFirst = false;
    m_nRow = 0;
    m_vColumns.clear();
    m_vRows.clear();
}

void CRecordset::MoveFirst() {
    m_nRow = 0;
    m_bBeforeFirst = false;
}

void CRecordset::MoveNext() {
    // The index stops one past the last row: with three rows it goes no further than 3, where
    // there is no row to read.
    if (m_nRow < m_vRows.size())
        ++m_nRow;
    m_bBeforeFirst = false;
}

void CRecordset::MovePrev() {
    // The unsigned index cannot go below 0, so a flag marks the place before the first row, and
    // the field reads refuse while it is set.
    if (m_nRow == 0)
        m_bBeforeFirst = true;
    else
        --m_nRow;
}

void CRecordset::MoveLast() {
    // The empty case is taken apart because size() - 1 would wrap round to a huge index.
    m_nRow = m_vRows.empty() ? 0 : m_vRows.size() - 1;
    m_bBeforeFirst = false;
}

std::string CRecordset::GetFieldName(short index) const {
    return index >= 0 && size_t(index) < m_vColumns.size() ? m_vColumns[size_t(index)] : std::string();
}

// False means there is no such cell, either no current row or a bad index. A NULL cell gives true
// with an empty text; IsFieldNull tells it from a real empty text.
bool CRecordset::GetFieldValue(short index, std::string& value) const {
    value.clear();
    if (IsEOF() || m_bBeforeFirst || index < 0 || size_t(index) >= m_vColumns.size())
        return false;
    value = m_vRows[m_nRow][size_t(index)].text;
    return true;
}

// Names are compared exactly, case included, and the first of several equal names wins.
bool CRecordset::GetFieldValue(const char* name, std::string& value) const {
    for (size_t i = 0; name && i < m_vColumns.size(); ++i)
        if (m_vColumns[i] == name)
            return GetFieldValue(static_cast<short>(i), value);
    value.clear();
    return false;
}

bool CRecordset::IsFieldNull(short index) const {
    if (IsEOF() || m_bBeforeFirst || index < 0 || size_t(index) >= m_vColumns.size())
        return false;
    return m_vRows[m_nRow][size_t(index)].null;
}

CDB::~CDB() { m_F_n_Close(); }

// The use count stays as it is, since one holder takes the place of another; the source must lose
// its handle or its destructor would count the same use down again.
CDB::CDB(CDB&& other) noexcept
    : m_pRecordset(std::move(other.m_pRecordset)),
      m_pConnection(std::exchange(other.m_pConnection, nullptr)),
      m_strPath(std::exchange(other.m_strPath, {})) {}

CDB& CDB::operator=(CDB&& other) noexcept {
    if (this != &other) {
        m_F_n_Close();
        m_pRecordset = std::move(other.m_pRecordset);
        m_pConnection = std::exchange(other.m_pConnection, nullptr);
        m_strPath = std::exchange(other.m_strPath, {});
    }
    return *this;
}

int CDB::m_F_n_Open(const char* file, const char* user, const char* password) {
    // Already connected to this path: the connection and the current recordset both stay.
    if (m_pConnection && file && m_strPath == file)
        return 1;
    m_F_n_Close();
    m_strPath = file ? file : "";
    if (m_strPath.empty())
        return 0; // SQLite would make a private temporary database
    const std::string text = connectText(file, user, password);
    // The limit covers the whole text. Its fixed parts take 56 bytes, so of 259 the path, user and
    // password share 203.
    if (text.size() > kMaxConnectText) {
        dud::platform::debugLine("CDB: the connection text is longer than 259 characters; refused");
        return 0;
    }
    const std::string key = upper(text);
    std::list<Connection>& list = connections();
    for (Connection& c : list) {
        if (c.upperText == key) {
            ++c.uses;
            m_pConnection = &c;
            return 1;
        }
    }
    // The file must exist, as the driver wants it: a mistyped path makes no new database.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(m_strPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // An existing file that is not a database shows only at the first read.
    if (rc == SQLITE_OK && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // From here the list element owns db, and its destructor closes it.
        Connection& c = list.emplace_back();
        c.db = db;
        c.upperText = key;
        c.uses = 1;
        m_pConnection = &c;
        return 1;
    }
    // SQLite can hand back a handle even when opening fails. The message belongs to that handle,
    // so it is read before the close.
    dud::platform::debugLine("CDB: cannot open \"" + m_strPath + "\": " + (db ? sqlite3_errmsg(db) : "no memory"));
    sqlite3_close_v2(db);
    return 0;
}

int CDB::m_F_n_Close() {
    if (m_pRecordset)
        m_pRecordset.reset();
    release(m_pConnection);
    return 1;
}

int CDB::m_F_b_IsOpen() const { return database(m_pConnection) ? 1 : 0; }

int CDB::m_F_n_ExecSQL(const char* statement) {
    sqlite3* db = database(m_pConnection);
    if (!db || !statement)
        return 0;
    char* message = nullptr;
    // The text may hold several statements, run in order up to the first that fails; rows they
    // yield are dropped. SQLite allocates the message, so sqlite3_free must release it.
    if (sqlite3_exec(db, statement, nullptr, nullptr, &message) != SQLITE_OK) {
        dud::platform::debugLine(std::string("CDB: the statement failed: ") + (message ? message : "?"));
        sqlite3_free(message);
        return 0;
    }
    return 1;
}

// A null or empty query, or a missing connection, returns before the old recordset is touched; any
// later failure replaces it with an empty one.
int CDB::m_F_n_FillReocrdset(const char* query) {
    sqlite3* db = database(m_pConnection);
    if (!query || !*query || !db)
        return 0;
    if (!m_pRecordset)
        m_pRecordset = std::make_unique<CRecordset>();
    m_pRecordset->Close();
    sqlite3_stmt* stmt = nullptr;
    // Only the first statement of the text is compiled; what follows it is ignored.
    int rc = sqlite3_prepare_v2(db, query, -1, &stmt, nullptr);
    if (rc == SQLITE_OK && stmt) {
        CRecordset& set = *m_pRecordset;
        const int columns = sqlite3_column_count(stmt);
        for (int i = 0; i < columns; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            set.m_vColumns.emplace_back(name ? name : "");
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<CRecordset::Cell>& row = set.m_vRows.emplace_back(size_t(columns));
            for (int i = 0; i < columns; ++i) {
                // The text is fetched before its byte count, so that the count is that of the
                // converted UTF-8 text. Using the count keeps zero bytes inside a value.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row[size_t(i)].null = sqlite3_column_type(stmt, i) == SQLITE_NULL;
                if (text)
                    row[size_t(i)].text.assign(text, size_t(sqlite3_column_bytes(stmt, i)));
            }
        }
    }
    sqlite3_finalize(stmt);
    // Only a run to the last row ends in SQLITE_DONE. An error midway fails here, as does a query
    // of blanks or comments alone, which compiles to no statement.
    if (rc != SQLITE_DONE) {
        dud::platform::debugLine(std::string("CDB: the query failed: ") + sqlite3_errmsg(db));
        // A new object drops the columns and rows read before the error, so pointers to the
        // earlier CRecordset do not outlive a failed query.
        m_pRecordset = std::make_unique<CRecordset>();
        return 0;
    }
    m_pRecordset->m_bOpen = true;
    return 1;
}

} // namespace MyLib
