#pragma once
// A managed recorder's entry of system.xml, "/root/NVR/N%03d": the one reader and writer every
// window and the device layer use. What a missing attribute reads as differs between the windows
// on purpose (the device layer streams over TCP, the console's dialogs show HTTP; the recorder
// pane opens no web page without a stored HTTP port), so each caller passes its defaults.
// The caller holds whatever lock guards the document; the functions keep no state.

#include <consoleshared/HalvernExport.h>

#include <cstdint>
#include <span>
#include <string>

class CXmlObj;

namespace dud::consoleshared {

// A port as the entry stores it: decimal text, written as it stands (the recorder setting dialog
// keeps the operator's text; a KIRV recorder before its first look-up and the LAN search's
// playback port store "").
struct RecorderPort {
    std::string text;    // the default's decimal text when the attribute is missing
    int32_t value = 0;   // the default when missing or empty, else the system's decimal reading
    bool operator==(const RecorderPort&) const = default;
    static RecorderPort of(int32_t port) { return {std::to_string(port), port}; }
};

struct RecorderEntry {
    std::string name;
    int32_t type = 0;         // 0 PC-based recorder, 1 embedded recorder
    int32_t dstType = 0;      // address kind: 0 IP, 1 domain, 2 KIRV id
    std::string ip;           // address, domain, or the last KIRV look-up's address
    std::string kirv;         // the id at the dynamic-address service, as text
    int32_t kirvNumber = 0;   // the same read as a decimal (0 when missing), as the lists show it
    int32_t streamType = 0;   // 0 HTTP, 1 TCP, 2 UDP
    RecorderPort httpPort;
    RecorderPort rtspPort;
    RecorderPort playbackPort;
    std::string user;
    std::string password;     // plain; the entry holds it enciphered
    std::string model;
    std::string defaultModel; // "DstModel"
    std::string mac;
    int32_t camCount = 0;
    std::string remark;
    bool operator==(const RecorderEntry&) const = default;
};

// What missing attributes read as, per caller. Name, DstType, IP, KIRV, PWD, Model, DstModel, MAC,
// CamCount and Remark read as empty or 0 for everyone.
struct RecorderEntryDefaults {
    int32_t type = 0;
    int32_t streamType = 0;
    int32_t httpPort = 80;
    int32_t rtspPort = 554;
    int32_t playbackPort = 8866;
    // The user of a recorder of the type just read; null: "".
    std::string (*userOfType)(int32_t type) = nullptr;
};

// The attributes in the order the recorder setting dialog writes them.
enum class RecorderField {
    Name = 1, Type, DstType, IP, KIRV, StreamType, HttpPort, RtspPort, PlayBackPort, UID, PWD, Model,
    DstModel, MAC, CamCount, Remark
};
inline constexpr RecorderField kAllRecorderFields[] = {
    RecorderField::Name,       RecorderField::Type,         RecorderField::DstType,  RecorderField::IP,
    RecorderField::KIRV,       RecorderField::StreamType,   RecorderField::HttpPort, RecorderField::RtspPort,
    RecorderField::PlayBackPort, RecorderField::UID,        RecorderField::PWD,      RecorderField::Model,
    RecorderField::DstModel,   RecorderField::MAC,          RecorderField::CamCount, RecorderField::Remark};

// "N%03d" of a recorder number.
HALVERN_EXPORT std::string recorderKey(int32_t number);
// "/root/NVR/" followed by `key`; of a number, "/root/NVR/N%03d".
HALVERN_EXPORT std::string recorderEntryPath(const std::string& key);
HALVERN_EXPORT std::string recorderEntryPath(int32_t number);

// The entry of `key` ("N%03d") in `system`, missing attributes as `defaults` say (every field takes
// its default when the entry or the document is missing). The password is deciphered here; a stored
// form that is not valid reads as "".
HALVERN_EXPORT RecorderEntry readRecorderEntry(const CXmlObj& system, const std::string& key,
                                               const RecorderEntryDefaults& defaults);

// Writes `fields` of `entry` into the entry of `key`, in that order (attributes already there keep
// their places), creating the element when missing; the password enciphered, integers in decimal,
// ports as their text. Other attributes and the camera elements are left alone. False when the
// document is not open.
HALVERN_EXPORT bool writeRecorderEntry(CXmlObj& system, const std::string& key, const RecorderEntry& entry,
                                       std::span<const RecorderField> fields = kAllRecorderFields);

} // namespace dud::consoleshared
