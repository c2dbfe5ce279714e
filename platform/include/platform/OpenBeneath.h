#pragma once
// Opening a file below a folder so that nothing renamed or relinked while the name is looked up
// can lead the open out of the folder: every part of the name is looked up from the descriptor
// of the folder before it, never by a path checked first and opened after.

#include <platform/DudPlatformExport.h>

#include <string>

namespace dud::platform {

// Opens `name` (parts separated by '/') below the folder open as `folder` (any descriptor of it,
// O_PATH will do) with `flags`; O_NOFOLLOW and O_CLOEXEC are added. A link is followed while it
// stays below the folder: a relative one from where it lies, an absolute one only when it begins
// with `folderPath`, the folder's own path with its links resolved. ".." never climbs above the
// folder; an empty name opens the folder itself. The new descriptor, or -1 with errno set: EXDEV
// when the name or a link leads out, ELOOP after 40 links, else what the open met.
DUDPLATFORM_EXPORT int openBeneath(int folder, const std::string& folderPath, const std::string& name, int flags);

} // namespace dud::platform
