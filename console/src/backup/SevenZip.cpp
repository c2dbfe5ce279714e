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

#include <memory>

namespace dud::console::internal {

using dud::console::ConsoleTexts;

QString findSevenZip(const QString& programFolder) {
    const QDir bundled(QDir(programFolder).filePath(QStringLiteral("7z")));
    for (const char* name : {"7z", "7zz"}) {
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
    static SevenZipSeam seam{findSevenZip(QString::fromStdString(dud::platform::programFolder())), 60000};
    return seam;
}

SevenZipResult runSevenZip(const QStringList& arguments, QWidget* parent) {
    SevenZipResult result;
    const SevenZipSeam& seam = sevenZipSeam();
    if (seam.program.isEmpty() || !QFileInfo(seam.program).isExecutable()) {
        result.error = ConsoleTexts::text("SevenZipNotFound", "The 7-Zip program was not found.");
        return result;
    }

    QProcess process;
    process.setProgram(seam.program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());

    std::unique_ptr<QProgressDialog> wait;
    if (parent) {
        wait = std::make_unique<QProgressDialog>(ConsoleTexts::text("PleaseWait", "Please wait..."), QString(), 0, 0, parent);
        wait->setWindowModality(Qt::WindowModal);
        wait->setMinimumDuration(0);
        wait->setObjectName(QStringLiteral("SevenZipWait"));
        wait->setCancelButton(nullptr);
        wait->show();
    }

    QEventLoop loop;
    bool timedOut = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        process.kill();
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });

    process.start();
    watchdog.start(seam.timeoutMs);
    // Events only from here on: the process may already have failed to start.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watchdog.stop();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.output = process.readAllStandardOutput();
    result.errorOutput = process.readAllStandardError();

    if (timedOut) {
        result.error = ConsoleTexts::text("SevenZipTimeOut", "7-Zip did not finish within %1 ms and was stopped.").arg(seam.timeoutMs);
    } else if (process.error() == QProcess::FailedToStart) {
        result.error = ConsoleTexts::text("SevenZipNotStarted", "7-Zip could not be started: %1").arg(process.errorString());
    } else if (process.exitStatus() != QProcess::NormalExit) {
        result.error = ConsoleTexts::text("SevenZipCrashed", "7-Zip ended abnormally.");
    } else if (process.exitCode() != 0) {
        result.error = ConsoleTexts::text("SevenZipExitCode", "7-Zip failed with exit code %1.").arg(process.exitCode());
    } else {
        result.ok = true;
    }
    return result;
}

SevenZipResult packFolder(const QString& folder, const QString& archive, QWidget* parent) {
    const QFileInfo target(archive);
    // A fresh folder of the user's alone beside the archive: same file system for the rename,
    // nothing to add to, and the archive (it holds passwords) is never readable by others.
    QString workFolder;
    for (int n = 0;; ++n) {
        workFolder = target.absoluteDir().filePath(QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(n));
        if (!QFileInfo::exists(workFolder) && !QFileInfo(workFolder).isSymLink()) break;
    }
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    SevenZipResult result;
    if (!QDir().mkdir(workFolder) || !QFile::setPermissions(workFolder, ownerOnly | QFile::ExeOwner)) {
        QDir().rmdir(workFolder);
        result.error = ConsoleTexts::text("BackupNotWritten", "The backup could not be written to %1.").arg(archive);
        return result;
    }
    const QString temporary = QDir(workFolder).filePath(QStringLiteral("backup.zip"));
    const QString pattern = QDir(folder).absolutePath() + QStringLiteral("/*");
    result = runSevenZip({QStringLiteral("a"), QStringLiteral("-tzip"), temporary, pattern, QStringLiteral("-y")}, parent);
    if (result.ok) {
        const bool madePrivate = QFile::setPermissions(temporary, ownerOnly);
        if (madePrivate && QFileInfo::exists(archive) && !QFile::remove(archive))
            result.error = ConsoleTexts::text("BackupNotReplaced", "The file %1 could not be replaced.").arg(archive);
        else if (!madePrivate || !QFile::rename(temporary, archive))
            result.error = ConsoleTexts::text("BackupNotWritten", "The backup could not be written to %1.").arg(archive);
        result.ok = result.error.isEmpty();
    }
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
    default:
        return EntryType::Unknown;
    }
}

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

QString nameRefusal(const QString& name) {
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty()) return ConsoleTexts::text("RestoreWhyEmptyName", "an empty name");
    if (path.startsWith(QLatin1Char('/')) || (path.size() > 1 && path[1] == QLatin1Char(':')))
        return ConsoleTexts::text("RestoreWhyAbsolute", "an absolute name");
    if (path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return ConsoleTexts::text("RestoreWhyParent", "a name that leads out through \"..\"");
    return {};
}

}  // namespace

std::vector<ArchiveEntry> parseListing(const QByteArray& listing) {
    std::vector<ArchiveEntry> entries;
    // Entries follow the "----------" line, each a block of "Key = Value" lines.
    const QList<QByteArray> lines = listing.split('\n');
    bool inEntries = false;
    ArchiveEntry* current = nullptr;
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!inEntries) {
            inEntries = line.startsWith("----------");
            continue;
        }
        const int eq = line.indexOf(" = ");
        const QByteArray key = eq < 0 ? (line.endsWith(" =") ? line.chopped(2) : line) : line.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 3);
        if (key == "Path") {
            entries.push_back({QString::fromUtf8(value), EntryType::File, -1, value.isValidUtf8()});
            current = &entries.back();
        } else if (!current) {
            continue;
        } else if (key == "Folder") {
            if (value == "+" && current->type == EntryType::File) current->type = EntryType::Folder;
        } else if (key == "Size") {
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            current->size = ok && size >= 0 ? size : -1;
        } else if (key == "Symbolic Link" || key == "Hard Link") {
            if (!value.isEmpty()) current->type = EntryType::Link;
        } else if (key == "Attributes") {
            // Unix mode after the DOS letters, e.g. "A -rw-r--r--", "lrwxrwxrwx" or, without type
            // bits, "V 01800000 0rw-------".
            const int space = value.lastIndexOf(' ');
            const QByteArray mode = space < 0 ? value : value.mid(space + 1);
            if (mode.size() == 10) {
                const EntryType type = typeOfMode(mode[0]);
                // A listed link stays a link whatever its mode says.
                if (current->type != EntryType::Link && !(type == EntryType::File && current->type == EntryType::Folder))
                    current->type = type;
            }
        }
    }
    return entries;
}

QString sizeRefusal(qint64 size, qint64& total) {
    if (size > kMaxRestoreEntryBytes)
        return ConsoleTexts::text("RestoreWhyTooLarge", "larger than %1 MiB").arg(kMaxRestoreEntryBytes >> 20);
    if ((total += size) > kMaxRestoreTotalBytes)
        return ConsoleTexts::text("RestoreWhyTotalTooLarge", "the entries up to it pass %1 MiB together").arg(kMaxRestoreTotalBytes >> 20);
    return {};
}

QString notUtf8Refusal() { return ConsoleTexts::text("RestoreWhyNotUtf8", "a name that is not valid UTF-8"); }

QString refusal(const QString& name, const QString& reason) {
    return QStringLiteral("%1 (%2)").arg(name.isEmpty() ? QStringLiteral("\"\"") : name, reason);
}

QString refusedEntry(const std::vector<ArchiveEntry>& entries) {
    qint64 total = 0;
    for (const ArchiveEntry& entry : entries) {
        QString reason = entry.utf8Name ? nameRefusal(entry.path) : notUtf8Refusal();
        if (reason.isEmpty()) reason = typeRefusal(entry.type);
        if (reason.isEmpty() && entry.type == EntryType::File)
            reason = entry.size < 0 ? ConsoleTexts::text("RestoreWhyNoSize", "no size listed") : sizeRefusal(entry.size, total);
        if (!reason.isEmpty()) return refusal(entry.path, reason);
    }
    return {};
}

QString failedEntry(const QByteArray& errorOutput, const std::vector<ArchiveEntry>& entries) {
    for (const QByteArray& line : errorOutput.split('\n')) {
        const QByteArray text = line.trimmed();
        const int at = text.lastIndexOf(" : ");
        if (!text.startsWith("ERROR:") || at < 0)
            continue;
        const QString name = QString::fromUtf8(text.mid(at + 3));
        for (const ArchiveEntry& entry : entries) {
            if (entry.path == name)
                return refusal(name, ConsoleTexts::text("RestoreWhyNotAsListed", "its unpacked data do not match the listing"));
        }
    }
    return {};
}

}  // namespace dud::console::internal
