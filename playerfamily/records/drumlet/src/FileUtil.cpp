#include "FileUtil.h"

#include <oskavel/MyFunc.h>
#include <platform/RegularFile.h>
#include <sarnoth/CRecFunc.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace dud::drumlet::internal {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A recording's file for reading, a regular file only; a missing one is no news, anything else
// that gives no file is said.
File openForReading(const std::string& path) {
    dud::platform::OpenedFile opened = dud::platform::openRegularFile(path, dud::platform::OpenFor::Read);
    if (opened.outcome() != dud::platform::OpenedFile::Outcome::Opened) {
        if (opened.error() != ENOENT)
            MyLib::g_S_Debug("Drumlet: cannot read '%s': %s", path.c_str(), dud::platform::describe(opened).c_str());
        return nullptr;
    }
    File f(::fdopen(opened.fd(), "rb"));
    if (f)
        opened.release();
    return f;
}
} // namespace

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

uint64_t fileSizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::vector<std::string> searchRoots(const std::vector<std::string>& roots) {
    if (roots.size() <= 26)
        return roots;
    MyLib::g_S_Debug("Recording roots beyond the 26th are not searched (%zu given)", roots.size());
    return std::vector<std::string>(roots.begin(), roots.begin() + 26);
}

std::string joinRoot(const std::string& root, const char* folder) {
    if (!root.empty() && root.back() == '/' && folder[0] == '/')
        return root + (folder + 1);
    return root + folder;
}

bool readWhole(const std::string& path, MyLib::CMemManage& out, bool skipInfoBlock) {
    File f(openForReading(path));
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    size_t skip = 0;
    if (skipInfoBlock && bytes.size() >= 16) {
        MyLib::st_FILE_INFO info;
        std::memcpy(&info, bytes.data(), sizeof info);
        if (MyLib::g_F_b_ChkFileInfo(&info, "FolderIdx"))
            skip = 16;
    }
    out.m_S_DelMem();
    if (bytes.size() > skip) {
        if (!out.m_F_p_MemAlloc(static_cast<unsigned>(bytes.size() - skip)))
            return false;
        std::memcpy(out.m_F_p_GetMemPoint(), bytes.data() + skip, bytes.size() - skip);
    }
    return true;
}

bool readHeader(const std::string& path, MyLib::FILE_HEADER& header) {
    File f(openForReading(path));
    if (!f)
        return false;
    MyLib::FILE_HEADER h;
    if (std::fread(&h, 1, sizeof h, f.get()) != sizeof h)
        return false;
    header = h;
    return true;
}

} // namespace dud::drumlet::internal
