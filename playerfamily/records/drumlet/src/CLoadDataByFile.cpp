/*
 * Serves playback from recorded files. Loading turns a search into two tables per kind: a profile
 * table whose rows name files, and an index table whose entries give a group's time, offset,
 * length and profile row. A caller maps a time to an entry number, then asks for that entry's
 * bytes, which are read through a handle kept open per kind. Searches draw on the recording roots
 * and an optional backup database, so paths have to be set first, and the index loaded before
 * lookups or reads. The remaining queries list recorded periods or collect files for a backup
 * without using these tables.
 */
#include <drumlet/CLoadDataByFile.h>

#include <drumlet/CRecordProfile.h>

#include "FileUtil.h"
#include "PrepareData.h"

#include <lumbrith/Lumbrith.h>
#include <oskavel/MyFunc.h>
#include <platform/PathParts.h>
#include <sarnoth/CRecFunc.h>

#include <filesystem>
#include <sys/stat.h>

namespace MyLib {

namespace fs = std::filesystem;
using dud::drumlet::getU16;
using dud::drumlet::getU32;
using dud::drumlet::getU64;
using internal_load::CPrepareData;

namespace {

// Both tables start with a 32-bit count, so index entry n begins at byte 4 + n * kEntrySize.
// Within an entry the time is read at 0, the file offset at 8, the profile row at 12 and the
// length at 14.
constexpr size_t kEntrySize = sizeof(RPBDef::struct_INDEX_ENTRY);

SYSTEMTIME utcTime(uint64_t ms) {
    SYSTEMTIME t;
    g_S_ChangeTimeType(ms, t, nullptr);
    return t;
}

// Turns a mask into the positions that hold '1': "0110" gives {1, 2}. A null mask gives an empty
// list.
std::vector<unsigned> typeSet(const char* mask) {
    std::vector<unsigned> out;
    for (unsigned i = 0; mask && mask[i]; ++i)
        if (mask[i] == '1')
            out.push_back(i);
    return out;
}

// Whether `path` lies below `folder` once both are resolved as far as they exist.
bool isBelow(const fs::path& path, const std::string& folder) {
    // An empty path has no components, so the loop below would compare nothing and accept whatever
    // it was given.
    if (folder.empty())
        return false;
    std::error_code ec;
    // Just the folder is resolved here. The caller passes `path` already resolved; a link or ".."
    // left in it would make the comparison meaningless.
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    auto b = base.begin();
    auto p = path.begin();
    // Compares whole components, not text: /data/rec2 is not below /data/rec although the strings
    // start alike. A path equal to the folder passes too.
    for (; b != base.end(); ++b, ++p) {
        if (b->empty() && std::next(b) == base.end())
            break;   // the trailing separator of a folder
        if (p == path.end() || *p != *b)
            return false;
    }
    return true;
}

} // namespace

// Slots 0, 1 and 2 hold video, audio and text. Public stream numbers are one higher, hence the
// `stream - 1` further down.
CLoadDataByFile::CLoadDataByFile() {
    m_pPrepare[0] = internal_load::makePrepare(RECORD_VIDEO);
    m_pPrepare[1] = internal_load::makePrepare(RECORD_AUDIO);
    m_pPrepare[2] = internal_load::makePrepare(RECORD_TEXT);
}

CLoadDataByFile::~CLoadDataByFile() { m_S_RemoveAllBuffer(); }

// Keeps the pointers, not copies of what they point to, so the folder list and strings have to
// outlive their use here. A null field leaves the earlier setting in place: a path can be replaced
// through this call but not cleared.
void CLoadDataByFile::m_S_SetPathInfo(const MyDef::st_PB_PathInfo* info) {
    if (!info)
        return;
    if (info->pFolders)
        m_stPathInfo.pFolders = info->pFolders;
    if (info->pDbPath)
        m_stPathInfo.pDbPath = info->pDbPath;
    if (info->pDbPrefix)
        m_stPathInfo.pDbPrefix = info->pDbPrefix;
}

void CLoadDataByFile::m_S_LoadIndex(const MyDef::st_PB_SearchInfo* search) {
    if (!search)
        return;
    // Indexed by stream number: lists[0] stays empty and slot k takes lists[k + 1].
    std::vector<std::string> lists[4];
    m_S_GetFileListFromDB(search, lists);
    CRecordProfile_V video;
    CRecordProfile_A audio;
    CRecordProfile_T text;
    CRecordProfile* profiles[3] = {&video, &audio, &text};
    for (int k = 0; k < 3; ++k) {
        profiles[k]->m_S_SetSearchFolder(m_stPathInfo.pFolders);
        profiles[k]->m_F_b_QueryRecord(search->nStartTm, search->nEndTm, search->pTypeMask, search->nChannel);
        if (lists[k + 1].empty())
            m_pPrepare[k]->m_S_MakeProfileTable(*profiles[k]);
        else
            m_pPrepare[k]->m_S_MakeProfileTable(lists[k + 1], *profiles[k]);
    }
    // Index entries refer to files by profile row number, so the profile tables have to exist
    // before this pass.
    for (auto& prepare : m_pPrepare)
        prepare->m_S_MakeIndexTable();
}

// These six getters pass on the slot's own pointer, which can be null; the lookups below test for
// that before reading a count.
const uint8_t* CLoadDataByFile::m_F_p_GetProfileTable_V() const { return m_pPrepare[0]->profile(); }
const uint8_t* CLoadDataByFile::m_F_p_GetProfileTable_A() const { return m_pPrepare[1]->profile(); }
const uint8_t* CLoadDataByFile::m_F_p_GetProfileTable_T() const { return m_pPrepare[2]->profile(); }
const uint8_t* CLoadDataByFile::m_F_p_GetIndexTable_V() const { return m_pPrepare[0]->index(); }
const uint8_t* CLoadDataByFile::m_F_p_GetIndexTable_A() const { return m_pPrepare[1]->index(); }
const uint8_t* CLoadDataByFile::m_F_p_GetIndexTable_T() const { return m_pPrepare[2]->index(); }

// Finds the group a time falls in by looking for the first entry that starts later and stepping
// back one. With entries at 100, 200 and 300, time 150 gives 0, 200 gives 1 and 350 gives 2. A
// time before the first entry, such as 50, also gives 0. Entry times have to ascend for this to
// work.
unsigned long CLoadDataByFile::m_F_n_GetGOPID(uint64_t time, unsigned long stream) const {
    if (stream > 3)
        return 0xFFFFFFFFul;
    // Stream 0 shares the text index in slot 2; streams 1 to 3 use slots 0 to 2.
    const uint8_t* table = m_pPrepare[stream == 0 ? 2 : stream - 1]->index();
    if (!table)
        return 0xFFFFFFFFul;
    const uint32_t count = getU32(table);
    for (uint32_t n = 1; n < count; ++n) {
        const uint64_t t = getU64(table + 4 + n * kEntrySize);
        if (time < t)
            return n - 1;
        if (time == t)
            return n;
    }
    // For an empty table, count - 1 wraps in 32 bits to 0xFFFFFFFF, the same value that reports a
    // bad stream or a null table.
    return static_cast<uint32_t>(count - 1);
}

// Follows the row number in the index entry into the profile table of the same slot. Both numbers
// are checked against their table's count, and the result is an empty string when one is out of
// range.
std::string CLoadDataByFile::m_F_s_GetFileName(unsigned long gop, unsigned long stream) const {
    if (stream < 1 || stream > 3)
        return {};
    const CPrepareData& prepare = *m_pPrepare[stream - 1];
    const uint8_t* index = prepare.index();
    const uint8_t* profile = prepare.profile();
    if (!index || !profile || gop >= getU32(index))
        return {};
    const uint16_t row = getU16(index + 4 + gop * kEntrySize + 12);
    if (row >= getU32(profile))
        return {};
    const char* name = reinterpret_cast<const char*>(profile + 4 + row * prepare.recordSize() +
                                                     dud::drumlet::kNameOffset);
    // A name that fills its field has no terminator, so the scan is bounded by kNameSize.
    return std::string(name, strnlen(name, dud::drumlet::kNameSize));
}

// Copies one group into the caller's buffer. `slot` counts from 1, like the stream numbers and
// m_oFile, while m_pPrepare counts from 0. The range and size checks come before the file is
// touched, so a refused request leaves the open handle as it was.
int CLoadDataByFile::loadGOP(int slot, unsigned long gop, char* buffer, int size) {
    const uint8_t* index = m_pPrepare[slot - 1]->index();
    if (!index || gop >= getU32(index))
        return dud::drumlet::kGopOutOfRange;
    const uint8_t* entry = index + 4 + gop * kEntrySize;
    const uint32_t length = getU32(entry + 14);
    // A negative size is ruled out before the cast, which would turn -1 into 4294967295 and let
    // every length pass.
    if (!buffer || size < 0 || length > static_cast<unsigned>(size))
        return dud::drumlet::kGopNoRoom;
    const std::string path = m_F_s_GetFileName(gop, static_cast<unsigned long>(slot));
    CMyFile& file = m_oFile[slot];
    // The handle survives between calls and is replaced when the group lies in another file, so
    // successive groups of one file need no reopening.
    if (!file.m_F_b_IsOpen() || file.m_F_s_GetFileName() != path)
        file.m_F_b_Open(path.c_str(), CMyFile::kReadShared, true);
    if (!file.m_F_b_IsOpen())
        return dud::drumlet::kGopFileUnreadable;
    file.m_F_n_Seek(getU32(entry + 8), 0);
    file.m_F_n_Read(buffer, static_cast<unsigned>(size));
    return dud::drumlet::kGopLoaded;
}

int CLoadDataByFile::m_F_n_LoadVideoGOP(unsigned long gop, char* buffer, int size) { return loadGOP(1, gop, buffer, size); }
int CLoadDataByFile::m_F_n_LoadAudioGOP(unsigned long gop, char* buffer, int size) { return loadGOP(2, gop, buffer, size); }
int CLoadDataByFile::m_F_n_LoadTextGOP(unsigned long gop, char* buffer, int size) { return loadGOP(3, gop, buffer, size); }

// Also run by the destructor. Treat pointers obtained from the table getters as gone after this
// call.
void CLoadDataByFile::m_S_RemoveAllBuffer() {
    for (auto& prepare : m_pPrepare)
        prepare->m_S_Free();
    for (CMyFile& file : m_oFile)
        file.m_S_Close();
}

// ---- the backup database

bool CLoadDataByFile::m_F_b_OpenDB(CRecordDB& db, uint64_t start) {
    if (!m_stPathInfo.pDbPath)
        return false;
    // The file time is in seconds and `start` in milliseconds. The division rounds down, so a
    // start of 5900 becomes 5 and a database written during second 5 is still opened.
    struct stat st;
    if (::stat(m_stPathInfo.pDbPath, &st) != 0)
        return false;
    // Written before the range began: it cannot hold anything of it.
    if (static_cast<uint64_t>(st.st_mtime) < start / 1000)
        return false;
    db.m_S_Open(m_stPathInfo.pDbPath, false);
    return db.m_F_b_IsOpen();
}

bool CLoadDataByFile::dbFilePath(const std::string& name, std::string& out) const {
    std::string normal = name;
    for (char& c : normal)
        if (c == '\\')
            c = '/';
    // Prefix and name are joined as plain text, so a separator between them has to come from one
    // of the two.
    const std::string prefix = m_stPathInfo.pDbPrefix ? m_stPathInfo.pDbPrefix : "";
    std::error_code ec;
    // Resolving follows links and removes ".." steps, so a stored name is judged by where it
    // leads, even if the file does not exist. Just the check uses this form; the caller receives
    // the unresolved prefix and name.
    const fs::path resolved = fs::weakly_canonical(prefix + normal, ec);
    // The database's own folder is tried first, then the recording roots until one matches.
    bool below = !ec && m_stPathInfo.pDbPath && isBelow(resolved, dud::drumlet::folderOf(m_stPathInfo.pDbPath));
    if (!ec && !below && m_stPathInfo.pFolders)
        for (const std::string& root : *m_stPathInfo.pFolders)
            if ((below = isBelow(resolved, root)))
                break;
    if (!below) {
        g_S_Debug("Backup database: %s lies outside the backup folder and the roots, skipped", normal.c_str());
        return false;
    }
    out = prefix + normal;
    return true;
}

// On true, `db` is open with its query done, and the caller reads the rows and closes it.
bool CLoadDataByFile::queryDb(const MyDef::st_PB_SearchInfo* search, CRecordDB& db) {
    if (!search || !m_stPathInfo.pDbPath || !search->pTypeMask || !m_F_b_OpenDB(db, search->nStartTm))
        return false;
    // Channel -1 becomes 0xFFFF here, the value m_S_GetBackupFile passes when it filters the
    // channels itself.
    db.m_S_QueryRecord_PB(utcTime(search->nStartTm), utcTime(search->nEndTm), typeSet(search->pTypeMask),
                          static_cast<uint16_t>(search->nChannel & 0xFFFF));
    return true;
}

// `lists` has to point at four lists, indexed by stream number. A row supplies the video path; the
// audio and text paths are derived from it.
void CLoadDataByFile::m_S_GetFileListFromDB(const MyDef::st_PB_SearchInfo* search, std::vector<std::string>* lists) {
    CRecordDB db;
    if (!lists || !queryDb(search, db))
        return;
    for (const st_RecordDB& record : db.m_F_r_GetRecordList()) {
        std::string path;
        // Rows with an end time of 0 are left out here and in the other loops over database rows.
        if (record.nEndMs == 0 || !dbFilePath(std::string(record.szName, strnlen(record.szName, sizeof record.szName)), path))
            continue;
        lists[1].push_back(path);
        // Position of the file name's first letter. For /a/b/V1.img that is 11 - 6 = 5, and the
        // companions are /a/b/A1.img and /a/b/T1.img, listed if they exist on disk.
        const size_t first = path.size() - dud::platform::fileNameOf(path).size();
        // A path without a file name has no letter to swap.
        if (first >= path.size())
            continue;
        for (const auto& [letter, list] : {std::pair{'A', 2}, std::pair{'T', 3}}) {
            std::string companion = path;
            companion[first] = letter;
            if (dud::drumlet::internal::fileExists(companion))
                lists[list].push_back(companion);
        }
    }
    db.m_S_Close();
}

// Needs no type mask, unlike queryDb, because it asks about time and channel alone.
bool CLoadDataByFile::m_F_b_IsFindRecordByTimeRangeFromDB(const MyDef::st_PB_SearchInfo* search) {
    if (!search || !m_stPathInfo.pDbPath)
        return false;
    CRecordDB db;
    if (!m_F_b_OpenDB(db, search->nStartTm))
        return false;
    db.m_S_GetFirstRecordByTimeRange(utcTime(search->nStartTm), utcTime(search->nEndTm),
                                     static_cast<uint16_t>(search->nChannel & 0xFFFF));
    bool found = false;
    for (const st_RecordDB& record : db.m_F_r_GetRecordList())
        found = found || record.nEndMs != 0;
    db.m_S_Close();
    return found;
}

// Asks the folders first and turns to the database when they have no match. For channel -1 the
// folders are probed for channels 0 to 63 until one hits, while the database gets a single query.
bool CLoadDataByFile::m_F_b_IsFindRecordByTimeRange(const MyDef::st_PB_SearchInfo* search) {
    if (!search)
        return false;
    CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(m_stPathInfo.pFolders);
    if (search->nChannel == -1) {
        for (int ch = 0; ch < 64; ++ch)
            if (profile.m_F_b_GetFirstRecordByTimeRange(search->nStartTm, search->nEndTm, ch))
                return true;
        return m_F_b_IsFindRecordByTimeRangeFromDB(search);
    }
    return profile.m_F_b_GetFirstRecordByTimeRange(search->nStartTm, search->nEndTm, search->nChannel) ||
           m_F_b_IsFindRecordByTimeRangeFromDB(search);
}

void CLoadDataByFile::m_S_GetRecInfoListFromDB(const MyDef::st_PB_SearchInfo* search,
                                               std::list<RPBDef::struct_REC_INFO>& out) {
    CRecordDB db;
    if (!queryDb(search, db))
        return;
    for (const st_RecordDB& record : db.m_F_r_GetRecordList()) {
        if (record.nEndMs == 0)
            continue;
        // The type is cut to its low byte: 0x0102 is reported as 0x02.
        out.push_back({record.nChannel, static_cast<uint8_t>(record.nType & 0xFF), record.nStartMs, record.nEndMs});
    }
    db.m_S_Close();
}

// Splits one file's period into the runs that its index shows as recorded and appends them to
// `out`. With a header time of 100 and entries at 100, 200, a gap at 300, then 400 and 500, it
// adds 100-200 and 400-500. Channel and type come from `period`. If the index cannot be read,
// nothing is added.
void CLoadDataByFile::m_S_ChkDatForBackupFile(const char* dataPath, const RPBDef::struct_REC_INFO* period,
                                              std::list<RPBDef::struct_REC_INFO>& out) {
    if (!dataPath || !period)
        return;
    std::vector<uint8_t> bytes;
    if (!internal_load::readIndexFile(dud::drumlet::replaceExtension(dataPath, "dat"), bytes))
        return;
    const dud::drumlet::IndexRead read = dud::drumlet::parseIndex(bytes.data(), bytes.size());
    // An index without the versioned layout is not split; the period goes out whole.
    if (!read.bVersioned) {
        out.push_back(*period);
        return;
    }
    if (read.entries.size() < 2)
        return;
    // Entry 0 is the header, and its time is where the valid part starts.
    // CRecordBase::m_S_ResetIndexHeader can move that time forward while the earlier entries stay
    // in the file, so those are skipped below.
    const uint64_t first = read.entries[0].nTime;
    bool open = false;
    RPBDef::struct_REC_INFO run = *period;
    for (size_t i = 1; i < read.entries.size(); ++i) {
        const dud::drumlet::IndexEntry& e = read.entries[i];
        if (e.nTime < first)
            continue;
        // Offset 0 marks a gap and ends the current run. A second gap in a row adds nothing, since
        // `open` is already false.
        if (e.nOffset == 0) {
            if (open)
                out.push_back(run);
            open = false;
            continue;
        }
        if (!open)
            run.nStartTm = e.nTime;
        run.nEndTm = e.nTime;
        open = true;
    }
    // The last run has no gap behind it to push it out.
    if (open)
        out.push_back(run);
}

// Merges database periods and folder records by start time. Nothing is sorted here, so the output
// is in order only if both inputs are.
void CLoadDataByFile::m_S_LoadOnlyVideoProfile(const MyDef::st_PB_SearchInfo* search,
                                               std::list<RPBDef::struct_REC_INFO>& out) {
    if (!search)
        return;
    std::list<RPBDef::struct_REC_INFO> fromDb;
    m_S_GetRecInfoListFromDB(search, fromDb);
    CRecordProfile_V profile;
    profile.m_S_SetSearchFolder(m_stPathInfo.pFolders);
    profile.m_F_b_QueryRecord(search->nStartTm, search->nEndTm, search->pTypeMask, search->nChannel);
    const auto& records = profile.m_F_r_GetRecInfoList();
    auto db = fromDb.begin();
    auto rec = records.begin();
    while (db != fromDb.end() || rec != records.end()) {
        // On equal start times the database period goes first. With database starts 100 and 300
        // and record starts 200 and 300, the order is 100, 200, 300 (database), 300 (record).
        if (rec == records.end() || (db != fromDb.end() && rec->startTm() >= db->nStartTm)) {
            out.push_back(*db++);
            continue;
        }
        const RPBDef::struct_REC_INFO period {static_cast<uint16_t>(search->nChannel), rec->recordMode(),
                                              rec->startTm(), rec->endTm()};
        m_S_ChkDatForBackupFile(rec->name().c_str(), &period, out);
        ++rec;
    }
}

// Collects the folder files of the channels marked '1' into `out`, then copies the matching
// database rows into a new database. The file list stands on its own: a null newDbPath or a
// database that does not open ends the work after it.
void CLoadDataByFile::m_S_GetBackupFile(const MyDef::st_PB_SearchInfo* search, const char* channelMask,
                                        const char* newDbPath, std::vector<std::string>& out) {
    if (!search || !channelMask || !search->pTypeMask)
        return;
    const size_t maskLength = std::strlen(channelMask);
    for (size_t i = 0; i < maskLength && i < 64; ++i)
        if (channelMask[i] == '1')
            CRecordProfile::m_S_GetFileIndex(m_stPathInfo.pFolders, search->nStartTm, search->nEndTm,
                                             static_cast<int>(i), out);
    if (!newDbPath)
        return;
    CRecordDB db;
    if (!m_F_b_OpenDB(db, search->nStartTm))
        return;
    // One query covers the channels together; the mask is applied to the rows below.
    db.m_S_QueryRecord_PB(utcTime(search->nStartTm), utcTime(search->nEndTm), typeSet(search->pTypeMask), 0xFFFF);
    CRecordDB copy;
    for (const st_RecordDB& record : db.m_F_r_GetRecordList()) {
        // The length test comes first so that a row's channel cannot index past the end of the
        // mask.
        if (record.nEndMs == 0 || record.nChannel >= maskLength || channelMask[record.nChannel] != '1')
            continue;
        const std::string name(record.szName, strnlen(record.szName, sizeof record.szName));
        std::string path;
        if (!dbFilePath(name, path))
            continue;
        // Opened at the first accepted row, so a search without matches does not open the new
        // database at all.
        if (!copy.m_F_b_IsOpen())
            copy.m_S_Open(newDbPath, true);
        // The row keeps its name as stored, without the prefix; `path` served for the location
        // check.
        copy.m_S_AddRecord(name.c_str(), record.nChannel, record.stStart, record.stEnd, record.nType);
    }
    copy.m_S_Close();
    db.m_S_Close();
}

} // namespace MyLib
