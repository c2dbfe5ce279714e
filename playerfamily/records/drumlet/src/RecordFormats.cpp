/*
 * Converts between raw bytes and the records, indexes, names and tables the rest of the program
 * works with. recordSize decides whether a kind is supported: its 0 makes fromHeader fail and
 * parseCatalogue return nothing. Records stay as raw bytes at fixed offsets, so what fromHeader
 * writes is what name and camName read back. The path helpers build the day and channel folders,
 * and makeTable lays rows out behind a count.
 */
#include <drumlet/RecordFormats.h>

#include <oskavel/MyFunc.h>
#include <sarnoth/CRecFunc.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace dud::drumlet {

// `lengths` is filled only for the versioned form, where it runs parallel to `entries`; for the
// plain form it stays empty. A set bVersioned with no entries means the block was recognised but
// its content was not usable.
IndexRead parseIndex(const uint8_t* data, size_t size) {
    IndexRead out;
    if (!data)
        return out;
    if (size >= sizeof(MyLib::st_FILE_INFO)) {
        MyLib::st_FILE_INFO info;
        std::memcpy(&info, data, sizeof info);
        if (MyLib::g_F_b_ChkFileInfo(&info, "RecordDat")) {
            out.bVersioned = true;
            // Another version is not ours to read; fewer than two entries give no groups.
            if (info.nVersion != 1 || size - 16 < 32)
                return out;
            const size_t count = (size - 16) / 16;
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* p = data + 16 + i * 16;
                out.entries.push_back({getU32(p + 8), getU64(p)});
                out.lengths.push_back(getU32(p + 12));
            }
            return out;
        }
    }
    if (size < 24)
        return out;
    const size_t count = size / 12;
    // Here the offset comes first and the time 4 bytes after it, the reverse of the versioned
    // order above.
    for (size_t i = 0; i < count; ++i)
        out.entries.push_back({getU32(data + i * 12), getU64(data + i * 12 + 4)});
    return out;
}

size_t recordSize(MyLib::RECORD_DATA_TYPE kind) {
    switch (kind) {
    case MyLib::RECORD_VIDEO: return kVideoRecordSize;
    case MyLib::RECORD_AUDIO: return kAudioRecordSize;
    case MyLib::RECORD_TEXT: return kTextRecordSize;
    default: return 0;
    }
}

char kindLetter(MyLib::RECORD_DATA_TYPE kind) {
    switch (kind) {
    case MyLib::RECORD_VIDEO: return 'V';
    case MyLib::RECORD_AUDIO: return 'A';
    case MyLib::RECORD_TEXT: return 'T';
    default: return 'N';
    }
}

const char* catalogueName(MyLib::RECORD_DATA_TYPE kind) {
    switch (kind) {
    case MyLib::RECORD_VIDEO: return "v_fileindex";
    case MyLib::RECORD_AUDIO: return "a_fileindex";
    case MyLib::RECORD_TEXT: return "t_fileindex";
    default: return "";
    }
}

MyLib::RECORD_DATA_TYPE kindOfLetter(char letter) {
    switch (letter) {
    case 'V': case 'v': return MyLib::RECORD_VIDEO;
    case 'A': case 'a': return MyLib::RECORD_AUDIO;
    case 'T': case 't': return MyLib::RECORD_TEXT;
    default: return MyLib::RECORD_NONE;
    }
}

// Copies recordSize(k) bytes, so `data` must hold at least that many; an unsupported kind gives an
// empty record.
CatalogueRecord::CatalogueRecord(MyLib::RECORD_DATA_TYPE k, const uint8_t* data)
    : kind(k), bytes(data, data + recordSize(k)) {}

// Fills a local record and moves it to `out` at the very end, so `out` is unchanged when the kind
// is unsupported or the name does not fit. Bytes 0 to 24 are common to the kinds; what follows
// depends on the kind.
bool CatalogueRecord::fromHeader(MyLib::RECORD_DATA_TYPE k, const MyLib::FILE_HEADER& h, uint32_t fileSize,
                                 const std::string& name, CatalogueRecord& out) {
    const size_t size = recordSize(k);
    if (!size)
        return false;
    CatalogueRecord r;
    r.kind = k;
    r.bytes.assign(size, 0);
    uint8_t* p = r.bytes.data();
    putU64(p, h.nStartTm);
    putU64(p + 8, h.nEndTm);
    putU32(p + 16, h.nFourCC);
    putU32(p + 20, fileSize);
    p[24] = h.nRecordMode;
    switch (k) {
    case MyLib::RECORD_VIDEO:
        putU64(p + 25, h.nEncoding);
        std::memcpy(p + 303, h.szCamName, sizeof h.szCamName);
        // The camera name field is 66 bytes, 303 to 368, directly before the width at 369. Its
        // last byte is forced to zero so the text ends inside the field.
        p[303 + 65] = 0;
        putU16(p + 369, h.nWidth);
        putU16(p + 371, h.nHeight);
        break;
    case MyLib::RECORD_AUDIO:
        p[303] = static_cast<uint8_t>(h.nEncoding);
        // The test for zero avoids a division by zero: nWidth 32 and nHeight 16 store 2, nHeight 0
        // stores 0.
        p[304] = static_cast<uint8_t>(h.nHeight ? h.nWidth / h.nHeight : 0);
        putU16(p + 305, h.nHeight);
        break;
    default:
        putU64(p + 25, h.nFourCC);
        break;
    }
    if (!r.setName(name))
        return false;
    out = std::move(r);
    return true;
}

// The length is bounded by the field, so a name filling it without a closing zero is still read
// correctly.
std::string CatalogueRecord::name() const {
    const char* p = reinterpret_cast<const char*>(bytes.data() + kNameOffset);
    return std::string(p, strnlen(p, kNameSize));
}

bool CatalogueRecord::setName(const std::string& text) {
    // A text of exactly kNameSize is refused too, which leaves room for the closing zero. The
    // field is cleared before the copy so that a shorter name keeps no tail of a longer one.
    if (text.size() >= kNameSize)
        return false;
    std::memset(bytes.data() + kNameOffset, 0, kNameSize);
    std::memcpy(bytes.data() + kNameOffset, text.data(), text.size());
    return true;
}

std::string CatalogueRecord::camName() const {
    if (kind != MyLib::RECORD_VIDEO)
        return {};
    const char* p = reinterpret_cast<const char*>(bytes.data() + 303);
    return std::string(p, strnlen(p, 66));
}

std::vector<CatalogueRecord> parseCatalogue(MyLib::RECORD_DATA_TYPE kind, const uint8_t* data, size_t size,
                                            bool allowInfoBlock) {
    std::vector<CatalogueRecord> out;
    const size_t rs = recordSize(kind);
    if (!data || !rs)
        return out;
    if (allowInfoBlock && size >= 16) {
        MyLib::st_FILE_INFO info;
        std::memcpy(&info, data, sizeof info);
        if (MyLib::g_F_b_ChkFileInfo(&info, "FolderIdx")) {
            data += 16;
            size -= 16;
        }
    }
    // Only whole records are taken; a partial one at the end, such as one still being written, is
    // left out.
    for (size_t i = 0; i + rs <= size; i += rs)
        out.emplace_back(kind, data + i);
    return out;
}

Ymd utcDate(uint64_t ms) {
    SYSTEMTIME t;
    MyLib::g_S_ChangeTimeType(ms, t, nullptr);
    return {t.wYear, t.wMonth, t.wDay};
}

// Gives every month 31 days, so 30 April is followed by 31 April and then 1 May. A walk may visit
// dates that do not exist but never misses a real one, so callers must accept days without a
// folder.
Ymd nextWalkDay(Ymd d) {
    if (++d.day > 31) {
        d.day = 1;
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    return d;
}

// Returns the path without extension. Root "/r", channel 4, 'V' and 1406678401000 give
// "/r/20140730UTC/CH004/VCH0041406678401000". Three digits are only the minimum width: channel
// 1004 becomes CH1004.
std::string dataFileBase(const std::string& root, int channel, char letter, uint64_t startTm) {
    const Ymd d = utcDate(startTm);
    char tail[96];
    std::snprintf(tail, sizeof tail, "/%04d%02d%02dUTC/CH%03d/%cCH%03d%" PRIu64, d.year, d.month, d.day, channel,
                  letter, channel, startTm);
    // A root given with its trailing separator must not double it.
    if (!root.empty() && root.back() == '/')
        return root + (tail + 1);
    return root + tail;
}

// Whatever follows the last dot is replaced, whatever its length: "V1.img1" and "V1.img" both
// become "V1.dat" for "dat".
std::string replaceExtension(const std::string& path, const char* extension) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path + "." + extension;
    return path.substr(0, dot + 1) + extension;
}

// Layout: a 4-byte row count, the rows, then one zero row that is not counted. Three rows of 10
// bytes take 4 + 10 * 4 = 44 bytes.
std::vector<uint8_t> makeTable(size_t rowSize, const std::vector<const uint8_t*>& rows) {
    std::vector<uint8_t> table(4 + rowSize * (rows.size() + 1), 0);
    putU32(table.data(), static_cast<uint32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        std::memcpy(table.data() + 4 + i * rowSize, rows[i], rowSize);
    return table;
}

} // namespace dud::drumlet
