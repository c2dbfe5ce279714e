#pragma once
// Named shared memory with the lifetime of a Windows named file mapping: a block lives while
// any process holds it and is gone after the last holder closes it or dies.
//
// POSIX shm_open/mmap (mode 0600) plus a companion lock file in runtimeDir(); every holder keeps
// a shared lock on it. The block's name carries the runtime folder's identity, so a block and its
// lock file are keyed alike: families of one namespace under two runtime folders stay apart. The holder that closes last (it gets the exclusive lock) removes the block;
// an open that finds a block nobody holds treats it as absent (a crashed family left it) and
// removes it, so a later create never sees old contents.
//
// A block no other process needs to find (openPrivate) gets no name at all: it cannot outlive
// its process, however that ends.

#include <platform/DudPlatformExport.h>

#include <cstddef>
#include <string>

namespace dud::platform {

class DUDPLATFORM_EXPORT SharedMemory {
public:
    enum class Result {
        Opened,     // an existing block was mapped, contents kept
        Created,    // a new zero-filled block was made
        Absent,     // no live block of that name and no create asked
        Refused,    // the block belongs to another user or is smaller than asked
        NoRoom,     // a new block does not fit in the free space of the shared-memory file system
        Failed      // a system call failed (the diagnostic line says which)
    };

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Maps the block `name` (scoped with namespaceTag()) with at least `size` bytes. An existing
    // block is never zeroed; `create` only decides what happens when none lives. A new block is
    // made only when it fits in the free space of the file system it lives on (a diagnostic line
    // says when not): a block larger than the free space would kill its first writer. A failure
    // is reported once, not again until the name opens (or is found absent), so callers may retry
    // quietly. Closes what this object held before. Any thread; one object is not for concurrent
    // use.
    Result open(const std::string& name, size_t size, bool create);

    // Maps a new zero-filled block of `size` bytes that only this process (and children it forks)
    // sees: no system name, no lock file, gone when this object closes or the process ends.
    // `name` only labels it. Created or Failed. Closes what this object held before.
    Result openPrivate(const std::string& name, size_t size);

    // Unmaps; the last holder of a named block removes it.
    void close();

    // Sets bytes [offset, offset + length) of the mapped block to zero for every holder. Whole
    // pages inside the range are handed back to the system (they read as zeros and use no memory
    // until written again), so clearing a large, mostly unused block stays cheap.
    void zeroRange(size_t offset, size_t length);

    bool isOpen() const { return data_ != nullptr; }
    void* data() const { return data_; }
    size_t size() const { return size_; }
    const std::string& name() const { return name_; }

    // True when a live block of that name exists (does not create or keep anything).
    static bool exists(const std::string& name);

    // The POSIX shm name of a block ("/dud.<scopedName>.<device>-<inode of the runtime folder>"),
    // for tests and diagnostics; "" without a runtime folder.
    static std::string systemName(const std::string& name);

private:
    void* data_ = nullptr;
    size_t size_ = 0;
    int lockFd_ = -1;
    std::string name_;
    // The names made at open, removed by the last holder's close even when the namespace or the
    // runtime folder of the process has changed since.
    std::string lockPath_;
    std::string systemName_;
};

} // namespace dud::platform
