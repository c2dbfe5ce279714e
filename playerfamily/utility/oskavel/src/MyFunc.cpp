// The console family's statics under the player family's names, and the folder, process and
// diagnostic functions of the player family.
#include <oskavel/MyFunc.h>

#include <platform/Debug.h>
#include <platform/PathParts.h>
#include <platform/Process.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace MyLib {

void g_S_Debug(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 2047 bytes plus the terminator; a negative result is a formatting
    // error, and then nothing is logged.
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    dud::platform::debugLine(line);
}

namespace {
bool isFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

int g_F_n_CreateDirectorys(const char* path) {
    return path ? CSFunc::s_F_n_CreateDirectorys(path) : 0;
}

int g_F_n_RemoveDirectorys(const char* path) {
    return path ? CSFunc::s_F_n_RemoveDirectorys(path) : 0;
}

void g_S_EnumerateFiles(const char* folder, const char* pattern, std::vector<std::string>& list,
                        bool recursive) {
    if (folder && *folder && pattern)
        CSFunc::s_S_EnumerateFiles(folder, pattern, list, recursive);
}

// Appends to the list without clearing it, each folder ahead of its own subfolders. Recursion
// forces full paths: for "/a" holding b, which holds c, the list gains "/a/b" and "/a/b/c";
// without recursion and fullPath it gains just "b".
void g_S_EnumerateFolders(const char* folder, std::vector<std::string>& list, bool recursive,
                          bool fullPath) {
    if (!folder || !*folder)
        return;
    std::string base = folder;
    if (base.back() != '/')
        base += '/';
    DIR* dir = ::opendir(base.c_str());
    if (!dir)
        return;
    // The names are gathered and the folder closed before any descent, so however deep the tree
    // is, only one directory handle of this walk is open at a time.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && isFolder(base + name))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        list.push_back(fullPath || recursive ? base + name : name);
        if (recursive)
            g_S_EnumerateFolders((base + name).c_str(), list, true, true);
    }
}

// The structure is reset before the query, so values from an earlier call cannot remain in it.
bool g_F_b_GetFileInfo(const char* name, stDef_FindData* data) {
    if (!name || !data)
        return false;
    *data = stDef_FindData {};
    return CSFunc::s_F_b_GetFileInfo(name, data);
}

// The result is overwritten in either case; an empty path is what the caller sees as 0.
int g_F_n_GetFolder(std::string* result, const char* title, QWidget* owner, const char* rootFolder,
                    const char* initialFolder, bool newFolder, const CSFunc::FolderTexts& refusals) {
    if (!result)
        return 0;
    *result = CSFunc::s_F_s_GetFolder(title ? title : "", owner, rootFolder ? rootFolder : "",
                                      initialFolder ? initialFolder : "", newFolder, refusals);
    return result->empty() ? 0 : 1;
}

// Returns the text up to and including the first colon: "C:\dir" gives "C:", and a path without a
// colon gives an empty string.
std::string g_F_s_GetRootName(const char* path) {
    if (!path)
        return {};
    const char* colon = std::strchr(path, ':');
    return colon ? std::string(path, colon + 1) : std::string();
}

// Counts bytes, not characters: a UTF-8 letter of two bytes counts as 2.
int g_F_n_CalStrSize(const char* text) {
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// The caller must provide room for rows * columns cells, 12 for 3 by 4. The factors are widened
// before multiplying so that the product cannot overflow an int. Refused input leaves the cells
// untouched.
void g_S_SplitRect(RECT area, int rows, int columns, RECT* cells) {
    if (!cells || rows < 1 || columns < 1 || area.width() <= 0 || area.height() <= 0)
        return;
    CSFunc::s_S_CalWndRect(rows, columns,
                           std::span<RECT>(cells, static_cast<size_t>(rows) * static_cast<size_t>(columns)),
                           area);
}

void g_S_FindProc(const std::string& name, std::vector<uint32_t>& ids, uint32_t excludedId) {
    ids.clear();
    // The executable's own spelling is needed to match it; Linux names are case-sensitive, so
    // the folder scan does the case-insensitive comparison itself.
    for (pid_t pid : dud::platform::namespaceProcesses()) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
        char target[4096];
        // readlink adds no terminator, hence the byte held back for it. A process whose link
        // cannot be read, such as a kernel thread or one of another user, is passed over.
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = '\0';
        std::string exe = target;
        // Linux adds this suffix when the executable was removed or replaced while running.
        // "/opt/app (deleted)" is 18 characters, and taking off 10 leaves "/opt/app", so a program
        // updated on disk is still found.
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.ends_with(deleted))
            exe.resize(exe.size() - deleted.size());
        const std::string file = dud::platform::fileNameOf(exe);
        if (strcasecmp(file.c_str(), name.c_str()) == 0 && static_cast<uint32_t>(pid) != excludedId)
            ids.push_back(static_cast<uint32_t>(pid));
    }
}

// Ends the processes of that name except the calling one. With no match the answer is true.
bool g_F_b_CloseProc(const std::string& name) {
    std::vector<uint32_t> ids;
    g_S_FindProc(name, ids, static_cast<uint32_t>(::getpid()));
    bool all = true;
    // endProcess stands ahead of `all` in the condition, so one failure does not keep the
    // remaining processes from being tried.
    for (uint32_t id : ids)
        all = dud::platform::endProcess(static_cast<pid_t>(id)) == 0 && all;
    return all;
}

// Compares file names only, so a program of the same name in another folder counts too. Returns
// the first process found, 0 for none.
DWORD g_F_n_FindSameExe() {
    const std::string path = dud::platform::programPath();
    std::vector<uint32_t> ids;
    g_S_FindProc(dud::platform::fileNameOf(path), ids, static_cast<uint32_t>(::getpid()));
    return ids.empty() ? 0 : ids.front();
}

bool g_F_b_CreateProc(const std::string& program, const std::vector<std::string>& args, int waitMs) {
    return CSFunc::s_F_b_CreateProc(program, args, false, waitMs);
}

// Pending events are handled inside this call, so slots and handlers may run before it returns;
// the caller's state must allow for that.
void g_S_PeekMessage() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void g_S_WriteLogToEventViewer(uint16_t eventType, DWORD eventId, const char* source,
                               const char** strings, int count) {
    std::string text;
    // Null entries are skipped and the others joined by one space: {"a", null, "b"} gives "a b".
    // The text goes to syslog as an argument, so a percent sign in it is not taken as a format.
    for (int i = 0; strings && i < count; ++i) {
        if (!strings[i])
            continue;
        if (!text.empty())
            text += ' ';
        text += strings[i];
    }
    // Type 1 is logged as an error and 2 as a warning; every other type becomes information.
    const int priority = eventType == 1 ? LOG_ERR : eventType == 2 ? LOG_WARNING : LOG_INFO;
    // The identity must outlive openlog; the log is closed again before it goes.
    const std::string ident = source ? source : "";
    ::openlog(ident.c_str(), LOG_PID, LOG_USER);
    ::syslog(priority, "[%u] %s", eventId, text.c_str());
    ::closelog();
}

void g_S_ForceCloseThread(CThreadHandle& thread, int ms, int* socket) {
    if (!thread.m_F_b_IsNull())
        CSFunc::s_S_ForceCloseThread(thread, ms, socket);
}

bool g_F_n_ConnectTimeOut(int socket, const sockaddr* address, socklen_t length, int ms) {
    return CSFunc::s_F_n_ConnectTimeOut(socket, address, length, ms);
}

void g_S_ForceCloseSocket(int& socket) {
    CSFunc::s_S_ForceCloseSocket(socket);
}

bool g_F_b_IEIsProtectedMode() {
    return false;
}

void s_S_GetH264WH(const BYTE* data, int size, int& width, int& height) {
    CSFunc::s_S_GetH264WH(data, size, width, height);
}

void s_S_GetMpg4WH(const BYTE* data, int size, int& width, int& height) {
    CSFunc::s_S_GetMpg4WH(data, size, width, height);
}

void s_S_GetJpegWH(const BYTE* data, int size, int& width, int& height) {
    CSFunc::s_S_GetJpegWH(data, size, width, height);
}

} // namespace MyLib
