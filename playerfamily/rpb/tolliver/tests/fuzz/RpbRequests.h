#pragma once
// What both remote playback fuzz targets do with a command message: every request reader the
// server has, on the same bytes.

#include <tolliver/RpbPackets.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dud::test {

inline void readAsEveryRequest(const uint8_t* content, size_t length) {
    tolliver::SearchRequest search;
    tolliver::parseSearch(content, length, search);
    tolliver::DatesRequest dates {};
    tolliver::parseRecDates(content, length, dates);
    std::vector<uint32_t> indices;
    tolliver::parseGOP(content, length, indices);
    tolliver::BackupRequest backup;
    tolliver::parseBackupInfo(content, length, backup);
    std::string a, b;
    tolliver::parseFile(content, length, a, b);
    tolliver::parsePlayerExe(content, length, a, b);
    if (length >= 6) {
        uint64_t ms = 0;
        tolliver::unpackTime(tolliver::readTime(content), ms);
    }
}

} // namespace dud::test
