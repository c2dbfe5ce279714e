/*
 * Keeps a catalogue of recordings in each channel folder and answers time-range queries from it.
 * Adding goes from the base class through makeProfile to the object of the right kind, which
 * appends one record to the catalogue beside the file. A query empties the result list, walks the
 * day folders of the roots in m_pFolders and passes each day's catalogues to the kind's
 * m_S_ReadFileIndex, where mergeDay filters them and inserts the matches into m_listRecInfo. The
 * video, audio and text classes differ only in the kind and catalogue name they hand to this
 * shared code.
 */
#include <drumlet/CRecordProfile.h>

#include <drumlet/CMyFile.h>

#include "FileUtil.h"

#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace MyLib {

using dud::drumlet::CatalogueRecord;
using dud::drumlet::Ymd;
namespace internal = dud::drumlet::internal;

CRecordProfile::CRecordProfile() = default;
CRecordProfile::~CRecordProfile() = default;

void CRecordProfile::m_S_CleanRecInfoList() { m_listRecInfo.clear(); }

// Valid only for an object made with plain new, and the pointer is dead afterwards. An object
// owned by makeProfile's unique_ptr would be freed twice.
void CRecordProfile::m_S_DeleteSelf() { delete this; }


// Picks the kind from the first letter of the file name and lets a temporary object of that kind
// do the append through its override. True tells only that the letter named a kind; the outcome of
// the append itself is not passed on.
bool CRecordProfile::m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) {
    if (!path)
        return false;
    const std::string name = dud::drumlet::fileNameOf(path);
    auto profile = internal::makeProfile(dud::drumlet::kindOfLetter(name.empty() ? '\0' : name[0]));
    if (!profile)
        return false;
    profile->m_F_b_AddRecord(path, header, fileSize);
    return true;
}

// The base class has no kind and therefore no catalogue to query; the derived classes supply the
// real versions.
bool CRecordProfile::m_F_b_QueryRecord(uint64_t, uint64_t, const char*, int) { return false; }

// Appends one finished record to a catalogue, creating the file if needed. The open is tried up to
// 100 times with 10 ms between tries, so a catalogue locked by another writer holds the caller for
// about a second at most before false is returned.
bool CRecordProfile::m_F_b_AddProfile(const void* data, int length, const char* path) {
    CMyFile file;
    // A repair may append to the same catalogue: wait a moment for its lock rather than lose a record.
    for (int attempt = 0; attempt < 100 && !file.m_F_b_IsOpen(); ++attempt) {
        if (file.m_F_b_Open(path, CMyFile::modeCreate | CMyFile::modeNoTruncate | CMyFile::modeReadWrite |
                                      CMyFile::shareDenyWrite | CMyFile::typeBinary,
                            attempt == 99))
            break;
        // Without its folder the catalogue can never be created, so waiting longer would be
        // pointless.
        if (!internal::fileExists(dud::drumlet::folderOf(path)))
            return false;
        internal::sleepMs(10);
    }
    if (!file.m_F_b_IsOpen())
        return false;
    // The end is looked up only once the file is open with writers shut out, so records added
    // while this call was waiting are not overwritten.
    file.m_F_n_Seek(0, 2);
    file.m_S_Write(data, static_cast<unsigned>(length));
    file.m_S_Close();
    return true;
}

// The record stores the bare file name, and the catalogue is the one in the file's own folder.
// Queries put the folder back in front, so records stay valid when the whole folder moves to
// another root.
bool CRecordProfile::addRecord(RECORD_DATA_TYPE kind, const char* path, const FILE_HEADER* header, int fileSize) {
    if (!path || !header)
        return false;
    const std::string full(path);
    CatalogueRecord record;
    if (!CatalogueRecord::fromHeader(kind, *header, static_cast<uint32_t>(fileSize), dud::drumlet::fileNameOf(full),
                                     record)) {
        g_S_Debug("CRecordProfile: name of %s too long for the catalogue", path);
        return false;
    }
    const std::string catalogue = dud::drumlet::folderOf(full) + dud::drumlet::catalogueName(kind);
    return m_F_b_AddProfile(record.bytes.data(), static_cast<int>(record.bytes.size()), catalogue.c_str());
}

// Tells whether the file's span fs..fe touches the selection rs..re, with all bounds inclusive.
// For a selection of 100..200, a file 50..100 matches by its end, 200..300 by its start, and
// 50..300 only through the last clause because it covers the selection; 201..300 does not match.
bool CRecordProfile::m_F_b_FileInSelTime(uint64_t rs, uint64_t re, uint64_t fs, uint64_t fe) {
    return (rs <= fs && fs <= re) || (rs <= fe && fe <= re) || (fs <= rs && fe >= re);
}

namespace {

// Reads the day's catalogue of every root for each day from first to last (walk stepping) and
// hands each day with any catalogue to `merge`.
template <class Merge>
void walkCatalogues(const std::vector<std::string>& roots, Ymd first, Ymd last, const char* dayFormat, int channel,
                    const char* catalogue, bool skipInfoBlock, Merge merge) {
    // Days are compared as numbers such as 20240305, so a first day later than the last gives no
    // pass at all.
    for (Ymd d = first; d.number() <= last.number(); d = dud::drumlet::nextWalkDay(d)) {
        std::vector<CMemManage> contents;
        std::vector<std::string> folders;
        for (const std::string& root : roots) {
            char folder[64];
            std::snprintf(folder, sizeof folder, dayFormat, d.year, d.month, d.day, channel);
            const std::string folderText = internal::joinRoot(root, folder);
            CMemManage content;
            // A root without a readable catalogue for this day is passed over. Contents and
            // folders are filled together, so the same position in both belongs to the same root;
            // the merge relies on that to rebuild full paths.
            if (!internal::readWhole(folderText + catalogue, content, skipInfoBlock))
                continue;
            contents.push_back(std::move(content));
            folders.push_back(folderText);
        }
        if (!contents.empty())
            merge(contents, folders);
    }
}

} // namespace

// Checks the request, then gathers matches from both folder layouts into the one result list. True
// means the query ran, not that it found anything.
bool CRecordProfile::m_F_b_QueryProfile(uint64_t start, uint64_t end, const char* mask, int channel,
                                        const char* catalogue) {
    if (channel == -1) {
        g_S_Debug("vl_nCam == -1");
        return false;
    }
    if (start == 0 || end == 0 || start >= end || !mask || !*mask || !m_pFolders)
        return false;
    // Must come before both walks: each of them only adds to the list, so clearing later would
    // lose the matches of the first.
    m_S_CleanRecInfoList();
    m_F_b_QueryProfileOld(start, end, mask, channel, catalogue);
    // The walk reaches one minute past the selection on both sides. A start at 00:00:30 becomes
    // 23:59:30, so the previous day's folder is read too. Below 60'000 the subtraction would wrap
    // the unsigned value, hence the 0. The merge still gets the exact start and end, so the margin
    // adds folders, not matches.
    walkCatalogues(internal::searchRoots(*m_pFolders), dud::drumlet::utcDate(start >= 60'000 ? start - 60'000 : 0),
                   dud::drumlet::utcDate(end + 60'000), "/%04d%02d%02dUTC/CH%03d/", channel, catalogue, true,
                   [&](std::vector<CMemManage>& contents, std::vector<std::string>& folders) {
                       m_S_ReadFileIndex(contents.data(), folders.data(), static_cast<int>(contents.size()), start,
                                         end, mask);
                   });
    return true;
}

// Searches day folders without the "UTC" suffix, whose catalogues are read from their first byte.
// The margin is a whole day on each side, which covers folder dates up to 24 hours away from UTC.
// Results are added to the list as it stands.
bool CRecordProfile::m_F_b_QueryProfileOld(uint64_t start, uint64_t end, const char* mask, int channel,
                                           const char* catalogue) {
    if (!m_pFolders)
        return true;
    walkCatalogues(internal::searchRoots(*m_pFolders),
                   dud::drumlet::utcDate(start >= 86'400'000 ? start - 86'400'000 : 0),
                   dud::drumlet::utcDate(end + 86'400'000), "/%04d%02d%02d/CH%03d/", channel, catalogue, false,
                   [&](std::vector<CMemManage>& contents, std::vector<std::string>& folders) {
                       m_S_ReadFileIndex(contents.data(), folders.data(), static_cast<int>(contents.size()), start,
                                         end, mask);
                   });
    return true;
}

// Merges one day's catalogues from several roots by start time. Each pass takes the earliest of
// the lists' next records, which yields a sorted sequence only if each catalogue is itself in
// start order. Records that pass the mode and time filters go on to m_F_b_AddRecInfoAndSort.
void CRecordProfile::mergeDay(RECORD_DATA_TYPE kind, CMemManage* contents, const std::string* folders, int count,
                              uint64_t start, uint64_t end, const char* mask) {
    std::vector<std::vector<CatalogueRecord>> lists;
    for (int i = 0; i < count; ++i)
        lists.push_back(dud::drumlet::parseCatalogue(kind, contents[i].m_F_p_GetMemPoint(),
                                                     contents[i].m_F_n_GetMemSize(), false));
    // One cursor per list; a list is used up when its cursor reaches its size.
    std::vector<size_t> next(lists.size(), 0);
    const size_t maskLength = mask ? std::strlen(mask) : 0;
    bool haveEncoding = false;
    uint64_t encoding = 0;
    for (;;) {
        int pick = -1;
        for (size_t i = 0; i < lists.size(); ++i) {
            if (next[i] >= lists[i].size())
                continue;
            // Strictly smaller: on equal starts the earlier root wins.
            if (pick < 0 || lists[i][next[i]].startTm() < lists[pick][next[pick]].startTm())
                pick = static_cast<int>(i);
        }
        if (pick < 0)
            break;
        CatalogueRecord record = lists[pick][next[pick]++];
        const uint8_t mode = record.recordMode();
        // The mask has one character per record mode: "101" lets modes 0 and 2 through and drops
        // mode 1 and everything from 3 up. A null mask has length 0 and so drops every record.
        if (mode >= maskLength || mask[mode] != '1')
            continue;
        if (!m_F_b_FileInSelTime(start, end, record.startTm(), record.endTm()))
            continue;
        if (kind == RECORD_AUDIO) {
            record.setStreamValue(0);
        } else if (kind == RECORD_VIDEO) {
            const uint64_t value = record.streamValue();
            // A value with the top bit set or no larger than 0xFFFF is taken as an encoding and
            // remembered. Another value is replaced by the remembered encoding: after a record
            // with 5, one holding 0x12345 is given 5 as well.
            if (static_cast<int64_t>(value) < 0 || value <= 0xFFFF) {
                haveEncoding = true;
                encoding = value;
            } else if (haveEncoding) {
                record.setStreamValue(encoding);
            } else {
                // No encoding is known yet on this day, so it comes from the recording's own
                // header. If that cannot be read, the record is left out, and the next one that
                // needs an encoding tries its own file.
                FILE_HEADER header;
                if (!internal::readHeader(folders[pick] + dud::drumlet::fileNameOf(record.name()), header))
                    continue;
                haveEncoding = true;
                encoding = header.nEncoding;
                record.setStreamValue(encoding);
            }
        }
        m_F_b_AddRecInfoAndSort(folders[pick], std::move(record));
    }
}

// Turns the stored name into a full path and inserts the record, provided that both the recording
// and its ".dat" index still exist. A catalogue entry whose files have been deleted therefore
// never reaches the results.
bool CRecordProfile::m_F_b_AddRecInfoAndSort(const std::string& folder, CatalogueRecord record) {
    const std::string full = folder + dud::drumlet::fileNameOf(record.name());
    if (!record.setName(full)) {
        g_S_Debug("CRecordProfile: %s is too long for a record, skipped", full.c_str());
        return false;
    }
    const std::string index = dud::drumlet::replaceExtension(full, "dat");
    for (const std::string* path : {&full, &index}) {
        if (!internal::fileExists(*path)) {
            g_S_Debug("%s no find", path->c_str());
            return false;
        }
    }
    // After the nearest record (from the tail) that ends before this one starts.
    auto it = m_listRecInfo.end();
    // Searching from the tail is short when records arrive in time order. With 10..20 and 30..40
    // in the list, a record 22..28 passes over 30..40, stops at 20 < 22 and lands between them.
    while (it != m_listRecInfo.begin()) {
        auto before = std::prev(it);
        if (before->endTm() < record.startTm())
            break;
        it = before;
    }
    m_listRecInfo.insert(it, std::move(record));
    return true;
}

// Tells whether any video file of the channel starts within start..end, judging by file names in
// the "UTC" folders without opening a file or catalogue. A recording that began before start does
// not count, even if it runs into the range.
bool CRecordProfile::m_F_b_GetFirstRecordByTimeRange(uint64_t start, uint64_t end, int channel) {
    if (!m_pFolders)
        return false;
    const std::vector<std::string> roots = internal::searchRoots(*m_pFolders);
    char prefix[32];
    // The width is a minimum: channel 7 gives "VCH007" and channel 1234 gives "VCH1234". The
    // length is therefore measured, not assumed.
    std::snprintf(prefix, sizeof prefix, "VCH%03d", channel);
    const size_t prefixLength = std::strlen(prefix);
    const Ymd last = dud::drumlet::utcDate(end);
    for (Ymd d = dud::drumlet::utcDate(start); d.number() <= last.number(); d = dud::drumlet::nextWalkDay(d)) {
        for (const std::string& root : roots) {
            char folder[64];
            std::snprintf(folder, sizeof folder, "/%04d%02d%02dUTC/CH%03d", d.year, d.month, d.day, channel);
            std::vector<std::string> files;
            g_S_EnumerateFiles(internal::joinRoot(root, folder).c_str(), "VCH*", files, false);
            for (const std::string& file : files) {
                const std::string name = dud::drumlet::fileNameOf(file);
                // The start time follows the whole channel prefix (four-digit channels included).
                if (name.compare(0, prefixLength, prefix) != 0)
                    continue;
                const uint64_t t = uint64_t(dud::platform::readLeadingNumber(std::string_view(name).substr(prefixLength),
                                                                      dud::platform::NumberFront::BlanksAndSign,
                                                                      INT64_MAX)
                                             .value);
                if (start <= t && t <= end)
                    return true;
            }
        }
    }
    return false;
}

// Adds the catalogue of one day and channel from both folder layouts, the "UTC" one first, as far
// as they exist. It appends to out, so earlier entries stay.
void CRecordProfile::getIndexFile(RECORD_DATA_TYPE kind, const char* root, int date, int channel,
                                  std::vector<std::string>& out) {
    if (!root)
        return;
    for (const char* suffix : {"UTC", ""}) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/%d%s/CH%03d/", date, suffix, channel);
        const std::string path = internal::joinRoot(root, folder) + dud::drumlet::catalogueName(kind);
        if (internal::fileExists(path))
            out.push_back(path);
    }
}

// Collects catalogue paths ordered by day, then root, then video, audio and text. The range is not
// widened here as it is in m_F_b_QueryProfile.
void CRecordProfile::m_S_GetFileIndex(std::vector<std::string>* roots, uint64_t start, uint64_t end, int channel,
                                      std::vector<std::string>& out) {
    if (!roots)
        return;
    const std::vector<std::string> used = internal::searchRoots(*roots);
    const Ymd last = dud::drumlet::utcDate(end);
    for (Ymd d = dud::drumlet::utcDate(start); d.number() <= last.number(); d = dud::drumlet::nextWalkDay(d)) {
        for (const std::string& root : used) {
            CRecordProfile_V::m_S_GetIndexFile(root.c_str(), d.number(), channel, out);
            CRecordProfile_A::m_S_GetIndexFile(root.c_str(), d.number(), channel, out);
            CRecordProfile_T::m_S_GetIndexFile(root.c_str(), d.number(), channel, out);
        }
    }
}

// Lists the bare file names of the matching records in one catalogue, whose own first letter gives
// the kind. Unlike a query it neither checks that the files exist nor touches the result list.
void CRecordProfile::m_S_GetFileNemeFormIndex(const char* cataloguePath, uint64_t start, uint64_t end,
                                              const char* mask, std::vector<std::string>& out) {
    if (!cataloguePath || !mask)
        return;
    const std::string name = dud::drumlet::fileNameOf(cataloguePath);
    const RECORD_DATA_TYPE kind = dud::drumlet::kindOfLetter(name.empty() ? '\0' : name[0]);
    if (kind == RECORD_NONE)
        return;
    CMemManage content;
    if (!internal::readWhole(cataloguePath, content, true))
        return;
    const size_t maskLength = std::strlen(mask);
    for (const CatalogueRecord& r :
         dud::drumlet::parseCatalogue(kind, content.m_F_p_GetMemPoint(), content.m_F_n_GetMemSize(), false)) {
        const uint8_t mode = r.recordMode();
        // Two inclusive ranges overlap when each starts no later than the other ends. The mask
        // length is tested first so that a large mode cannot read past the text.
        if (mode < maskLength && mask[mode] == '1' && r.startTm() <= end && r.endTm() >= start)
            out.push_back(dud::drumlet::fileNameOf(r.name()));
    }
}

// ---- the three kinds

CRecordProfile_V::~CRecordProfile_V() { m_S_CleanRecInfoList(); }
CRecordProfile_A::~CRecordProfile_A() { m_S_CleanRecInfoList(); }
CRecordProfile_T::~CRecordProfile_T() { m_S_CleanRecInfoList(); }

bool CRecordProfile_V::m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) {
    return addRecord(RECORD_VIDEO, path, header, fileSize);
}
bool CRecordProfile_A::m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) {
    return addRecord(RECORD_AUDIO, path, header, fileSize);
}
bool CRecordProfile_T::m_F_b_AddRecord(const char* path, const FILE_HEADER* header, int fileSize) {
    return addRecord(RECORD_TEXT, path, header, fileSize);
}

// The catalogue name is fixed per kind and has to agree with what catalogueName gives when records
// are added, or queries would look in the wrong file.
bool CRecordProfile_V::m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel) {
    return m_F_b_QueryProfile(start, end, mask, channel, "v_fileindex");
}
bool CRecordProfile_A::m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel) {
    return m_F_b_QueryProfile(start, end, mask, channel, "a_fileindex");
}
bool CRecordProfile_T::m_F_b_QueryRecord(uint64_t start, uint64_t end, const char* mask, int channel) {
    return m_F_b_QueryProfile(start, end, mask, channel, "t_fileindex");
}

void CRecordProfile_V::m_S_GetIndexFile(const char* root, int date, int channel, std::vector<std::string>& out) {
    getIndexFile(RECORD_VIDEO, root, date, channel, out);
}
void CRecordProfile_A::m_S_GetIndexFile(const char* root, int date, int channel, std::vector<std::string>& out) {
    getIndexFile(RECORD_AUDIO, root, date, channel, out);
}
void CRecordProfile_T::m_S_GetIndexFile(const char* root, int date, int channel, std::vector<std::string>& out) {
    getIndexFile(RECORD_TEXT, root, date, channel, out);
}

// The shared folder walk comes back through this override, which is how the kind reaches mergeDay.
void CRecordProfile_V::m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start,
                                         uint64_t end, const char* mask) {
    mergeDay(RECORD_VIDEO, contents, folders, count, start, end, mask);
}
void CRecordProfile_A::m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start,
                                         uint64_t end, const char* mask) {
    mergeDay(RECORD_AUDIO, contents, folders, count, start, end, mask);
}
void CRecordProfile_T::m_S_ReadFileIndex(CMemManage* contents, const std::string* folders, int count, uint64_t start,
                                         uint64_t end, const char* mask) {
    mergeDay(RECORD_TEXT, contents, folders, count, start, end, mask);
}

} // namespace MyLib

namespace dud::drumlet::internal {

// A kind without a class gives null, so callers must test the pointer, as m_F_b_AddRecord does.
std::unique_ptr<MyLib::CRecordProfile> makeProfile(MyLib::RECORD_DATA_TYPE kind) {
    switch (kind) {
    case MyLib::RECORD_VIDEO: return std::make_unique<MyLib::CRecordProfile_V>();
    case MyLib::RECORD_AUDIO: return std::make_unique<MyLib::CRecordProfile_A>();
    case MyLib::RECORD_TEXT: return std::make_unique<MyLib::CRecordProfile_T>();
    default: return nullptr;
    }
}

} // namespace dud::drumlet::internal
