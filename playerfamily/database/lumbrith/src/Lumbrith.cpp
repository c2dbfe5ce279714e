/*
 * Stores backup file records, a system log and an event log in SQLite files. The three database
 * classes open and close through CSQLiteDB, which enters an open object in a process-wide set so
 * that m_S_CloseAllDB can reach its handle. Times go in as integer milliseconds and are converted
 * to SYSTEMTIME or back at the edges. Adding a row prepares a statement, binds the values and
 * steps it; record and event queries leave their rows in a list of the object, which the next
 * query replaces. A record database has to be opened by its caller, while the two logs open their
 * file at first use.
 */
#include <lumbrith/Lumbrith.h>

#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace dud::lumbrith {

// The sources are tried in order: the registry value, XDG_CONFIG_HOME, HOME with "/.config", then
// the current directory. The result ends in a slash, so callers append the file name directly. A
// folder from the registry is used as it is, the others get "/DUD/PlayerData/" added.
std::string logFolder() {
    char buffer[1024] = {};
    // One less than the buffer, so the last byte stays zero and the string below ends even when
    // the value fills the room.
    MyLib::DWORD size = sizeof buffer - 1;
    if (MyLib::g_F_RegGetKeyValue("System", MyLib::kRegSz, "LogFolder", reinterpret_cast<MyLib::BYTE*>(buffer),
                                  &size) == MyLib::kErrorSuccess && buffer[0]) {
        std::string folder(buffer);
        // The check of buffer[0] above means the string has at least one character, which back()
        // requires.
        if (folder.back() != '/')
            folder += '/';
        return folder;
    }
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string root;
    // A variable that is set but empty counts as unset, as the XDG base directory rules want it.
    if (xdg && *xdg)
        root = xdg;
    else if (const char* home = std::getenv("HOME"))
        root = std::string(home) + "/.config";
    else
        root = '.';
    return root + "/DUD/PlayerData/";
}

namespace internal {
namespace {

std::mutex g_openLock;   // guards openSet() and the handles of the databases in it
// A static inside the function is built on first use, so a database object constructed during
// static initialisation already finds the set.
std::set<MyLib::CSQLiteDB*>& openSet() {
    static std::set<MyLib::CSQLiteDB*> set;
    return set;
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Gives null after a diagnostic line when the SQL does not compile, for instance over a missing
// table; callers test the result before binding.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        MyLib::g_S_Debug("Lumbrith: cannot prepare statement: %s", sqlite3_errmsg(db));
        sqlite3_finalize(s);
        return nullptr;
    }
    return Statement(s);
}

// Runs a statement that returns no rows; false with a diagnostic line.
bool runDone(sqlite3* db, sqlite3_stmt* s) {
    // A single step runs an INSERT to its end. Outside a transaction this step also commits, so a
    // full disk or a lock that outlasts the timeout shows up here.
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
        MyLib::g_S_Debug("Lumbrith: statement failed: %s", sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// A NULL column becomes an empty string. The length comes from SQLite instead of a search for the
// terminator, so text with a zero byte inside is read whole; the byte count is asked for after the
// text, since fetching the text may convert the value.
std::string columnText(sqlite3_stmt* s, int i) {
    const auto* text = sqlite3_column_text(s, i);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(s, i)) : std::string();
}

uint64_t toMs(const SYSTEMTIME& t) {
    uint64_t ms = 0;
    MyLib::g_S_ChangeTimeType(t, ms);
    return ms;
}

SYSTEMTIME fromMs(uint64_t ms) {
    SYSTEMTIME t;
    MyLib::g_S_ChangeTimeType(ms, t, nullptr);
    return t;
}

// "?,?,?" for `count` parameters.
std::string placeholders(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

// This runs at each open, so its statements must leave existing tables and rows alone. The integer
// primary key grows with insertion here, which makes id a tie-breaker for equal start times.
constexpr const char* kRecordSchema =
    "CREATE TABLE IF NOT EXISTS records(id INTEGER PRIMARY KEY, name TEXT NOT NULL, channel INTEGER NOT NULL,"
    " type INTEGER NOT NULL, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS records_time ON records(channel, start_ms);";
constexpr const char* kSystemSchema =
    "CREATE TABLE IF NOT EXISTS syslog(id INTEGER PRIMARY KEY, time_ms INTEGER NOT NULL, a INTEGER, b INTEGER,"
    " code INTEGER, text TEXT);";
// An end_ms of 0 marks an event that is still open; m_S_QueryLog relies on it.
constexpr const char* kEventSchema =
    "CREATE TABLE IF NOT EXISTS events(id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL,"
    " type INTEGER, source TEXT, channel INTEGER, level INTEGER, text TEXT, detail TEXT);"
    "CREATE INDEX IF NOT EXISTS events_time ON events(start_ms);";

} // namespace
} // namespace internal
} // namespace dud::lumbrith

namespace MyLib {

using namespace dud::lumbrith::internal;

CSQLiteDB::CSQLiteDB() = default;

// Closing also takes the object out of the open set, so m_S_CloseAllDB cannot meet a pointer to a
// destroyed object.
CSQLiteDB::~CSQLiteDB() { m_F_n_Close(); }

// May be called repeatedly: without a handle it does nothing. The handle and the set entry go
// under one lock, so the set holds just the objects with an open database.
int CSQLiteDB::m_F_n_Close() {
    std::lock_guard lock(g_openLock);
    if (m_pDb) {
        sqlite3_close_v2(m_pDb);
        m_pDb = nullptr;
        openSet().erase(this);
    }
    return 0;
}

// The objects live on and simply count as closed. A log object opens its file again at its next
// use, a CRecordDB needs a new m_S_Open. The handles are closed here directly because m_F_n_Close
// would take the same non-recursive mutex and erase from the set during the loop.
void CSQLiteDB::m_S_CloseAllDB() {
    std::lock_guard lock(g_openLock);
    for (CSQLiteDB* db : openSet()) {
        sqlite3_close_v2(db->m_pDb);
        db->m_pDb = nullptr;
    }
    openSet().clear();
}

// Any earlier database is closed first, and the new handle reaches m_pDb after the schema has run.
// A failure on the way therefore leaves the object closed, never half open.
bool CSQLiteDB::openFile(const std::string& path, bool create, const char* schema) {
    m_F_n_Close();
    // Without `create` a missing file is an error and no folder is made for it. The schema still
    // runs on a file that exists.
    if (create)
        g_F_n_CreateDirectorys(path.c_str());
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        g_S_Debug("Lumbrith: cannot open '%s': %s", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite may hand out a handle even when opening fails: it carries the error message and
        // has to be closed too. Closing null does nothing.
        sqlite3_close_v2(db);
        return false;
    }
    // Other holders (threads or processes) may be writing: wait for them rather than fail.
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    if (sqlite3_exec(db, schema, nullptr, nullptr, &error) != SQLITE_OK) {
        g_S_Debug("Lumbrith: '%s' is not usable: %s", path.c_str(), error ? error : "?");
        // The message was allocated by SQLite, so it goes back through sqlite3_free and not free.
        sqlite3_free(error);
        sqlite3_close_v2(db);
        return false;
    }
    // Taken this late because m_F_n_Close above locks the same mutex, and because opening may wait
    // on another process.
    std::lock_guard lock(g_openLock);
    m_pDb = db;
    openSet().insert(this);
    return true;
}

// ---- backup file database

void CRecordDB::m_S_Open(const char* path, bool create) {
    // Cleared before opening, so rows of the previous file do not survive a failed open. The
    // outcome is read from m_F_b_IsOpen.
    m_listRecord.clear();
    const std::string file = path ? std::string(path) : dud::lumbrith::logFolder() + "file.db";
    openFile(file, create, kRecordSchema);
}

void CRecordDB::m_S_AddRecord(const char* name, uint16_t channel, SYSTEMTIME start, SYSTEMTIME end, int type) {
    if (!m_pDb || !name)
        return;
    Statement s = prepare(m_pDb, "INSERT INTO records(name, channel, type, start_ms, end_ms) VALUES(?,?,?,?,?)");
    if (!s)
        return;
    // SQLITE_TRANSIENT makes SQLite copy the text. Binding instead of pasting lets a name with
    // quotes go in unchanged.
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 2, channel);
    sqlite3_bind_int(s.get(), 3, type);
    sqlite3_bind_int64(s.get(), 4, static_cast<int64_t>(toMs(start)));
    sqlite3_bind_int64(s.get(), 5, static_cast<int64_t>(toMs(end)));
    runDone(m_pDb, s.get());
}

// The SQL must select name, channel, type, start and end in this order, and `args` must follow the
// order of its question marks. The old list is dropped even when the query cannot run.
void CRecordDB::query(const char* sql, const std::vector<int64_t>& args) {
    m_listRecord.clear();
    if (!m_pDb)
        return;
    Statement s = prepare(m_pDb, sql);
    if (!s)
        return;
    for (size_t i = 0; i < args.size(); ++i)
        sqlite3_bind_int64(s.get(), static_cast<int>(i + 1), args[i]);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        st_RecordDB r {};
        const std::string name = columnText(s.get(), 0);
        // The record starts zeroed and the copy stops one byte short, so the name stays
        // terminated; a longer one is cut.
        std::strncpy(r.szName, name.c_str(), sizeof r.szName - 1);
        r.nChannel = static_cast<uint16_t>(sqlite3_column_int(s.get(), 1));
        r.nType = sqlite3_column_int(s.get(), 2);
        r.nStartMs = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 3));
        r.nEndMs = static_cast<uint64_t>(sqlite3_column_int64(s.get(), 4));
        r.stStart = fromMs(r.nStartMs);
        r.stEnd = fromMs(r.nEndMs);
        m_listRecord.push_back(r);
    }
    // Rows read before the failure stay in the list.
    if (rc != SQLITE_DONE)
        g_S_Debug("Lumbrith: query failed: %s", sqlite3_errmsg(m_pDb));
}

void CRecordDB::m_S_QueryRecord_PB(SYSTEMTIME start, SYSTEMTIME end, const std::vector<unsigned>& types,
                                   uint16_t channel) {
    // The range end comes first because the first parameter is compared with start_ms. Touching
    // counts as overlap: a record from 100 to 200 matches the range 200 to 300, since 100 <= 300
    // and 200 >= 200.
    std::vector<int64_t> args {static_cast<int64_t>(toMs(end)), static_cast<int64_t>(toMs(start))};
    std::string sql = "SELECT name, channel, type, start_ms, end_ms FROM records WHERE start_ms <= ? AND end_ms >= ?";
    // 0xFFFF stands for all channels. Clause and argument are added together, which keeps the
    // question marks and values in step.
    if (channel != 0xFFFF) {
        sql += " AND channel = ?";
        args.push_back(channel);
    }
    // With no types this reads "IN ()", which SQLite accepts and which matches nothing.
    sql += " AND type IN (" + placeholders(types.size()) + ") ORDER BY start_ms, id";
    for (unsigned t : types)
        args.push_back(t);
    query(sql.c_str(), args);
}

// Leaves at most one record in the list, the earliest that overlaps the range, whatever its type.
// The channel is bound twice: once to compare, once to switch the comparison off at 65535.
void CRecordDB::m_S_GetFirstRecordByTimeRange(SYSTEMTIME start, SYSTEMTIME end, uint16_t channel) {
    query("SELECT name, channel, type, start_ms, end_ms FROM records"
          " WHERE start_ms <= ? AND end_ms >= ? AND (channel = ? OR ? = 65535) ORDER BY start_ms, id LIMIT 1",
          {static_cast<int64_t>(toMs(end)), static_cast<int64_t>(toMs(start)), channel, channel});
}

// Unlike a range query starting after time 0, this also returns records whose end is 0.
void CRecordDB::m_S_GetAllRecord() {
    query("SELECT name, channel, type, start_ms, end_ms FROM records ORDER BY start_ms, id", {});
}

void CRecordDB::m_S_Close() {
    m_listRecord.clear();
    m_F_n_Close();
}

// ---- system log

CSystemLog::CSystemLog(CEnvObj* env) : m_pEnv(env) {}

void CSystemLog::m_S_Open() { openFile(dud::lumbrith::logFolder() + "SystemLog.db", true, kSystemSchema); }

void CSystemLog::m_S_AddLog(int a, int b, int code, const char* text) {
    m_S_AddLogs({{g_F_n_GetCurTm(), a, b, code, text ? text : ""}});
}

// Several entries are stored together or not at all; a single one is committed by its own INSERT.
void CSystemLog::m_S_AddLogs(const std::vector<st_SystemLogEntry>& entries) {
    if (entries.empty())
        return;
    if (!m_pDb)
        m_S_Open();
    if (!m_pDb) {
        for (const st_SystemLogEntry& e : entries)
            g_S_Debug("Lumbrith: system log lost: %d %s", e.nCode, e.strText.c_str());
        return;
    }
    Statement s = prepare(m_pDb, "INSERT INTO syslog(time_ms, a, b, code, text) VALUES(?,?,?,?,?)");
    if (!s)
        return;
    const bool batch = entries.size() > 1;
    // IMMEDIATE takes the write lock now, waiting up to the busy timeout, so the inserts do not
    // have to win it halfway through.
    if (batch && sqlite3_exec(m_pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        g_S_Debug("Lumbrith: system log lost %zu entries: %s", entries.size(), sqlite3_errmsg(m_pDb));
        return;
    }
    bool ok = true;
    for (const st_SystemLogEntry& e : entries) {
        // A statement that has been stepped must be reset before new values can be bound; on the
        // first round this changes nothing.
        sqlite3_reset(s.get());
        sqlite3_bind_int64(s.get(), 1, static_cast<int64_t>(e.nTimeMs));
        sqlite3_bind_int(s.get(), 2, e.nA);
        sqlite3_bind_int(s.get(), 3, e.nB);
        sqlite3_bind_int(s.get(), 4, e.nCode);
        sqlite3_bind_text(s.get(), 5, e.strText.c_str(), static_cast<int>(e.strText.size()), SQLITE_TRANSIENT);
        if (!(ok = runDone(m_pDb, s.get())))
            break;
    }
    if (!batch)
        return;
    // COMMIT is tried once all entries went in. The message is printed before ROLLBACK, which
    // would replace the connection's last error.
    if (!ok || sqlite3_exec(m_pDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        g_S_Debug("Lumbrith: system log lost %zu entries: %s", entries.size(), sqlite3_errmsg(m_pDb));
        // Without this the connection could stay inside the transaction and the next BEGIN would
        // fail.
        sqlite3_exec(m_pDb, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void CSystemLog::m_S_ReadAll(std::vector<st_SystemLogEntry>& out) {
    out.clear();
    if (!m_pDb)
        m_S_Open();
    if (!m_pDb)
        return;
    Statement s = prepare(m_pDb, "SELECT time_ms, a, b, code, text FROM syslog ORDER BY id");
    if (!s)
        return;
    while (sqlite3_step(s.get()) == SQLITE_ROW)
        out.push_back({static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0)), sqlite3_column_int(s.get(), 1),
                       sqlite3_column_int(s.get(), 2), sqlite3_column_int(s.get(), 3), columnText(s.get(), 4)});
}

// ---- event log

CEventLog::EVENT_TYPE CEventLog::vm_aryType[CEventLog::kTypeCount] = {};

CEventLog::CEventLog(CEnvObj* env) : m_pEnv(env) {}

void CEventLog::m_S_LoadTypeString() {
    // The position is the type number stored with an event: 1 is "Motion", 2 is "Alarm Input".
    static const char* const names[kTypeCount] = {
        "",           "Motion",        "Alarm Input", "Video Loss", "Disk Full",   "Disk Error", "Login",
        "Logout",     "Power On",      "Power Off",   "Network",    "Record",      "Setting",    "Text"};
    for (int i = 0; i < kTypeCount; ++i)
        vm_aryType[i] = {i, 0, names[i]};
}

// A failed open is tried again at the next call, so logging resumes once the folder is usable.
bool CEventLog::ensureOpen() {
    if (!m_pDb)
        openFile(dud::lumbrith::logFolder() + "EventLog.db", true, kEventSchema);
    return m_pDb != nullptr;
}

void CEventLog::m_S_AddLog(const EVENT_LOG_TABLE& e) {
    if (!ensureOpen())
        return;
    Statement s = prepare(m_pDb, "INSERT INTO events(start_ms, end_ms, type, source, channel, level, text, detail)"
                                 " VALUES(?,?,?,?,?,?,?,?)");
    if (!s)
        return;
    sqlite3_bind_int64(s.get(), 1, static_cast<int64_t>(e.nStart));
    sqlite3_bind_int64(s.get(), 2, static_cast<int64_t>(e.nEnd));
    sqlite3_bind_int(s.get(), 3, e.nType);
    sqlite3_bind_text(s.get(), 4, e.strSource.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 5, e.nChannel);
    sqlite3_bind_int(s.get(), 6, e.nLevel);
    sqlite3_bind_text(s.get(), 7, e.strText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s.get(), 8, e.strDetail.c_str(), -1, SQLITE_TRANSIENT);
    runDone(m_pDb, s.get());
}

void CEventLog::m_S_QueryLog(SYSTEMTIME start, SYSTEMTIME end, const char* filter, const std::vector<unsigned>& types,
                             int channel, int maximum) {
    m_listLog.clear();
    // A negative LIMIT means no limit to SQLite, so such a maximum is turned away here.
    if (!ensureOpen() || maximum <= 0)
        return;
    // An event still open (end 0) overlaps everything after its start.
    std::string sql = "SELECT start_ms, end_ms, type, source, channel, level, text, detail FROM events"
                      " WHERE start_ms <= ?1 AND (end_ms >= ?2 OR end_ms = 0)";
    // Numbered parameters let this clause or the next be left out without moving the others. Here
    // -1 selects all channels.
    if (channel != -1)
        sql += " AND channel = ?3";
    // instr looks for the plain text, case-sensitively, so "%" and "_" in the filter are ordinary
    // characters. One bound value serves all three places.
    if (filter && *filter)
        sql += " AND (instr(source, ?4) > 0 OR instr(text, ?4) > 0 OR instr(detail, ?4) > 0)";
    // The type set takes the numbered parameters after the five fixed ones.
    std::string typeList;
    // The types {1, 2} give "?6,?7", matching the 6 + i in the binding loop below.
    for (size_t i = 0; i < types.size(); ++i)
        typeList += (i ? ",?" : "?") + std::to_string(6 + i);
    sql += " AND type IN (" + typeList + ") ORDER BY start_ms, id LIMIT ?5";
    Statement s = prepare(m_pDb, sql.c_str());
    if (!s)
        return;
    sqlite3_bind_int64(s.get(), 1, static_cast<int64_t>(dud::lumbrith::internal::toMs(end)));
    sqlite3_bind_int64(s.get(), 2, static_cast<int64_t>(dud::lumbrith::internal::toMs(start)));
    if (channel != -1)
        sqlite3_bind_int(s.get(), 3, channel);
    if (filter && *filter)
        sqlite3_bind_text(s.get(), 4, filter, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s.get(), 5, maximum);
    for (size_t i = 0; i < types.size(); ++i)
        sqlite3_bind_int64(s.get(), static_cast<int>(6 + i), types[i]);
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        m_listLog.push_back({static_cast<uint64_t>(sqlite3_column_int64(s.get(), 0)),
                             static_cast<uint64_t>(sqlite3_column_int64(s.get(), 1)), sqlite3_column_int(s.get(), 2),
                             columnText(s.get(), 3), sqlite3_column_int(s.get(), 4), sqlite3_column_int(s.get(), 5),
                             columnText(s.get(), 6), columnText(s.get(), 7)});
    }
    if (rc != SQLITE_DONE)
        g_S_Debug("Lumbrith: event query failed: %s", sqlite3_errmsg(m_pDb));
}

} // namespace MyLib
