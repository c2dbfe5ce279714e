#pragma once
// What several of these tests share: the times their recordings start at, the writing of a file's
// bytes and the reading of the system log.

#include <lumbrith/Lumbrith.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dud::test {

constexpr uint64_t kFirstHour = 1406678400000 + 3'600'000;   // 2014-07-30 01:00 UTC
constexpr uint64_t kT0 = 1406713877000;                      // 2014-07-30 09:51:17 UTC

// Writes the bytes to the file, replacing it, and makes its folders first.
inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every entry of this process's system log.
inline std::vector<MyLib::st_SystemLogEntry> systemLog() {
    std::vector<MyLib::st_SystemLogEntry> log;
    MyLib::CSystemLog(nullptr).m_S_ReadAll(log);
    return log;
}

} // namespace dud::test
