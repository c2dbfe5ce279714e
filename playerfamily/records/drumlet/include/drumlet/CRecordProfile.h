#pragma once
// The channel catalogues: a writer appends one record per closed data file to the catalogue of
// the file's folder; a query reads the catalogues of every day folder in range, in every root
// (at most 26; the rest are logged and not searched), and lists the matching data files with
// their full paths, oldest first. A record whose full path does not fit the 260-byte name field
// is skipped with a diagnostic line. One thread at a time per object.

#include <drumlet/RecordFormats.h>

#include <oskavel/CMemManage.h>

#include <list>
#include <string>
#include <vector>

namespace MyLib {

class DRUMLET_EXPORT CRecordProfile {
public:
    static constexpr int kMaxRoots = 26;

    CRecordProfile();
    virtual ~CRecordProfile();
    CRecordProfile(const CRecordProfile&) = delete;
    CRecordProfile& operator=(const CRecordProfile&) = delete;

    // Not owned; null until set.
    void m_S_SetSearchFolder(std::vector<std::string>* roots) { m_pFolders = roots; }

    virtual void m_S_CleanRecInfoList();
    // Subclass: appends a record for the data file at `path` to its folder's catalogue.
    // Base: the subclass by the file name's first letter; false for another letter.
    virtual bool m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize);
    // Subclass: the matching records of the channel; base: false.
    virtual bool m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel);
    virtual void m_S_DeleteSelf();

    // True when a video data file of the channel starts within [start, end].
    bool m_F_b_GetFirstRecordByTimeRange(uint64_t start, uint64_t end, int channel);

    // The result of the last query.
    const std::list<dud::drumlet::CatalogueRecord>& m_F_r_GetRecInfoList() const { return m_listRecInfo; }

    // Catalogue paths of the channel for every day in range, each kind in turn.
    static void m_S_GetFileIndex(std::vector<std::string>* roots, uint64_t start, uint64_t end, int channel,
                                 std::vector<std::string>& out);
    // The bare names of the catalogue's records selected by mask and range.
    static void m_S_GetFileNemeFormIndex(const char* cataloguePath, uint64_t start, uint64_t end, const char* mask,
                                         std::vector<std::string>& out);

protected:
    bool m_F_b_AddProfile(const void* data, int length, const char* path);
    bool m_F_b_QueryProfile(uint64_t start, uint64_t end, const char* mask, int channel, const char* catalogue);
    bool m_F_b_QueryProfileOld(uint64_t start, uint64_t end, const char* mask, int channel, const char* catalogue);
    virtual void m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start,
                                   uint64_t end, const char* mask) {}
    bool m_F_b_AddRecInfoAndSort(const std::string& folder, dud::drumlet::CatalogueRecord record);
    static bool m_F_b_FileInSelTime(uint64_t rangeStart, uint64_t rangeEnd, uint64_t fileStart, uint64_t fileEnd);
    // The shared subclass work.
    bool addRecord(RECORD_DATA_TYPE kind, const char* path, const FILE_HEADER* header, int fileSize);
    void mergeDay(RECORD_DATA_TYPE kind, CMemManage* contents, const std::string* folders, int count,
                  uint64_t start, uint64_t end, const char* mask);
    static void getIndexFile(RECORD_DATA_TYPE kind, const char* root, int date, int channel,
                             std::vector<std::string>& out);

    std::list<dud::drumlet::CatalogueRecord> m_listRecInfo;
    std::vector<std::string>* m_pFolders = nullptr;
};

class DRUMLET_EXPORT CRecordProfile_V : public CRecordProfile {
public:
    ~CRecordProfile_V() override;
    bool m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) override;
    bool m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel) override;
    static void m_S_GetIndexFile(const char* root, int date, int channel, std::vector<std::string>& out);
    static std::string m_F_s_GetIndexFileName() { return "v_fileindex"; }

protected:
    void m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start, uint64_t end,
                           const char* mask) override;
};

class DRUMLET_EXPORT CRecordProfile_A : public CRecordProfile {
public:
    ~CRecordProfile_A() override;
    bool m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) override;
    bool m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel) override;
    static void m_S_GetIndexFile(const char* root, int date, int channel, std::vector<std::string>& out);
    static std::string m_F_s_GetIndexFileName() { return "a_fileindex"; }

protected:
    void m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start, uint64_t end,
                           const char* mask) override;
};

class DRUMLET_EXPORT CRecordProfile_T : public CRecordProfile {
public:
    ~CRecordProfile_T() override;
    bool m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) override;
    bool m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel) override;
    static void m_S_GetIndexFile(const char* root, int date, int channel, std::vector<std::string>& out);
    static std::string m_F_s_GetIndexFileName() { return "t_fileindex"; }

protected:
    void m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start, uint64_t end,
                           const char* mask) override;
};

} // namespace MyLib
