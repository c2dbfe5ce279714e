#include "RecorderRows.h"

#include <common/CXmlObj.h>
#include <consoleshared/CPreDef.h>
#include <devices/CBrandCatalogue.h>

#include <QString>

namespace dud::emap::internal {

namespace {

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

std::vector<std::string> recorderRow(const CXmlObj& system, const std::string& key) {
    const std::string path = "/root/NVR/" + key;
    auto text = [&](const char* attr) { return system.m_F_s_GetValue(path, attr, ""); };
    auto number = [&](const char* attr) { return system.m_F_n_GetValueInt(path, attr, 0); };
    return {key,
            text("Name"),
            std::to_string(number("CamCount")),
            recorderTypeName(number("Type")),
            text("IP"),
            std::to_string(number("HttpPort")),
            fromTable(CPreDef::s_sNVRDstTypeName, 3, number("DstType")),
            text("MAC"),
            std::to_string(number("RtspPort")),
            fromTable(CPreDef::s_sNVRStreamTypeName, 3, number("StreamType")),
            std::to_string(number("PlayBackPort")),
            std::to_string(number("KIRV")),
            text("Remark")};
}

} // namespace dud::emap::internal
