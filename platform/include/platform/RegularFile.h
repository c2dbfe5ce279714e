#pragma once
// Opening and reading a file, but only a regular file. Whatever else a path can name (a folder, a
// FIFO, a device, a socket) is refused before a byte is read or written: a FIFO nobody writes
// would hold the reader for ever, and a folder's or a device's reported size is no length to read.
// A link is followed; a link to a regular file opens as that file. Every open of a path that
// comes from a person, a setting, a file or a peer goes through here.

#include <platform/DudPlatformExport.h>

#include <string>

namespace dud::platform {

// What the caller does with the file.
enum class OpenFor {
    Read,              // must exist
    ReadWrite,         // must exist, contents kept
    ReadWriteCreate,   // created when missing, contents kept
};

// A regular file open, or why not. Owns the descriptor until `release`.
class DUDPLATFORM_EXPORT OpenedFile {
public:
    enum class Outcome {
        Opened = 1,   // `fd` is the file's, closed on exec; its O_NONBLOCK changes nothing for a regular file
        Unopenable,   // missing, not permitted, ...: `error` says why
        NotRegular,   // a folder, FIFO, device or socket
    };

    OpenedFile(Outcome outcome, int error, int fd) : outcome_(outcome), error_(error), fd_(fd) {}
    ~OpenedFile();
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&&) = delete;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    Outcome outcome() const { return outcome_; }
    int error() const { return error_; }   // the errno of Unopenable, else 0
    int fd() const { return fd_; }
    // Hands the descriptor to the caller, who closes it from now on.
    int release();

private:
    Outcome outcome_;
    int error_;
    int fd_;
};

// Opens `path` (UTF-8) for `access`: one open, which neither waits (O_NONBLOCK: a FIFO opens at
// once) nor takes a terminal (O_NOCTTY), and one fstat of what opened, which refuses anything but
// a regular file before a byte is read or written. So a FIFO or a device may be opened and closed
// unread; a kind that does not open (a socket, a folder for writing) is told by the path's kind.
// Any thread; nothing is logged (the caller names what it was opening).
DUDPLATFORM_EXPORT OpenedFile openRegularFile(const std::string& path, OpenFor access);

struct WholeFile {
    enum class Outcome {
        Read = 1,      // `bytes` holds the file
        Unopenable,    // missing, not permitted, ...: `error` says why
        NotRegular,    // a folder, FIFO, device or socket
        ReadFailed,    // opened, then a read failed: `error` says why
        OutOfMemory,   // the file is larger than the memory for it
    };
    Outcome outcome = Outcome::Unopenable;
    int error = 0;   // the errno of Unopenable and ReadFailed, else 0
    std::string bytes;
};

// Reads all of `path` (UTF-8), opened as openRegularFile opens it for reading. Any thread; nothing
// is logged.
DUDPLATFORM_EXPORT WholeFile readRegularFile(const std::string& path);

// Why an open or a read did not give the file, for the caller's diagnostic line: "not a regular
// file", the system's text of the error, ...; "" for Opened and Read.
DUDPLATFORM_EXPORT std::string describe(const OpenedFile& file);
DUDPLATFORM_EXPORT std::string describe(const WholeFile& file);

} // namespace dud::platform
