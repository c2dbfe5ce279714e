#pragma once
// Replacing a file whole: readers see the old contents or the new, never a part, and a process
// killed while writing leaves no copy of the contents behind under another name.

#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <string>

namespace dud::platform {

enum class FileAccess {
    KeepExisting,   // a new file gets mode 0600, an existing file keeps its mode
    OwnerOnly,      // mode 0600 after every write (files that hold passwords)
};

// Writes `size` bytes as the new contents of `path`. The bytes go to a nameless file in the same
// folder (where the file system has them; else "<path>.tmp-<pid>-<n>"), which is flushed and then
// named and renamed over `path`; its mode follows `access`. Temporary files of ended processes
// are removed first. False, with a diagnostic line, on failure; `path` is then unchanged.
DUDPLATFORM_EXPORT bool writeFileAtomically(const std::string& path, const void* data, size_t size,
                                            FileAccess access = FileAccess::KeepExisting);

// Removes the temporary files of `path` ("<path>.tmp-<pid>-<n>") whose process has ended, as a
// killed writer may leave them.
DUDPLATFORM_EXPORT void removeStaleTemporaries(const std::string& path);

} // namespace dud::platform
