#pragma once
// The shared library's free functions: the vendor test before fisheye set-up, codec and
// resolution names, the KIRV dynamic-address service, the device id of a MAC address, the
// standalone player's command line and monitor rectangles. All are stateless.
//
// KIRV settings (per user, sub key "Server"): "KIRV_Svr" (no default: without it nothing is
// sent), "KIRV_Port" (80), "KIRV_CGI" (a path with "%lld" for the id, and "%d" for the port when
// registering; any other conversion refuses the request), "KIRV_UID", "KIRV_PWD".

#include <oskavel/MyLibTypes.h>
#include <sarnoth/SarnothExport.h>

#include <cstdint>
#include <string>

class QWidget;

namespace MyLib {

enum IDX_Vendor_Type { IDX_VENDOR_SDK = 0, IDX_VENDOR_NAME = 1 };

// Non-zero for vendors 0, 1, 2; for 3 only when the comma list holds the number 3.
SARNOTH_EXPORT int g_F_n_IsDefaultVendor(int vendor, std::string commaList);
// Type 1: the "vendor%d" setting under "Parameter" when set, else the row's name; other types:
// the row's library in the program folder. Rows are the settings "Name%d" and "Library%d" under
// "VendorTable" (rows 0..12, empty by default). "" when nothing is found.
SARNOTH_EXPORT std::string g_F_s_GetVendor(int vendor, IDX_Vendor_Type type);
// A text of more than two characters comes back unchanged; else its first byte is the code.
SARNOTH_EXPORT std::string g_F_s_GetCodecName(const char* code);
SARNOTH_EXPORT std::string g_F_s_GetResolutionName(const char* code);

// All 64 bits set for a null text or one shorter than 17 characters.
SARNOTH_EXPORT uint64_t g_F_n_MAC_To_KIRV(const char* mac);
// Asks the look-up service for the device's address; host and port change only when the reply
// holds a plain host name or address (and a port of 1..65535 when it names one).
SARNOTH_EXPORT void g_S_GetIPByKIRV(const char* unused, int64_t deviceId, std::string& host, int& port);
// Registers this PC's device id with `port`; true when the service answered with data.
SARNOTH_EXPORT bool g_F_b_RegisterKIRV(const char* unused, int port);

// "UTC=0&SYear=..&ESec=..[&Cam=..][&Type=..]".
SARNOTH_EXPORT std::string g_F_s_PlayerCmdLine(bool utc, const SYSTEMTIME& start, const SYSTEMTIME& end,
                                               const char* cameras, const char* types);
// 1 and screen `id`'s rectangle (x, y, x + width, y + height), else 0 (rect untouched). GUI thread.
SARNOTH_EXPORT int g_F_n_GetScreenRectByID(unsigned long id, RECT& rect);
// The screen holding a corner of the window shrunk by one pixel (top-left, bottom-left,
// top-right, bottom-right), else the desktop's rectangle. GUI thread.
SARNOTH_EXPORT void g_S_GetCurrentScreenRect(const QWidget* window, RECT& rect);

} // namespace MyLib
