#pragma once
// The recording tree and its file formats: data files (".img1" while written, ".img" when
// closed, ".timg" for pre-alarm), key-frame indexes (".dat", ".tdat") and the per-day channel
// catalogues ("v_fileindex", "a_fileindex", "t_fileindex"). Every number is little-endian and
// every time is ms since 1970-01-01 UTC. Paths use "/"; the day folder is the UTC date of the
// file's start with the suffix "UTC" (readers also accept the older folders without it).

#include <drumlet/DrumletExport.h>
#include <platform/PathParts.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace MyLib {

// The stream kind handed to the writers.
enum RECORD_DATA_TYPE : int32_t {
    RECORD_NONE = 0,
    RECORD_VIDEO = 1,   // 'V', "v_fileindex"
    RECORD_AUDIO = 2,   // 'A', "a_fileindex"
    RECORD_TEXT = 3,    // 'T', "t_fileindex"
};

// The header at the start of every data file (offset 0 for files of this system).
struct FILE_HEADER {
    char szCamName[66];     // zero-terminated
    uint8_t nChannel;       // 0-based, names the CH folder
    uint8_t nRecordMode;    // camera record mode when the file was opened
    uint16_t nStreamId;     // compared, not interpreted
    uint16_t nWidth;        // video: width; audio: first parameter
    uint16_t nHeight;       // video: height; audio: second parameter (never 0)
    uint16_t nEncoding;     // video: name encoding (24 UTF-8, 0 local); audio: channels
    uint32_t nFourCC;       // "H264", "XVID", "MJPG", "G726", "G711"; text: a stream value
    uint64_t nStartTm;      // first frame
    uint64_t nEndTm;        // last frame; 0 while never closed
};
static_assert(sizeof(FILE_HEADER) == 96);
static_assert(offsetof(FILE_HEADER, nChannel) == 66);
static_assert(offsetof(FILE_HEADER, nRecordMode) == 67);
static_assert(offsetof(FILE_HEADER, nStreamId) == 68);
static_assert(offsetof(FILE_HEADER, nWidth) == 70);
static_assert(offsetof(FILE_HEADER, nHeight) == 72);
static_assert(offsetof(FILE_HEADER, nEncoding) == 74);
static_assert(offsetof(FILE_HEADER, nFourCC) == 76);
static_assert(offsetof(FILE_HEADER, nStartTm) == 80);
static_assert(offsetof(FILE_HEADER, nEndTm) == 88);

// One closed pre-alarm file waiting in a writer's pending list.
struct FILE_LIST_S {
    char szPath[260];
    uint64_t nStartTm;
    uint64_t nEndTm;
};

} // namespace MyLib

namespace MyDef {

// Where a reader looks: root folders (at most 26 used), the backup database and the prefix of
// the names it returns. Owned by the caller.
struct st_PB_PathInfo {
    std::vector<std::string>* pFolders;
    const char* pDbPath;
    const char* pDbPrefix;
};

// What a reader reads: the range, the record-type mask ("11111" = all; index n is record mode n)
// and the channel (+1000 for the second stream, -1 every channel where supported).
struct st_PB_SearchInfo {
    uint64_t nStartTm;
    uint64_t nEndTm;
    char* pTypeMask;
    int32_t nChannel;
};

} // namespace MyDef

namespace RPBDef {

#pragma pack(push, 1)
// One recording period.
struct struct_REC_INFO {
    uint16_t nChannel;
    uint8_t nRecordType;
    uint64_t nStartTm;
    uint64_t nEndTm;
};
// One group of pictures in an index table.
struct struct_INDEX_ENTRY {
    uint64_t nTime;
    uint32_t nOffset;
    uint16_t nProfile;
    uint32_t nLength;
};
#pragma pack(pop)
static_assert(sizeof(struct_REC_INFO) == 19);
static_assert(offsetof(struct_REC_INFO, nRecordType) == 2);
static_assert(offsetof(struct_REC_INFO, nStartTm) == 3);
static_assert(offsetof(struct_REC_INFO, nEndTm) == 11);
static_assert(sizeof(struct_INDEX_ENTRY) == 18);
static_assert(offsetof(struct_INDEX_ENTRY, nOffset) == 8);
static_assert(offsetof(struct_INDEX_ENTRY, nProfile) == 12);
static_assert(offsetof(struct_INDEX_ENTRY, nLength) == 14);

} // namespace RPBDef

namespace dud::drumlet {

// What a GOP load returns (CLoadDataByFile's loads, the playback engine's recording sources).
// Callers and peers keep these values as plain ints.
enum GopLoad : int {
    kGopLoaded = 0,
    kGopNoRoom = 1,          // no buffer, or the GOP is longer than the buffer
    kGopOutOfRange = 2,      // no tables, or the GOP index not below the count
    kGopFileUnreadable = 3,  // the data file cannot be opened
};

// ---- little-endian fields at a byte offset

inline uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t getU32(const uint8_t* p) { return getU16(p) | static_cast<uint32_t>(getU16(p + 2)) << 16; }
inline uint64_t getU64(const uint8_t* p) { return getU32(p) | static_cast<uint64_t>(getU32(p + 4)) << 32; }
inline void putU16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
inline void putU32(uint8_t* p, uint32_t v) { putU16(p, static_cast<uint16_t>(v)); putU16(p + 2, static_cast<uint16_t>(v >> 16)); }
inline void putU64(uint8_t* p, uint64_t v) { putU32(p, static_cast<uint32_t>(v)); putU32(p + 4, static_cast<uint32_t>(v >> 32)); }

constexpr uint32_t fourCC(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

constexpr uint32_t kHeaderSize = 96;
constexpr uint8_t kKeyFrameBit = 0x80;
// The longest group of pictures believed: 10 s of a 25 Mbit/s camera with room to spare. An
// index entry claiming more is damaged; every reader (the engine, the remote playback server)
// would otherwise allocate what it claims.
constexpr uint32_t kMaxGopBytes = 32u << 20;

// The 20 bytes before every payload.
#pragma pack(push, 1)
struct FrameHeader {
    uint32_t nLength;       // payload bytes
    uint32_t nKeyOffset;    // header offset of the latest earlier key frame, 0 when none
    uint64_t nTime;
    uint8_t nFlags;         // bits 0-6 record state, 0x80 key frame
    uint8_t nAttr1;
    uint16_t nAttr2;
};
// One entry of a plain key-frame index.
struct IndexEntry {
    uint32_t nOffset;
    uint64_t nTime;
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == 20);
static_assert(offsetof(FrameHeader, nKeyOffset) == 4);
static_assert(offsetof(FrameHeader, nTime) == 8);
static_assert(offsetof(FrameHeader, nFlags) == 16);
static_assert(offsetof(FrameHeader, nAttr1) == 17);
static_assert(offsetof(FrameHeader, nAttr2) == 18);
static_assert(sizeof(IndexEntry) == 12);
static_assert(offsetof(IndexEntry, nTime) == 4);

// One entry of a versioned key-frame index (read only).
struct VersionedIndexEntry {
    uint64_t nTime;
    uint32_t nOffset;   // 0: a gap
    uint32_t nLength;
};
static_assert(sizeof(VersionedIndexEntry) == 16);

// The entries of a key-frame index file's bytes: the plain form needs at least two entries, the
// versioned one ("RecordDat" block of version 1) at least two after its block; otherwise none.
// Versioned entries come back as {offset, time} with the length beside them; gaps are kept.
struct IndexRead {
    bool bVersioned = false;
    std::vector<IndexEntry> entries;
    std::vector<uint32_t> lengths;   // versioned only
};
DRUMLET_EXPORT IndexRead parseIndex(const uint8_t* data, size_t size);

// ---- catalogue records

constexpr size_t kNameOffset = 43;
constexpr size_t kNameSize = 260;
constexpr size_t kVideoRecordSize = 373;
constexpr size_t kAudioRecordSize = 307;
constexpr size_t kTextRecordSize = 303;

DRUMLET_EXPORT size_t recordSize(MyLib::RECORD_DATA_TYPE kind);
DRUMLET_EXPORT char kindLetter(MyLib::RECORD_DATA_TYPE kind);
DRUMLET_EXPORT const char* catalogueName(MyLib::RECORD_DATA_TYPE kind);
// By a file name's first letter ('V', 'A', 'T', either case); RECORD_NONE otherwise.
DRUMLET_EXPORT MyLib::RECORD_DATA_TYPE kindOfLetter(char letter);

// One catalogue record: its bytes in the file layout, with accessors.
struct DRUMLET_EXPORT CatalogueRecord {
    MyLib::RECORD_DATA_TYPE kind = MyLib::RECORD_NONE;
    std::vector<uint8_t> bytes;

    CatalogueRecord() = default;
    CatalogueRecord(MyLib::RECORD_DATA_TYPE k, const uint8_t* data);
    // Built from a header as the catalogue keeps it; false when `name` does not fit the field.
    static bool fromHeader(MyLib::RECORD_DATA_TYPE k, const MyLib::FILE_HEADER& header, uint32_t fileSize,
                           const std::string& name, CatalogueRecord& out);

    uint64_t startTm() const { return getU64(bytes.data()); }
    uint64_t endTm() const { return getU64(bytes.data() + 8); }
    uint32_t codec() const { return getU32(bytes.data() + 16); }
    uint32_t fileSize() const { return getU32(bytes.data() + 20); }
    uint8_t recordMode() const { return bytes[24]; }
    uint64_t streamValue() const { return getU64(bytes.data() + 25); }
    void setStreamValue(uint64_t v) { putU64(bytes.data() + 25, v); }
    std::string name() const;
    // False (record unchanged) when it does not fit the 260-byte field with its terminator.
    bool setName(const std::string& name);
    // Video: camera name, width, height; audio: channels, rate quotient, second parameter.
    std::string camName() const;
    uint16_t width() const { return getU16(bytes.data() + 369); }
    uint16_t height() const { return getU16(bytes.data() + 371); }
};

// Records of a catalogue file's bytes: after a valid "FolderIdx" block when `allowInfoBlock`,
// whole records only.
DRUMLET_EXPORT std::vector<CatalogueRecord> parseCatalogue(MyLib::RECORD_DATA_TYPE kind, const uint8_t* data,
                                                           size_t size, bool allowInfoBlock);

// ---- names

// "<root>/<yyyymmdd>UTC/CH<ccc>/<L>CH<ccc><start>" without an extension.
DRUMLET_EXPORT std::string dataFileBase(const std::string& root, int channel, char letter, uint64_t startTm);
// The path with everything after its last '.' replaced by `extension` (no dot).
DRUMLET_EXPORT std::string replaceExtension(const std::string& path, const char* extension);
// Folder part including the last '/'; the part after it (the platform's path split).
using dud::platform::fileNameOf;
using dud::platform::folderOf;
// UTC year, month and day of a time.
struct Ymd {
    int year;
    int month;
    int day;
    int number() const { return year * 10000 + month * 100 + day; }
};
DRUMLET_EXPORT Ymd utcDate(uint64_t ms);
// The next day in the catalogue walk: every month has days 29 to 31.
DRUMLET_EXPORT Ymd nextWalkDay(Ymd day);

// The 13.102 tables: a u32 count then `count` rows of `rowSize` and one zero row.
DRUMLET_EXPORT std::vector<uint8_t> makeTable(size_t rowSize, const std::vector<const uint8_t*>& rows);

} // namespace dud::drumlet
