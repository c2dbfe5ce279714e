/*
 * Builds two flat tables for one kind of stream: catalogue records, and the GOP entries cut from
 * the ".dat" index beside each data file. Both m_S_MakeProfileTable forms first free the old
 * state, then gather rows, while countAndKeep counts each index and stores its bytes by path.
 * m_S_MakeIndexTable has to follow, because it takes its rows, its room and those stored bytes
 * from that state. It hands each index to writeGops, which drops unusable entries and packs the
 * rest one behind the other.
 */
#include "PrepareData.h"

#include "FileUtil.h"

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordProfile.h>

#include <oskavel/MyFunc.h>
#include <sarnoth/CRecFunc.h>

#include <cstring>

namespace MyLib::internal_load {

using dud::drumlet::CatalogueRecord;
using dud::drumlet::getU32;
using dud::drumlet::getU64;

// An empty file still gives true, with `out` empty, so callers have to look at the entry count as
// well.
bool readIndexFile(const std::string& path, std::vector<uint8_t>& out) {
    CMyFile file;
    if (!file.m_F_b_Open(path.c_str(), CMyFile::kReadShared, false))
        return false;
    const uint64_t length = file.m_F_n_GetLength();
    // Index files are small; anything near 4 GB is not one of ours.
    if (length >= 0xFFFF0000ull)
        return false;
    out.assign(static_cast<size_t>(length), 0);
    // A read may deliver less than the length asked for; cutting the buffer to what arrived keeps
    // the zero filling from being parsed as entries.
    out.resize(file.m_F_n_Read(out.data(), static_cast<unsigned>(length)));
    return true;
}


namespace {

// Where an index's entries lie: the versioned form (a valid "RecordDat" block of version 1)
// has 16-byte entries after its block, the plain form 12-byte ones from the start.
struct IndexView {
    const uint8_t* base = nullptr;
    size_t count = 0;
    bool versioned = false;
    // A plain entry holds its offset first and the time 4 bytes later; a versioned one holds time,
    // offset, length. Entry 2 thus has its time at byte 28 of the plain form and at byte 32 after
    // the block of the versioned form.
    uint64_t time(size_t i) const { return versioned ? getU64(base + i * 16) : getU64(base + i * 12 + 4); }
    uint32_t offset(size_t i) const { return versioned ? getU32(base + i * 16 + 8) : getU32(base + i * 12); }
    // Plain entries store no length, so 0 here means "not known" and has to be read together with
    // `versioned`.
    uint32_t length(size_t i) const { return versioned ? getU32(base + i * 16 + 12) : 0; }
};

// The view points into `bytes`, which must stay alive and unchanged while the view is in use.
IndexView viewOf(const std::vector<uint8_t>& bytes) {
    IndexView v;
    const size_t size = bytes.size();
    if (size >= 16) {
        st_FILE_INFO info;
        std::memcpy(&info, bytes.data(), sizeof info);
        if (g_F_b_ChkFileInfo(&info, "RecordDat")) {
            // Set before the version test, so an index of another version, or one with fewer than
            // two entries, comes back with count 0 and is never reread as the plain form.
            v.versioned = true;
            if (info.nVersion == 1 && size - 16 >= 32) {
                v.base = bytes.data() + 16;
                v.count = (size - 16) / 16;
            }
            return v;
        }
    }
    // Two plain entries are the least that can describe a group. A trailing partial entry falls
    // away in the division: 40 bytes give 3 entries.
    if (size >= 24) {
        v.base = bytes.data();
        v.count = size / 12;
    }
    return v;
}

} // namespace

// Works in two passes: the first picks the usable entries, the second writes them. They are
// separate because a plain entry's length depends on the next usable entry, not simply on the next
// one in the file.
size_t writeGops(const std::vector<uint8_t>& index, uint64_t fileSize, uint16_t profile, uint8_t* out, size_t room) {
    const IndexView v = viewOf(index);
    if (v.count < 2)
        return 0;
    // Entry 0 only supplies the start time; it never becomes a GOP itself, which is why the loop
    // below begins at 1.
    const uint64_t first = v.time(0);
    // The entries that may become GOPs, in file order.
    std::vector<uint32_t> kept;
    kept.reserve(v.count);
    uint64_t lastOffset = 0;
    for (size_t i = 1; i < v.count; ++i) {
        const uint32_t offset = v.offset(i);
        if (v.time(i) < first)
            continue;   // key frames before a start moved forward after a pre-alarm
        if (v.versioned && (offset == 0 || v.length(i) == 0))
            continue;   // a gap
        // The offset is checked against the file size first, so `fileSize - offset` cannot wrap
        // below zero. `lastOffset` counts only once something is kept, so a first plain entry at
        // offset 0 is accepted.
        if (offset >= fileSize || (!kept.empty() && offset <= lastOffset) ||
            (v.versioned && v.length(i) > fileSize - offset)) {
            g_S_Debug("Index entry %zu (offset %u) out of order or past the data file, skipped", i, offset);
            continue;
        }
        kept.push_back(static_cast<uint32_t>(i));
        lastOffset = offset;
    }
    size_t n = 0;
    // Only written entries use up room: `k` walks the kept list while `n` counts the output, so a
    // group skipped for its size leaves no hole.
    for (size_t k = 0; k < kept.size() && n < room; ++k) {
        const size_t i = kept[k];
        const uint32_t offset = v.offset(i);
        // A plain entry ends where the next kept one begins, also when that one is skipped below.
        const uint64_t length = v.versioned ? v.length(i) : (k + 1 < kept.size() ? v.offset(kept[k + 1]) : fileSize) - offset;
        if (length > dud::drumlet::kMaxGopBytes) {
            g_S_Debug("Index entry %zu claims a group of %llu bytes (at most %u), skipped", i,
                      static_cast<unsigned long long>(length), dud::drumlet::kMaxGopBytes);
            continue;
        }
        uint8_t* p = out + n++ * sizeof(RPBDef::struct_INDEX_ENTRY);
        dud::drumlet::putU64(p, v.time(i));
        dud::drumlet::putU32(p + 8, offset);
        dud::drumlet::putU16(p + 12, profile);
        dud::drumlet::putU32(p + 14, static_cast<uint32_t>(length));
    }
    return n;
}

CPrepareData::CPrepareData(RECORD_DATA_TYPE kind) : m_nKind(kind), m_nRecordSize(dud::drumlet::recordSize(kind)) {}
CPrepareData::~CPrepareData() = default;

// The count includes the start entry and entries writeGops may drop later, so it is an upper bound
// for the GOPs of that file. Bytes are kept only for a positive count; a path counted twice is
// stored once.
int CPrepareData::countAndKeep(const std::string& indexPath) {
    std::vector<uint8_t> bytes;
    if (!readIndexFile(indexPath, bytes))
        return 0;
    const int count = static_cast<int>(viewOf(bytes).count);
    if (count > 0)
        m_mapIndexBytes[indexPath] = std::move(bytes);
    return count;
}

// After this profile() and index() return null, and pointers they gave out earlier must no longer
// be used.
void CPrepareData::m_S_Free() {
    m_mapIndexBytes.clear();
    m_vProfile.clear();
    m_vIndex.clear();
    m_bProfile = m_bIndex = false;
    m_nTotal = 0;
}

// The pointers refer into `rows` only until makeTable has copied them. Each row must hold at least
// m_nRecordSize bytes. With no rows the profile still counts as built, as a table whose count is
// 0.
void CPrepareData::takeRows(const std::vector<std::vector<uint8_t>>& rows, int total) {
    std::vector<const uint8_t*> pointers;
    for (const auto& row : rows)
        pointers.push_back(row.data());
    m_vProfile = dud::drumlet::makeTable(m_nRecordSize, pointers);
    m_bProfile = true;
    m_nTotal = total;
}

void CPrepareData::m_S_MakeProfileByRecords(CRecordProfile& query, std::vector<std::vector<uint8_t>>& rows, int* total) {
    for (const CatalogueRecord& record : query.m_F_r_GetRecInfoList()) {
        // Rows of another kind would have a different size and could not share this table.
        if (record.kind != m_nKind)
            continue;
        const int entries = countAndKeep(dud::drumlet::replaceExtension(record.name(), "dat"));
        if (entries <= 0)
            continue;
        rows.push_back(record.bytes);
        *total += entries;
    }
}

void CPrepareData::m_S_MakeProfileByFiles(const std::vector<std::string>& dataFiles,
                                          std::vector<std::vector<uint8_t>>& rows, int* total) {
    // A backup database may name thousands of missing files: their log entries go in one write.
    const dud::drumlet::LogBatch logBatch;
    for (const std::string& path : dataFiles) {
        CMyFile file;
        if (!file.m_F_b_Open(path.c_str(), CMyFile::kReadShared, true))
            continue;
        const uint64_t length = file.m_F_n_GetLength();
        uint8_t head[16 + sizeof(FILE_HEADER)] = {};
        const unsigned got = file.m_F_n_Read(head, sizeof head);
        file.m_S_Close();
        st_FILE_INFO info;
        std::memcpy(&info, head, sizeof info);
        // The header lies behind a 16-byte "RecordImg" block if there is one, otherwise at the
        // start. `head` is zeroed, so the check sees defined bytes even after a short read.
        const unsigned at = got >= 16 && g_F_b_ChkFileInfo(&info, "RecordImg") ? 16 : 0;
        if (got < at + sizeof(FILE_HEADER))
            continue;
        FILE_HEADER header;
        std::memcpy(&header, head + at, sizeof header);
        const std::string index = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "dat";
        const int entries = countAndKeep(index);
        if (entries <= 0)
            continue;
        CatalogueRecord record;
        if (!CatalogueRecord::fromHeader(m_nKind, header, static_cast<uint32_t>(length), path, record)) {
            g_S_Debug("Loader: %s does not fit a profile record, skipped", path.c_str());
            continue;
        }
        rows.push_back(std::move(record.bytes));
        *total += entries;
    }
}

void CPrepareData::m_S_MakeProfileTable(CRecordProfile& query) {
    m_S_Free();
    std::vector<std::vector<uint8_t>> rows;
    int total = 0;
    m_S_MakeProfileByRecords(query, rows, &total);
    takeRows(rows, total);
}

void CPrepareData::m_S_MakeProfileTable(const std::vector<std::string>& dataFiles, CRecordProfile& query) {
    m_S_Free();
    std::vector<std::vector<uint8_t>> fromFiles, fromCatalogue, merged;
    int totalFiles = 0, totalCatalogue = 0;
    m_S_MakeProfileByFiles(dataFiles, fromFiles, &totalFiles);
    m_S_MakeProfileByRecords(query, fromCatalogue, &totalCatalogue);
    size_t f = 0, c = 0;
    while (f < fromFiles.size() || c < fromCatalogue.size()) {
        // A merge of two lists that must each be sorted by start time already, the first 8 bytes
        // of a record. On equal times the file's row goes first: files 10, 30 and catalogue 10, 20
        // give file 10, catalogue 10, catalogue 20, file 30. Nothing is dropped, so a recording
        // found both ways gets two rows.
        const bool takeFile = c == fromCatalogue.size() ||
                              (f < fromFiles.size() && dud::drumlet::getU64(fromCatalogue[c].data()) >=
                                                           dud::drumlet::getU64(fromFiles[f].data()));
        merged.push_back(takeFile ? std::move(fromFiles[f++]) : std::move(fromCatalogue[c++]));
    }
    takeRows(merged, totalFiles + totalCatalogue);
}

void CPrepareData::m_S_MakeIndexTable() {
    m_vIndex.clear();
    constexpr size_t es = sizeof(RPBDef::struct_INDEX_ENTRY);
    const uint32_t rows = m_bProfile ? getU32(m_vProfile.data()) : 0;
    // Nothing to index still yields a valid table with count 0 and the zero spare entry, so
    // index() is not null afterwards.
    if (rows == 0 || m_nTotal <= 0) {
        m_mapIndexBytes.clear();
        m_vIndex = dud::drumlet::makeTable(es, {});
        m_bIndex = true;
        return;
    }
    // Room for the counted total: an index that grew since counting cannot overrun it.
    const size_t room = static_cast<size_t>(m_nTotal);
    m_vIndex.assign(4 + es * (room + 1), 0);
    size_t count = 0;
    for (uint32_t i = 0; i < rows && count < room; ++i) {
        CatalogueRecord record(m_nKind, m_vProfile.data() + 4 + i * m_nRecordSize);
        // The index as counted: what was read once is what the table is built from.
        const std::string path = dud::drumlet::replaceExtension(record.name(), "dat");
        // The stored bytes are missing if this method already ran for the same profile, since it
        // clears them at its end; the index is then read from disk again.
        const auto kept = m_mapIndexBytes.find(path);
        std::vector<uint8_t> read;
        if (kept == m_mapIndexBytes.end() && !readIndexFile(path, read))
            continue;
        const std::vector<uint8_t>& bytes = kept != m_mapIndexBytes.end() ? kept->second : read;
        // The data file as it is, not as its catalogue record says: a record may claim any size.
        count += writeGops(bytes, dud::drumlet::internal::fileSizeOf(record.name()), static_cast<uint16_t>(i),
                           m_vIndex.data() + 4 + count * es, room - count);
    }
    m_mapIndexBytes.clear();
    // The count goes in last, because only now is it known how many of the counted entries
    // survived the filter.
    dud::drumlet::putU32(m_vIndex.data(), static_cast<uint32_t>(count));
    // The spare entry follows the last one and stays zero.
    m_vIndex.resize(4 + es * (count + 1));
    m_bIndex = true;
}

std::unique_ptr<CPrepareData> makePrepare(RECORD_DATA_TYPE kind) { return std::make_unique<CPrepareData>(kind); }

} // namespace MyLib::internal_load
