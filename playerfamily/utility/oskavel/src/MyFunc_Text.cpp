// Texts, language files, the network adapter and the times of the player family.
#include <oskavel/MyFunc.h>
#include <platform/LeadingNumber.h>

#include <platform/PathParts.h>
#include <platform/Process.h>
#include <platform/RegularFile.h>

#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace MyLib {

namespace {

// The file itself, or the one entry of its folder whose name matches it without regard to case.
std::string findFileNoCase(const std::string& path) {
    // An exact, readable path wins, so the folder is scanned only when that fails.
    if (::access(path.c_str(), R_OK) == 0)
        return path;
    const std::string folder = dud::platform::folderOf(path);
    const std::string name = dud::platform::fileNameOf(path);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    // The first match in directory order is taken, and its readability is not tested here. The
    // join adds no separator, so folder has to end with its own slash unless it is empty.
    std::string found;
    while (const dirent* e = ::readdir(dir)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = folder + e->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Looks up one text in a file of lines holding an id, a tab and the text, and returns the bytes
// copied without the terminator. 0 means not found, unreadable or an empty text; when nothing is
// found the buffer is left as it was. The file is read again on each call, and the first line with
// the id wins.
int g_F_n_LoadDllString(int id, char* buffer, int size, const char* file) {
    if (!buffer || size < 1 || !file || !*file)
        return 0;
    // A bare name is the library beside the program, as Windows finds it, wherever the program
    // was started from.
    const std::string given = file;
    const std::string path =
        findFileNoCase(given.find('/') == std::string::npos ? dud::platform::programFolder() + "/" + given : given);
    if (path.empty())
        return 0;
    const dud::platform::WholeFile strings = dud::platform::readRegularFile(path);
    if (strings.outcome != dud::platform::WholeFile::Outcome::Read) {
        g_S_Debug("g_F_n_LoadDllString: cannot read '%s': %s", path.c_str(), dud::platform::describe(strings).c_str());
        return 0;
    }
    std::istringstream in(strings.bytes);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        // The number has to end exactly at the tab: in "12x" and a tab it ends at 2 while the tab
        // is at 3, so the line is skipped and not taken for id 12.
        const dud::platform::LeadingNumber lineId =
            dud::platform::readLeadingNumber(line, dud::platform::NumberFront::BlanksAndSign, INT32_MAX);
        if (lineId.end != tab || lineId.value != id)
            continue;
        const std::string text = line.substr(tab + 1);
        // Cuts by bytes to leave room for the terminator: "Hello" with size 4 is stored as "Hel"
        // and returns 3.
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

std::string g_F_s_EncodeMem(const BYTE* data, int count) {
    return data ? CSFunc::s_F_s_ByteToHexStr(data, count) : std::string();
}

// Turns pairs of hex digits, each optionally followed by one space, into at most count bytes: "0A
// ff" gives 10 and 255. It stops at the first character that does not fit and leaves the rest of
// out untouched, so a caller that must notice short input should fill out beforehand.
void g_S_DecodeMem(const char* hex, BYTE* out, int count) {
    if (!hex || !out)
        return;
    const char* p = hex;
    for (int i = 0; i < count; ++i) {
        // The second digit is looked at only after a valid first one, so reading never passes the
        // terminator.
        const int hi = p[0] ? hexDigit(p[0]) : -1;
        const int lo = hi >= 0 && p[1] ? hexDigit(p[1]) : -1;
        if (hi < 0 || lo < 0)
            return;
        out[i] = static_cast<BYTE>(hi * 16 + lo);
        p += 2;
        if (*p == ' ')
            ++p;
    }
}

// Escapes each byte except ASCII letters and digits, punctuation included: "a/b" becomes "a%2Fb"
// and a space "%20". The caller must therefore encode the parts of an address, not the whole.
std::string g_F_s_EncodeURL(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // The test against 0x80 comes first so that no locale can make isalnum accept a byte of a
        // multi-byte character.
        if (c < 0x80 && std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// Undoes the percent escapes and leaves '+' as it is. A zero character ends the result, whether it
// comes from "%00" or from an escape without a hex digit, such as "%zz".
std::string g_F_s_DecodeURL(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Like strtol in base 16 on the (at most two) characters that are there.
            int value = 0;
            size_t used = 0;
            while (used < 2 && i + 1 + used < text.size() && hexDigit(text[i + 1 + used]) >= 0)
                value = value * 16 + hexDigit(text[i + 1 + used++]);
            // Both characters are consumed even if only one was a digit: "%4G" yields the byte 4
            // and the G is gone. At the end of the text just those present are skipped.
            i += std::min<size_t>(2, text.size() - 1 - i);
            c = static_cast<char>(value);
        }
        if (c == '\0')
            break;
        out += c;
    }
    return out;
}

std::string g_F_s_ANSIToUTF8(const char* text) {
    // Text that is valid UTF-8 passes through unchanged; the round trip through QString puts
    // replacement characters in place of invalid bytes.
    return text ? QString::fromUtf8(text).toStdString() : std::string();
}

// Both encodings are UTF-8 here, so the two directions share one conversion.
std::string g_F_s_UTF8ToANSI(const char* text) {
    return g_F_s_ANSIToUTF8(text);
}

// Tests by binding a TCP socket on all IPv4 addresses and closing it again, so the answer holds
// only for that moment. Port 0 asks the system to pick one and says nothing about a particular
// port.
bool g_F_b_CheckPort(int port) {
    if (port < 0 || port > 65535)
        return false;
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    g_S_ForceCloseSocket(s);
    return bound;
}

std::string g_F_s_GetMacAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        g_S_Debug("getifaddrs failed with error: %d", errno);
        return {};
    }
    std::string result;
    // The first adapter with a usable address ends the loop. Loopback and all-zero addresses are
    // passed over, but an adapter that is down still counts.
    for (const ifaddrs* a = list; a && result.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        const int n = std::min<int>(ll->sll_halen, sizeof ll->sll_addr);
        if (n <= 0 || std::all_of(ll->sll_addr, ll->sll_addr + n, [](unsigned char b) { return b == 0; }))
            continue;
        // Room for two digits, a colon and the terminator. The last byte gets no colon: 0, 26, 255
        // gives "00:1A:FF".
        char part[4];
        for (int i = 0; i < n; ++i) {
            std::snprintf(part, sizeof part, i + 1 < n ? "%02X:" : "%02X", ll->sll_addr[i]);
            result += part;
        }
    }
    ::freeifaddrs(list);
    return result;
}

uint64_t g_F_n_GetCurTm() {
    return CSFunc::s_F_n_GetCurTm();
}

void g_S_ChangeTimeType(SYSTEMTIME utc, uint64_t& ms) {
    CSFunc::s_S_ChangeTimeType(utc, ms);
}

void g_S_ChangeTimeType(uint64_t ms, SYSTEMTIME& time, const TIME_ZONE_INFORMATION* zone) {
    CSFunc::s_S_ChangeTimeType(ms, time, zone);
}

void g_S_SystemTimeToLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc, SYSTEMTIME* local) {
    CSFunc::s_S_SystemTimeToLocalTime(zone, utc, local);
}

void g_S_LocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local, SYSTEMTIME* utc,
                               bool later) {
    if (!local || !utc)
        return;
    if (zone) {
        CSFunc::s_S_LocalTimeToSystemTime(zone, local, utc, later);
        return;
    }
    // No zone: this machine's zone, through the C library's rules.
    std::tm t {};
    // tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    t.tm_year = local->wYear - 1900;
    t.tm_mon = local->wMonth - 1;
    t.tm_mday = local->wDay;
    t.tm_hour = local->wHour;
    t.tm_min = local->wMinute;
    t.tm_sec = local->wSecond;
    // A negative value lets mktime decide whether summer time applies; `later` has no effect on
    // this path.
    t.tm_isdst = -1;
    // tm has no field for milliseconds, so they are carried past mktime and added afterwards.
    const uint16_t millis = local->wMilliseconds;
    const time_t seconds = std::mktime(&t);
    g_S_ChangeTimeType(static_cast<uint64_t>(seconds) * 1000 + millis, *utc, nullptr);
}

void g_S_CalDayHours(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* day, std::vector<uint32_t>* hours,
                     uint64_t* start, uint64_t* end) {
    CSFunc::s_S_CalDayHours(zone, day, hours, start, end);
}

// Splits a time of day, largest unit first, each remainder feeding the next: 3,723,004 ms gives
// 1:02:03.004. The date fields stay as they were, and hours are not limited to 23: 90,000,000 ms
// gives hour 25.
void g_S_ChangeDayTimeType(uint64_t ms, SYSTEMTIME& time) {
    time.wHour = static_cast<uint16_t>(ms / 3'600'000);
    ms %= 3'600'000;
    time.wMinute = static_cast<uint16_t>(ms / 60'000);
    ms %= 60'000;
    time.wSecond = static_cast<uint16_t>(ms / 1000);
    time.wMilliseconds = static_cast<uint16_t>(ms % 1000);
}

// The reverse of the split above: 1:02:03.004 gives 3,723,004. The date is ignored.
void g_S_ChangeDayTimeType(SYSTEMTIME time, uint64_t& ms) {
    // 32-bit arithmetic, as the stored values were made with it.
    const uint32_t total = (time.wHour * 3600u + time.wMinute * 60u + time.wSecond) * 1000u + time.wMilliseconds;
    ms = total;
}

} // namespace MyLib
