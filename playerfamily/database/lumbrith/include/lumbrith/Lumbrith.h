#pragma once
// The player family's database library over SQLite 3: the backup file database ("file.db"),
// the system log and the event log. Times handed in are UTC; every statement is parameterised,
// so names are stored exactly as given. Each object serves one thread at a time; several
// objects (in several processes) may hold one database file, SQLite serialises their writes.
//
// The system and event logs live in "SystemLog.db" and "EventLog.db" of the player family's
// data folder, "$XDG_CONFIG_HOME/DUD/PlayerData" (~/.config when unset), unless the player
// setting "System\LogFolder" names another folder.

#include <lumbrith/LumbrithExport.h>

#include <common/WinRecords.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace MyLib {

class CEnvObj;

// One file of the backup file database as a query hands it out.
struct st_RecordDB {
    char szName[400];       // path below the backup folder
    uint16_t nChannel;
    uint16_t nReserved;     // zero, so the channel also reads as a 32-bit index
    int32_t nType;
    SYSTEMTIME stStart;
    SYSTEMTIME stEnd;
    uint64_t nStartMs;
    uint64_t nEndMs;        // 0: not finished; callers skip it
};
static_assert(sizeof(st_RecordDB) == 456);
static_assert(offsetof(st_RecordDB, nChannel) == 400);
static_assert(offsetof(st_RecordDB, nType) == 404);
static_assert(offsetof(st_RecordDB, stStart) == 408);
static_assert(offsetof(st_RecordDB, stEnd) == 424);
static_assert(offsetof(st_RecordDB, nStartMs) == 440);
static_assert(offsetof(st_RecordDB, nEndMs) == 448);

class LUMBRITH_EXPORT CSQLiteDB {
public:
    CSQLiteDB();
    virtual ~CSQLiteDB();
    CSQLiteDB(const CSQLiteDB&) = delete;
    CSQLiteDB& operator=(const CSQLiteDB&) = delete;

    int m_F_b_IsOpen() const { return m_pDb != nullptr; }
    // 0 after closing (also when nothing was open).
    int m_F_n_Close();
    // Closes every database open in this process.
    static void m_S_CloseAllDB();

protected:
    // Opens `path` (created only with `create`) and runs the schema; false with a diagnostic
    // line when it cannot.
    bool openFile(const std::string& path, bool create, const char* schema);
    sqlite3* m_pDb = nullptr;
};

class LUMBRITH_EXPORT CRecordDB : public CSQLiteDB {
public:
    // create false: an existing database to read; true: one to write, created when missing.
    // A null path is "file.db" in the player family's data folder.
    void m_S_Open(const char* path, bool create);
    void m_S_AddRecord(const char* name, uint16_t channel, SYSTEMTIME start, SYSTEMTIME end, int type);
    // Files overlapping [start, end] whose type is in `types`; channel 0xFFFF is every channel.
    void m_S_QueryRecord_PB(SYSTEMTIME start, SYSTEMTIME end, const std::vector<unsigned>& types,
                            uint16_t channel);
    // At most the earliest file of the channel overlapping the range.
    void m_S_GetFirstRecordByTimeRange(SYSTEMTIME start, SYSTEMTIME end, uint16_t channel);
    void m_S_GetAllRecord();
    void m_S_Close();
    // The last query's result, valid until the next query or close.
    const std::vector<st_RecordDB>& m_F_r_GetRecordList() const { return m_listRecord; }

private:
    void query(const char* sql, const std::vector<int64_t>& args);
    std::vector<st_RecordDB> m_listRecord;
};

// One line of the system log as read back.
struct st_SystemLogEntry {
    uint64_t nTimeMs;
    int nA;
    int nB;
    int nCode;
    std::string strText;
};

class LUMBRITH_EXPORT CSystemLog : public CSQLiteDB {
public:
    explicit CSystemLog(CEnvObj* env);
    void m_S_Open();
    void m_S_SetEnv(CEnvObj* env) { m_pEnv = env; }
    // Records one entry; opens the log first when needed, so an object never opened still
    // records. A failure gives a diagnostic line.
    void m_S_AddLog(int a, int b, int code, const char* text);
    // Records the entries, each with its own time, in one transaction (a batch of failures
    // costs one write to the disk, not one per entry); opens the log first when needed. A
    // failure gives a diagnostic line and records none of them.
    void m_S_AddLogs(const std::vector<st_SystemLogEntry>& entries);
    // Every entry, oldest first (our own reader, for the log view and tests).
    void m_S_ReadAll(std::vector<st_SystemLogEntry>& out);

private:
    CEnvObj* m_pEnv;
};

class LUMBRITH_EXPORT CEventLog : public CSQLiteDB {
public:
    // One event type: number and its name ("" = not in use).
    struct EVENT_TYPE {
        int32_t nType;
        int32_t nReserved;
        const char* pName;
    };
    // One event as a query hands it out.
    struct EVENT_LOG_TABLE {
        uint64_t nStart;
        uint64_t nEnd;          // 0: still open
        int32_t nType;
        std::string strSource;
        int32_t nChannel;
        int32_t nLevel;
        std::string strText;
        std::string strDetail;
    };
    static constexpr int kTypeCount = 14;   // types 1..13, index 0 unused
    static EVENT_TYPE vm_aryType[kTypeCount];

    explicit CEventLog(CEnvObj* env);
    void m_S_LoadTypeString();
    // Events overlapping [start, end] whose type is in `types`, of `channel` (-1 every channel),
    // whose texts contain `filter` (null: any); at most `maximum`, oldest first.
    void m_S_QueryLog(SYSTEMTIME start, SYSTEMTIME end, const char* filter, const std::vector<unsigned>& types,
                      int channel, int maximum);
    // Records one event (our own call, for tests and fixtures).
    void m_S_AddLog(const EVENT_LOG_TABLE& event);
    const std::vector<EVENT_LOG_TABLE>& m_F_r_GetLogList() const { return m_listLog; }

private:
    bool ensureOpen();
    CEnvObj* m_pEnv;
    std::vector<EVENT_LOG_TABLE> m_listLog;
};

} // namespace MyLib

namespace dud::lumbrith {
// The folder of the system and event logs, with a trailing "/".
LUMBRITH_EXPORT std::string logFolder();
} // namespace dud::lumbrith
