#pragma once
// Reading a file whole, but only a regular file. Whatever else a path can name (a folder, a FIFO,
// a device, a socket) is refused before a byte is read: a FIFO nobody writes would hold the
// reader for ever, and a folder's or a device's reported size is no length to read. A link is
// followed; a link to a regular file reads as that file.

#include <platform/DudPlatformExport.h>

#include <string>

namespace dud::platform {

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

// Reads all of `path` (UTF-8). The kind of the file is checked on the path first, so nothing but a
// regular file is ever opened, and again on the open descriptor, so one swapped in between is
// refused too. Any thread; nothing is logged (the caller names what it was reading).
DUDPLATFORM_EXPORT WholeFile readRegularFile(const std::string& path);

// Why a read did not give the file, for the caller's diagnostic line: "not a regular file", the
// system's text of the error, ...; "" for Read.
DUDPLATFORM_EXPORT std::string describe(const WholeFile& file);

} // namespace dud::platform
