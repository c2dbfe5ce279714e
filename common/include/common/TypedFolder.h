#pragma once
// How a folder typed by the operator is read, in the folder chooser and in the fields beside a
// "Save To..." button alike.

#include <common/TundrelExport.h>

#include <QString>

namespace dud::common {

// `typed`, trimmed, as a cleaned absolute path (no "." or ".." parts, no '/' at the end): "~" and
// "~/..." lie in the home folder, an absolute path is itself, any other name lies in `base`.
// "" when `typed` is empty, or is relative while `base` is empty: there is no folder to read it
// against, and the working folder of the program is not one the operator can see.
TUNDREL_EXPORT QString readTypedFolder(const QString& typed, const QString& base = {});

} // namespace dud::common
