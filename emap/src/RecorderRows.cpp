/*
 * Turns one recorder entry of the system document into the texts of a list row. Numbers become
 * decimal text, and type codes become names where a table has one.
 */
#include "RecorderRows.h"

#include <common/CXmlObj.h>
#include <consoleshared/CPreDef.h>
#include <consoleshared/RecorderEntry.h>
#include <devices/CBrandCatalogue.h>

#include <QString>

namespace dud::emap::internal {

namespace {

// `size` is the number of rows in `table` and must not exceed it. Values outside stay visible as
// numbers: with 3 rows, 5 gives "5".
std::string fromTable(const char16_t (*table)[CPreDef::vs_nRowChars], int32_t size, int32_t value) {
    if (value < 0 || value >= size)
        return std::to_string(value);
    return QString::fromUtf16(table[value]).toStdString();
}

std::string recorderTypeName(int32_t type) {
    const auto& types = CBrandCatalogue::vs_arNvrTypeInfo;
    if (type < 0 || size_t(type) >= types.size())
        return std::to_string(type);
    return std::string(types[size_t(type)].m_sName);
}

} // namespace

// The cells carry no labels, so the columns of the list must follow this order, key first and
// remark last.
std::vector<std::string> recorderRow(const CXmlObj& system, const std::string& key) {
    // Absent numbers show 0 in the map's list.
    constexpr consoleshared::RecorderEntryDefaults kZeros {0, 0, 0, 0, 0, nullptr};
    const consoleshared::RecorderEntry e = consoleshared::readRecorderEntry(system, key, kZeros);
    return {key,
            e.name,
            std::to_string(e.camCount),
            recorderTypeName(e.type),
            e.ip,
            std::to_string(e.httpPort.value),
            fromTable(CPreDef::s_sNVRDstTypeName, 3, e.dstType),
            e.mac,
            std::to_string(e.rtspPort.value),
            fromTable(CPreDef::s_sNVRStreamTypeName, 3, e.streamType),
            std::to_string(e.playbackPort.value),
            std::to_string(e.kirvNumber),
            e.remark};
}

} // namespace dud::emap::internal
