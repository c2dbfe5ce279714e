#pragma once
// The static utility functions of the console family: processes, folders and files, UTC times
// and time-zone records, texts, grids and monitors, sockets, diagnostics, pictures, the
// picture-size readers and the colour converters. Every member may run on any thread unless
// its comment says otherwise; texts are UTF-8 unless named UTF-16.

#include <common/CThreadHandle.h>
#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <platform/DiskFault.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <sys/socket.h>
#include <vector>

class QWidget;

// What s_F_b_GetFileInfo reports about the entry it found.
struct stDef_FindData {
    std::string fileName;         // name without folder
    bool isFolder = false;
    uint64_t size = 0;            // bytes
    uint64_t lastWriteMs = 0;     // UTC milliseconds since 1970
};

class TUNDREL_EXPORT CSFunc {
public:
    CSFunc() = delete;

    // ---- processes (this user and DUD namespace only; names are exact executable file names,
    //      matched with case as Linux file names are)

    // Empties `ids`, then lists every process whose executable file name is `name`, except `skipId`.
    static void s_S_FindProc(const std::string& name, std::vector<uint32_t>& ids, uint32_t skipId);
    // Starts `program` with the argument vector `args` (no shell, no window, standard input from
    // /dev/null) and waits for it to end up to `waitMs` (0: no wait, below 0: no limit).
    // True when it was started, also when the wait ran out. `show` has no effect here.
    static bool s_F_b_CreateProc(const std::string& program, const std::vector<std::string>& args,
                                 bool show, int32_t waitMs);
    // Ends (SIGKILL) every process s_S_FindProc finds for `name`, the caller excepted; true when
    // every one was ended (also when none was found). Does not wait for them to disappear.
    static bool s_F_b_CloseProc(const std::string& name);

    // ---- files and folders ('/' separates)

    // Creates every missing folder of `path`: every part before the last, and the last unless it
    // holds a '.' (a leading one too), which makes it a file name. A '/' at the end makes the last
    // part a folder whatever its name. Nonzero on success (also when the path exists, or when the
    // last part is a file name); on failure `why` (when given) says what stopped the first part
    // that could not be made.
    static int32_t s_F_n_CreateDirectorys(const std::string& path, dud::platform::DiskFault* why = nullptr);
    // Creates every missing folder of the file at `filePath`: each part before the last, whatever
    // its name; the last part is the file's and is never made, with or without a '.'. Nonzero on
    // success (also when they exist, or when the path has no folder part); `why` as above.
    static int32_t s_F_n_CreateParentFolders(const std::string& filePath, dud::platform::DiskFault* why = nullptr);
    // Removes the folder, then each parent that has become empty; nonzero when the last folder
    // tried was removed or the walk reached the root.
    static int32_t s_F_n_RemoveDirectorys(const std::string& path);
    // Appends the full path of every file in `folder` whose name matches `pattern` ('*' and '?',
    // letters without regard to case); with `recursive`, also from subfolders whose names match.
    static void s_S_EnumerateFiles(const std::string& folder, const std::string& pattern,
                                   std::vector<std::string>& files, bool recursive);
    // True when an entry matches `path` (wildcards allowed in its last part). `data`, when
    // given, gets the entry, or is cleared when nothing matched; an empty path leaves it alone.
    static bool s_F_b_GetFileInfo(const std::string& path, stDef_FindData* data);
    // What the folder chooser says, in the caller's language, when it refuses a typed folder;
    // each text is followed by the folder's path. Empty texts fall back to English.
    struct FolderTexts {
        std::string notFound;   // no such folder, and no new folder may be made
        std::string notMade;    // the new folder could not be made
        std::string isFile;     // the path typed is a file's
    };
    // Shows the folder chooser owned by `owner`, starting at `root` (empty: the home folder).
    // A folder typed into its edit box is the one chosen: when it does not exist it is made
    // (with `newFolderButton`) or refused with a message, and the chooser stays open.
    // The chosen folder, or "" when none. GUI thread only.
    static std::string s_F_s_GetFolder(const std::string& title, QWidget* owner,
                                       const std::string& root, const std::string& unused,
                                       bool newFolderButton, const FolderTexts& texts = {});

    // ---- times (UTC milliseconds since 1970; zones come from the record, never the machine)

    static uint64_t s_F_n_GetCurTm();
    static void s_S_ChangeTimeType(SYSTEMTIME utc, uint64_t& ms);
    // `zone` null: the UTC time; otherwise the zone's local time.
    static void s_S_ChangeTimeType(uint64_t ms, SYSTEMTIME& time, const TIME_ZONE_INFORMATION* zone);
    // Nothing when either time pointer is null.
    static void s_S_SystemTimeToLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc,
                                          SYSTEMTIME* local);
    // A local time in the repeated hour maps to its first instant, or to its second one with
    // `preferLater`. `zone` null: the local time is UTC.
    static void s_S_LocalTimeToSystemTime(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* local,
                                          SYSTEMTIME* utc, bool preferLater);
    // The local hours of the day `day` (its time fields are zeroed) in order, and the UTC
    // milliseconds of the day's start and end (0 when not found). Days have 23, 24 or 25 hours.
    static void s_S_CalDayHours(const TIME_ZONE_INFORMATION* zone, SYSTEMTIME* day,
                                std::vector<uint32_t>* hours, uint64_t* start, uint64_t* end);

    // ---- texts

    static std::u16string s_F_s_Utf8ToUnicode(const std::string& utf8);
    static std::string s_F_s_UnicodeToUtf8(const std::u16string& text);
    // Two upper-case hexadecimal digits a byte; "" for count <= 0.
    static std::string s_F_s_ByteToHexStr(const uint8_t* bytes, int32_t count);
    // Fills at most `count` bytes from the text's digit pairs; bytes past the text are left alone.
    static void s_S_HexStrToByte(const std::string& text, uint8_t* bytes, int32_t count);

    // ---- screens and windows

    // Fills cells[r * columns + c] with the grid's cells; nothing when the area is empty, rows or
    // columns are below 1, or `cells` is shorter than rows x columns.
    static void s_S_CalWndRect(int32_t rows, int32_t columns, std::span<RECT> cells, RECT area);
    // 1 and the rectangle of Qt screen `id` on the virtual desktop; 0 (rect untouched) when there
    // is no such screen. GUI thread only.
    static int32_t s_F_n_GetScreenRectByID(uint32_t id, RECT& rect);
    // The rectangle of the screen holding the window, else the whole desktop. GUI thread only.
    static void s_S_GetWndPlacedScreenRect(const QWidget* window, RECT& rect);

    // ---- sockets and threads

    // Connects `socket` to `address`; with timeoutMs > 0 the socket becomes non-blocking and the
    // connection must be made within the time. A refused connection fails at once.
    static bool s_F_n_ConnectTimeOut(int socket, const sockaddr* address, socklen_t length,
                                     int32_t timeoutMs);
    // Closes at once with a reset and sets `socket` to -1; nothing for -1.
    static void s_S_ForceCloseSocket(int& socket);
    // Waits up to `timeoutMs` for the thread; a thread that has not ended has its socket shut down
    // (which wakes it) and is abandoned. The socket, when given, is closed either way.
    static void s_S_ForceCloseThread(CThreadHandle& thread, int32_t timeoutMs, int* socket);

    // ---- diagnostics

    // One diagnostic line of at most 1022 characters (longer texts are cut).
    static void s_S_Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // No web browser runs inside these programs: always false.
    static bool s_F_b_IEIsProtectedMode();

    // ---- pictures

    // Writes a YV12, 24-bit or 32-bit uncompressed picture as BMP, PNG or JPEG: BMP when ".bmp"
    // occurs after the first character of the lower-cased path, else PNG for ".png", else JPEG.
    // Nothing is written (and a diagnostic line says why) when it fails.
    static void s_S_SaveImg(const std::string& path, BITMAPINFOHEADER header, const uint8_t* bits);

    // Picture sizes from the start of an encoded frame; untouched integers where nothing is found.
    // MPEG-4 and JPEG read nothing at or past data + length. For H.264, `size` is the unit's, the
    // 4-byte start code before it left out: nothing at or past data + 4 + size is read, and a size
    // of 0 or less reads nothing.
    static void s_S_GetH264WH(const uint8_t* data, int32_t size, int32_t& width, int32_t& height);
    static void s_S_GetMpg4WH(const uint8_t* data, int32_t length, int32_t& width, int32_t& height);
    static void s_S_GetJpegWH(const uint8_t* data, int32_t length, int32_t& width, int32_t& height);

    // ---- colour conversion, all serialised on vs_csYuvToRgb. Y is W x H, U and V W/2 x H/2
    //      with strides W and W/2; width even and above 0, height even and above 0, else nothing.

    static void s_S_YV12_to_RGB24(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                  const uint8_t* v, int32_t width, int32_t height);   // bottom-up B,G,R
    static void s_S_YV12_to_RGB32(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                  const uint8_t* v, int32_t width, int32_t height);   // top-down B,G,R,0
    static void s_S_YV12_to_YUY2(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                 const uint8_t* v, int32_t width, int32_t height);
    static void s_S_YV12_to_UYVY(uint8_t* dst, const uint8_t* y, const uint8_t* u,
                                 const uint8_t* v, int32_t width, int32_t height);
    // Top-down packed sources of stride W x bytes a pixel.
    static void s_S_RGB24_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                                  int32_t width, int32_t height);
    static void s_S_RGB32_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                                  int32_t width, int32_t height);
    static void s_S_YUY2_to_YV12(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v,
                                 int32_t width, int32_t height);
    // BT.601 limited range, 1/64 steps, B,G,R,0 top-down; width a multiple of 16, height even
    // (others: nothing). Unaligned addresses are allowed.
    static void s_S_YUV420_To_ARGB8888_SSE2(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                            int32_t width, int32_t height, uint8_t* dst);

    // The process-wide lock of the colour converters.
    static std::mutex vs_csYuvToRgb;
};
