#pragma once
// The identification block that may open a recording data file, a key-frame index or a channel
// catalogue, and its two stateless checks.

#include <sarnoth/SarnothExport.h>

#include <cstddef>
#include <cstdint>

namespace MyLib {

struct st_FILE_INFO {
    int16_t nVersion;
    char szName[10];     // "RecordImg", "RecordDat" or "FolderIdx", zero-padded
    char cHash;          // '#'
    char cDollar;        // '$'
    uint16_t nChecksum;  // 16-bit sum of the signed bytes 0..13
};
static_assert(sizeof(st_FILE_INFO) == 16);
static_assert(offsetof(st_FILE_INFO, szName) == 2);
static_assert(offsetof(st_FILE_INFO, cHash) == 12);
static_assert(offsetof(st_FILE_INFO, cDollar) == 13);
static_assert(offsetof(st_FILE_INFO, nChecksum) == 14);

// The 16-bit sum of `length` bytes taken as signed; 0 for null data.
SARNOTH_EXPORT short g_F_n_CalChecksum(const char* data, unsigned length);
// True when the block carries '#', '$', exactly `name` and a checksum that matches; false for
// a null block or name.
SARNOTH_EXPORT bool g_F_b_ChkFileInfo(const st_FILE_INFO* info, const char* name);

} // namespace MyLib
