#pragma once
// A small tmpfs over a folder that only the calling thread, and the threads it starts after,
// see: the thread takes a mount namespace of its own first, so a test's real writes meet a real
// full or read-only disk and nothing outside the case sees it. Cases in one process each mount
// their own; the destructor takes the tmpfs away, and the folder's own contents show again.

#include <sched.h>
#include <sys/mount.h>

#include <string>

namespace dud::test {

class PrivateTmpfs {
public:
    PrivateTmpfs() = default;
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;
    ~PrivateTmpfs() { unmount(); }

    // Mounts over `folder` with `options` ("size=64k"), read-only when asked; false, with errno,
    // when the process may not take a namespace of its own or mount.
    bool mount(const std::string& folder, const char* options, bool readOnly) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0)
            return false;
        m_folder = folder;
        return !readOnly || ::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, options) == 0;
    }
    // The same tmpfs, writable, with `options` (room again); false, with errno, when it failed.
    bool remount(const char* options) {
        return !m_folder.empty() && ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_REMOUNT, options) == 0;
    }
    // True when none was mounted or it went; false, with errno, when it stays.
    bool unmount() {
        if (m_folder.empty())
            return true;
        const bool gone = ::umount2(m_folder.c_str(), MNT_DETACH) == 0;
        m_folder.clear();
        return gone;
    }

private:
    std::string m_folder;   // mounted over, empty when none
};

} // namespace dud::test
