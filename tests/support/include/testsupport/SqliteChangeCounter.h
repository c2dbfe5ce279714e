#pragma once
// The file change counter of an SQLite database in rollback-journal mode: the big-endian 32-bit
// value at byte 24 of the file, raised once by every transaction that writes. Tests count
// transactions with it from outside the connection that wrote them.

#include <cstdint>
#include <fstream>
#include <string>

namespace dud::test {

// The counter; -1 when the file is missing or shorter than its header.
inline int64_t sqliteChangeCounter(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[4] = {};
    if (!in.seekg(24) || !in.read(reinterpret_cast<char*>(b), 4))
        return -1;
    return int64_t{b[0]} << 24 | int64_t{b[1]} << 16 | int64_t{b[2]} << 8 | int64_t{b[3]};
}

} // namespace dud::test
