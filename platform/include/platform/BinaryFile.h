#pragma once
// A binary file opened with the Windows sharing rule "others may read, nobody else may write":
// any number of read-only holders, or a single holder with write access. Enforced between
// holders of this class (in any process of the machine) with open file description locks on the
// file itself: shared for readers, exclusive for writers, never waited for.

#include <platform/DiskFault.h>
#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dud::platform {

class DUDPLATFORM_EXPORT BinaryFile {
public:
    enum class Mode {
        ReadOnly,           // must exist
        ReadWriteExisting,  // must exist, contents kept
        ReadWriteEmptied,   // created or emptied
        ReadWriteKept       // created when missing, contents kept
    };

    BinaryFile() = default;
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Closes what was open, then opens `path` (UTF-8), a regular file only (openRegularFile).
    // False, with a diagnostic line, when the file cannot be opened, is no regular file or another
    // holder's access conflicts; the object is then closed.
    // A file that this call would empty is emptied only after its lock is held.
    bool open(const std::string& path, Mode mode);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Bytes read (0 at the end), -1 on failure or when closed.
    int64_t read(void* buffer, size_t count);
    // Bytes read from `offset` on (fewer near the end, 0 beyond it) in one call, the position
    // left where it was; -1 on failure or when closed.
    int64_t readAt(uint64_t offset, void* buffer, size_t count);
    // Writes all bytes; false on failure or when closed.
    bool write(const void* data, size_t count);
    // Writes all bytes at `offset` on, the position left where it was; false on failure or when
    // closed.
    bool writeAt(uint64_t offset, const void* data, size_t count);
    // origin 0 start, 1 current, 2 end; the new position, -1 on failure or when closed.
    int64_t seek(int64_t offset, int origin);
    // Cuts or extends the file to `size` bytes while it stays held; false on failure or when closed.
    bool resize(uint64_t size);
    // Why the last open, write or resize that failed did (InUse: another holder's lock).
    DiskFault fault() const { return fault_; }

private:
    // Records the fault of a call that failed; false.
    bool failed(DiskFault fault);
    int fd_ = -1;
    DiskFault fault_ = DiskFault::None;
};

} // namespace dud::platform
