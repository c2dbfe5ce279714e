#pragma once
// The file side of a configuration restore. The archive is checked and unpacked into a new folder
// beside the configuration folder and checked again; only then may the caller stop what uses the
// configuration and swap the folders. Nothing in the configuration folder changes before the
// complete new content exists beside it.

#include <QString>

class QWidget;

namespace dud::console::internal {

struct RestoreStage {
    QString folder;   // the unpacked, checked content; empty on failure
    QString error;    // names what failed; empty on success
};

// Lists the archive (zip only), reading the listing as it comes and refusing it past
// kMaxRestoreEntries entries or a name past kMaxRestoreNameBytes; refuses absolute, "..", link,
// device, FIFO and socket entries, entries whose "Folder" value and attributes disagree, names
// that are not UTF-8 and listed sizes (of every entry) over the size limits (SevenZip.h) before
// unpacking, naming the entry and the reason; unpacks into a fresh folder beside `configFolder`
// with no file allowed past kMaxRestoreEntryBytes, ending 7-Zip at the first poll (every
// kSevenZipPollMs) that finds the unpacked files past kMaxRestoreTotalBytes, so the disk holds at
// most the total plus what 7-Zip writes in one poll; walks the result (only files and folders
// with UTF-8 names within the size limits, each file listed at the size it unpacked to, made 0600
// and 0700) and requires a top-level system.xml whose document element is "root". On failure
// nothing is left.
RestoreStage stageRestore(const QString& archive, const QString& configFolder, QWidget* parent = nullptr);

// Replaces `configFolder` by the staged folder with renames on the same file system, then removes
// the old content. On failure the old folder is put back and the staged one removed; the error
// names what failed.
QString swapInStage(const QString& configFolder, const QString& stagedFolder);

// Removes a staged folder that is not used (the restore was given up after staging).
void discardStage(const QString& stagedFolder);

}  // namespace dud::console::internal
