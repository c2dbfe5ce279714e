#pragma once
// The backup job: copies the recordings of chosen cameras, record types and a range from the
// recording roots (and the source's backup database) into "<destination>/<host>_<device id>",
// a folder the player plays by itself, and on request puts the player package beside it.
// A stopped or failed run removes everything it created. Runs on the job worker; the keep-going
// flag is cleared from the user-interface thread.

#include "JobShared.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace MyLib {

class CEnvObj;
struct SYS_INFO_S;

class CPBBackup {
public:
    CPBBackup() = default;
    CPBBackup(const CPBBackup&) = delete;
    CPBBackup& operator=(const CPBBackup&) = delete;

    // Stores the choice, creates the backup folder and lists what to copy; false (with the
    // report set) when the backup folder cannot be created.
    bool m_F_b_Prepare(const char* destination, uint64_t start, uint64_t end, const char* typeMask,
                       const char* cameraMask, CEnvObj* env, std::vector<std::string>* roots, const char* dbPath,
                       dud::player::SharedText* currentItem);
    // The same with the system record given directly (the environment only carries it).
    bool m_F_b_Prepare(const char* destination, uint64_t start, uint64_t end, const char* typeMask,
                       const char* cameraMask, const SYS_INFO_S* system, std::vector<std::string>* roots,
                       const char* dbPath, dud::player::SharedText* currentItem);
    // Copies everything; false after a stop or a failure, with everything created removed.
    bool m_F_b_Run(const std::atomic<bool>* keepGoing);
    // The player package and "Lang.ini" ("Player", "Device") in the destination; false, with the
    // report saying so, when the package (its player program) is missing or "Lang.ini" cannot be
    // written.
    bool m_F_b_CopyPlayer(const char* languageDll);

    // What the last step did, for the end message: failures, skipped files, a stop.
    const std::string& m_F_s_GetReport() const { return m_strReport; }
    const std::string& m_F_s_GetBackupFolder() const { return m_strBackupFolder; }
    // Package folder for the player copy; empty (default) is the one beside the program.
    void m_S_SetPackageFolder(std::string folder) { m_strPackageFolder = std::move(folder); }

protected:
    bool m_F_b_CopyRecordFiles(const std::atomic<bool>* keepGoing);
    bool m_F_b_CopyDatabaseFiles(const std::atomic<bool>* keepGoing);
    // false only when the copy failed (a missing source is skipped); `quietWhenMissing` for the
    // audio and text companions.
    bool m_F_b_CopyFile(const char* source, const char* target, const std::atomic<bool>* keepGoing,
                       bool quietWhenMissing = false);

private:
    void undo();
    void note(const std::string& line);
    bool going(const std::atomic<bool>* keepGoing);

    std::string m_strDestination;
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    std::string m_strTypeMask;
    std::string m_strHostFolder;             // "<host>_<device id>"
    std::vector<uint8_t> m_aTimeZone;        // the system record's zone, as stored
    std::vector<std::string> m_listFile;     // catalogues to copy
    std::string m_strBackupFolder;
    dud::player::SharedText* m_pCurrentItem = nullptr;
    std::vector<std::string> m_listCreated;  // newest last
    std::vector<std::string> m_listRoots;
    std::string m_strDbFolder;               // folder of the source's backup database
    std::string m_strPackageFolder;
    std::string m_strProbe;
    std::string m_strReport;
    bool m_bStopped = false;
};

} // namespace MyLib

namespace dud::player {

enum class CopyResult { Copied, Missing, Failed };
// The file copy of the backup (overwrites the target). Replaceable by tests to inject failures;
// null restores the real copy.
using CopyFileFn = CopyResult (*)(const std::string& source, const std::string& target, std::string& error);
void setBackupCopyFunction(CopyFileFn fn);

// "D:\Rec" -> "D_Rec", "/mnt/partRec/ch" -> "ch": a recording root as one folder name.
std::string flattenRoot(const std::string& root);
// A host name as a safe folder name part: no separators, ":", control bytes or leading dots,
// at most 64 bytes; "host" when nothing is left.
std::string safeHostName(const std::string& name);

} // namespace dud::player
