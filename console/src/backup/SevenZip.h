#pragma once
// Runs 7-Zip for the configuration backup and restore. The program runs under QProcess while a
// local event loop keeps the GUI thread (and with it the heartbeat) going behind a modal wait
// indicator; it is killed after the time-out. Program path and time-out come through one seam so
// tests can put fake programs in their own folder.

#include <QString>
#include <QStringList>

#include <functional>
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
    bool stopped = false;    // a watch (below) ended the run; error holds its reason
    QString error;           // names what failed; empty when ok
    QByteArray output;       // standard output, unless a watch takes it
    QByteArray errorOutput;  // standard error (7-Zip names a failing entry there)
};

// How often a watch's poll runs while 7-Zip works.
inline constexpr int kSevenZipPollMs = 20;

// What a run checks while 7-Zip works. A check that gives a reason ends 7-Zip at once (SIGKILL);
// the run then fails with stopped set and that reason as its error.
struct SevenZipWatch {
    // Takes standard output a piece at a time as it arrives; the result keeps none of it.
    std::function<QString(const QByteArray& piece)> output;
    // Runs every kSevenZipPollMs on the calling thread.
    std::function<QString()> poll;
    // The most bytes 7-Zip may write to any one file (0: no limit); a write past it fails.
    qint64 fileSizeLimit = 0;
};

// Runs the program with the argument vector (no shell). `parent` gets the modal wait indicator
// when given.
SevenZipResult runSevenZip(const QStringList& arguments, QWidget* parent = nullptr, const SevenZipWatch& watch = {});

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
    bool typeConflict = false;  // "Folder" and the attributes disagree: 7-Zip writes data where the mode says folder
};

// The restore lists and unpacks zip only, the format the backup writes. 7-Zip stops a zip entry
// whose data run past its listed size only when the entry has no data descriptor: one written
// with a descriptor unpacks to whatever its data hold. So the limits below, checked on the
// listing, do not bound what reaches the disk by themselves: the unpacking runs with a file-size
// limit, is stopped once the unpacked files pass the total, and every unpacked file's size must
// then equal its listed size (ConfigRestore.h). Other formats (a gzip states its size in a
// trailer anyone can write) are not opened.
inline constexpr const char* kRestoreFormat = "-tzip";

// What a restore unpacks at most: far above any real configuration (a system.xml of a large site
// is a few MB; map pictures a few tens), far below what fills a disk or the parser's memory.
inline constexpr qint64 kMaxRestoreEntryBytes = qint64(256) << 20;
inline constexpr qint64 kMaxRestoreTotalBytes = qint64(1024) << 20;
// A configuration of 16 recorders holds a few dozen files; these bound what the listing's reader
// keeps (about 10,000 entries of at most 2 KiB each) whatever the archive lists.
inline constexpr int kMaxRestoreEntries = 10000;
inline constexpr int kMaxRestoreNameBytes = 1024;

// Reads the technical listing ("l -slt") a piece at a time, as 7-Zip writes it, so that memory
// stays bounded: it refuses the listing once it passes kMaxRestoreEntries entries or names an
// entry longer than kMaxRestoreNameBytes, and keeps no more than one line of
// kMaxListingLineBytes besides the entries (the rest of a longer line of another key is dropped).
// 7-Zip's "Folder" value says what it writes; the Unix mode's type decides links, devices and
// the like: no type bits at all (as Python's zipfile writes) is a plain file, as is an entry
// without a Unix mode. The Windows link attribute ("L") makes any entry a link. A "Folder" value
// and a mode or folder attribute that disagree mark the entry as a type conflict.
class ListingReader {
public:
    static constexpr int kMaxListingLineBytes = 4 * kMaxRestoreNameBytes;

    // Takes the next piece; false once the listing is refused (and from then on).
    bool feed(QByteArrayView piece);
    // Takes a last line without a line feed; false when the listing is refused.
    bool finish();
    const std::vector<ArchiveEntry>& entries() const { return m_entries; }
    // Why the listing was refused, as a whole sentence for the operator; empty while it is not.
    const QString& refusal() const { return m_refusal; }

private:
    void takeLine(QByteArrayView line);
    void closeEntry();

    std::vector<ArchiveEntry> m_entries;
    QByteArray m_line;               // the line read so far
    bool m_skipping = false;         // dropping the rest of an overlong line
    bool m_inEntries = false;        // past the "----------" line
    // Of the current entry:
    char m_folder = 0;               // its "Folder" value, '+' or '-'; 0 when not listed
    char m_modeLetter = 0;           // the type letter of its Unix mode; 0 when none is listed
    bool m_folderLetter = false;     // its DOS attributes have the folder letter
    bool m_linkLetter = false;       // its DOS attributes have the link letter ("L", 0x400)
    bool m_linkField = false;        // a link target was listed
    QString m_refusal;
};

// The entries of a whole listing (a refused listing gives those read up to the refusal).
std::vector<ArchiveEntry> parseListing(const QByteArray& listing);

// Empty when every entry has a valid UTF-8 name and is a relative file or folder without a ".."
// component whose "Folder" value and attributes agree; when every listed size (a folder's too) is
// no larger than kMaxRestoreEntryBytes and all together no larger than kMaxRestoreTotalBytes;
// and when every file's size is listed. Otherwise the first refused entry and the reason, as
// "name (reason)".
QString refusedEntry(const std::vector<ArchiveEntry>& entries);

// "The archive contains an entry that is not allowed: " followed by `entryRefusal`.
QString entryRefusedMessage(const QString& entryRefusal);

// "larger than 256 MiB": the reason for an entry past kMaxRestoreEntryBytes.
QString entryTooLargeReason();

// The reason a file of `size` bytes is refused after files of `total` bytes, adding it to `total`;
// empty while both limits hold. The listing's sizes and the unpacked files' go through here.
QString sizeRefusal(qint64 size, qint64& total);

// The reason for a name whose bytes are not UTF-8 (the console cannot show or handle it as text).
QString notUtf8Refusal();

// The reason for an unpacked file that is not what the listing holds.
QString notAsListedReason();

// "name (reason)", as every refusal names its entry.
QString refusal(const QString& name, const QString& reason);

// The listed entry that 7-Zip's standard error names as failing ("ERROR: Data Error : name"),
// as "name (reason)"; empty when it names none of them.
QString failedEntry(const QByteArray& errorOutput, const std::vector<ArchiveEntry>& entries);

}  // namespace dud::console::internal
