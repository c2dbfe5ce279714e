#include <consoleshared/RecorderEntry.h>

#include <consoleshared/CWinAES_DUD.h>

#include <common/CXmlObj.h>

#include <cstdio>

namespace dud::consoleshared {

namespace {

RecorderPort readPort(const CXmlObj& system, const std::string& path, const char* attr, int32_t missing) {
    return {system.m_F_s_GetValue(path, attr, std::to_string(missing)), system.m_F_n_GetValueInt(path, attr, missing)};
}

const char* attributeName(RecorderField field) {
    switch (field) {
    case RecorderField::Name: return "Name";
    case RecorderField::Type: return "Type";
    case RecorderField::DstType: return "DstType";
    case RecorderField::IP: return "IP";
    case RecorderField::KIRV: return "KIRV";
    case RecorderField::StreamType: return "StreamType";
    case RecorderField::HttpPort: return "HttpPort";
    case RecorderField::RtspPort: return "RtspPort";
    case RecorderField::PlayBackPort: return "PlayBackPort";
    case RecorderField::UID: return "UID";
    case RecorderField::PWD: return "PWD";
    case RecorderField::Model: return "Model";
    case RecorderField::DstModel: return "DstModel";
    case RecorderField::MAC: return "MAC";
    case RecorderField::CamCount: return "CamCount";
    case RecorderField::Remark: return "Remark";
    }
    return nullptr;
}

std::string storedText(const RecorderEntry& entry, RecorderField field) {
    switch (field) {
    case RecorderField::Name: return entry.name;
    case RecorderField::Type: return std::to_string(entry.type);
    case RecorderField::DstType: return std::to_string(entry.dstType);
    case RecorderField::IP: return entry.ip;
    case RecorderField::KIRV: return entry.kirv;
    case RecorderField::StreamType: return std::to_string(entry.streamType);
    case RecorderField::HttpPort: return entry.httpPort.text;
    case RecorderField::RtspPort: return entry.rtspPort.text;
    case RecorderField::PlayBackPort: return entry.playbackPort.text;
    case RecorderField::UID: return entry.user;
    case RecorderField::PWD: return CWinAES_DUD::s_F_s_Encrypt(entry.password);
    case RecorderField::Model: return entry.model;
    case RecorderField::DstModel: return entry.defaultModel;
    case RecorderField::MAC: return entry.mac;
    case RecorderField::CamCount: return std::to_string(entry.camCount);
    case RecorderField::Remark: return entry.remark;
    }
    return {};
}

} // namespace

std::string recorderKey(int32_t number) {
    char key[16];
    std::snprintf(key, sizeof key, "N%03d", number);
    return key;
}

std::string recorderEntryPath(const std::string& key) { return "/root/NVR/" + key; }

std::string recorderEntryPath(int32_t number) { return recorderEntryPath(recorderKey(number)); }

RecorderEntry readRecorderEntry(const CXmlObj& system, const std::string& key, const RecorderEntryDefaults& defaults) {
    const std::string path = recorderEntryPath(key);
    auto text = [&](const char* attr) { return system.m_F_s_GetValue(path, attr, ""); };
    auto number = [&](const char* attr, int32_t missing) { return system.m_F_n_GetValueInt(path, attr, missing); };
    RecorderEntry entry;
    entry.name = text("Name");
    entry.type = number("Type", defaults.type);
    entry.dstType = number("DstType", 0);
    entry.ip = text("IP");
    entry.kirv = text("KIRV");
    entry.kirvNumber = number("KIRV", 0);
    entry.streamType = number("StreamType", defaults.streamType);
    entry.httpPort = readPort(system, path, "HttpPort", defaults.httpPort);
    entry.rtspPort = readPort(system, path, "RtspPort", defaults.rtspPort);
    entry.playbackPort = readPort(system, path, "PlayBackPort", defaults.playbackPort);
    entry.user = system.m_F_s_GetValue(path, "UID", defaults.userOfType ? defaults.userOfType(entry.type) : "");
    entry.password = CWinAES_DUD::s_F_s_Decrypt(text("PWD"));
    entry.model = text("Model");
    entry.defaultModel = text("DstModel");
    entry.mac = text("MAC");
    entry.camCount = number("CamCount", 0);
    entry.remark = text("Remark");
    return entry;
}

bool writeRecorderEntry(CXmlObj& system, const std::string& key, const RecorderEntry& entry,
                        std::span<const RecorderField> fields) {
    const std::string path = recorderEntryPath(key);
    bool written = system.m_F_b_IsOpen();
    for (const RecorderField field : fields) {
        const char* attr = attributeName(field);
        written = attr && system.m_F_b_SetValue(path, attr, storedText(entry, field)) && written;
    }
    return written;
}

} // namespace dud::consoleshared
