#pragma once
// Numbered records of the recorder's documents: a parent element with a `count` attribute and
// children named by a prefix and three digits from 0 ("USER000", "Mail001"). GUI thread only.

#include <common/CXmlObj.h>

#include <cstdint>
#include <string>

namespace dud::devices {

// Records a page reads at most: the names run to three digits.
inline constexpr int32_t kMaxRecords = 1000;

// "<prefix>%03d" of `number`.
std::string recordName(const char* prefix, int32_t number);
// "<parent>/<prefix>%03d" of `number`.
std::string recordPath(const std::string& parent, const char* prefix, int32_t number);
// `count` of `parent` (`defaultCount` when missing) within 0 .. kMaxRecords; a value outside
// writes one diagnostic line.
int32_t readRecordCount(const CXmlObj& doc, const std::string& parent, int32_t defaultCount);
// Removes record `number` of `count` records, renames every later one a number lower (each moves
// to the end of the parent) and stores count - 1.
void removeRecord(CXmlObj& doc, const std::string& parent, const char* prefix, int32_t number, int32_t count);

} // namespace dud::devices
