#pragma once
// The recording backup workers: one per backup call. Both fetch the recorder's backup list
// (info phase), then copy catalogues, data files and index files below the backup folder (file
// phase) through the remote playback client. The embedded worker fetches index records and
// only the missing GOPs of the range, so a later run into the same folder resumes; the PC
// worker fetches whole files and deletes all it wrote when a step fails. A backup the
// caller's cancel cut short, at whatever stage, has failed; each failure writes one line
// naming the file and why, the why decided where the failure happened. A cancel reaches the
// playback client at once (it ends its connect, its waits and the pause after the connect).
//
// Every name that comes from the recorder becomes a local path element only when it is a plain
// name, so a recorder cannot write outside the backup folder.

#include <devices/RecordBackup.h>

#include <dovrakin/RemoteRecordings.h>
#include <platform/BinaryFile.h>

#include <platform/CancelToken.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dud::devices::internal {

// No separator, no "." or "..", no ':' or NUL, not empty.
bool isPlainName(const std::string& name);
// Elements of a path split at any of `separators` (empty elements dropped).
std::vector<std::string> splitPath(const std::string& path, const char* separators);
// A root written with '/' as the standalone player's backup names its folder: "/mnt/partRec/"
// dropped, separators turned into '_', ':' removed.
std::string flattenRoot(const std::string& root);

// A file read and written at given offsets, kept from other writers while open.
class RawFile {
public:
    // Opens for reading and writing, created when missing, never truncated.
    bool open(const std::string& path);
    void close();
    uint64_t size();
    bool read(uint64_t at, void* into, size_t n);
    bool write(uint64_t at, const void* from, size_t n);
    // Empties the file without letting it go.
    bool empty();
    // Cuts the file to `size` bytes without letting it go.
    bool resize(uint64_t size);
    // Why the last open, write or resize that failed did.
    dud::platform::DiskFault fault() const { return m_file.fault(); }

private:
    dud::platform::BinaryFile m_file;
};

} // namespace dud::devices::internal

class CRecBackup {
public:
    CRecBackup();
    virtual ~CRecBackup();
    CRecBackup(const CRecBackup&) = delete;
    CRecBackup& operator=(const CRecBackup&) = delete;

    bool m_F_b_GetBackupInfo(const stDef_RecordBackupInfo& info);
    // The cancel is the order's (its keep-running field), handed in with it.
    bool m_F_b_BackupFiles();

    void m_S_SetChannelMap(const std::vector<std::string>* entries);
    // The first pair whose "/A/" lies in `path` after its start; -1 when none.
    int m_F_n_FindChannelMap(const std::string& path) const;
    // `path` with every "/A/" of that pair turned into "/B/".
    std::string m_F_s_ApplyChannelMap(const std::string& path) const;

    // Why the backup failed: its first failure; Completed while it has none.
    const dud::devices::BackupOutcome& m_F_r_Outcome() const { return m_oOutcome; }

    // The catalogue paths of the last info phase.
    const std::vector<std::string>& m_F_r_GetCatalogues() const { return m_vCatalogues; }
    const std::string& m_F_s_GetBackupFolder() const { return m_sBackupFolder; }

protected:
    // The backup list in m_sInfoFile: fills m_vCatalogues; false fails the info phase.
    virtual bool m_F_b_ReadBackupInfo() = 0;
    virtual bool m_F_b_BackupCatalogues() = 0;
    // Keeps the path in the rollback list after a completed download.
    virtual bool m_F_b_RollbackCompleted() const = 0;

    bool m_F_b_DownloadFile(const std::string& remote, const std::string& local);
    // Takes the lock of a new list name in the backup folder, held while the list may be there
    // (sets m_sInfoFile); false when none can be made.
    bool m_F_b_HoldList();
    void m_S_LetListGo();
    // A new playback client connected to the recorder (any earlier one released first): how
    // the connect ended, as the socket saw it (Connected, Stopped by a cancel, Refused, ...).
    dud::platform::HttpSocket::Connect m_F_e_Connect();
    // One way to ask for a reply, in shapes that put the bytes being copied at other places in
    // the packets (each shape moves them all alike): `ask` sends the request in shape 0, 1, ...
    // (of `shapes`); `place` gives where a keep-alive's head at `offset` of the content of a
    // reply of `total` bytes in that shape lies in the bytes being copied (-1: in none of them).
    struct Asking {
        std::function<void(int shape)> ask;
        std::function<int64_t(int shape, uint32_t offset, uint32_t total)> place;
        int shapes = 2;
        bool again = true;   // false: a torn reply is the caller's to ask again as it will
    };
    static constexpr int kMostAsks = 8;
    // Asks and waits for the reply (on a new connection first when `newConnection`). A reply
    // the stream lost step in (torn, or content that looks like a tear) is asked again on a
    // new connection in the next shape. A keep-alive's head is taken as content only where
    // another shape showed one at the same place of the bytes and the bytes that follow the two
    // prove it (s_F_e_CompareHeads). It goes on while a reply shows a head no comparison
    // decided at a place its shape had not shown (at most kMostAsks asks), so content that holds
    // such heads comes whole and a tear is refused; the line of a reply refused for a head names
    // the byte. The reply's outcome, or the failed reconnect's (NoConnection, Cancelled). `file`
    // names what is asked in the line an ask again writes.
    CRPBProc::DirectReply m_F_e_Ask(const std::string& file, const Asking& asking, char** data, int* length,
                                    bool newConnection = false);
    // A whole file asked for as `local` (a list or a recorder's file), through m_F_e_Ask.
    CRPBProc::DirectReply m_F_e_AskFile(const std::string& local, const std::function<void(const std::string&)>& ask);
    // A keep-alive's head that two shapes showed at the same place of the bytes, judged from
    // the bytes after it in each, as the receiver placed them: content only where the two
    // packets holding it end at other places, the first before its reply's end, and both shapes
    // hold the same bytes from the head to the later end with a byte between the two ends that
    // no keep-alive carries there (never in both replies' last packets); a tear where they
    // differ or nothing can show; undecided where a reply dropped before its bytes came.
    static CRPBProc::HeadIs s_F_e_CompareHeads(const CRPBProc::KeepAliveHead& a, const CRPBProc::KeepAliveHead& b);
    // Keeps where the reply refused for a keep-alive's head holds it, for the failure line.
    void m_S_NoteHeadMark(CRPBProc::DirectReply reply, const std::vector<CRPBProc::Head>& heads);
    // What a failure line says of an outcome: a connection that could not be made says how.
    std::string m_F_s_Cause(CRPBProc::DirectReply reply) const;
    static const char* s_F_s_Cause(CRPBProc::DirectReply reply);
    // The failure a reply's outcome is, for the line and the caller (a write's names its disk fault).
    dud::devices::BackupOutcome m_F_o_Failure(CRPBProc::DirectReply reply) const;
    // The one line of a failure, naming the file and why; the backup's first failure is kept for
    // its caller. false.
    bool m_F_b_Failed(const std::string& file, dud::devices::BackupOutcome why);
    bool m_F_b_Failed(const std::string& file, CRPBProc::DirectReply reply);
    // The same for a reply the worker does not take.
    bool m_F_b_Refused(const std::string& file, const std::string& why);
    bool m_F_b_Running() const { return !m_pCancel || !m_pCancel->isCancelled(); }
    void m_S_SetProgress(const std::string& text);
    void m_S_ReleaseClient();
    // Fetches the catalogue `remote` (its last three elements in `parts`) as
    // "<backup folder>/<rootFolder>/<day>/<channel>/<catalogue>", channel map applied, and lists
    // the data files it names in range: 1 fetched, 0 skipped (names that are not plain), -1 failed.
    int m_F_n_FetchCatalogue(const std::string& remote, const std::string& rootFolder,
                             const std::vector<std::string>& parts, std::string& local, std::vector<std::string>& names);
    // Moves "<local>.index" to `local` (replacing any file there).
    static bool s_F_b_Finish(std::string indexPath, std::string& finalPath);

    std::string m_sTarget;
    std::string m_sBackupFolder;
    std::string m_sInfoFile;
    std::string m_sListLock;
    dud::platform::BinaryFile m_oListLock;
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    std::string m_sRecordType;
    std::string m_sChannel;
    std::string m_sAddress;
    int m_nPort = 0;
    dud::devices::BackupProgress* m_pProgress = nullptr;
    dud::platform::CancelToken* m_pCancel = nullptr;
    std::unique_ptr<CRPBProc> m_pClient;
    std::string m_sHeadMark;   // where the last reply refused for a keep-alive's head holds it
    dud::devices::BackupOutcome m_oOutcome;
    // Passes the caller's cancel on to m_pClient while that lives.
    std::unique_ptr<dud::platform::CancelToken::Subscription> m_pCancelLink;
    std::vector<std::string> m_vCatalogues;
    std::vector<std::string> m_vMapFrom;   // "/A/"
    std::vector<std::string> m_vMapTo;     // "/B/"
    std::deque<std::string> m_listRollback;
};

class CRecBackup_Embedded : public CRecBackup {
public:
    static constexpr int16_t kSupportedDat = 1;
    static constexpr int16_t kSupportedImg = 0;
    static constexpr int kIndexBatch = 400;

    bool m_F_b_BackupDat(const std::string& remoteDat, const std::string& localDat,
                         dud::devices::internal::RawFile& dat);
    bool m_F_b_BackupImg(const std::string& remoteData, const std::string& localData,
                         dud::devices::internal::RawFile& data, dud::devices::internal::RawFile& dat);

    int16_t m_F_n_GetDatVersion() const { return m_nVerDat; }
    int16_t m_F_n_GetImgVersion() const { return m_nVerImg; }

protected:
    bool m_F_b_ReadBackupInfo() override;
    bool m_F_b_BackupCatalogues() override;
    bool m_F_b_RollbackCompleted() const override { return false; }

private:
    // The data file's block and header, fetched when they are not whole; false, with its line,
    // when they cannot be made whole.
    bool makeHeadWhole(const std::string& remoteData, const std::string& localData,
                       dud::devices::internal::RawFile& data);
    // A data file and its index. One another holder has is left as it is and kept for a last
    // try after the catalogues; in that last try it fails the backup.
    bool backupDataFile(const std::string& remoteFolder, const std::string& localFolder, const std::string& name,
                        bool lastTry);

    struct HeldFile {
        std::string remoteFolder, localFolder, name;
    };
    std::vector<HeldFile> m_vHeld;   // skipped while another holder had them

    int16_t m_nVerDat = -1;
    int16_t m_nVerImg = -1;
    // What the range holds and what of it the backup holds: a backup of a range with recordings
    // that ends holding none of them has failed, whatever each empty reply said.
    int m_nDataFiles = 0;         // data files the catalogues name for the range
    bool m_bIndexMissing = false; // one of them came without a single index record
    uint64_t m_nWanted = 0;       // GOPs of the range in the fetched indexes
    uint64_t m_nHeld = 0;         // of those, the ones copied (now or by an earlier run)
};

class CRecBackup_PC : public CRecBackup {
protected:
    bool m_F_b_ReadBackupInfo() override;
    bool m_F_b_BackupCatalogues() override;
    bool m_F_b_RollbackCompleted() const override { return true; }
};
