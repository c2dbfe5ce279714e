/*
 * Provides the file access under the catalogue and repair code: existence checks, path joining,
 * and reading a whole catalogue or a single recording header. Both readers report failure by
 * returning false and write a diagnostic line when a file cannot be opened or read for a reason
 * other than being missing.
 */
#include "FileUtil.h"

#include <oskavel/MyFunc.h>
#include <platform/RegularFile.h>
#include <sarnoth/CRecFunc.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace dud::drumlet::internal {

namespace {
// Says why a recording's file gave nothing, unless it is missing, which is no news.
void noteUnread(const std::string& path, bool missing, const std::string& why) {
    if (!missing)
        MyLib::g_S_Debug("Drumlet: cannot read '%s': %s", path.c_str(), why.c_str());
}
} // namespace

// True for folders as well as files; m_F_b_AddProfile relies on this to test a catalogue's folder.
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

// "/rec/" and "/20240305" give "/rec/20240305", as does "/rec" without the slash.
std::string joinRoot(const std::string& root, const char* folder) {
    if (!root.empty() && root.back() == '/' && folder[0] == '/')
        return root + (folder + 1);
    return root + folder;
}

bool readWhole(const std::string& path, MyLib::CMemManage& out, bool skipInfoBlock) {
    // Read straight from the regular file's descriptor: no stream on it, whose set-up would ask
    // the system twice more for what the open already knows.
    const dud::platform::WholeFile file = dud::platform::readRegularFile(path);
    if (file.outcome != dud::platform::WholeFile::Outcome::Read) {
        noteUnread(path, file.outcome == dud::platform::WholeFile::Outcome::Unopenable && file.error == ENOENT,
                   dud::platform::describe(file));
        return false;
    }
    const std::string& bytes = file.bytes;
    size_t skip = 0;
    // The size is checked before the copy, since a shorter file cannot hold the block. A block
    // that is not recognised is kept as data, so catalogues without one are read from byte 0.
    if (skipInfoBlock && bytes.size() >= 16) {
        MyLib::st_FILE_INFO info;
        std::memcpy(&info, bytes.data(), sizeof info);
        if (MyLib::g_F_b_ChkFileInfo(&info, "FolderIdx"))
            skip = 16;
    }
    // The old content goes only after a successful read, so a file that cannot be read leaves the
    // caller's buffer alone.
    out.m_S_DelMem();
    if (bytes.size() > skip) {
        if (!out.m_F_p_MemAlloc(static_cast<unsigned>(bytes.size() - skip)))
            return false;
        std::memcpy(out.m_F_p_GetMemPoint(), bytes.data() + skip, bytes.size() - skip);
    }
    return true;
}

bool readHeader(const std::string& path, MyLib::FILE_HEADER& header) {
    const dud::platform::OpenedFile opened = dud::platform::openRegularFile(path, dud::platform::OpenFor::Read);
    if (opened.outcome() != dud::platform::OpenedFile::Outcome::Opened) {
        noteUnread(path, opened.error() == ENOENT, dud::platform::describe(opened));
        return false;
    }
    MyLib::FILE_HEADER h;
    auto* at = reinterpret_cast<char*>(&h);
    size_t got = 0;
    // A read may deliver fewer bytes than asked for, so the loop continues until the header is
    // full. An interrupted call is repeated; 0 means the file ended early and counts as failure.
    while (got < sizeof h) {
        const ssize_t n = ::read(opened.fd(), at + got, sizeof h - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    // Assigned only when complete, so the caller never sees half a header.
    header = h;
    return true;
}

} // namespace dud::drumlet::internal
