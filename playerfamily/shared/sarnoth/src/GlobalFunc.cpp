/*
 * Collects helpers for vendor and format names, for finding and registering a device through the
 * KIRV web service, for the player's command line and for screen geometry. Both KIRV calls take
 * the same path: the settings come from the registry, the request path is built from a checked
 * template, and a single HTTP request follows. A lookup changes the caller's host and port only
 * after the whole reply has passed its checks.
 */
#include <sarnoth/GlobalFunc.h>

#include <sarnoth/CMyRegKey.h>

#include <common/CSFunc.h>
#include <oskavel/MyFunc.h>
#include <oskavel/MyReg.h>
#include <platform/LeadingNumber.h>
#include <wendrop/CHTTP.h>

#include <QWidget>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

namespace MyLib {

namespace {

constexpr int kVendorRows = 13;
constexpr int kLookUpWaitMs = 4000;
constexpr int kRegisterWaitMs = 2000;

// The request path of a KIRV template: "%lld" takes the id, "%d" the port (in that order where
// both are asked for), "%%" a percent sign; any other conversion, or a wrong order, refuses it.
std::optional<std::string> kirvPath(const std::string& format, int64_t id, std::optional<int> port) {
    std::string out;
    // Tracks the order of the conversions: 0 before the id, 1 after it, 2 after the port. The
    // template is never handed to printf, so a registry value cannot ask for arguments that do not
    // exist.
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            ++i;
        } else if (format.compare(i, 4, "%lld") == 0 && used == 0) {
            out += std::to_string(id);
            i += 3;
            used = 1;
        } else if (format.compare(i, 2, "%d") == 0 && used == 1 && port) {
            // With id 103 and port 80, "id=%lld&port=%d" becomes "id=103&port=80". Without a port,
            // "%d" falls through to the refusal below.
            out += std::to_string(*port);
            ++i;
            used = 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

struct KirvService {
    std::string host, path, user, password;
    int port = 80;
};

// Gathers server, login and path from the registry. An empty host or a refused template means no
// service, and then no request is sent.
std::optional<KirvService> kirvService(const char* defaultCgi, int64_t id, std::optional<int> port) {
    const CMyRegKey reg;
    KirvService s;
    s.host = reg.m_F_s_ReadSZ("Server", "KIRV_Svr", "");
    s.port = int(reg.m_F_n_ReadDWORD("Server", "KIRV_Port", 80));
    s.user = reg.m_F_s_ReadSZ("Server", "KIRV_UID", "");
    s.password = reg.m_F_s_ReadSZ("Server", "KIRV_PWD", "");
    const auto path = kirvPath(reg.m_F_s_ReadSZ("Server", "KIRV_CGI", defaultCgi), id, port);
    if (s.host.empty() || !path)
        return std::nullopt;
    s.path = *path;
    return s;
}

// The reply body, or nothing when the request brought no data.
std::optional<std::string> kirvRequest(const KirvService& s, int waitMs) {
    CHTTP http;
    CMemManage body;
    const long n =
        http.m_F_n_HTTPGetDataDirect(s.host.c_str(), s.user.c_str(), s.password.c_str(), s.port, s.path.c_str(),
                                     &body, waitMs);
    if (n <= 0)
        return std::nullopt;
    // Built with an explicit length, so zero bytes within the reply do not cut it short.
    return std::string(body.m_F_s_GetString(), size_t(n));
}

bool plainHost(const std::string& host) {
    // 253 characters is the longest DNS name in text form. The character set excludes '/', '@' and
    // ':', so a path, login or second port cannot pass as part of a host.
    return !host.empty() && host.size() <= 253 &&
           std::all_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; });
}

std::string nameOfCode(const char* code, const char* const* names, int count, const char* fallback) {
    const size_t length = code ? std::strlen(code) : 0;
    // More than two characters are taken as a finished name and returned unchanged. Shorter codes
    // are read as a raw byte, not a digit: byte value 2 picks names[2], while the character '2' is
    // 50 and gives the fallback. Null and empty pick names[0].
    if (length > 2)
        return code;
    const int value = length == 0 ? 0 : static_cast<unsigned char>(code[0]);
    return value < count ? names[value] : fallback;
}

} // namespace

int g_F_n_IsDefaultVendor(int vendor, std::string commaList) {
    if (vendor >= 0 && vendor <= 2)
        return 1;
    // Vendor 3 counts as default only if the list names it, as in "1,3"; higher and negative
    // numbers never do.
    if (vendor != 3)
        return 0;
    std::istringstream items(commaList);
    std::string item;
    while (std::getline(items, item, ','))
        if (!item.empty() && dud::platform::leadingInt(item) == 3)
            return 1;
    return 0;
}

std::string g_F_s_GetVendor(int vendor, IDX_Vendor_Type type) {
    const CMyRegKey reg;
    // A name set for this vendor under "Parameter" wins over the table and is looked up before the
    // range check, so it also works for numbers outside the table.
    if (type == IDX_VENDOR_NAME) {
        const std::string own = reg.m_F_s_ReadSZ("Parameter", ("vendor" + std::to_string(vendor)).c_str(), "");
        if (!own.empty())
            return own;
    }
    if (vendor < 0 || vendor >= kVendorRows)
        return {};
    const std::string row = std::to_string(vendor);
    const std::string name = reg.m_F_s_ReadSZ("VendorTable", ("Name" + row).c_str(), "");
    if (name.empty())
        return {};
    if (type == IDX_VENDOR_NAME)
        return name;
    const std::string library = reg.m_F_s_ReadSZ("VendorTable", ("Library" + row).c_str(), "");
    INI ini;
    // The library entry is not returned itself; it selects the INI whose file name is the result.
    g_S_GetINI(library.c_str(), &ini);
    return ini.m_strFile;
}

std::string g_F_s_GetCodecName(const char* code) {
    static const char* const names[] = {"JPEG", "MPEG4", "H264"};
    return nameOfCode(code, names, 3, "MPEG4");
}

std::string g_F_s_GetResolutionName(const char* code) {
    static const char* const names[] = {"QQVGA", "QVGA", "VGA", "XGA", "SXGA", "QCIF", "CIF", "4CIF"};
    return nameOfCode(code, names, 8, "QVGA");
}

uint64_t g_F_n_MAC_To_KIRV(const char* mac) {
    if (!mac || std::strlen(mac) < 17)
        return ~0ull;
    // '0' to '9' subtract 48 and 'A' to 'F' subtract 55, so 'A' (65) gives 10. Hex letters
    // therefore have to be upper case.
    const auto digit = [](char c) { return uint64_t(int(static_cast<unsigned char>(c)) - (c <= '9' ? 48 : 55)); };
    const auto byte = [&](int at) { return digit(mac[at]) * 16 + digit(mac[at + 1]); };
    // The pairs start at offsets 0, 3, 6, 9, 12 and 15, which skips one separator after each pair
    // but the last. The two 24-bit halves are added below.
    const uint64_t a = byte(0) * 65536 + byte(3) * 256 + byte(6);
    const uint64_t b = byte(9) * 65536 + byte(12) * 256 + byte(15);
    const uint64_t v = a + b;
    // Equals 10 * v + v % 7, which appends a check digit to v. For 00:00:01:00:00:09, v is 1 + 9 =
    // 10, and 110 - 7 * 1 = 103: "10" followed by 10 % 7 = 3.
    return 11 * v - 7 * (v / 7);
}

void g_S_GetIPByKIRV(const char*, int64_t deviceId, std::string& host, int& port) {
    const auto service = kirvService("request.php?id=%lld", deviceId, std::nullopt);
    if (!service)
        return;
    const auto reply = kirvRequest(*service, kLookUpWaitMs);
    if (!reply)
        return;
    const size_t at = reply->find("http://");
    if (at == std::string::npos)
        return;
    std::string address = reply->substr(at + 7);
    // The address ends at the first blank or line break, or at the end of the reply.
    address = address.substr(0, address.find_first_of("\r\n \t"));
    std::optional<int> newPort;
    if (const size_t colon = address.rfind(':'); colon != std::string::npos) {
        const std::string digits = address.substr(colon + 1);
        // At most five digits keeps the number well inside int; the range check below then rejects
        // 0 and values such as 70000.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
            return;
        const int value = dud::platform::leadingInt(digits);
        if (value < 1 || value > 65535)
            return;
        newPort = value;
        address.erase(colon);
    }
    std::transform(address.begin(), address.end(), address.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (!plainHost(address))
        return;
    // Reached after all checks, so each early return leaves both outputs as they were.
    // "Cam-1:8080" gives host "cam-1" and port 8080; without a port in the reply the caller's port
    // stays.
    host = address;
    if (newPort)
        port = *newPort;
}

bool g_F_b_RegisterKIRV(const char*, int port) {
    const uint64_t id = g_F_n_MAC_To_KIRV(g_F_s_GetMacAddress().c_str());
    const auto service = kirvService("register.php?id=%lld&port=%d", int64_t(id), port);
    // Success means that the server sent some data back; the content of the reply is not examined.
    return service && kirvRequest(*service, kRegisterWaitMs).has_value();
}

std::string g_F_s_PlayerCmdLine(bool utc, const SYSTEMTIME& start, const SYSTEMTIME& end, const char* cameras,
                                const char* types) {
    // Large enough for the fixed text and twelve 16-bit date fields of at most five digits. The
    // lists of unknown length are appended to the string instead.
    char text[256];
    std::snprintf(text, sizeof text,
                  "UTC=%d&SYear=%d&SMon=%d&SDay=%d&SHour=%d&SMin=%d&SSec=%d"
                  "&EYear=%d&EMon=%d&EDay=%d&EHour=%d&EMin=%d&ESec=%d",
                  utc ? 1 : 0, start.wYear, start.wMonth, start.wDay, start.wHour, start.wMinute, start.wSecond,
                  end.wYear, end.wMonth, end.wDay, end.wHour, end.wMinute, end.wSecond);
    std::string line = text;
    if (cameras && *cameras)
        line += std::string("&Cam=") + cameras;
    if (types && *types)
        line += std::string("&Type=") + types;
    return line;
}

int g_F_n_GetScreenRectByID(unsigned long id, RECT& rect) {
    // unsigned long can be wider than 32 bits. Without this check 4294967296 would be cut to 0 and
    // return the first screen.
    return id > 0xFFFFFFFFul ? 0 : CSFunc::s_F_n_GetScreenRectByID(uint32_t(id), rect);
}

void g_S_GetCurrentScreenRect(const QWidget* window, RECT& rect) {
    if (window) {
        // The window's rectangle with exclusive right and bottom edges, shrunk by one pixel.
        const QRect g = window->frameGeometry();
        const int left = g.x() + 1, top = g.y() + 1, right = g.x() + g.width() - 1, bottom = g.y() + g.height() - 1;
        const QPoint corners[4] = {{left, top}, {left, bottom}, {right, top}, {right, bottom}};
        RECT screen;
        // Screens are numbered without gaps from 0, and the first failed lookup ends the loop. If
        // the corners lie on two screens, the one with the lower id wins, whichever holds more of
        // the window.
        for (unsigned long id = 0; g_F_n_GetScreenRectByID(id, screen); ++id)
            for (const QPoint& p : corners)
                if (p.x() >= screen.left && p.x() < screen.right && p.y() >= screen.top && p.y() < screen.bottom) {
                    rect = screen;
                    return;
                }
    }
    // Serves a null window as well as one with no corner on any screen.
    CSFunc::s_S_GetWndPlacedScreenRect(nullptr, rect);
}

} // namespace MyLib
