#pragma once
// Small file helpers of the recording code.

#include <drumlet/RecordFormats.h>

#include <oskavel/CMemManage.h>

#include <memory>
#include <string>
#include <vector>

namespace MyLib {
class CRecordProfile;
}

namespace dud::drumlet::internal {

// The catalogue object of a kind; null for kinds without one.
std::unique_ptr<MyLib::CRecordProfile> makeProfile(MyLib::RECORD_DATA_TYPE kind);

bool fileExists(const std::string& path);
// The size of a regular file; 0 when it is missing or not a regular file.
uint64_t fileSizeOf(const std::string& path);
void sleepMs(int ms);
// The first 26 roots; the rest are named in a diagnostic line (once per call).
std::vector<std::string> searchRoots(const std::vector<std::string>& roots);
// root + folder ("/..."), without doubling a trailing separator of the root.
std::string joinRoot(const std::string& root, const char* folder);
// The whole file (after a valid "FolderIdx" block when `skipInfoBlock`); false when it cannot be
// read. An empty file gives true and an empty buffer.
bool readWhole(const std::string& path, MyLib::CMemManage& out, bool skipInfoBlock);
// The 96-byte header at offset 0; false when the file cannot be opened or is shorter.
bool readHeader(const std::string& path, MyLib::FILE_HEADER& header);

} // namespace dud::drumlet::internal
