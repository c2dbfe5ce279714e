#include <platform/DiskFault.h>

#include <cerrno>

namespace dud::platform {

DiskFault diskFaultOf(int error) {
    switch (error) {
    case 0: return DiskFault::None;
    case ENOSPC: case EDQUOT: case EFBIG: return DiskFault::NoRoom;
    case EROFS: return DiskFault::ReadOnly;
    case ENOTDIR: return DiskFault::NotAFolder;
    case ENOENT: case ESTALE: return DiskFault::Gone;
    case EACCES: case EPERM: return DiskFault::Denied;
    case EBUSY: case EAGAIN: return DiskFault::InUse;
    default: return DiskFault::Other;
    }
}

const char* describe(DiskFault fault) {
    switch (fault) {
    case DiskFault::None: return "no fault";
    case DiskFault::NoRoom: return "no room left on the disk";
    case DiskFault::ReadOnly: return "the disk is read-only";
    case DiskFault::NotAFolder: return "a part of its path is not a folder";
    case DiskFault::Gone: return "its folder is gone";
    case DiskFault::Denied: return "permission denied";
    case DiskFault::InUse: return "in use by another holder";
    case DiskFault::Other: break;
    }
    return "a disk error";
}

} // namespace dud::platform
