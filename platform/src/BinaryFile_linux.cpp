#include <platform/BinaryFile.h>

#include <platform/Debug.h>
#include <platform/RegularFile.h>

#include "LockFile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace dud::platform {

using internal::LockKind;

namespace {

// Writes all bytes at `offset` on, or at the position when it is below 0; the fault of a write
// that failed.
DiskFault writeAll(int fd, const void* data, size_t count, int64_t offset) {
    size_t done = 0;
    while (done < count) {
        const char* from = static_cast<const char*>(data) + done;
        const ssize_t n = offset < 0 ? ::write(fd, from, count - done)
                                     : ::pwrite(fd, from, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that took nothing without an error is a full disk's.
            const int error = n < 0 ? errno : ENOSPC;
            debugLine(std::string("BinaryFile: write failed: ") + std::strerror(error));
            return diskFaultOf(error);
        }
        done += static_cast<size_t>(n);
    }
    return DiskFault::None;
}

} // namespace

BinaryFile::~BinaryFile() { close(); }

bool BinaryFile::failed(DiskFault fault) {
    fault_ = fault;
    return false;
}

bool BinaryFile::open(const std::string& path, Mode mode) {
    close();
    OpenFor access = OpenFor::Read;
    switch (mode) {
    case Mode::ReadOnly: break;
    case Mode::ReadWriteExisting: access = OpenFor::ReadWrite; break;
    case Mode::ReadWriteEmptied:
    case Mode::ReadWriteKept: access = OpenFor::ReadWriteCreate; break;
    }
    OpenedFile opened = openRegularFile(path, access);
    if (opened.outcome() != OpenedFile::Outcome::Opened) {
        debugLine("BinaryFile: cannot open '" + path + "': " + describe(opened));
        // A path naming no regular file is no fault of the disk's.
        return failed(opened.outcome() == OpenedFile::Outcome::Unopenable ? diskFaultOf(opened.error()) : DiskFault::Other);
    }
    const int fd = opened.release();
    const LockKind kind = mode == Mode::ReadOnly ? LockKind::Shared : LockKind::Exclusive;
    if (!internal::setLock(fd, kind, false)) {
        debugLine("BinaryFile: '" + path + "' is in use by another holder");
        ::close(fd);
        return failed(DiskFault::InUse);
    }
    if (mode == Mode::ReadWriteEmptied && ftruncate(fd, 0) != 0) {
        const int error = errno;
        debugLine("BinaryFile: cannot empty '" + path + "': " + std::strerror(error));
        ::close(fd);
        return failed(diskFaultOf(error));
    }
    fd_ = fd;
    return true;
}

void BinaryFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int64_t BinaryFile::read(void* buffer, size_t count) {
    if (fd_ < 0)
        return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? static_cast<int64_t>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t BinaryFile::readAt(uint64_t offset, void* buffer, size_t count) {
    if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return -1;
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? static_cast<int64_t>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool BinaryFile::write(const void* data, size_t count) {
    if (fd_ < 0)
        return false;
    const DiskFault fault = writeAll(fd_, data, count, -1);
    return fault == DiskFault::None || failed(fault);
}

bool BinaryFile::writeAt(uint64_t offset, const void* data, size_t count) {
    if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    const DiskFault fault = writeAll(fd_, data, count, static_cast<int64_t>(offset));
    return fault == DiskFault::None || failed(fault);
}

int64_t BinaryFile::seek(int64_t offset, int origin) {
    if (fd_ < 0 || origin < 0 || origin > 2)
        return -1;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t pos = lseek(fd_, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

bool BinaryFile::resize(uint64_t size) {
    if (fd_ < 0 || size > static_cast<uint64_t>(INT64_MAX))
        return false;
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        debugLine(std::string("BinaryFile: cannot resize: ") + std::strerror(error));
        return failed(diskFaultOf(error));
    }
    return true;
}

} // namespace dud::platform
