/*
 * Finds and runs the 7-Zip program, packs a folder into a zip archive, and judges the text listing
 * of an archive before anything is unpacked. Every run goes through runSevenZip, which turns
 * process events, time-out and watch reasons into one SevenZipResult. The listing takes a second
 * path: ListingReader cuts raw output into lines and lines into entries, and refusedEntry then
 * looks for the first entry that breaks a rule. Refusals travel as plain text, where an empty
 * string means that nothing was refused. The reader needs finish() after the last feed(), because
 * an entry's type is settled only when the entry is closed.
 */
#include "SevenZip.h"

#include "../ConsoleTexts.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include <platform/Process.h>

#include <algorithm>
#include <memory>

namespace dud::console::internal {

using dud::console::ConsoleTexts;

// The folder beside the program wins over PATH, so a bundled copy is used even where the system
// has its own. An empty result is not an error here; runSevenZip reports it when a run is asked
// for.
QString findSevenZip(const QString& programFolder) {
    const QDir bundled(QDir(programFolder).filePath(QStringLiteral("7z")));
    for (const char* name : {"7z", "7zz"}) {
        // isFile() matters because folders normally carry the execute bit too, and one named "7z"
        // would otherwise be taken for the program.
        const QFileInfo candidate(bundled.filePath(QString::fromLatin1(name)));
        if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
    for (const char* name : {"7zz", "7z"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return {};
}

SevenZipSeam& sevenZipSeam() {
    // The search runs once, at the first call; a 7-Zip installed later is not noticed until the
    // console starts again. The reference is writable, so a change to it holds for all later runs.
    static SevenZipSeam seam{findSevenZip(QString::fromStdString(dud::platform::programFolder())), 60000};
    return seam;
}

SevenZipResult runSevenZip(const QStringList& arguments, QWidget* parent, const SevenZipWatch& watch) {
    SevenZipResult result;
    const SevenZipSeam& seam = sevenZipSeam();
    // Checked before each run, since the file may have gone or changed since the search.
    if (seam.program.isEmpty() || !QFileInfo(seam.program).isExecutable()) {
        result.error = ConsoleTexts::text("SevenZipNotFound", "The 7-Zip program was not found.");
        return result;
    }

    // Declared before the loop and the timers, so it is destroyed after them. The handlers below
    // use the loop as context and are disconnected with it, so a late process signal cannot reach
    // locals that no longer exist.
    QProcess process;
    process.setProgram(seam.program);
    process.setArguments(arguments);
    // With the null device as input, a question from 7-Zip meets end of file instead of waiting
    // for an answer until the time-out.
    process.setStandardInputFile(QProcess::nullDevice());
    // The modifier runs in the child between fork and exec, so the limit binds 7-Zip and not the
    // console. The limit is captured by value.
    if (const qint64 limit = watch.fileSizeLimit; limit > 0)
        process.setChildProcessModifier([limit] { dud::platform::limitFileSizeInChild(limit); });

    std::unique_ptr<QProgressDialog> wait;
    if (parent) {
        // Minimum and maximum both 0 make the bar a busy indicator, as the progress of 7-Zip is
        // not known here.
        wait = std::make_unique<QProgressDialog>(ConsoleTexts::text("PleaseWait", "Please wait..."), QString(), 0, 0, parent);
        wait->setWindowModality(Qt::WindowModal);
        wait->setMinimumDuration(0);
        wait->setObjectName(QStringLiteral("SevenZipWait"));
        wait->setCancelButton(nullptr);
        wait->show();
    }

    QEventLoop loop;
    bool timedOut = false;
    QString stoppedBecause;
    // An empty reason means "go on". The first reason is kept and later ones are ignored, so the
    // error names what really ended the run. kill() does not wait; the loop ends when the finished
    // signal arrives.
    auto stopIf = [&](const QString& reason) {
        if (reason.isEmpty() || !stoppedBecause.isEmpty())
            return;
        stoppedBecause = reason;
        process.kill();
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Sets only the flag and kills; the loop still ends through finished, so the output written so
    // far can be collected afterwards.
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        process.kill();
    });
    QTimer poller;
    if (watch.poll) {
        QObject::connect(&poller, &QTimer::timeout, &loop, [&] { stopIf(watch.poll()); });
    }
    if (watch.output) {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
            // Read even after a stop, so that the pipe is emptied; those pieces are then dropped
            // without asking the watch again.
            const QByteArray piece = process.readAllStandardOutput();
            if (stoppedBecause.isEmpty()) stopIf(watch.output(piece));
        });
    }
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start never emits finished, so the loop has to be ended here. A
    // crash emits both signals and is left to finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });

    process.start();
    watchdog.start(seam.timeoutMs);
    if (watch.poll) poller.start(kSevenZipPollMs);
    // Events only from here on: the process may already have failed to start.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Both timers stop before the final reads, so neither can still change the outcome.
    watchdog.stop();
    poller.stop();
    // The loop can also end from outside, for instance when the application quits. The child is
    // then killed and given up to 5 seconds to be collected.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (watch.output) {
        // What the last read event did not take.
        const QByteArray rest = process.readAllStandardOutput();
        // The last piece can still refuse the run although the process has already ended. After a
        // time-out it is not judged, because the output was cut off at an arbitrary place.
        if (stoppedBecause.isEmpty() && !rest.isEmpty() && !timedOut) stoppedBecause = watch.output(rest);
    } else {
        result.output = process.readAllStandardOutput();
    }
    result.errorOutput = process.readAllStandardError();

    // The order matters. A process killed by a watch or by the time-out also counts as ended
    // abnormally, so those two causes are tested first. A failed start comes before exit status
    // and exit code, which say nothing about a process that never ran.
    if (!stoppedBecause.isEmpty()) {
        result.stopped = true;
        result.error = stoppedBecause;
    } else if (timedOut) {
        result.error = ConsoleTexts::text("SevenZipTimeOut", "7-Zip did not finish within %1 ms and was stopped.").arg(seam.timeoutMs);
    } else if (process.error() == QProcess::FailedToStart) {
        result.error = ConsoleTexts::text("SevenZipNotStarted", "7-Zip could not be started: %1").arg(process.errorString());
    } else if (process.exitStatus() != QProcess::NormalExit) {
        result.error = ConsoleTexts::text("SevenZipCrashed", "7-Zip ended abnormally.");
    } else if (process.exitCode() != 0) {
        // Any code but 0 fails the run, including 1, which 7-Zip uses for warnings such as a file
        // it could not read.
        result.error = ConsoleTexts::text("SevenZipExitCode", "7-Zip failed with exit code %1.").arg(process.exitCode());
    } else {
        result.ok = true;
    }
    return result;
}

// Works in steps that each leave the target alone until the new archive is complete: private
// folder, packing, permissions, then the move to the final name.
SevenZipResult packFolder(const QString& folder, const QString& archive, QWidget* parent) {
    const QFileInfo target(archive);
    // A fresh folder of the user's alone beside the archive: same file system for the rename,
    // nothing to add to, and the archive (it holds passwords) is never readable by others.
    QString workFolder;
    // Takes the first free name: for "site.pck" it tries ".site.pck.0.tmp", then ".site.pck.1.tmp"
    // and so on. exists() follows links and is false for a dangling one, hence the separate link
    // test.
    for (int n = 0;; ++n) {
        workFolder = target.absoluteDir().filePath(QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(n));
        if (!QFileInfo::exists(workFolder) && !QFileInfo(workFolder).isSymLink()) break;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    SevenZipResult result;
    // mkdir fails if the name was taken in the meantime, so an existing folder is never used. The
    // permissions are set while the folder is still empty; the owner's execute bit is needed to
    // enter it.
    if (!QDir().mkdir(workFolder) || !QFile::setPermissions(workFolder, ownerOnly | QFile::ExeOwner)) {
        QDir().rmdir(workFolder);
        result.error = ConsoleTexts::text("BackupNotWritten", "The backup could not be written to %1.").arg(archive);
        return result;
    }
    const QString temporary = QDir(workFolder).filePath(QStringLiteral("backup.zip"));
    // No shell is involved, so the asterisk reaches 7-Zip as it stands and 7-Zip expands it. The
    // entries are then named from inside the folder, without the folder's own name in front.
    const QString pattern = QDir(folder).absolutePath() + QStringLiteral("/*");
    result = runSevenZip({QStringLiteral("a"), QStringLiteral("-tzip"), temporary, pattern, QStringLiteral("-y")}, parent);
    if (result.ok) {
        // Made private before the move, so the archive appears under its final name with its final
        // permissions. If this fails, an existing archive is not touched.
        const bool madePrivate = QFile::setPermissions(temporary, ownerOnly);
        // QFile::rename does not overwrite, so an existing archive has to be removed first.
        if (madePrivate && QFileInfo::exists(archive) && !QFile::remove(archive))
            result.error = ConsoleTexts::text("BackupNotReplaced", "The file %1 could not be replaced.").arg(archive);
        else if (!madePrivate || !QFile::rename(temporary, archive))
            result.error = ConsoleTexts::text("BackupNotWritten", "The backup could not be written to %1.").arg(archive);
        result.ok = result.error.isEmpty();
    }
    // Runs after success and failure alike and takes any partly written zip with it.
    QDir(workFolder).removeRecursively();
    return result;
}

namespace {

// The type letter of a listed Unix mode ("-rw-r--r--"; 7-Zip writes "0" for no type bits).
EntryType typeOfMode(char letter) {
    switch (letter) {
    case '-':
    case '0':
        return EntryType::File;
    case 'd':
        return EntryType::Folder;
    case 'l':
        return EntryType::Link;
    case 'c':
    case 'b':
        return EntryType::Device;
    case 'p':
        return EntryType::Fifo;
    case 's':
        return EntryType::Socket;
    // A letter not known here must not pass as a plain file; Unknown is refused by typeRefusal.
    default:
        return EntryType::Unknown;
    }
}

// The reason for a type that may not be restored; empty for files and folders. There is no default
// label, so a compiler that warns about switches can point out a new EntryType that was not
// considered here.
QString typeRefusal(EntryType type) {
    switch (type) {
    case EntryType::Link:
        return ConsoleTexts::text("RestoreWhyLink", "a link");
    case EntryType::Device:
        return ConsoleTexts::text("RestoreWhyDevice", "a device");
    case EntryType::Fifo:
        return ConsoleTexts::text("RestoreWhyFifo", "a FIFO");
    case EntryType::Socket:
        return ConsoleTexts::text("RestoreWhySocket", "a socket");
    case EntryType::Unknown:
        return ConsoleTexts::text("RestoreWhyUnknownType", "an unknown kind of file");
    case EntryType::File:
    case EntryType::Folder:
        break;
    }
    return {};
}

// Looks at the name alone, not at the disk. Backslashes count as separators, so "a\..\b" is split
// into "a", ".." and "b" and refused just like "a/../b".
QString nameRefusal(const QString& name) {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty()) return ConsoleTexts::text("RestoreWhyEmptyName", "an empty name");
    // A colon in second place is read as a drive letter, so "C:x" is refused although it has no
    // slash.
    if (path.startsWith(QLatin1Char('/')) || (path.size() > 1 && path[1] == QLatin1Char(':')))
        return ConsoleTexts::text("RestoreWhyAbsolute", "an absolute name");
    // Whole components are compared: "a/../b" is refused, while "a..b" passes.
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return ConsoleTexts::text("RestoreWhyParent", "a name that leads out through \"..\"");
    return {};
}

// The refusal of a name past kMaxRestoreNameBytes, shown by its start.
QString nameTooLong(const QString& start) {
    return entryRefusedMessage(refusal(start + QStringLiteral("..."),
        ConsoleTexts::text("RestoreWhyNameTooLong", "a name longer than %1 bytes").arg(kMaxRestoreNameBytes)));
}

}  // namespace

// Pieces may end anywhere. With "Path = a\nSi" followed by "ze = 5\n", the first line is read in
// place, "Si" waits in m_line, and the next call completes it to "Size = 5".
bool ListingReader::feed(QByteArrayView piece) {
    while (m_refusal.isEmpty() && !piece.isEmpty()) {
        const qsizetype end = piece.indexOf('\n');
        const QByteArrayView part = end < 0 ? piece : piece.first(end);
        piece = end < 0 ? QByteArrayView() : piece.sliced(end + 1);
        // A whole line in the piece is read where it lies: no allocation per line.
        if (end >= 0 && m_line.isEmpty() && !m_skipping && part.size() <= kMaxListingLineBytes) {
            takeLine(part);
            continue;
        }
        if (!m_skipping) {
            // m_line never grows beyond kMaxListingLineBytes, so room is never negative; it is 0
            // when the buffer is exactly full.
            const qsizetype room = kMaxListingLineBytes - m_line.size();
            m_line.append(part.first(std::min(part.size(), room)));
            if (part.size() > room) {
                // Only a name may not be cut: any other key this reader needs is short.
                if (m_inEntries && m_line.startsWith("Path = ")) {
                    // Skips the 7 bytes of "Path = " and shows the next 64. The buffer is full at
                    // this point, so the slice is in range.
                    m_refusal = nameTooLong(QString::fromUtf8(m_line.sliced(7, 64)));
                    break;
                }
                // The start of the line is taken at once and the rest is dropped up to the line
                // feed, even when that comes in a later piece. resize(0) keeps the buffer for the
                // next line.
                m_skipping = true;
                takeLine(m_line);
                m_line.resize(0);
            }
        }
        // An overlong line was already taken above, so only one that fitted is taken here. In both
        // cases the next line starts afresh.
        if (end >= 0) {
            if (!m_skipping) takeLine(m_line);
            m_line.resize(0);
            m_skipping = false;
        }
    }
    return m_refusal.isEmpty();
}

bool ListingReader::finish() {
    if (m_refusal.isEmpty()) {
        // A cut line was taken when it was cut and must not be taken twice.
        if (!m_skipping && !m_line.isEmpty()) takeLine(m_line);
        m_line.resize(0);
        // Entries are otherwise closed by the next "Path", which the last one does not get.
        // Without this its type and conflict would stay at their defaults.
        closeEntry();
    }
    return m_refusal.isEmpty();
}

void ListingReader::takeLine(QByteArrayView line) {
    // Removes a carriage return as well. It also turns "Size = " into "Size =", which is why the
    // key below is tested for a bare " =" at its end.
    line = line.trimmed();
    if (!m_inEntries) {
        // The lines before the dashes describe the archive itself and have a "Path" of their own,
        // which must not become an entry.
        m_inEntries = line.startsWith("----------");
        return;
    }
    // Split at the first " = " only, so "Path = a = b" gives the name "a = b".
    const qsizetype eq = line.indexOf(" = ");
    const QByteArrayView key = eq < 0 ? (line.endsWith(" =") ? line.chopped(2) : line) : line.first(eq);
    const QByteArrayView value = eq < 0 ? QByteArrayView() : line.sliced(eq + 3);
    if (key == "Path") {
        // Closed before the limit is tested, so the last accepted entry is complete even if this
        // line is refused. With a limit of 10000, entry 10000 is taken and entry 10001 refuses the
        // listing.
        closeEntry();
        if (m_entries.size() >= size_t(kMaxRestoreEntries)) {
            m_refusal = ConsoleTexts::text("RestoreTooManyEntries", "The archive holds more than %1 entries; a configuration holds far fewer.")
                            .arg(kMaxRestoreEntries);
            return;
        }
        const QString name = QString::fromUtf8(value);
        // Measured in bytes as listed, not in characters after decoding.
        if (value.size() > kMaxRestoreNameBytes) {
            m_refusal = nameTooLong(name.left(64));
            return;
        }
        // Starts as a plain file of unknown size; the lines that follow fill in the rest.
        m_entries.push_back({name, EntryType::File, -1, value.isValidUtf8()});
    } else if (m_entries.empty()) {
        // A key before the first "Path" belongs to no entry, and back() below needs one.
        return;
    } else if (key == "Folder") {
        // Any value other than "+" or "-" counts as not listed.
        m_folder = value == "+" || value == "-" ? value[0] : 0;
    } else if (key == "Size") {
        bool ok = false;
        const qint64 size = value.toLongLong(&ok);
        // An empty, unreadable or negative size becomes -1, which refusedEntry does not accept for
        // a file.
        m_entries.back().size = ok && size >= 0 ? size : -1;
    } else if (key == "Symbolic Link" || key == "Hard Link") {
        // Once set it stays for this entry, so an empty second link key cannot undo the first.
        m_linkField = m_linkField || !value.isEmpty();
    } else if (key == "Attributes") {
        // The DOS letters, then the Unix mode, e.g. "A -rw-r--r--", " lrwxrwxrwx" or, without
        // type bits, "V 01800000 0rw-------".
        const qsizetype space = value.indexOf(' ');
        // Takes the last field. With letters only, such as "D", lastIndexOf gives -1 and the whole
        // value is taken; its length is not 10, so no mode is recorded. "A -rw-r--r--" gives the
        // letters "A" and the mode letter '-'.
        const QByteArrayView mode = value.sliced(value.lastIndexOf(' ') + 1);
        const QByteArrayView letters = space < 0 ? value : value.first(space);
        m_folderLetter = letters.contains('D');
        // "L": Windows marked the entry as a link (a reparse point), whatever its mode says.
        m_linkLetter = letters.contains('L');
        m_modeLetter = mode.size() == 10 ? mode[0] : 0;
    }
}

// Weighs everything collected for the current entry. Link marks come first, then a special type
// from the mode, then the folder marks; an entry with none of these stays a file. The collected
// values are reset at the end, as they would otherwise colour the next entry.
void ListingReader::closeEntry() {
    if (m_entries.empty())
        return;
    ArchiveEntry& entry = m_entries.back();
    const EntryType modeType = m_modeLetter ? typeOfMode(m_modeLetter) : EntryType::File;
    if (m_linkField || m_linkLetter)
        entry.type = EntryType::Link;
    else if (modeType != EntryType::File && modeType != EntryType::Folder)
        entry.type = modeType;   // a link, device or the like, whatever "Folder" says
    else if (m_folder == '+' || (!m_folder && m_modeLetter == 'd'))
        entry.type = EntryType::Folder;
    // 7-Zip writes data for an entry whose "Folder" is "-", whatever its mode says.
    if (m_folder == '+')
        entry.typeConflict = m_modeLetter == '-';
    else if (m_folder == '-')
        entry.typeConflict = m_modeLetter == 'd' || m_folderLetter;
    m_folder = 0;
    m_modeLetter = 0;
    m_folderLetter = false;
    m_linkLetter = false;
    m_linkField = false;
}

// The reason of a refusal is not passed on; a caller that needs it has to use ListingReader
// itself.
std::vector<ArchiveEntry> parseListing(const QByteArray& listing) {
    ListingReader reader;
    reader.feed(listing);
    reader.finish();
    return reader.entries();
}

QString entryTooLargeReason() {
    return ConsoleTexts::text("RestoreWhyTooLarge", "larger than %1 MiB").arg(kMaxRestoreEntryBytes >> 20);
}

// Expects a size of 0 or more. The single limit is tested first, so a huge size is never added and
// the sum cannot overflow. Four files of 256 MiB reach 1024 MiB and pass; one more byte is
// refused.
QString sizeRefusal(qint64 size, qint64& total) {
    if (size > kMaxRestoreEntryBytes)
        return entryTooLargeReason();
    if ((total += size) > kMaxRestoreTotalBytes)
        return ConsoleTexts::text("RestoreWhyTotalTooLarge", "the entries up to it pass %1 MiB together").arg(kMaxRestoreTotalBytes >> 20);
    return {};
}

QString notUtf8Refusal() { return ConsoleTexts::text("RestoreWhyNotUtf8", "a name that is not valid UTF-8"); }

QString notAsListedReason() {
    return ConsoleTexts::text("RestoreWhyNotAsListed", "its unpacked data do not match the listing");
}

QString refusal(const QString& name, const QString& reason) {
    // Both values go into one arg() call, so a name that itself contains "%2" is not filled in
    // again.
    return QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("\"\"") : name, reason);
}

QString refusedEntry(const std::vector<ArchiveEntry>& entries) {
    qint64 total = 0;
    for (const ArchiveEntry& entry : entries) {
        // The encoding is tested first, because the path of an invalid name is only an
        // approximation of the listed bytes.
        QString reason = entry.utf8Name ? nameRefusal(entry.path) : notUtf8Refusal();
        if (reason.isEmpty()) reason = typeRefusal(entry.type);
        if (reason.isEmpty() && entry.typeConflict)
            reason = ConsoleTexts::text("RestoreWhyFolderMismatch", "listed both as a folder and as a file");
        // A folder's listed size counts too: only 7-Zip's own view decides what it writes.
        if (reason.isEmpty() && entry.size < 0 && entry.type != EntryType::Folder)
            reason = ConsoleTexts::text("RestoreWhyNoSize", "no size listed");
        // A folder without a listed size counts as 0. total runs across the entries, so the order
        // of the listing decides which one passes the limit.
        if (reason.isEmpty()) reason = sizeRefusal(std::max<qint64>(entry.size, 0), total);
        if (!reason.isEmpty()) return refusal(entry.path, reason);
    }
    return {};
}

QString entryRefusedMessage(const QString& entryRefusal) {
    return ConsoleTexts::text("RestoreEntryRefused", "The archive contains an entry that is not allowed: %1").arg(entryRefusal);
}

// Takes the text after the last " : " of an "ERROR:" line and accepts it only if it equals a
// listed path; other error lines are passed over. "ERROR: Data Error : maps/a.png" looks for
// "maps/a.png".
QString failedEntry(const QByteArray& errorOutput, const std::vector<ArchiveEntry>& entries) {
    for (const QByteArray& line : errorOutput.split('\n')) {
        const QByteArray text = line.trimmed();
        const int at = text.lastIndexOf(" : ");
        if (!text.startsWith("ERROR:") || at < 0)
            continue;
        const QString name = QString::fromUtf8(text.mid(at + 3));
        for (const ArchiveEntry& entry : entries) {
            if (entry.path == name)
                return refusal(name, notAsListedReason());
        }
    }
    return {};
}

}  // namespace dud::console::internal
