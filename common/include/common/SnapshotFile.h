#pragma once
// What both snapshot libraries share: the folder setting, safe file-name parts, and saving one
// YV12 picture as a JPEG file named after a name part and the picture's local time.

#include <common/SharedPicture.h>
#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace dud::common {

// The setting "Snapshot/Folder" of the settings store `store`; when unset or empty, the user's
// pictures folder (else the home folder) followed by `subfolder` (nothing when empty).
TUNDREL_EXPORT QString snapshotFolder(const QString& store, const QString& subfolder);
TUNDREL_EXPORT bool setSnapshotFolder(const QString& store, const QString& folder);

// A file name part made of outside text (a camera name): no separators, control characters or
// leading dots (so never ".."), at most 64 characters; "Camera" when nothing is left.
TUNDREL_EXPORT QString safeNamePart(const std::string& name);

enum class SnapshotError { None, NoPicture, NoFolder, Failed };

// Saves the picture, a copy of one whole picture (SharedPicture.h), as
// "<namePart>_<yyyymmdd-hhmmss-mmm>.jpg" (local time of `zone`, UTC when null; "_2", "_3" ...
// added rather than replacing a file) in `folder`, made when missing. An empty copy, or one whose
// header is no YV12 picture of its pixels, is NoPicture. The full path, or empty with `error` set.
TUNDREL_EXPORT QString saveSnapshot(const QString& folder, const QString& namePart, const PictureCopy& picture,
                                    const TIME_ZONE_INFORMATION* zone, SnapshotError& error);

// The texts of the messages, from the caller's language: (key, English default) -> text.
using SnapshotTexts = std::function<QString(const char* key, const char* defaultText)>;

// Why a picture was not saved, for the user.
TUNDREL_EXPORT QString snapshotErrorText(SnapshotError error, const QString& folder, const SnapshotTexts& texts);
// The one message after saving: the files saved, then why something was not.
TUNDREL_EXPORT QString snapshotReport(const QStringList& files, const QString& error, const SnapshotTexts& texts);

} // namespace dud::common
