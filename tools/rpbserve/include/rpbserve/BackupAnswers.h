#pragma once
// A recorder's answers to the backup requests the product's server leaves alone: index
// batches (code 17) and GOP batches (code 18), both over 16-byte records {time, offset, length}
// made from whichever index form the recorder holds (the writers' plain one or the versioned
// one), and, in the embedded mode, the backup list with its version lines and catalogue paths
// under "/mnt/partRec/<disk>/" (disk<i> is root i), whose files it then serves.

#include <platform/BinaryFile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dud::rpbserve {

struct BackupOptions {
    bool answer = false;          // answer codes 17 and 18 at all (the product's server does not)
    bool embedded = false;
    bool versionLines = true;     // "ImgVer=" and "DatVer=" in the list
    int datVersion = 1;
    int imgVersion = 0;
    bool raggedIndex = false;     // index batches that are not whole records
    bool gopOverrun = false;      // the last GOP item (or the header) claims more than the reply holds
    bool gopWrongIndex = false;   // the last GOP item names a record far beyond the index
    int stopAfter = -1;           // batches answered before the connection is closed
    int stallAfter = -1;          // batches answered before the recorder goes silent
    int stallAfterFiles = -1;     // files sent before the recorder goes silent
    std::vector<std::string> listLines;   // further lines of the embedded list, as given
    std::string requestLog;       // one line per batch request
};

extern const char kEmbeddedPrefix[];   // "/mnt/partRec/"

// The recorder path of a local path below one of the roots ("" when below none).
std::string toEmbeddedPath(const std::vector<std::string>& roots, const std::string& local);
// The local path of a recorder path ("" when it names no root or climbs out of it); paths
// outside the prefix must lie below a root and are returned as they are.
std::string toLocalPath(const std::vector<std::string>& roots, const std::string& remote);

// A data file and its index kept open from one batch to the next, as a recorder keeps the
// files a backup goes through (it asks for one file's records and GOPs batch after batch);
// another file asked for replaces them. Sizes are looked at again when a read reaches past the
// known end.
class BatchFiles {
public:
    struct File {
        std::string path;
        platform::BinaryFile file;
        uint64_t size = 0;
        // Opens `path` unless it is the one open; false when it cannot be read.
        bool use(const std::string& path);
        // Appends `count` bytes at `offset`; false (nothing appended) when they are not all there.
        bool append(uint64_t offset, size_t count, std::vector<uint8_t>& out);
        // The size, looked at anew.
        uint64_t refresh();
    };
    File data;
    File index;
    // Opens the index at `path` unless it is the one open; false when it is none.
    bool useIndex(const std::string& path);
    // The open index's records, counted anew (an index grows while its file is recorded).
    uint64_t recordCount();
    // Appends records [first, first + count) of the open index as 16-byte records {u64 time, u32
    // offset, u32 length}; `dataPath` is the data file a plain index's last group runs to the end
    // of. False (nothing appended) when they cannot be read.
    bool appendRecords(uint64_t first, uint64_t count, const std::string& dataPath, std::vector<uint8_t>& out);

private:
    enum class Form { None, Plain, Versioned };
    Form m_form = Form::None;
    // A plain entry's group ends where a later entry's greater offset begins (the start entry
    // shares its offset with the first key frame's), the last one at the data file's end.
    bool appendPlain(uint64_t first, uint64_t count, const std::string& dataPath, std::vector<uint8_t>& out);
};

// The reply to a code 17 request; false for a request that cannot be read. `files` as below.
bool answerIndexBatch(const std::vector<std::string>& roots, const BackupOptions& o, const uint8_t* content,
                      size_t length, std::vector<uint8_t>& reply, std::string& logLine, BatchFiles* files = nullptr);

// The reply to a code 18 request; `files` (null: none kept) carries the open files from one
// call to the next.
bool answerGopBatch(const std::vector<std::string>& roots, const BackupOptions& o, const uint8_t* content,
                    size_t length, std::vector<uint8_t>& reply, std::string& logLine, BatchFiles* files = nullptr);
// The embedded backup list for cameras and range.
std::string embeddedList(const std::vector<std::string>& roots, const BackupOptions& o, uint64_t start, uint64_t end,
                         const std::vector<uint16_t>& cameras);

} // namespace dud::rpbserve
