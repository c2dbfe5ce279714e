/*
 * Builds the numbered names of records and keeps them free of gaps when one is removed, so that a
 * count is enough to reach every record.
 */
#include "NumberedRecords.h"

#include <platform/Debug.h>

#include <algorithm>
#include <cstdio>

namespace dud::devices {

std::string recordName(const char* prefix, int32_t number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%03d", prefix, number);
    return name;
}

std::string recordPath(const std::string& parent, const char* prefix, int32_t number) {
    return parent + "/" + recordName(prefix, number);
}

int32_t readRecordCount(const CXmlObj& doc, const std::string& parent, int32_t defaultCount) {
    const int32_t count = doc.m_F_n_GetValueInt(parent, "count", defaultCount);
    const int32_t kept = std::clamp(count, 0, kMaxRecords);
    if (kept != count)
        platform::debugLine("setup page: count " + std::to_string(count) + " of " + parent + " is out of range; " +
                            std::to_string(kept) + " records are read");
    return kept;
}

void removeRecord(CXmlObj& doc, const std::string& parent, const char* prefix, int32_t number, int32_t count) {
    doc.m_F_b_RemoveNods(parent, recordName(prefix, number));
    // Going upwards, each new name has just been freed. Removing 1 of 4 turns 002 into 001, then
    // 003 into 002, and stores a count of 3. For the last record the loop does not run.
    for (int32_t j = number; j <= count - 2; ++j)
        doc.m_F_b_RenameNods(parent, recordName(prefix, j + 1), recordName(prefix, j));
    doc.m_F_b_SetValue(parent, "count", std::max(count - 1, 0));
}

} // namespace dud::devices
