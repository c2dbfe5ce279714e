#pragma once
// Lists some camera families fill from the support reply beyond the shared blocks: named entries
// ("Count" of "/root/Support/<element>" and the "Name" of each "/root/Support/<element>%03d") and the
// frame rates a camera accepts, written as one comma-separated string. Both hold at most
// kMaxListEntries entries. Also the path of one numbered support entry. GUI thread only.

#include <devices/VessamonExport.h>

#include "ParameterBlocks.h"

#include <string>

class CXmlObj;
class QComboBox;

namespace dud::devices {

// "/root/Support/<element>%03d"; empty for an index outside 0 .. kMaxListEntries - 1, which then
// reads as the defaults.
VESSAMON_EXPORT std::string supportEntryPath(const char* element, int32_t index);

// Clears the list and adds the "Name" of each entry, item data the entry's index.
VESSAMON_EXPORT void fillNamedList(QComboBox* list, const CXmlObj& support, const char* element);

// Clears the list and adds each element of `rates` (split at ",", empty elements skipped) whose
// value, read as leadingInt reads it, lies within the range; shown as written, item data the value.
VESSAMON_EXPORT void fillAcceptedRates(QComboBox* list, const std::string& rates, ValueRange range,
                                       const char* what);

} // namespace dud::devices
