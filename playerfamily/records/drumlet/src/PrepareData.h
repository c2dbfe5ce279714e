#pragma once
// The loader's per-stream table builders: a profile table (catalogue records, full paths in the
// name field) and the GOP index table made from the profile's key-frame index files.

#include <drumlet/RecordFormats.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace MyLib {

class CRecordProfile;

namespace internal_load {

class CPrepareData {
public:
    explicit CPrepareData(RECORD_DATA_TYPE kind);
    virtual ~CPrepareData();

    // 0: frees both tables.
    virtual void m_S_Free();
    // 1: the profile table of a catalogue query alone.
    virtual void m_S_MakeProfileTable(CRecordProfile& query);
    // 2: data files and a catalogue query merged by start time.
    virtual void m_S_MakeProfileTable(const std::vector<std::string>& dataFiles, CRecordProfile& query);
    // 3: the index table of the profile table.
    virtual void m_S_MakeIndexTable();
    // 4: profile rows of catalogue records whose index has entries; *total gets their entries.
    virtual void m_S_MakeProfileByRecords(CRecordProfile& query, std::vector<std::vector<uint8_t>>& rows, int* total);
    // 5: the same of data-file headers.
    virtual void m_S_MakeProfileByFiles(const std::vector<std::string>& dataFiles,
                                        std::vector<std::vector<uint8_t>>& rows, int* total);

    const uint8_t* profile() const { return m_bProfile ? m_vProfile.data() : nullptr; }
    const uint8_t* index() const { return m_bIndex ? m_vIndex.data() : nullptr; }
    size_t recordSize() const { return m_nRecordSize; }

private:
    void takeRows(const std::vector<std::vector<uint8_t>>& rows, int total);
    // Counts the entries of an index file and keeps its bytes for the index build, so a load
    // reads each index once.
    int countAndKeep(const std::string& indexPath);

    std::unordered_map<std::string, std::vector<uint8_t>> m_mapIndexBytes;

    RECORD_DATA_TYPE m_nKind;
    size_t m_nRecordSize;
    std::vector<uint8_t> m_vProfile;
    std::vector<uint8_t> m_vIndex;
    bool m_bProfile = false;
    bool m_bIndex = false;
    int m_nTotal = 0;
};

std::unique_ptr<CPrepareData> makePrepare(RECORD_DATA_TYPE kind);

// The whole index file through the logged reader; false when it cannot be opened.
bool readIndexFile(const std::string& path, std::vector<uint8_t>& out);
// Writes the GOPs of one data file of `fileSize` bytes as index entries to `out`, at most
// `room` of them; the count written. Entries after the start entry, not before its time;
// plain entries get their length from the next offset or the file's size; gaps, offsets that
// do not increase, offsets or lengths past the file and groups longer than kMaxGopBytes are
// skipped.
size_t writeGops(const std::vector<uint8_t>& index, uint64_t fileSize, uint16_t profile, uint8_t* out, size_t room);

} // namespace internal_load
} // namespace MyLib
