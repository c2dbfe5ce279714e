/*
 * Wraps a file handle so that callers get plain return values while failures go to the system log.
 * Entries are written at once, or gathered while a LogBatch lives on the thread and written
 * together when the outermost one ends. The file's name is kept while it is open and appears in
 * the error texts.
 */
#include <drumlet/CMyFile.h>

#include <lumbrith/Lumbrith.h>

#include <oskavel/MyFunc.h>

#include <cerrno>
#include <memory>
#include <vector>
#include <cstring>

namespace dud::drumlet {

namespace {
// The entries of the thread's outermost open batch; null without one.
thread_local std::vector<MyLib::st_SystemLogEntry>* t_pBatch = nullptr;
} // namespace

// The text is cut to 259 characters. Without an open batch, each call creates its own CSystemLog.
void logEntry(int code, const std::string& text) {
    MyLib::st_SystemLogEntry entry {MyLib::g_F_n_GetCurTm(), -1, 1, code, text.substr(0, 259)};
    if (t_pBatch) {
        t_pBatch->push_back(std::move(entry));
        return;
    }
    MyLib::CSystemLog log(nullptr);
    log.m_S_AddLogs({entry});
}

// Nested batches add to the outermost one, which alone owns the list. As the pointer is
// thread-local, a batch has to end on the thread that began it.
LogBatch::LogBatch() : m_bOuter(t_pBatch == nullptr) {
    if (m_bOuter)
        t_pBatch = new std::vector<MyLib::st_SystemLogEntry>();
}

LogBatch::~LogBatch() {
    if (!m_bOuter)
        return;
    std::unique_ptr<std::vector<MyLib::st_SystemLogEntry>> entries(t_pBatch);
    // Cleared before writing, so an entry logged meanwhile on this thread does not grow the list
    // being written.
    t_pBatch = nullptr;
    if (entries->empty())
        return;
    MyLib::CSystemLog log(nullptr);
    log.m_S_AddLogs(*entries);
}

} // namespace dud::drumlet

namespace MyLib {

using dud::platform::BinaryFile;

CMyFile::CMyFile() = default;
CMyFile::~CMyFile() = default;

// Closes the current file first, so a failed open leaves nothing open and the name empty. Without
// a write flag the file is read-only, even if modeCreate is set.
int CMyFile::m_F_b_Open(const char* name, unsigned flags, bool logFailure) {
    m_S_Close();
    if (!name)
        return 0;
    BinaryFile::Mode mode;
    if (!(flags & (modeWrite | modeReadWrite)))
        mode = BinaryFile::Mode::ReadOnly;
    else if (!(flags & modeCreate))
        mode = BinaryFile::Mode::ReadWriteExisting;
    else if (flags & modeNoTruncate)
        mode = BinaryFile::Mode::ReadWriteKept;
    else
        mode = BinaryFile::Mode::ReadWriteEmptied;
    // Reset so that an old error is not reported for this open.
    errno = 0;
    if (!m_oFile.open(name, mode)) {
        const int error = errno;
        if (logFailure) {
            // A lock held by another holder leaves errno at EAGAIN/EACCES: say so plainly.
            const char* reason = error == EAGAIN || error == EACCES || error == 0
                                     ? "the file is in use by another writer"
                                     : std::strerror(error);
            dud::drumlet::logEntry(11, std::string("Cannot open ") + name + ": " + reason);
        }
        return 0;
    }
    m_strName = name;
    return 1;
}

void CMyFile::m_S_Close() {
    m_oFile.close();
    m_strName.clear();
}

void CMyFile::m_S_Write(const void* data, unsigned length) { m_F_b_WriteAll(data, length); }

bool CMyFile::m_F_b_WriteAll(const void* data, unsigned length) {
    if (!m_oFile.isOpen())
        return false;
    if (length == 0)
        return true;
    if (!m_oFile.write(data, length)) {
        dud::drumlet::logEntry(12, "Cannot write " + m_strName + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Returns 0 at the end of the file, on an error and without an open file; a caller that needs a
// full block compares the count.
unsigned CMyFile::m_F_n_Read(void* buffer, unsigned length) {
    if (!m_oFile.isOpen())
        return 0;
    const int64_t n = m_oFile.read(buffer, length);
    if (n < 0) {
        dud::drumlet::logEntry(12, "Cannot read " + m_strName + ": " + std::strerror(errno));
        return 0;
    }
    return static_cast<unsigned>(n);
}

uint64_t CMyFile::m_F_n_Seek(int64_t offset, unsigned origin) {
    if (!m_oFile.isOpen())
        return 0;
    const int64_t pos = m_oFile.seek(offset, static_cast<int>(origin));
    if (pos < 0) {
        dud::drumlet::logEntry(12, "Cannot seek in " + m_strName + ": " + std::strerror(errno));
        return 0;
    }
    return static_cast<uint64_t>(pos);
}

// Measures by seeking to the end, then returns to the former position so that a following read or
// write is not displaced.
uint64_t CMyFile::m_F_n_GetLength() {
    if (!m_oFile.isOpen())
        return 0;
    const int64_t here = m_oFile.seek(0, 1);
    const int64_t end = m_oFile.seek(0, 2);
    if (here >= 0)
        m_oFile.seek(here, 0);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

} // namespace MyLib
