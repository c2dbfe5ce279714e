#include <common/CSFunc.h>

#include <platform/Debug.h>
#include <platform/PathParts.h>
#include <platform/Process.h>
#include <platform/Tick.h>

#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------- processes

void CSFunc::s_S_FindProc(const std::string& name, std::vector<uint32_t>& ids, uint32_t skipId) {
    ids.clear();
    if (name.empty())
        return;
    std::vector<pid_t> found = dud::platform::findProcesses(name);
    // The platform never lists the caller; a caller of that name is listed like any other.
    if (dud::platform::fileNameOf(dud::platform::programPath()) == name)
        found.push_back(getpid());
    std::sort(found.begin(), found.end());
    for (pid_t pid : found) {
        if (static_cast<uint32_t>(pid) != skipId)
            ids.push_back(static_cast<uint32_t>(pid));
    }
}

bool CSFunc::s_F_b_CreateProc(const std::string& program, const std::vector<std::string>& args,
                              bool show, int32_t waitMs) {
    if (program.empty())
        return false;
    const dud::platform::StartResult r = dud::platform::startProgram(program, args, "", false);
    if (!r.started)
        return false;
    if (waitMs != 0)
        dud::platform::waitForExit(r.pid, waitMs);
    return true;
}

bool CSFunc::s_F_b_CloseProc(const std::string& name) {
    std::vector<uint32_t> ids;
    s_S_FindProc(name, ids, static_cast<uint32_t>(getpid()));
    size_t ended = 0;
    for (uint32_t id : ids) {
        const int err = dud::platform::endProcess(static_cast<pid_t>(id));
        if (err != 0)
            s_S_Debug("%s(%u) TerminateProcess err(%d),%s_%d", name.c_str(), id, err,
                      "CSFunc::s_F_b_CloseProc", 1167);
        else
            ++ended;
    }
    return ended == ids.size();
}

// ---------------------------------------------------------------- files and folders

namespace {
bool pathExists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool isFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// None when `path` is a folder afterwards, made now or already there; else what stopped it.
dud::platform::DiskFault makeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0)
        return dud::platform::DiskFault::None;
    const int error = errno;
    if (error != EEXIST)
        return dud::platform::diskFaultOf(error);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dud::platform::DiskFault::None
                                                                : dud::platform::DiskFault::NotAFolder;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' any run, '?' one character, letters without regard to case; "*.*" matches every name.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*")
        return true;
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void fillFindData(const std::string& fullPath, const std::string& name, stDef_FindData& data) {
    struct stat st {};
    data = {};
    data.fileName = name;
    if (stat(fullPath.c_str(), &st) == 0) {
        data.isFolder = S_ISDIR(st.st_mode);
        data.size = data.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
        data.lastWriteMs = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000 +
                           static_cast<uint64_t>(st.st_mtim.tv_nsec / 1000000);
    }
}

void enumerate(const std::string& folder, const std::string& pattern,
               std::vector<std::string>& files, bool recursive, int depth) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    while (dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || !wildcardMatch(pattern, name))
            continue;
        const std::string full = prefix + std::string(name);
        struct stat st {};
        // lstat: a link to a folder is listed as a file and never followed, so loops cannot form.
        if (lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recursive && depth < 64)
                enumerate(full, pattern, files, recursive, depth + 1);
        } else {
            files.push_back(full);
        }
    }
    closedir(dir);
}
} // namespace

int32_t CSFunc::s_F_n_CreateDirectorys(const std::string& path, dud::platform::DiskFault* why) {
    if (path.empty())
        return 0;
    if (pathExists(path))
        return 1;
    // A '/' at the end says the last part is a folder too, whatever its name.
    const bool lastIsFolder = path.back() == '/';
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    // Every part before the last is a folder, dots or not ("Lobby 2.0/CH000"). The first part
    // that could not be made says why the last one then cannot be.
    dud::platform::DiskFault first = dud::platform::DiskFault::None;
    for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
        if (const dud::platform::DiskFault fault = makeFolder(p.substr(0, slash));
            first == dud::platform::DiskFault::None)
            first = fault;
    // Otherwise a last part with a '.' anywhere, at its start too, is a file name: only its
    // folders are made.
    if (!lastIsFolder && dud::platform::fileNameOf(p).find('.') != std::string::npos)
        return 1;
    const dud::platform::DiskFault fault = makeFolder(p);
    if (fault == dud::platform::DiskFault::None)
        return 1;
    if (why)
        *why = first != dud::platform::DiskFault::None ? first : fault;
    return 0;
}

int32_t CSFunc::s_F_n_CreateParentFolders(const std::string& filePath, dud::platform::DiskFault* why) {
    // The folder part keeps its closing '/', so its last folder is made whatever its name.
    const std::string folder = dud::platform::folderOf(filePath);
    return folder.empty() ? 1 : s_F_n_CreateDirectorys(folder, why);
}

int32_t CSFunc::s_F_n_RemoveDirectorys(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    int32_t result = 0;
    while (!p.empty()) {
        if (p == "/")
            return 1;   // the root is never touched
        result = (!isFile(p) && rmdir(p.c_str()) == 0) ? 1 : 0;
        p = dud::platform::parentFolderOf(p);
    }
    return result;
}

void CSFunc::s_S_EnumerateFiles(const std::string& folder, const std::string& pattern,
                                std::vector<std::string>& files, bool recursive) {
    if (folder.empty())
        return;
    enumerate(folder, pattern, files, recursive, 0);
}

bool CSFunc::s_F_b_GetFileInfo(const std::string& path, stDef_FindData* data) {
    if (path.empty())
        return false;
    const std::string parent = dud::platform::parentFolderOf(path);
    const std::string folder = parent.empty() ? "." : parent;
    const std::string pattern = dud::platform::fileNameOf(path);
    if (pattern.find_first_of("*?") == std::string::npos) {
        const bool exists = pathExists(path);
        if (data) {
            if (exists)
                fillFindData(path, pattern.empty() ? dud::platform::fileNameOf(folder) : pattern, *data);
            else
                *data = {};
        }
        return exists;
    }
    DIR* dir = opendir(folder.c_str());
    bool found = false;
    if (dir) {
        while (dirent* e = readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == ".." || !wildcardMatch(pattern, name))
                continue;
            if (data)
                fillFindData(folder + "/" + std::string(name), std::string(name), *data);
            found = true;
            break;
        }
        closedir(dir);
    }
    if (!found && data)
        *data = {};
    return found;
}

// ---------------------------------------------------------------- texts

std::u16string CSFunc::s_F_s_Utf8ToUnicode(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
}

std::string CSFunc::s_F_s_UnicodeToUtf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

std::string CSFunc::s_F_s_ByteToHexStr(const uint8_t* bytes, int32_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    if (!bytes || count <= 0)
        return out;
    out.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

void CSFunc::s_S_HexStrToByte(const std::string& text, uint8_t* bytes, int32_t count) {
    if (!bytes)
        return;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (int32_t i = 0; i < count && 2 * static_cast<size_t>(i) < text.size(); ++i) {
        const size_t at = 2 * static_cast<size_t>(i);
        unsigned value = 0;
        // Reading a pair stops at the first character that is not a digit.
        for (size_t k = at; k < at + 2 && k < text.size(); ++k) {
            const int d = digit(text[k]);
            if (d < 0)
                break;
            value = value * 16 + static_cast<unsigned>(d);
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
}

// ---------------------------------------------------------------- screens and windows

void CSFunc::s_S_CalWndRect(int32_t rows, int32_t columns, std::span<RECT> cells, RECT area) {
    const int32_t width = area.width();
    const int32_t height = area.height();
    if (width <= 0 || rows < 1 || columns < 1 ||
        cells.size() < static_cast<size_t>(rows) * static_cast<size_t>(columns))
        return;
    const int32_t cellW = width / columns, extraW = width % columns;
    const int32_t cellH = height / rows, extraH = height % rows;
    int32_t top = area.top;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t h = cellH + (r < extraH ? 1 : 0);
        int32_t left = area.left;
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t w = cellW + (c < extraW ? 1 : 0);
            cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)] =
                RECT {left, top, left + w, top + h};
            left += w;
        }
        top += h;
    }
}

namespace {
RECT toRect(const QRect& r) {
    return RECT {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}
} // namespace

int32_t CSFunc::s_F_n_GetScreenRectByID(uint32_t id, RECT& rect) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (id >= static_cast<uint32_t>(screens.size()))
        return 0;
    rect = toRect(screens[static_cast<qsizetype>(id)]->geometry());
    return 1;
}

void CSFunc::s_S_GetWndPlacedScreenRect(const QWidget* window, RECT& rect) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (window) {
        const QRect frame = window->frameGeometry();
        const QPoint corners[4] = {
            {frame.left() + 1, frame.top() + 1}, {frame.right() - 1, frame.top() + 1},
            {frame.left() + 1, frame.bottom() - 1}, {frame.right() - 1, frame.bottom() - 1}};
        RECT screen;
        for (uint32_t id = 0; s_F_n_GetScreenRectByID(id, screen); ++id) {
            for (const QPoint& p : corners) {
                if (p.x() >= screen.left && p.x() < screen.right && p.y() >= screen.top &&
                    p.y() < screen.bottom) {
                    rect = screen;
                    return;
                }
            }
        }
    }
    if (QScreen* primary = QGuiApplication::primaryScreen())
        rect = toRect(primary->virtualGeometry());
}

// ---------------------------------------------------------------- sockets and threads

bool CSFunc::s_F_n_ConnectTimeOut(int socket, const sockaddr* address, socklen_t length,
                                  int32_t timeoutMs) {
    if (socket < 0 || !address)
        return false;
    if (timeoutMs > 0) {
        const int flags = fcntl(socket, F_GETFL, 0);
        if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0)
            return false;
    }
    int rc;
    do {
        rc = ::connect(socket, address, length);
    } while (rc != 0 && errno == EINTR && timeoutMs <= 0);
    if (rc == 0)
        return true;
    if (timeoutMs <= 0 || (errno != EINPROGRESS && errno != EINTR))
        return false;

    const int64_t deadline = dud::platform::monotonicMs() + timeoutMs;
    pollfd p {socket, POLLOUT, 0};
    for (;;) {
        const int64_t left = deadline - dud::platform::monotonicMs();
        if (left <= 0)
            return false;
        rc = poll(&p, 1, static_cast<int>(left));
        if (rc > 0)
            break;
        if (rc == 0 || errno != EINTR)
            return false;
    }
    // Writable also means "failed": a refused connection ends here at once.
    int error = 0;
    socklen_t len = sizeof error;
    return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

void CSFunc::s_S_ForceCloseSocket(int& socket) {
    if (socket < 0)
        return;
    const linger lg {1, 0};
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::close(socket);
    socket = -1;
}

void CSFunc::s_S_ForceCloseThread(CThreadHandle& thread, int32_t timeoutMs, int* socket) {
    if (thread.m_F_b_IsNull())
        return;
    if (!thread.m_F_b_Wait(timeoutMs)) {
        // Shutting the socket down wakes a thread blocked in it; the thread is then abandoned.
        if (socket && *socket >= 0)
            ::shutdown(*socket, SHUT_RDWR);
        if (socket)
            s_S_ForceCloseSocket(*socket);
        s_S_Debug("TerminateThread hThread = 0x%08x, TIMEOUT = %d", thread.m_F_n_Id(), timeoutMs);
    } else if (socket) {
        s_S_ForceCloseSocket(*socket);
    }
    thread.m_S_Close();
}

// ---------------------------------------------------------------- diagnostics

void CSFunc::s_S_Debug(const char* format, ...) {
    if (!format)
        return;
    char buffer[1023];   // 1022 characters and the terminator; the line feed comes on output
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    dud::platform::debugLine(std::string_view(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1)));
}

bool CSFunc::s_F_b_IEIsProtectedMode() {
    return false;
}

// ---------------------------------------------------------------- pictures

void CSFunc::s_S_SaveImg(const std::string& path, BITMAPINFOHEADER header, const uint8_t* bits) {
    const int32_t width = header.biWidth;
    const int64_t rows = header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight;
    constexpr int32_t kMaxSide = 32768;
    if (path.empty() || !bits || width <= 0 || rows <= 0 || width > kMaxSide || rows > kMaxSide) {
        s_S_Debug("CSFunc::s_S_SaveImg: no picture to save (%d x %d)", width, header.biHeight);
        return;
    }
    const int32_t height = static_cast<int32_t>(rows);
    std::unique_ptr<uint8_t[]> converted;
    bool bottomUp = header.biHeight > 0;
    if (header.biCompression == FOURCC_YV12) {
        if (width % 2 != 0 || height % 2 != 0) {
            s_S_Debug("CSFunc::s_S_SaveImg: YV12 picture of odd size (%d x %d)", width, height);
            return;
        }
        const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
        converted.reset(new (std::nothrow) uint8_t[w * h * 3]);
        if (!converted)
            return;
        s_S_YV12_to_RGB24(converted.get(), bits, bits + w * h + w * h / 4, bits + w * h, width, height);
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        header.biSizeImage = static_cast<uint32_t>(w * h * 3);
        bits = converted.get();
        bottomUp = true;
    }
    if (header.biCompression != BI_RGB || (header.biBitCount != 24 && header.biBitCount != 32)) {
        s_S_Debug("CSFunc::s_S_SaveImg: unsupported picture (%u bits, compression 0x%08x)",
                  header.biBitCount, header.biCompression);
        return;
    }
    const size_t bytesPerPixel = header.biBitCount / 8;
    // Bitmap rows are padded to 4 bytes.
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t(3);
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* src = bits + stride * static_cast<size_t>(bottomUp ? height - 1 - row : row);
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int32_t x = 0; x < width; ++x, src += bytesPerPixel)
            dst[x] = qRgb(src[2], src[1], src[0]);
    }

    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    const char* format = lower.find(".bmp", 1) != std::string::npos   ? "BMP"
                         : lower.find(".png", 1) != std::string::npos ? "PNG"
                                                                      : "JPEG";
    // Written aside and renamed, so a failed save leaves no half file.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, format) || !file.commit())
        s_S_Debug("CSFunc::s_S_SaveImg: cannot write %s", path.c_str());
}
