/*
 * Answers backup requests from files under the recording roots. A request's name is first mapped
 * to a local path, then BatchFiles opens the index or data file, or keeps the one already open,
 * and its records are brought into one 16-byte form whatever the index looks like. Index batches
 * return those records as they are, while GOP batches use each record's offset and length to cut a
 * piece out of the data file. A request that parses but cannot be met gets an empty reply, and
 * false is kept for malformed ones. The fault switches alter replies only after they are built
 * correctly.
 */
#include <rpbserve/BackupAnswers.h>

#include <drumlet/CRecordProfile.h>
#include <drumlet/RecordFormats.h>
#include <sarnoth/CRecFunc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace dud::rpbserve {

using drumlet::getU16;
using drumlet::getU32;
using drumlet::putU32;

const char kEmbeddedPrefix[] = "/mnt/partRec/";

namespace {

std::string trimmed(std::string root) {
    // Stops at one character, so a root of "/" does not become empty.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

} // namespace

bool BatchFiles::File::use(const std::string& wanted) {
    if (file.isOpen() && wanted == path)
        return true;
    // Cleared before opening, so that after a failed open the old name cannot match and pass for
    // an open file.
    path.clear();
    if (!file.open(wanted, platform::BinaryFile::Mode::ReadOnly))
        return false;
    path = wanted;
    refresh();
    return true;
}

uint64_t BatchFiles::File::refresh() {
    // Seeks to the end to learn the size; a failed seek counts as an empty file.
    const int64_t end = file.seek(0, 2);
    size = end > 0 ? static_cast<uint64_t>(end) : 0;
    return size;
}

// The known size is tried first, and only a read past it costs a refresh, after which the same
// test runs again. Comparing count with size - offset, once offset is known to be within size,
// keeps the sum from overflowing.
bool BatchFiles::File::append(uint64_t offset, size_t count, std::vector<uint8_t>& out) {
    // Checked against the size before anything is reserved: a damaged index may claim gigabytes.
    if ((offset > size || count > size - offset) && (refresh(), offset > size || count > size - offset))
        return false;
    const size_t at = out.size();
    out.resize(at + count);
    // A short read takes back the bytes added, so the caller's buffer is as it was.
    if (file.readAt(offset, out.data() + at, count) != static_cast<int64_t>(count)) {
        out.resize(at);
        return false;
    }
    return true;
}

// The form is worked out once per opened index and remembered. Any readable file without the
// "RecordDat" block, even one under 16 bytes, is taken as plain.
bool BatchFiles::useIndex(const std::string& wanted) {
    if (index.path == wanted && index.file.isOpen())
        return m_form != Form::None;
    m_form = Form::None;
    if (!index.use(wanted))
        return false;
    std::vector<uint8_t> block;
    if (index.append(0, 16, block) &&
        MyLib::g_F_b_ChkFileInfo(reinterpret_cast<const MyLib::st_FILE_INFO*>(block.data()), "RecordDat"))
        m_form = Form::Versioned;
    else
        m_form = Form::Plain;
    return true;
}

uint64_t BatchFiles::recordCount() {
    const uint64_t size = index.refresh();
    // The identification block takes the first 16 bytes and a partly written record at the end is
    // not counted: 60 bytes give (60 - 16) / 16 = 2 records.
    if (m_form == Form::Versioned)
        return size < 16 ? 0 : (size - 16) / 16;
    // As every reader takes a plain index: two entries at least.
    return m_form == Form::Plain && size >= 2 * sizeof(drumlet::IndexEntry) ? size / sizeof(drumlet::IndexEntry) : 0;
}

bool BatchFiles::appendRecords(uint64_t first, uint64_t count, const std::string& dataPath, std::vector<uint8_t>& out) {
    if (m_form == Form::Versioned)
        return index.append(16 + first * 16, static_cast<size_t>(count * 16), out);
    return m_form == Form::Plain && appendPlain(first, count, dataPath, out);
}

// Turns plain entries, which hold only an offset and a time, into records with a length. With
// offsets 64, 64, 5000 and a data file of 9000 bytes the lengths are 4936, 4936 and 4000.
bool BatchFiles::appendPlain(uint64_t first, uint64_t count, const std::string& dataPath, std::vector<uint8_t>& out) {
    constexpr size_t kEntry = sizeof(drumlet::IndexEntry);
    const uint64_t total = recordCount();
    if (count == 0 || first >= total || count > total - first)
        return false;
    // The asked entries and one more; further ones only when a group's end lies beyond.
    std::vector<uint8_t> entries;
    // With 10 entries in all, first 4 and count 3, this reads the four entries 4 to 7.
    uint64_t read = std::min(total, first + count + 1) - first;
    if (!index.append(first * kEntry, static_cast<size_t>(read * kEntry), entries))
        return false;
    const auto offsetAt = [&](uint64_t i) { return getU32(&entries[static_cast<size_t>(i) * kEntry]); };
    uint64_t dataSize = 0;
    bool dataSized = false;
    const size_t at = out.size();
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t offset = offsetAt(i);
        uint64_t end = 0;
        for (uint64_t j = i + 1;; ++j) {
            // The entries read so far held no greater offset, so the rest of the index is fetched
            // in one go. It is appended to the same vector, and offsetAt looks the address up on
            // each call, so a reallocation does no harm.
            if (j == read && first + read < total) {
                if (!index.append((first + read) * kEntry, static_cast<size_t>((total - first - read) * kEntry), entries)) {
                    out.resize(at);
                    return false;
                }
                read = total - first;
            }
            if (j >= read)
                break;
            if (offsetAt(j) > offset) {
                end = offsetAt(j);
                break;
            }
        }
        // 0 can stand for "not found" because an end that was found is greater than some offset.
        if (end == 0) {
            if (!dataSized) {
                // use() does not look at the size again when the file is already open, hence the
                // refresh. The size is taken at most once per call.
                dataSize = data.use(dataPath) ? data.refresh() : 0;
                dataSized = true;
            }
            // An offset beyond the data file gives length 0 instead of wrapping below zero.
            end = std::max<uint64_t>(dataSize, offset);
        }
        uint8_t record[16];
        // An entry has its offset at byte 0 and its time at byte 4; the record puts the time
        // first.
        drumlet::putU64(record, drumlet::getU64(&entries[static_cast<size_t>(i) * kEntry + 4]));
        putU32(record + 8, offset);
        putU32(record + 12, static_cast<uint32_t>(std::min<uint64_t>(end - offset, UINT32_MAX)));
        out.insert(out.end(), record, record + 16);
    }
    return true;
}

namespace {

bool climbs(const std::string& path) { return path.find("/../") != std::string::npos || path.ends_with("/.."); }

// The data file of an index: the closed one, or the one still being written.
std::string dataFileOf(const std::string& indexPath) {
    if (indexPath.ends_with(".tdat"))
        return drumlet::replaceExtension(indexPath, "timg");
    const std::string closed = drumlet::replaceExtension(indexPath, "img");
    std::error_code ec;
    return std::filesystem::exists(closed, ec) ? closed : closed + "1";
}

// The NUL-terminated name at `at`; false when it has no terminator inside the content.
bool nameAt(const uint8_t* content, size_t length, size_t at, std::string& out) {
    if (at >= length)
        return false;
    const auto* p = reinterpret_cast<const char*>(content + at);
    const size_t n = strnlen(p, length - at);
    // strnlen stopped at the end of the content, so there was no terminator.
    if (n == length - at)
        return false;
    out.assign(p, n);
    return true;
}

} // namespace

// The first root that matches wins. The slash is checked so that root "/rec" does not claim
// "/rec2/a.img". With "/b/" as root 1, "/b/x.img" becomes "/mnt/partRec/disk1/x.img".
std::string toEmbeddedPath(const std::vector<std::string>& roots, const std::string& local) {
    for (size_t i = 0; i < roots.size(); ++i) {
        const std::string root = trimmed(roots[i]);
        if (local.size() > root.size() && local.compare(0, root.size(), root) == 0 && local[root.size()] == '/')
            return kEmbeddedPrefix + ("disk" + std::to_string(i)) + local.substr(root.size());
    }
    return {};
}

std::string toLocalPath(const std::vector<std::string>& roots, const std::string& remote) {
    if (climbs(remote))
        return {};
    const size_t prefix = std::strlen(kEmbeddedPrefix);
    if (remote.compare(0, prefix, kEmbeddedPrefix) != 0) {
        for (const std::string& r : roots) {
            const std::string root = trimmed(r);
            if (remote.size() > root.size() && remote.compare(0, root.size(), root) == 0 && remote[root.size()] == '/')
                return remote;
        }
        return {};
    }
    const size_t slash = remote.find('/', prefix);
    const std::string disk = remote.substr(prefix, slash == std::string::npos ? std::string::npos : slash - prefix);
    // There must be a path after the disk, and "disk" must be followed by one digit or more and
    // nothing else.
    if (slash == std::string::npos || disk.size() < 5 || disk.compare(0, 4, "disk") != 0 ||
        disk.find_first_not_of("0123456789", 4) != std::string::npos)
        return {};
    const size_t index = std::stoul(disk.substr(4));
    if (index >= roots.size())
        return {};
    return trimmed(roots[index]) + remote.substr(slash);
}

// The request holds the first record at byte 1, the count at byte 5 and the name from byte 9, so
// 10 bytes is the least. The log line is made before the path is looked up, so refused names are
// logged too.
bool answerIndexBatch(const std::vector<std::string>& roots, const BackupOptions& o, const uint8_t* c, size_t length,
                      std::vector<uint8_t>& reply, std::string& logLine, BatchFiles* files) {
    std::string name;
    if (!c || length < 10 || !nameAt(c, length, 9, name))
        return false;
    const uint32_t first = getU32(c + 1);
    const uint32_t count = getU32(c + 5);
    logLine = "17 " + name + " " + std::to_string(first) + " " + std::to_string(count);
    reply.clear();
    const std::string local = toLocalPath(roots, name);
    if (local.empty())
        return true;
    // Only the records asked for are read, from the index as it is now (it grows while recording).
    BatchFiles own;
    BatchFiles& f = files ? *files : own;
    if (!f.useIndex(local))
        return true;
    const uint64_t total = f.recordCount();
    if (first >= total)
        return true;
    // Asking for 50 records from 90 on out of 100 gives the last 10, which is 160 bytes.
    const uint64_t n = std::min<uint64_t>(count, total - first);
    if (!f.appendRecords(first, n, dataFileOf(local), reply))
        return true;
    if (o.raggedIndex)
        reply.resize(reply.size() + 5, 0);
    return true;
}

// The number of indices is at byte 2, the indices start at byte 4 and the name follows them: with
// two indices it begins at byte 12.
bool answerGopBatch(const std::vector<std::string>& roots, const BackupOptions& o, const uint8_t* c, size_t length,
                    std::vector<uint8_t>& reply, std::string& logLine, BatchFiles* files) {
    if (!c || length < 5)
        return false;
    const size_t n = getU16(c + 2);
    std::string name;
    if (length < 4 + 4 * n + 1 || !nameAt(c, length, 4 + 4 * n, name))
        return false;
    logLine = "18 " + name;
    std::vector<uint32_t> indices;
    for (size_t i = 0; i < n; ++i) {
        indices.push_back(getU32(c + 4 + 4 * i));
        logLine += ' ' + std::to_string(indices.back());
    }
    reply.clear();
    const std::string local = toLocalPath(roots, name);
    if (local.empty())
        return true;
    // Only the parts asked for are read: a data file holds hours.
    BatchFiles own;
    BatchFiles& f = files ? *files : own;
    if (!f.data.use(local))
        return true;
    if (n == 1 && indices[0] == 0xFFFFFFFFu) {
        // The data file's header, after its identification block when it has one.
        std::vector<uint8_t> head;
        f.data.append(0, std::min<uint64_t>(f.data.refresh(), 16 + drumlet::kHeaderSize), head);
        const size_t at = head.size() >= 16 && MyLib::g_F_b_ChkFileInfo(reinterpret_cast<const MyLib::st_FILE_INFO*>(head.data()), "RecordImg") ? 16 : 0;
        if (head.size() < at + drumlet::kHeaderSize)
            return true;
        // The header goes out as one item with index 0 and, unlike a GOP item, no closing zero
        // byte.
        reply.assign(8, 0);
        putU32(reply.data() + 4, drumlet::kHeaderSize + (o.gopOverrun ? 1000 : 0));
        reply.insert(reply.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                     head.begin() + static_cast<std::ptrdiff_t>(at + drumlet::kHeaderSize));
        return true;
    }
    // The records asked for, each read where it lies.
    if (!f.useIndex(drumlet::replaceExtension(local, "dat")))
        return true;
    size_t lastItem = std::string::npos;
    for (uint32_t index : indices) {
        std::vector<uint8_t> record;
        // Records that do not exist, are empty or cannot be read are left out, and the others are
        // still answered.
        if (index >= f.recordCount() || !f.appendRecords(index, 1, local, record))
            continue;
        const uint32_t offset = getU32(&record[8]);
        const uint32_t size = getU32(&record[12]);
        if (size == 0)
            continue;
        // Remembers where the item starts, so a failed data read can remove its head again.
        const size_t item = reply.size();
        uint8_t head[8];
        putU32(head, index);
        putU32(head + 4, size);
        reply.insert(reply.end(), head, head + 8);
        if (!f.data.append(offset, size, reply)) {
            reply.resize(item);
            continue;
        }
        lastItem = item;
        // This closing byte is not part of the size in the head: a 4936-byte GOP takes 8 + 4936 +
        // 1 = 4945 bytes.
        reply.push_back(0);
    }
    // Only the claimed size grows; no bytes are added. Without a single item in the reply there is
    // nothing to alter.
    if (o.gopOverrun && lastItem != std::string::npos)
        putU32(reply.data() + lastItem + 4, getU32(reply.data() + lastItem + 4) + 1000);
    if (o.gopWrongIndex && lastItem != std::string::npos)
        putU32(reply.data() + lastItem, 1'000'000);
    return true;
}

std::string embeddedList(const std::vector<std::string>& roots, const BackupOptions& o, uint64_t start, uint64_t end,
                         const std::vector<uint16_t>& cameras) {
    std::string list;
    if (o.versionLines)
        list += "ImgVer=" + std::to_string(o.imgVersion) + "\nDatVer=" + std::to_string(o.datVersion) + "\n";
    // The search is handed a copy, so the caller's roots stay untouched.
    std::vector<std::string> all = roots;
    for (uint16_t camera : cameras) {
        if (camera >= 64)
            continue;
        std::vector<std::string> catalogues;
        MyLib::CRecordProfile::m_S_GetFileIndex(&all, start, end, camera, catalogues);
        for (const std::string& path : catalogues) {
            // A catalogue below none of the roots has no recorder path and is left out.
            const std::string remote = toEmbeddedPath(roots, path);
            if (!remote.empty())
                list += remote + "\n";
        }
    }
    for (const std::string& line : o.listLines)
        list += line + "\n";
    return list;
}

} // namespace dud::rpbserve
