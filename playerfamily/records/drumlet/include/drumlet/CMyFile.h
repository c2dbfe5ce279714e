#pragma once
// The file object of the recording writers, the repair and the loaders: failures never escape
// as exceptions, they become quiet results and an entry (code 11 for opens, 12 for reads, writes
// and seeks) in the system log. Opening for writing takes an exclusive lock on the file, opening
// for reading a shared one, so a repair never touches a file its writer holds. One thread at a
// time.

#include <drumlet/DrumletExport.h>

#include <platform/BinaryFile.h>

#include <cstdint>
#include <string>

namespace MyLib {

class DRUMLET_EXPORT CMyFile {
public:
    // The open flags (their MFC values) this library uses.
    static constexpr unsigned modeRead = 0x0000;
    static constexpr unsigned modeWrite = 0x0001;
    static constexpr unsigned modeReadWrite = 0x0002;
    static constexpr unsigned shareDenyWrite = 0x0020;
    static constexpr unsigned modeCreate = 0x1000;
    static constexpr unsigned typeBinary = 0x8000;
    static constexpr unsigned modeNoTruncate = 0x10000;
    static constexpr unsigned kNewFile = 0x9022;        // writers' new data and index files
    static constexpr unsigned kExisting = 0x8022;       // repair, index reset
    static constexpr unsigned kRebuilt = 0x9002;        // index rebuilt by the repair
    static constexpr unsigned kReadShared = 0x8020;     // readers

    CMyFile();
    virtual ~CMyFile();
    CMyFile(const CMyFile&) = delete;
    CMyFile& operator=(const CMyFile&) = delete;

    // Closes first; nonzero on success (the name is kept). On failure 0, and with `logFailure`
    // the reason is logged with code 11.
    int m_F_b_Open(const char* name, unsigned flags, bool logFailure);
    void m_S_Close();
    // Nothing when closed; a failure is logged with code 12.
    void m_S_Write(const void* data, unsigned length);
    // The same, telling the caller whether every byte was written (our own; false when closed).
    bool m_F_b_WriteAll(const void* data, unsigned length);
    // Bytes read; 0 when closed or on failure (logged).
    unsigned m_F_n_Read(void* buffer, unsigned length);
    // origin 0 begin, 1 current, 2 end: the new position; 0 when closed or on failure (logged).
    uint64_t m_F_n_Seek(int64_t offset, unsigned origin);
    int m_F_b_IsOpen() const { return m_oFile.isOpen(); }
    std::string m_F_s_GetFileName() const { return m_strName; }
    // The file's length, 0 when closed (our own; keeps the position).
    uint64_t m_F_n_GetLength();

private:
    dud::platform::BinaryFile m_oFile;
    std::string m_strName;
};

} // namespace MyLib

namespace dud::drumlet {
// One system-log entry as the recording code writes it: through a log object with no
// environment, codes 7 notes, 11 open failures, 12 read, write or seek failures.
// While a LogBatch lives on the calling thread, the entries are gathered and written with it.
DRUMLET_EXPORT void logEntry(int code, const std::string& text);

// Gathers the calling thread's log entries while it lives and writes them in one transaction when
// it ends, so a pass that meets many failures (a backup database naming thousands of missing
// files) costs one write to the disk, not one per failure. Nested batches write with the
// outermost. Not copyable; ends on the thread that made it.
class DRUMLET_EXPORT LogBatch {
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

private:
    bool m_bOuter;
};
} // namespace dud::drumlet
