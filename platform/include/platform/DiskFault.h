#pragma once
// Why a file or folder could not be made or written, typed by the call that met it, so the
// line an operator reads names what happened rather than what a later call saw.

#include <platform/DudPlatformExport.h>

namespace dud::platform {

enum class DiskFault {
    None,
    NoRoom,       // the disk (or the owner's quota) is full
    ReadOnly,     // the file system is mounted read-only
    NotAFolder,   // a part of the path is a file
    Gone,         // a folder of the path is not there (any more)
    Denied,       // no permission
    InUse,        // another holder has it
    Other,
};

// The fault an `errno` value left by the failed call itself stands for.
DUDPLATFORM_EXPORT DiskFault diskFaultOf(int error);
// A few words for an operator's line: "no room left on the disk", ...
DUDPLATFORM_EXPORT const char* describe(DiskFault fault);

} // namespace dud::platform
