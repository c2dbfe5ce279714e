/*
 * Reads a picture file through the platform layer and turns a failed read into a log line and a
 * reason for the caller.
 */
#include "PictureFile.h"

#include <platform/Debug.h>
#include <platform/RegularFile.h>

namespace dud::controls::internal {

std::optional<QByteArray> readPictureFile(const QString& file, QString& why) {
    const std::string path = file.toStdString();
    const platform::WholeFile read = platform::readRegularFile(path);
    // The reason is written only on this path; a success leaves it untouched.
    if (read.outcome != platform::WholeFile::Outcome::Read) {
        const std::string reason = platform::describe(read);
        platform::debugLine("picture file '" + path + "': " + reason);
        why = QString::fromStdString(reason);
        return std::nullopt;
    }
    return QByteArray::fromStdString(read.bytes);
}

} // namespace dud::controls::internal
