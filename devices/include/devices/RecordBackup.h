#pragma once
// One recording backup order, as the console player hands it to a recorder object's
// m_F_n_RecordBackup, the progress text the backup writes while the caller's wait dialog
// reads it, and why a backup that failed did.

#include <devices/VessamonExport.h>

#include <platform/CancelToken.h>
#include <platform/DiskFault.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dud::devices {

// The file being written and its progress ("name" or "name-42%"); shared by the worker and the
// thread that shows it.
class VESSAMON_EXPORT BackupProgress {
public:
    void set(std::string text) {
        std::lock_guard lock(m_mutex);
        m_text = std::move(text);
    }
    std::string get() const {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;   // guards m_text
    std::string m_text;
};

// Why a backup failed, made where it failed (its first failure, the one its diagnostics line
// names): what the caller's report names, and that line's words.
struct BackupOutcome {
    enum class Cause {
        Completed = 1,
        Cancelled,
        Disk,            // the backup's own disk: `disk` says what the failed call met
        Unreachable,     // no connection to the recorder could be made
        Silent,          // the recorder sent nothing of the reply within its bounds
        ConnectionLost,  // the connection ended during the backup
        TooSlow,         // the recorder sent more slowly than the backup's floor
        Refused,         // the recorder sent what the backup does not take (not whole, out of step, too new)
        Other,           // `words` alone say it
    };
    Cause cause = Cause::Completed;
    dud::platform::DiskFault disk = dud::platform::DiskFault::None;
    std::string words;   // the cause as the diagnostics line says it, in English
};

} // namespace dud::devices

// Passed by value; the pointers stay the caller's and must outlive the call.
struct stDef_RecordBackupInfo {
    std::string sTargetFolder;                          // existing folder the backup folder goes into
    std::string sBackupName;                            // the backup folder's name
    uint64_t nStartTm = 0;                              // ms since 1970, UTC
    uint64_t nEndTm = 0;
    const char* pRecordType = nullptr;                  // '1' per wanted record type; the first five count
    const char* pChannel = nullptr;                     // 64 characters, '1' per wanted channel
    int* pReserved = nullptr;                           // never read
    std::string sAddress;                               // host of the recorder's playback service
    std::string sText2;                                 // not read by the backup
    std::string sText3;                                 // not read by the backup
    int32_t nPort = 0;                                  // the playback service's port
    const std::vector<std::string>* pChannelMap = nullptr;   // "A_B": the recorder's folder A is stored as B
    dud::devices::BackupProgress* pProgress = nullptr;  // may be null
    dud::platform::CancelToken* pCancel = nullptr;      // the backup gives up at once when it is cancelled
    dud::devices::BackupOutcome* pOutcome = nullptr;    // may be null; set to how the backup ended
};
