#pragma once
// The remote playback wire format: every message travels as a train of 1440-byte packets, a
// master (kind 0) and its slaves (kind 1), each starting with "$St#"; all integers are
// little-endian. Also the packed time of the requests and the request contents by code.

#include <tolliver/TolliverExport.h>

#include <drumlet/RecordFormats.h>

#include <common/WinRecords.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace RPBDef {

constexpr size_t kPacketSize = 1440;
constexpr size_t kMasterHeader = 22;
constexpr size_t kSlaveHeader = 21;
constexpr uint32_t kMasterContent = 1417;   // one byte less than what follows the header
constexpr uint32_t kSlaveContent = 1418;
constexpr char kStartCode[4] = {'$', 'S', 't', '#'};

#pragma pack(push, 1)
struct struct_MASTER_HEADER {
    char szStart[4];
    uint32_t nMessage;
    uint8_t nKind;          // 0
    uint32_t nTotal;        // content bytes of the whole message
    uint32_t nSlaves;
    uint8_t nType;
    uint32_t nCount;        // content bytes in this packet
};
struct struct_SLAVE_HEADER {
    char szStart[4];
    uint32_t nMessage;
    uint8_t nKind;          // 1
    uint32_t nIndex;
    uint32_t nOffset;
    uint32_t nCount;
};
// A request's time: year (12 bits) | month << 12; day | hour << 5 | minute << 10;
// second | milliseconds << 6.
struct struct_TIME {
    uint16_t nYearMonth;
    uint16_t nDayHourMinute;
    uint16_t nSecondMs;
};
#pragma pack(pop)
static_assert(sizeof(struct_MASTER_HEADER) == kMasterHeader);
static_assert(offsetof(struct_MASTER_HEADER, nMessage) == 4);
static_assert(offsetof(struct_MASTER_HEADER, nKind) == 8);
static_assert(offsetof(struct_MASTER_HEADER, nTotal) == 9);
static_assert(offsetof(struct_MASTER_HEADER, nSlaves) == 13);
static_assert(offsetof(struct_MASTER_HEADER, nType) == 17);
static_assert(offsetof(struct_MASTER_HEADER, nCount) == 18);
static_assert(sizeof(struct_SLAVE_HEADER) == kSlaveHeader);
static_assert(offsetof(struct_SLAVE_HEADER, nIndex) == 9);
static_assert(offsetof(struct_SLAVE_HEADER, nOffset) == 13);
static_assert(offsetof(struct_SLAVE_HEADER, nCount) == 17);
static_assert(sizeof(struct_TIME) == 6);

// Message types.
enum MESSAGE_TYPE : uint8_t {
    MSG_COMMAND = 0,
    MSG_GOP_V = 4, MSG_GOP_A = 5, MSG_GOP_T = 14,
    MSG_INDEX_V = 6, MSG_INDEX_A = 7, MSG_INDEX_T = 15,
    MSG_PROFILE_V = 8, MSG_PROFILE_A = 9, MSG_PROFILE_T = 16,
    MSG_REC_DATES = 10, MSG_REC_PERIODS = 11, MSG_FILE = 12, MSG_DIRECT_17 = 17, MSG_DIRECT_18 = 18,
};

// Command codes (first byte of a type 0 message).
enum COMMAND_CODE : uint8_t {
    CMD_REC_DATES = 2, CMD_REC_PERIODS = 3, CMD_INDEX = 4, CMD_INDEX_SUB = 16,
    CMD_GOP_V = 6, CMD_GOP_A = 7, CMD_GOP_T = 15, CMD_BACKUP_INFO = 9, CMD_FILE = 10,
    CMD_PLAYER_EXE = 11, CMD_KEEP_ALIVE = 12, CMD_DROP_BUFFER = 13, CMD_DROP_DONE = 14,
    CMD_BACKUP_DAT = 17, CMD_BACKUP_IMG = 18,
};

// Sizes of the answer records.
constexpr size_t kVideoProfileSize = 103;
constexpr size_t kAudioProfileSize = 37;
constexpr size_t kTextProfileSize = 33;
constexpr size_t kIndexEntrySize = 10;
// A table request over more than this many seconds gets a video profile table of count -1.
constexpr uint64_t kMaxTableSeconds = 90'000;

} // namespace RPBDef

namespace dud::tolliver {

// Slaves that follow a master for a content of `n` bytes.
TOLLIVER_EXPORT uint32_t slaveCount(uint64_t n);
// Where the content of packet `index` of a message (0 its master) begins, in the content.
TOLLIVER_EXPORT uint64_t contentStart(uint64_t index);
// Where the used part of the packet that carries content byte `offset` of a message of `total`
// bytes ends, in the content.
TOLLIVER_EXPORT uint32_t packetEnd(uint32_t offset, uint32_t total);
// A start code in the last kCutReach places of a packet reads as the packet cut short whatever
// follows it there: too little of a head is left to check.
constexpr uint32_t kCutReach = 12;
// Whether every byte of a message, moved `by` places further on in its packets, lies at another
// place of its packet, the end of that packet's used part elsewhere from it, and clear of the
// last kCutReach places where it was not: a start code that read as a cut there no longer does.
constexpr bool movesClear(uint64_t by) {
    return by % RPBDef::kSlaveContent >= kCutReach && by % RPBDef::kSlaveContent <= RPBDef::kSlaveContent - kCutReach;
}
// Cuts a message into packets of 1440 bytes each (unused bytes zero) and hands them on in order.
TOLLIVER_EXPORT void splitMessage(uint32_t number, uint8_t type, const uint8_t* content, uint32_t length,
                                  const std::function<void(const uint8_t*)>& send);
// The same for a content taken piece by piece as the packets go: `fill` writes the `count` bytes
// at `offset` to `into`, in order. Stops at the first `fill` or `send` that returns false, and
// then returns false.
TOLLIVER_EXPORT bool splitPieces(uint32_t number, uint8_t type, uint32_t length,
                                 const std::function<bool(uint8_t* into, uint32_t offset, uint32_t count)>& fill,
                                 const std::function<bool(const uint8_t*)>& send);

TOLLIVER_EXPORT RPBDef::struct_TIME packTime(uint64_t ms);
// Milliseconds of a packed time; false when its fields are no valid date and time.
TOLLIVER_EXPORT bool unpackTime(RPBDef::struct_TIME t, uint64_t& ms);
TOLLIVER_EXPORT RPBDef::struct_TIME readTime(const uint8_t* p);

// ---- request contents, as the client builds them

// Record types asked: the positions of '1' in the mask (at most `limit` characters looked at).
TOLLIVER_EXPORT std::vector<uint16_t> maskPositions(const char* mask, size_t limit);
TOLLIVER_EXPORT std::vector<uint8_t> requestRecDates(SYSTEMTIME start, SYSTEMTIME end);
// Codes 3, 4 and 16.
TOLLIVER_EXPORT std::vector<uint8_t> requestSearch(uint8_t code, const MyDef::st_PB_SearchInfo& search);
TOLLIVER_EXPORT std::vector<uint8_t> requestGOP(uint8_t code, uint32_t count, const unsigned long* indices);
TOLLIVER_EXPORT std::vector<uint8_t> requestBackupInfo(const char* destination, const MyDef::st_PB_SearchInfo& search,
                                                       const char* cameraMask);
TOLLIVER_EXPORT std::vector<uint8_t> requestFile(const char* remotePath, const char* localName);
TOLLIVER_EXPORT std::vector<uint8_t> requestPlayerExe(const char* destination, const char* languageLibrary);
TOLLIVER_EXPORT std::vector<uint8_t> requestShort(uint8_t code);   // 13 and 14: 6 bytes
TOLLIVER_EXPORT std::vector<uint8_t> requestBackupDat(const char* name, int first, int second);
TOLLIVER_EXPORT std::vector<uint8_t> requestBackupImg(const char* name, const unsigned long* values, int n);

// ---- request contents, as the server reads them (false: too short, bad fields, no terminator)

struct SearchRequest {
    uint16_t nChannel = 0;
    uint64_t nStart = 0;
    uint64_t nEnd = 0;
    std::vector<uint16_t> types;
};
TOLLIVER_EXPORT bool parseSearch(const uint8_t* content, size_t length, SearchRequest& out);
struct DatesRequest {
    int startYear, startMonth, startDay, endYear, endMonth, endDay;
};
TOLLIVER_EXPORT bool parseRecDates(const uint8_t* content, size_t length, DatesRequest& out);
TOLLIVER_EXPORT bool parseGOP(const uint8_t* content, size_t length, std::vector<uint32_t>& indices);
struct BackupRequest {
    uint64_t nStart = 0;
    uint64_t nEnd = 0;
    std::vector<uint16_t> cameras;
    std::vector<uint16_t> types;
    std::string destination;
};
TOLLIVER_EXPORT bool parseBackupInfo(const uint8_t* content, size_t length, BackupRequest& out);
TOLLIVER_EXPORT bool parseFile(const uint8_t* content, size_t length, std::string& remotePath, std::string& localName);
TOLLIVER_EXPORT bool parsePlayerExe(const uint8_t* content, size_t length, std::string& destination,
                                    std::string& languageLibrary);

} // namespace dud::tolliver
