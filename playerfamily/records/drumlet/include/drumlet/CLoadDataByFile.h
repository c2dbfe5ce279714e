#pragma once
// The playback index loader: resolves a search (channel, record modes, range) into the profile
// and GOP index tables of video, audio and text (RecordFormats.h describes them), and serves one
// GOP at a time by its index. Files come from the channel catalogues of the recording roots and
// from the backup database ("file.db") of a backup folder. The period and backup operations
// answer what is recorded in a range without building tables.
//
// One object serves one thread. Table pointers stay valid until the next load,
// m_S_RemoveAllBuffer or destruction.

#include <drumlet/CMyFile.h>
#include <drumlet/RecordFormats.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace MyLib {

class CRecordDB;

namespace internal_load {
class CPrepareData;
}

class DRUMLET_EXPORT CLoadDataByFile {
public:
    using st_PB_SearchInfo = MyDef::st_PB_SearchInfo;

    CLoadDataByFile();
    virtual ~CLoadDataByFile();
    CLoadDataByFile(const CLoadDataByFile&) = delete;
    CLoadDataByFile& operator=(const CLoadDataByFile&) = delete;

    // Copies the three pointers; null is ignored. The caller keeps what they point to alive.
    void m_S_SetPathInfo(const MyDef::st_PB_PathInfo* info);
    // Builds all six tables (null does nothing).
    void m_S_LoadIndex(const MyDef::st_PB_SearchInfo* search);

    const uint8_t* m_F_p_GetProfileTable_V() const;
    const uint8_t* m_F_p_GetProfileTable_A() const;
    const uint8_t* m_F_p_GetProfileTable_T() const;
    const uint8_t* m_F_p_GetIndexTable_V() const;
    const uint8_t* m_F_p_GetIndexTable_A() const;
    const uint8_t* m_F_p_GetIndexTable_T() const;

    // stream 1 video, 2 audio, 0 or 3 text; 0xFFFFFFFF above 3 or for an empty index.
    unsigned long m_F_n_GetGOPID(uint64_t time, unsigned long stream) const;
    // Full path of the GOP's data file; empty for another stream, an unknown GOP or no tables.
    std::string m_F_s_GetFileName(unsigned long gop, unsigned long stream) const;
    // A dud::drumlet::GopLoad value (RecordFormats.h). Reads `size` bytes from the GOP's offset.
    int m_F_n_LoadVideoGOP(unsigned long gop, char* buffer, int size);
    int m_F_n_LoadAudioGOP(unsigned long gop, char* buffer, int size);
    int m_F_n_LoadTextGOP(unsigned long gop, char* buffer, int size);
    void m_S_RemoveAllBuffer();

    // ---- periods and the backup database

    // Anything recorded in the range; channel -1 asks every channel, then the database.
    bool m_F_b_IsFindRecordByTimeRange(const MyDef::st_PB_SearchInfo* search);
    // Appends the recorded periods of the search (database and catalogues, by start time).
    void m_S_LoadOnlyVideoProfile(const MyDef::st_PB_SearchInfo* search, std::list<RPBDef::struct_REC_INFO>& out);
    // Catalogue paths of the channels marked in `channelMask` into `out`, and the database's
    // matching files into a new database at `newDbPath`.
    void m_S_GetBackupFile(const MyDef::st_PB_SearchInfo* search, const char* channelMask, const char* newDbPath,
                           std::vector<std::string>& out);

protected:
    bool m_F_b_OpenDB(CRecordDB& db, uint64_t start);
    // lists[0] unused, 1 video, 2 audio, 3 text.
    void m_S_GetFileListFromDB(const MyDef::st_PB_SearchInfo* search, std::vector<std::string>* lists);
    bool m_F_b_IsFindRecordByTimeRangeFromDB(const MyDef::st_PB_SearchInfo* search);
    void m_S_GetRecInfoListFromDB(const MyDef::st_PB_SearchInfo* search, std::list<RPBDef::struct_REC_INFO>& out);
    void m_S_ChkDatForBackupFile(const char* dataPath, const RPBDef::struct_REC_INFO* period,
                                 std::list<RPBDef::struct_REC_INFO>& out);

private:
    // Opens the database and runs the search's query on it; false when it does not open.
    bool queryDb(const MyDef::st_PB_SearchInfo* search, CRecordDB& db);
    int loadGOP(int slot, unsigned long gop, char* buffer, int size);
    // prefix + name when it resolves below the database's folder or a recording root.
    bool dbFilePath(const std::string& name, std::string& out) const;

    std::unique_ptr<internal_load::CPrepareData> m_pPrepare[3];
    CMyFile m_oFile[4];   // slot 1 video, 2 audio, 3 text
    MyDef::st_PB_PathInfo m_stPathInfo {nullptr, nullptr, nullptr};
};

} // namespace MyLib
