/*
 * Lays out the bytes of the remote playback protocol in both directions. A message of any length
 * goes out through splitPieces as one master packet and as many slaves as slaveCount asks for,
 * numbered and offset in sequence so that the receiver can check each against what it has already
 * taken. The request functions build message contents that begin with a command code, and the
 * parse functions read several of those layouts back, checking lengths before they touch a field.
 * The functions share no state, so a change to a field's place must be made in both the builder
 * and its parser. Numbers travel low byte first and times as three packed 16-bit words.
 */
#include <tolliver/RpbPackets.h>

#include <oskavel/MyFunc.h>

#include <algorithm>
#include <cstring>

namespace dud::tolliver {

using drumlet::getU16;
using drumlet::getU32;
using drumlet::putU16;
using drumlet::putU32;

namespace {

void appendU16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void appendU32(std::vector<uint8_t>& v, uint32_t x) {
    appendU16(v, static_cast<uint16_t>(x));
    appendU16(v, static_cast<uint16_t>(x >> 16));
}
void appendTime(std::vector<uint8_t>& v, uint64_t ms) {
    const RPBDef::struct_TIME t = packTime(ms);
    appendU16(v, t.nYearMonth);
    appendU16(v, t.nDayHourMinute);
    appendU16(v, t.nSecondMs);
}
// The terminator is written but not counted in the length fields some requests carry, so a parser
// finds the next text one byte past the stated length.
void appendText(std::vector<uint8_t>& v, const char* text) {
    v.insert(v.end(), text, text + std::strlen(text));
    v.push_back(0);
}
// A text of `length` bytes at `at` followed by its terminator, inside the content.
bool textAt(const uint8_t* content, size_t length, size_t at, size_t textLength, std::string& out) {
    // The order matters: with `at` known to be within the content, length - at cannot wrap. The >=
    // keeps room for the terminator: of 10 bytes with the text at 6, a length of 3 has its
    // terminator at 9, while a length of 4 is refused.
    if (at > length || textLength >= length - at || content[at + textLength] != 0)
        return false;
    out.assign(reinterpret_cast<const char*>(content + at), textLength);
    // A zero inside the stated length is refused too, though `out` has been overwritten by then.
    return out.find('\0') == std::string::npos;
}

} // namespace

uint32_t slaveCount(uint64_t n) {
    if (n <= RPBDef::kMasterContent)
        return 0;
    // Rounds up: one byte past the master's content needs one slave, a full kSlaveContent past it
    // still one, and a byte more needs two. The receiver refuses a master whose slave count
    // differs from this.
    return static_cast<uint32_t>((n - RPBDef::kMasterContent + RPBDef::kSlaveContent - 1) / RPBDef::kSlaveContent);
}

// Index 0 is the master and index i + 1 is slave i, whose nIndex on the wire counts from 0.
uint64_t contentStart(uint64_t index) {
    return index == 0 ? 0 : RPBDef::kMasterContent + (index - 1) * RPBDef::kSlaveContent;
}

uint32_t packetEnd(uint32_t offset, uint32_t total) {
    const uint32_t index = offset < RPBDef::kMasterContent ? 0 : 1 + (offset - RPBDef::kMasterContent) / RPBDef::kSlaveContent;
    // Worked out in 64 bits because the next packet's start can lie beyond 32 bits when the offset
    // is near the top; the minimum with `total` brings it back into range and ends the last,
    // partly filled packet correctly.
    return static_cast<uint32_t>(std::min<uint64_t>(contentStart(uint64_t {index} + 1), total));
}

// Streams a message through one packet buffer, so `send` must be done with the bytes before it
// returns. `fill` is asked for consecutive ranges from offset 0, which lets a source be read
// sequentially. A false from either callback stops the work at once, with the earlier packets
// already sent. An empty message is a lone master, and `fill` is not called.
bool splitPieces(uint32_t number, uint8_t type, uint32_t length,
                 const std::function<bool(uint8_t* into, uint32_t offset, uint32_t count)>& fill,
                 const std::function<bool(const uint8_t*)>& send) {
    uint8_t packet[RPBDef::kPacketSize] = {};
    RPBDef::struct_MASTER_HEADER master;
    std::memcpy(master.szStart, RPBDef::kStartCode, 4);
    master.nMessage = number;
    master.nKind = 0;
    master.nTotal = length;
    master.nSlaves = slaveCount(length);
    master.nType = type;
    master.nCount = std::min(length, RPBDef::kMasterContent);
    // The header goes out as the struct lies in memory, so its layout must agree with the fixed
    // offsets the receiver reads: kind at 8, total at 9, slaves at 13, type at 17, count at 18.
    std::memcpy(packet, &master, sizeof master);
    if (master.nCount && !fill(packet + RPBDef::kMasterHeader, 0, master.nCount))
        return false;
    if (!send(packet))
        return false;
    uint32_t done = master.nCount;
    for (uint32_t i = 0; done < length; ++i) {
        // Clears the previous piece, so a short last slave is padded with zeros and not with old
        // content.
        std::memset(packet, 0, sizeof packet);
        RPBDef::struct_SLAVE_HEADER slave;
        std::memcpy(slave.szStart, RPBDef::kStartCode, 4);
        slave.nMessage = number;
        slave.nKind = 1;
        slave.nIndex = i;
        slave.nOffset = done;
        slave.nCount = std::min(length - done, RPBDef::kSlaveContent);
        std::memcpy(packet, &slave, sizeof slave);
        if (!fill(packet + RPBDef::kSlaveHeader, done, slave.nCount) || !send(packet))
            return false;
        done += slave.nCount;
    }
    return true;
}

// Neither lambda can fail, so the result of splitPieces has nothing to tell and is dropped.
void splitMessage(uint32_t number, uint8_t type, const uint8_t* content, uint32_t length,
                  const std::function<void(const uint8_t*)>& send) {
    splitPieces(
        number, type, length,
        [content](uint8_t* into, uint32_t offset, uint32_t count) {
            std::memcpy(into, content + offset, count);
            return true;
        },
        [&send](const uint8_t* packet) {
            send(packet);
            return true;
        });
}

// For 15 March 2024, 10:30:05.250, the words are 2024 | 3 << 12 = 14312, 15 | 10 << 5 | 30 << 10 =
// 31055 and 5 | 250 << 6 = 16005.
RPBDef::struct_TIME packTime(uint64_t ms) {
    SYSTEMTIME t;
    MyLib::g_S_ChangeTimeType(ms, t, nullptr);
    return {static_cast<uint16_t>((t.wYear & 0xFFF) | (t.wMonth & 0xF) << 12),
            static_cast<uint16_t>((t.wDay & 0x1F) | (t.wHour & 0x1F) << 5 | (t.wMinute & 0x3F) << 10),
            static_cast<uint16_t>((t.wSecond & 0x3F) | (t.wMilliseconds & 0x3FF) << 6)};
}

bool unpackTime(RPBDef::struct_TIME p, uint64_t& ms) {
    SYSTEMTIME t {};
    t.wYear = p.nYearMonth & 0xFFF;
    t.wMonth = p.nYearMonth >> 12;
    t.wDay = p.nDayHourMinute & 0x1F;
    t.wHour = (p.nDayHourMinute >> 5) & 0x1F;
    t.wMinute = p.nDayHourMinute >> 10;
    t.wSecond = p.nSecondMs & 0x3F;
    t.wMilliseconds = p.nSecondMs >> 6;
    // The bit fields can hold more than a clock shows, such as hour 31, minute 63 or 1023
    // milliseconds. The day has five bits and cannot pass 31, so only zero is tested. On refusal
    // `ms` is left as it was.
    if (t.wYear < 1970 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999)
        return false;
    MyLib::g_S_ChangeTimeType(t, ms);
    return true;
}

RPBDef::struct_TIME readTime(const uint8_t* p) { return {getU16(p), getU16(p + 2), getU16(p + 4)}; }

// Turns a text of flags into the indices of its '1' characters: "0101" gives 1 and 3. Reading
// stops at the terminator or at `limit`, whichever comes first, and a null mask gives an empty
// list.
std::vector<uint16_t> maskPositions(const char* mask, size_t limit) {
    std::vector<uint16_t> out;
    for (size_t i = 0; mask && i < limit && mask[i]; ++i)
        if (mask[i] == '1')
            out.push_back(static_cast<uint16_t>(i));
    return out;
}

std::vector<uint8_t> requestRecDates(SYSTEMTIME start, SYSTEMTIME end) {
    std::vector<uint8_t> v {RPBDef::CMD_REC_DATES};
    appendU16(v, 0xFFFF);
    for (const SYSTEMTIME& t : {start, end}) {
        appendU16(v, t.wYear);
        v.push_back(static_cast<uint8_t>(t.wMonth));
        v.push_back(static_cast<uint8_t>(t.wDay));
    }
    return v;
}

std::vector<uint8_t> requestSearch(uint8_t code, const MyDef::st_PB_SearchInfo& search) {
    std::vector<uint8_t> v {code};
    // Keeps the low 16 bits, so a channel of -1 travels as 0xFFFF.
    appendU16(v, static_cast<uint16_t>(search.nChannel & 0xFFFF));
    appendTime(v, search.nStartTm);
    appendTime(v, search.nEndTm);
    // The limit keeps both the positions and their count within the 16-bit fields they are written
    // to.
    const std::vector<uint16_t> types = maskPositions(search.pTypeMask, 0xFFFF);
    appendU16(v, static_cast<uint16_t>(types.size()));
    for (uint16_t t : types)
        appendU16(v, t);
    appendU16(v, 0);   // spare
    return v;
}

// `indices` must hold `count` values; where unsigned long has 64 bits, the low 32 of each are
// sent.
std::vector<uint8_t> requestGOP(uint8_t code, uint32_t count, const unsigned long* indices) {
    std::vector<uint8_t> v {code};
    appendU32(v, count);
    for (uint32_t i = 0; i < count; ++i)
        appendU32(v, static_cast<uint32_t>(indices[i]));
    appendU32(v, 0);   // spare
    return v;
}

std::vector<uint8_t> requestBackupInfo(const char* destination, const MyDef::st_PB_SearchInfo& search,
                                       const char* cameraMask) {
    std::vector<uint8_t> v {RPBDef::CMD_BACKUP_INFO};
    appendTime(v, search.nStartTm);
    appendTime(v, search.nEndTm);
    const std::vector<uint16_t> cameras = maskPositions(cameraMask, 64);
    const std::vector<uint16_t> types = maskPositions(search.pTypeMask, 5);
    // Both counts come before both lists, since parseBackupInfo needs their sum to find where the
    // destination text begins.
    appendU16(v, static_cast<uint16_t>(cameras.size()));
    appendU16(v, static_cast<uint16_t>(types.size()));
    appendU16(v, 0);
    for (uint16_t c : cameras)
        appendU16(v, c);
    for (uint16_t t : types)
        appendU16(v, t);
    appendText(v, destination ? destination : "");
    appendU16(v, 0);
    return v;
}

std::vector<uint8_t> requestFile(const char* remotePath, const char* localName) {
    std::vector<uint8_t> v;
    // The code takes two bytes here, which puts the lengths at 2 and 4 and the first text at 6, as
    // parseFile expects.
    appendU16(v, RPBDef::CMD_FILE);
    appendU16(v, static_cast<uint16_t>(std::strlen(remotePath)));
    appendU16(v, static_cast<uint16_t>(std::strlen(localName)));
    appendText(v, remotePath);
    appendText(v, localName);
    v.push_back(0);
    return v;
}

std::vector<uint8_t> requestPlayerExe(const char* destination, const char* languageLibrary) {
    std::vector<uint8_t> v {RPBDef::CMD_PLAYER_EXE};
    // The language library goes first on the wire, the reverse of the parameter order;
    // parsePlayerExe reads it the same way.
    appendU16(v, static_cast<uint16_t>(std::strlen(languageLibrary)));
    appendU16(v, static_cast<uint16_t>(std::strlen(destination)));
    appendText(v, languageLibrary);
    appendText(v, destination);
    v.push_back(0);
    return v;
}

std::vector<uint8_t> requestShort(uint8_t code) {
    std::vector<uint8_t> v(6, 0);
    v[0] = code;
    return v;
}

std::vector<uint8_t> requestBackupDat(const char* name, int first, int second) {
    std::vector<uint8_t> v {RPBDef::CMD_BACKUP_DAT};
    appendU32(v, static_cast<uint32_t>(first));
    appendU32(v, static_cast<uint32_t>(second));
    appendText(v, name);
    return v;
}

std::vector<uint8_t> requestBackupImg(const char* name, const unsigned long* values, int n) {
    // The zero after the code puts the count at 2 and the values at 4, so with three values the
    // name begins at 16.
    std::vector<uint8_t> v {RPBDef::CMD_BACKUP_IMG, 0};
    appendU16(v, static_cast<uint16_t>(n));
    for (int i = 0; i < n; ++i)
        appendU32(v, static_cast<uint32_t>(values[i]));
    appendText(v, name);
    return v;
}

bool parseSearch(const uint8_t* c, size_t length, SearchRequest& out) {
    if (!c || length < 17)
        return false;
    const size_t n = getU16(c + 15);
    // The spare word at the end is not required: two types need 21 bytes, while requestSearch
    // sends 23.
    if (length < 17 + 2 * n)
        return false;
    out.nChannel = getU16(c + 1);
    if (!unpackTime(readTime(c + 3), out.nStart) || !unpackTime(readTime(c + 9), out.nEnd))
        return false;
    out.types.clear();
    for (size_t i = 0; i < n; ++i)
        out.types.push_back(getU16(c + 17 + 2 * i));
    return true;
}

bool parseRecDates(const uint8_t* c, size_t length, DatesRequest& out) {
    if (!c || length < 11)
        return false;
    // Filled in before the check, so `out` holds the received dates even when the result is false.
    // The two bytes after the code are not looked at.
    out = {getU16(c + 3), c[5], c[6], getU16(c + 7), c[9], c[10]};
    auto valid = [](int y, int m, int d) { return y >= 1970 && y <= 4095 && m >= 1 && m <= 12 && d >= 1 && d <= 31; };
    return valid(out.startYear, out.startMonth, out.startDay) && valid(out.endYear, out.endMonth, out.endDay);
}

bool parseGOP(const uint8_t* c, size_t length, std::vector<uint32_t>& indices) {
    if (!c || length < 5)
        return false;
    const uint32_t count = getU32(c + 1);
    // Dividing the bytes present, instead of multiplying the count, keeps a huge count from
    // overflowing and passing. Three indices from requestGOP make 21 bytes, room for four, the
    // last being the spare.
    if (count > (length - 5) / 4)
        return false;
    indices.clear();
    for (uint32_t i = 0; i < count; ++i)
        indices.push_back(getU32(c + 5 + 4 * i));
    return true;
}

bool parseBackupInfo(const uint8_t* c, size_t length, BackupRequest& out) {
    if (!c || length < 19)
        return false;
    const size_t cameras = getU16(c + 13), types = getU16(c + 15);
    const size_t name = 19 + 2 * (cameras + types);
    if (name >= length || !unpackTime(readTime(c + 1), out.nStart) || !unpackTime(readTime(c + 7), out.nEnd))
        return false;
    // The terminator must be found inside the content first, because the assign below reads up to
    // it without knowing the length.
    const void* end = std::memchr(c + name, 0, length - name);
    if (!end)
        return false;
    out.destination.assign(reinterpret_cast<const char*>(c + name));
    out.cameras.clear();
    out.types.clear();
    for (size_t i = 0; i < cameras; ++i)
        out.cameras.push_back(getU16(c + 19 + 2 * i));
    for (size_t i = 0; i < types; ++i)
        out.types.push_back(getU16(c + 19 + 2 * (cameras + i)));
    return true;
}

bool parseFile(const uint8_t* c, size_t length, std::string& remotePath, std::string& localName) {
    if (!c || length < 6)
        return false;
    const size_t remote = getU16(c + 2), local = getU16(c + 4);
    // The second text starts after the first one's terminator, hence 7 and not 6: a remote path of
    // 3 bytes puts the local name at 10.
    return textAt(c, length, 6, remote, remotePath) && textAt(c, length, 7 + remote, local, localName);
}

bool parsePlayerExe(const uint8_t* c, size_t length, std::string& destination, std::string& languageLibrary) {
    if (!c || length < 5)
        return false;
    const size_t language = getU16(c + 1), dest = getU16(c + 3);
    return textAt(c, length, 5, language, languageLibrary) && textAt(c, length, 6 + language, dest, destination);
}

} // namespace dud::tolliver
