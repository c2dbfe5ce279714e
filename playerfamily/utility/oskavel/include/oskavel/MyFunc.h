#pragma once
// The player family's free functions: the console family's utility statics under the player
// family's names, and its own folder, text, process, network and time-of-day functions.
// Texts are narrow: the "ANSI code page" of these programs is UTF-8, as everywhere on this
// system. Paths use "/"; a "folder" result or argument may end with "/".

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <common/CSFunc.h>

#include <string>
#include <vector>

class CThreadHandle;
class QWidget;

namespace MyLib {

// ---- diagnostics

// One diagnostic line of at most 2047 characters (a longer text is cut, never overflows).
OSKAVEL_EXPORT void g_S_Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- folders and files

// CSFunc::s_F_n_CreateDirectorys: every part before the last is a folder; the last too unless it
// holds a "." (a leading one too: a file name, 1 once its folders were tried), or the path ends in
// "/" (a folder whatever its name). 1 when the path exists or was made, else 0.
OSKAVEL_EXPORT int g_F_n_CreateDirectorys(const char* path);
// Removes the folder when empty, then every parent left empty, up to the root; files and folders
// that are not empty stay. Nonzero when the last folder tried was removed or the walk reached
// the root.
OSKAVEL_EXPORT int g_F_n_RemoveDirectorys(const char* path);
// Appends the full path of every file of `folder` matching `pattern` ("*", "?", letters without
// regard to case); with `recursive`, depth first into the sub folders whose names match.
OSKAVEL_EXPORT void g_S_EnumerateFiles(const char* folder, const char* pattern,
                                       std::vector<std::string>& list, bool recursive);
// Appends the sub folders of `folder` ("." and ".." and files skipped): their names, or their
// full paths with `fullPath` or `recursive`; with `recursive` each folder comes before its own
// sub folders. Nothing for an empty folder text.
OSKAVEL_EXPORT void g_S_EnumerateFolders(const char* folder, std::vector<std::string>& list,
                                         bool recursive, bool fullPath);
// False for null arguments or when nothing matches `name` (wildcards allowed in its last part);
// otherwise `data` describes the first match.
OSKAVEL_EXPORT bool g_F_b_GetFileInfo(const char* name, stDef_FindData* data);
// The system's folder chooser (CSFunc::s_F_s_GetFolder, with the caller's refusal texts); 1 and
// the folder in *result, or 0 and an empty result on cancel. GUI thread only.
OSKAVEL_EXPORT int g_F_n_GetFolder(std::string* result, const char* title, QWidget* owner,
                                   const char* rootFolder, const char* initialFolder, bool newFolder,
                                   const CSFunc::FolderTexts& refusals = {});
// The text up to and including the first ":" ("" when there is none).
OSKAVEL_EXPORT std::string g_F_s_GetRootName(const char* path);
// Characters before the terminating zero; 0 for null.
OSKAVEL_EXPORT int g_F_n_CalStrSize(const char* text);

// ---- numbered texts of a language file

// Copies text `id` of the language file `file` (UTF-8 lines "id<TAB>text"; the file name is
// matched in its folder without regard to case; a name without a folder is the file in the
// program's folder, not the working folder) into `buffer`, cut to size - 1 bytes and
// zero-terminated. The bytes copied; 0 for a null buffer, size below 1, an empty file name, a
// missing file or a missing id.
OSKAVEL_EXPORT int g_F_n_LoadDllString(int id, char* buffer, int size, const char* file);

// ---- geometry

// rows x columns cells of `area`, row by row; the first (width mod columns) columns and
// (height mod rows) rows are one pixel larger; cells touch. Nothing for a null `cells`, rows or
// columns below 1, or an empty area.
OSKAVEL_EXPORT void g_S_SplitRect(RECT area, int rows, int columns, RECT* cells);

// ---- processes (this user and namespace only; the calling process is never touched)

// Empties `ids` and lists every process whose executable file name equals `name` without regard
// to case, except `excludedId`.
OSKAVEL_EXPORT void g_S_FindProc(const std::string& name, std::vector<uint32_t>& ids, uint32_t excludedId);
// Ends every such process; true when all of them were ended (also when there was none).
OSKAVEL_EXPORT bool g_F_b_CloseProc(const std::string& name);
// Another process of this program's executable name, the first found; 0 when none.
OSKAVEL_EXPORT DWORD g_F_n_FindSameExe();
// Starts `program` with `args` (no shell, no window), waiting up to `waitMs` (0: no wait).
OSKAVEL_EXPORT bool g_F_b_CreateProc(const std::string& program, const std::vector<std::string>& args,
                                     int waitMs);
// Handles the events waiting for the calling thread's event loop, then returns.
OSKAVEL_EXPORT void g_S_PeekMessage();
// One entry in the system log (syslog) under `source`: the strings joined by spaces; the event
// type picks the priority (1 error, 2 warning, else information).
OSKAVEL_EXPORT void g_S_WriteLogToEventViewer(uint16_t eventType, DWORD eventId, const char* source,
                                              const char** strings, int count);

// ---- threads and sockets

// Waits up to `ms` for the thread; one that has not ended has its socket shut down and is
// abandoned (never killed). The socket, when given, is closed either way. Nothing for a null handle.
OSKAVEL_EXPORT void g_S_ForceCloseThread(CThreadHandle& thread, int ms, int* socket);
// ms > 0: a non-blocking connect that must complete within ms (the socket stays non-blocking);
// otherwise a blocking connect.
OSKAVEL_EXPORT bool g_F_n_ConnectTimeOut(int socket, const sockaddr* address, socklen_t length, int ms);
// Closes at once with a reset and sets the socket to -1; nothing for -1.
OSKAVEL_EXPORT void g_S_ForceCloseSocket(int& socket);
// True when a TCP socket can bind any local address at `port`.
OSKAVEL_EXPORT bool g_F_b_CheckPort(int port);
// "00:1A:2B:3C:4D:5E" of the first adapter with a non-empty hardware address; "" when none.
OSKAVEL_EXPORT std::string g_F_s_GetMacAddress();
// Empties `ports` and appends, in ascending order, every port number n from 1 to 255 whose
// device (CSerialPort's for n, "<deviceFolder>/ttyS<n-1>" when no setting names one) exists,
// opens for reading and writing and is a terminal. Opening never waits for a modem line.
OSKAVEL_EXPORT void g_S_GetCOMPort(std::vector<unsigned>& ports, const std::string& deviceFolder = "/dev");
// No web browser runs inside these programs: always false.
OSKAVEL_EXPORT bool g_F_b_IEIsProtectedMode();

// ---- texts

// Two upper-case hexadecimal digits per byte.
OSKAVEL_EXPORT std::string g_F_s_EncodeMem(const BYTE* data, int count);
// Pairs of hexadecimal digits (one space after a pair skipped) into at most `count` bytes;
// stops at the end of the text, never reading past it.
OSKAVEL_EXPORT void g_S_DecodeMem(const char* hex, BYTE* out, int count);
// Letters and digits stay, every other byte becomes "%XX".
OSKAVEL_EXPORT std::string g_F_s_EncodeURL(const std::string& text);
// "%" and up to two hexadecimal digits become one byte ("+" stays); a resulting byte 0 ends the
// text; a "%" near the end reads only what is there.
OSKAVEL_EXPORT std::string g_F_s_DecodeURL(const std::string& text);
// Between the narrow code page (UTF-8 here) and UTF-8: invalid sequences become U+FFFD.
OSKAVEL_EXPORT std::string g_F_s_ANSIToUTF8(const char* text);
OSKAVEL_EXPORT std::string g_F_s_UTF8ToANSI(const char* text);

// ---- times (milliseconds since 1970-01-01 UTC; zones from the record)

OSKAVEL_EXPORT uint64_t g_F_n_GetCurTm();
// UTC date and time to ms (the day of week ignored).
OSKAVEL_EXPORT void g_S_ChangeTimeType(SYSTEMTIME utc, uint64_t& ms);
// ms to the zone's local time (UTC for a null zone), day of week set.
OSKAVEL_EXPORT void g_S_ChangeTimeType(uint64_t ms, SYSTEMTIME& time, const TIME_ZONE_INFORMATION* zone);
// UTC to the zone's local time; nothing when a time pointer is null.
OSKAVEL_EXPORT void g_S_SystemTimeToLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                              SYSTEMTIME* local);
// Local time to UTC (a null zone is this machine's zone); `local` and `utc` may be one record.
// With `later`, a zone and a daylight bias, a time in the repeated hour gives its second instant.
OSKAVEL_EXPORT void g_S_LocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local,
                                              SYSTEMTIME* utc, bool later);
// The local hours of the day (23, 24 or 25 of them), its first instant and the first instant
// after it; the day's time fields become 00:00:00.000.
OSKAVEL_EXPORT void g_S_CalDayHours(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* day,
                                    std::vector<uint32_t>* hours, uint64_t* start, uint64_t* end);
// Milliseconds since midnight into the time fields (date fields kept); 24 h or more gives an
// hour of 24 or more.
OSKAVEL_EXPORT void g_S_ChangeDayTimeType(uint64_t ms, SYSTEMTIME& time);
// The time fields as milliseconds since midnight (date fields ignored).
OSKAVEL_EXPORT void g_S_ChangeDayTimeType(SYSTEMTIME time, uint64_t& ms);

// ---- picture sizes from an encoded frame's start (untouched where none); H.264's size leaves the start code out

OSKAVEL_EXPORT void s_S_GetH264WH(const BYTE* data, int size, int& width, int& height);
OSKAVEL_EXPORT void s_S_GetMpg4WH(const BYTE* data, int size, int& width, int& height);
OSKAVEL_EXPORT void s_S_GetJpegWH(const BYTE* data, int size, int& width, int& height);

} // namespace MyLib
