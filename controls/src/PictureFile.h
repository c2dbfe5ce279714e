#pragma once
// Reading a picture file that a person, a setting or a skin names: a regular file only, by the
// rule of platform/RegularFile.h, so a folder, a FIFO, a device or a socket is refused at once
// instead of read for ever or waited on.

#include <QByteArray>
#include <QString>

#include <optional>

namespace dud::controls::internal {

// The whole file; nothing, with a diagnostic line naming `file` and the reason in `why`, when it
// gives no regular file.
std::optional<QByteArray> readPictureFile(const QString& file, QString& why);

} // namespace dud::controls::internal
