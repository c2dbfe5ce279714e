#pragma once
// Runs 7-Zip for the configuration backup and restore. The program runs under QProcess while a
// local event loop keeps the GUI thread (and with it the heartbeat) going behind a modal wait
// indicator; it is killed after the time-out. Program path and time-out come through one seam so
// tests can put fake programs in their own folder.

#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

namespace dud::console::internal {

struct SevenZipSeam {
    QString program;         // empty: not found
    int timeoutMs = 60000;
};

// The program folder's "7z" subfolder first, then "7zz" or "7z" on PATH.
QString findSevenZip(const QString& programFolder);

// The seam used by the console; tests replace it and restore it with the returned guard.
SevenZipSeam& sevenZipSeam();

struct SevenZipResult {
    bool ok = false;
    QString error;           // names what failed; empty when ok
    QByteArray output;       // standard output
    QByteArray errorOutput;  // standard error (7-Zip names a failing entry there)
};

// Runs the program with the argument vector (no shell). `parent` gets the modal wait indicator
// when given.
SevenZipResult runSevenZip(const QStringList& arguments, QWidget* parent = nullptr);

// Packs the folder's content into `archive` (zip, mode 0600). 7-Zip writes a temporary file in a
// private folder beside the archive that replaces it only after success, so a failure leaves no
// partial file and an existing archive is never added to.
SevenZipResult packFolder(const QString& folder, const QString& archive, QWidget* parent = nullptr);

enum class EntryType { File, Folder, Link, Device, Fifo, Socket, Unknown };

struct ArchiveEntry {
    QString path;
    EntryType type = EntryType::File;
    qint64 size = -1;        // unpacked bytes; -1 when not listed
    bool utf8Name = true;    // false: the listed name is not valid UTF-8 (path holds it lossily)
};

// The restore lists and unpacks zip only, the format the backup writes: 7-Zip stops a zip entry
// whose data run past its listed size, so the limits below, checked on the listing, hold on
// what reaches the disk. Other formats (a gzip states its size in a trailer anyone can write)
// are not opened.
inline constexpr const char* kRestoreFormat = "-tzip";

// What a restore unpacks at most: far above any real configuration (a system.xml of a large site
// is a few MB; map pictures a few tens), far below what fills a disk or the parser's memory.
inline constexpr qint64 kMaxRestoreEntryBytes = qint64(256) << 20;
inline constexpr qint64 kMaxRestoreTotalBytes = qint64(1024) << 20;

// Parses the technical listing ("l -slt") into entries. The Unix mode's type decides: no type
// bits at all (as Python's zipfile writes) is a plain file, as is an entry without a Unix mode.
std::vector<ArchiveEntry> parseListing(const QByteArray& listing);

// Empty when every entry has a valid UTF-8 name and is a relative file or folder without a ".."
// component, no larger than kMaxRestoreEntryBytes, all together no larger than
// kMaxRestoreTotalBytes; otherwise the first refused entry and the reason, as "name (reason)".
QString refusedEntry(const std::vector<ArchiveEntry>& entries);

// The reason a file of `size` bytes is refused after files of `total` bytes, adding it to `total`;
// empty while both limits hold. The listing's sizes and the unpacked files' go through here.
QString sizeRefusal(qint64 size, qint64& total);

// The reason for a name whose bytes are not UTF-8 (the console cannot show or handle it as text).
QString notUtf8Refusal();

// "name (reason)", as every refusal names its entry.
QString refusal(const QString& name, const QString& reason);

// The listed entry that 7-Zip's standard error names as failing ("ERROR: Data Error : name"),
// as "name (reason)"; empty when it names none of them.
QString failedEntry(const QByteArray& errorOutput, const std::vector<ArchiveEntry>& entries);

}  // namespace dud::console::internal
