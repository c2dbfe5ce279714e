/*
 * Prepares the two tables a loader works from: a profile table with a row for a recording, and an
 * index table with an entry for a GOP. Profile rows come from the catalogue query, alone or merged
 * with rows made from the headers of given data files. Both tables start with a 32-bit count
 * followed by entries of fixed size. m_S_MakeIndexTable walks the finished profile table and reads
 * the index files again, so a m_S_MakeProfileTable call has to come first; the total counted there
 * limits its size.
 */
#include "PrepareData.h"

#include <drumlet/CMyFile.h>
#include <drumlet/CRecordProfile.h>

#include <oskavel/MyFunc.h>
#include <sarnoth/CRecFunc.h>

#include <cstring>

namespace MyLib::internal_load {

using dud::drumlet::CatalogueRecord;
using dud::drumlet::getU32;

bool readIndexFile(const std::string& path, std::vector<uint8_t>& out) {
    CMyFile file;
    if (!file.m_F_b_Open(path.c_str(), CMyFile::kReadShared, false))
        return false;
    const uint64_t length = file.m_F_n_GetLength();
    // Index files are small; anything near 4 GB is not one of ours.
    if (length >= 0xFFFF0000ull)
        return false;
    out.assign(static_cast<size_t>(length), 0);
    // A read may deliver less than the length asked for; cutting to the bytes received keeps the
    // parser off the zero filling.
    out.resize(file.m_F_n_Read(out.data(), static_cast<unsigned>(length)));
    return true;
}

// Counts the parsed entries, including the first one and others that gopsOfIndex drops, so for an
// unchanged file it is an upper bound on the GOPs. An unreadable index counts 0, which makes
// callers skip the recording.
int countIndexEntries(const std::string& indexPath) {
    std::vector<uint8_t> bytes;
    if (!readIndexFile(indexPath, bytes))
        return 0;
    const dud::drumlet::IndexRead read = dud::drumlet::parseIndex(bytes.data(), bytes.size());
    return static_cast<int>(read.entries.size());
}

// Entry 0 supplies the start time and never becomes a GOP itself, so an index with fewer than two
// entries yields nothing. The lengths are worked out in a second pass, because without stored ones
// they depend on which entry is kept next.
std::vector<RPBDef::struct_INDEX_ENTRY> gopsOfIndex(const std::vector<uint8_t>& index, uint64_t fileSize,
                                                    uint16_t profile) {
    std::vector<RPBDef::struct_INDEX_ENTRY> out;
    const dud::drumlet::IndexRead read = dud::drumlet::parseIndex(index.data(), index.size());
    if (read.entries.size() < 2)
        return out;
    const uint64_t first = read.entries[0].nTime;
    // The entries that may become GOPs, in file order.
    std::vector<size_t> kept;
    uint64_t lastOffset = 0;
    for (size_t i = 1; i < read.entries.size(); ++i) {
        const dud::drumlet::IndexEntry& e = read.entries[i];
        if (e.nTime < first)
            continue;   // key frames before a start moved forward after a pre-alarm
        if (read.bVersioned && (e.nOffset == 0 || read.lengths[i] == 0))
            continue;   // a gap
        // The offset is tested against the file size first, so the subtraction in the last
        // condition cannot wrap below zero. Kept offsets must rise strictly; the first kept entry
        // has no predecessor to compare with.
        if (e.nOffset >= fileSize || (!kept.empty() && e.nOffset <= lastOffset) ||
            (read.bVersioned && read.lengths[i] > fileSize - e.nOffset)) {
            g_S_Debug("Index entry %zu (offset %u) out of order or past the data file, skipped", i, e.nOffset);
            continue;
        }
        kept.push_back(i);
        // Moves for kept entries alone, so a skipped offset does not push out the good ones after
        // it.
        lastOffset = e.nOffset;
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        const dud::drumlet::IndexEntry& e = read.entries[kept[k]];
        uint32_t length;
        // Without stored lengths a GOP reaches to the next kept one, or to the end of the file:
        // offsets 100 and 500 in a file of 900 bytes give 400 and 400. The bytes of a skipped
        // entry between them fall to the GOP before.
        if (read.bVersioned)
            length = read.lengths[kept[k]];
        else
            length = static_cast<uint32_t>((k + 1 < kept.size() ? read.entries[kept[k + 1]].nOffset : fileSize) - e.nOffset);
        out.push_back({e.nTime, e.nOffset, profile, length});
    }
    return out;
}

CPrepareData::CPrepareData(RECORD_DATA_TYPE kind) : m_nKind(kind), m_nRecordSize(dud::drumlet::recordSize(kind)) {}
CPrepareData::~CPrepareData() = default;

void CPrepareData::m_S_Free() {
    m_vProfile.clear();
    m_vIndex.clear();
    m_bProfile = m_bIndex = false;
    m_nTotal = 0;
}

// The pointers lead into `rows`, which must stay unchanged until makeTable returns. `total` is the
// sum of the index counts, not the number of rows.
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
        // The table has one row size, fixed by the kind, so records of another kind cannot go in.
        if (record.kind != m_nKind)
            continue;
        const int entries = countIndexEntries(dud::drumlet::replaceExtension(record.name(), "dat"));
        if (entries <= 0)
            continue;
        rows.push_back(record.bytes);
        *total += entries;
    }
}

void CPrepareData::m_S_MakeProfileByFiles(const std::vector<std::string>& dataFiles,
                                          std::vector<std::vector<uint8_t>>& rows, int* total) {
    for (const std::string& path : dataFiles) {
        CMyFile file;
        if (!file.m_F_b_Open(path.c_str(), CMyFile::kReadShared, true))
            continue;
        const uint64_t length = file.m_F_n_GetLength();
        // Room for both layouts: a FILE_HEADER at the very start, or one behind a 16-byte block
        // marked "RecordImg".
        uint8_t head[16 + sizeof(FILE_HEADER)] = {};
        const unsigned got = file.m_F_n_Read(head, sizeof head);
        file.m_S_Close();
        st_FILE_INFO info;
        std::memcpy(&info, head, sizeof info);
        const unsigned at = got >= 16 && g_F_b_ChkFileInfo(&info, "RecordImg") ? 16 : 0;
        // A file too short to hold the whole header at the place found is skipped, so zero filling
        // is never taken for a header.
        if (got < at + sizeof(FILE_HEADER))
            continue;
        FILE_HEADER header;
        std::memcpy(&header, head + at, sizeof header);
        // Replaces the last three characters: "a/V1.img" becomes "a/V1.dat".
        const std::string index = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "dat";
        const int entries = countIndexEntries(index);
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

// Merges on the first 64-bit field of the rows, so the result is in order if both lists already
// are. On a tie the file's row goes first, and both are kept: files 10, 30 and catalogue 10, 20
// give file 10, catalogue 10, catalogue 20, file 30.
void CPrepareData::m_S_MakeProfileTable(const std::vector<std::string>& dataFiles, CRecordProfile& query) {
    m_S_Free();
    std::vector<std::vector<uint8_t>> fromFiles, fromCatalogue, merged;
    int totalFiles = 0, totalCatalogue = 0;
    m_S_MakeProfileByFiles(dataFiles, fromFiles, &totalFiles);
    m_S_MakeProfileByRecords(query, fromCatalogue, &totalCatalogue);
    size_t f = 0, c = 0;
    while (f < fromFiles.size() || c < fromCatalogue.size()) {
        // The end of the catalogue list is tested first, so neither list is read past its end.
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
    // Nothing to index still gives a valid table with no entries, marked as built.
    if (rows == 0 || m_nTotal <= 0) {
        m_vIndex = dud::drumlet::makeTable(es, {});
        m_bIndex = true;
        return;
    }
    // Room for the counted total: an index that grew since counting cannot overrun it.
    const size_t room = static_cast<size_t>(m_nTotal);
    // Zeroed space for the count, the limit of entries and one spare entry.
    m_vIndex.assign(4 + es * (room + 1), 0);
    size_t count = 0;
    for (uint32_t i = 0; i < rows && count < room; ++i) {
        CatalogueRecord record(m_nKind, m_vProfile.data() + 4 + i * m_nRecordSize);
        std::vector<uint8_t> bytes;
        // An index that has become unreadable since counting adds no entries, while its profile
        // row keeps its number.
        if (!readIndexFile(dud::drumlet::replaceExtension(record.name(), "dat"), bytes))
            continue;
        // The row number i goes into each entry as nProfile and ties the GOP to its recording.
        for (const RPBDef::struct_INDEX_ENTRY& e : gopsOfIndex(bytes, record.fileSize(), static_cast<uint16_t>(i))) {
            if (count == room)
                break;
            // Entry 2 starts at byte 4 + 2 * es. The fields are written one by one at bytes 0, 8,
            // 12 and 14 of the entry.
            uint8_t* p = m_vIndex.data() + 4 + count * es;
            dud::drumlet::putU64(p, e.nTime);
            dud::drumlet::putU32(p + 8, e.nOffset);
            dud::drumlet::putU16(p + 12, e.nProfile);
            dud::drumlet::putU32(p + 14, e.nLength);
            ++count;
        }
    }
    // Written last, since dropped entries usually leave fewer GOPs than were counted.
    dud::drumlet::putU32(m_vIndex.data(), static_cast<uint32_t>(count));
    // The spare entry follows the last one and stays zero.
    m_vIndex.resize(4 + es * (count + 1));
    m_bIndex = true;
}

std::unique_ptr<CPrepareData> makePrepare(RECORD_DATA_TYPE kind) { return std::make_unique<CPrepareData>(kind); }

} // namespace MyLib::internal_load
