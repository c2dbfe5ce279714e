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
    // A fresh name beside the archive: same file system for the rename, nothing to add to.
    QString temporary;
    for (int n = 0;; ++n) {
        temporary = target.absoluteDir().filePath(
            QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(n));
        if (!QFileInfo::exists(temporary)) break;
    }
    const QString pattern = QDir(folder).absolutePath() + QStringLiteral("/*");
    SevenZipResult result = runSevenZip(
        {QStringLiteral("a"), QStringLiteral("-tzip"), temporary, pattern, QStringLiteral("-y")}, parent);
    if (result.ok) {
        if (QFileInfo::exists(archive) && !QFile::remove(archive)) {
            result.ok = false;
            result.error = ConsoleTexts::text("BackupNotReplaced", "The file %1 could not be replaced.").arg(archive);
        } else if (!QFile::rename(temporary, archive)) {
            result.ok = false;
            result.error = ConsoleTexts::text("BackupNotWritten", "The backup could not be written to %1.").arg(archive);
        }
    }
    if (!result.ok) QFile::remove(temporary);
    return result;
}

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
        const QByteArray key = eq < 0 ? line : line.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 3);
        if (key == "Path") {
            entries.push_back({QString::fromUtf8(value), false, false});
            current = &entries.back();
        } else if (!current) {
            continue;
        } else if (key == "Folder") {
            current->folder = value == "+";
        } else if (key == "Symbolic Link" || key == "Hard Link") {
            if (!value.isEmpty()) current->link = true;
        } else if (key == "Attributes") {
            // Unix mode after the DOS letters, e.g. "A -rw-r--r--" or "lrwxrwxrwx".
            const int space = value.lastIndexOf(' ');
            const QByteArray mode = space < 0 ? value : value.mid(space + 1);
            if (mode.size() == 10 && mode[0] != '-' && mode[0] != 'd') current->link = true;
            if (mode.size() == 10 && mode[0] == 'd') current->folder = true;
        }
    }
    return entries;
}

QString refusedEntry(const std::vector<ArchiveEntry>& entries) {
    for (const ArchiveEntry& entry : entries) {
        QString path = entry.path;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool absolute = path.startsWith(QLatin1Char('/')) ||
                              (path.size() > 1 && path[1] == QLatin1Char(':'));
        const bool parent = path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
        if (path.isEmpty() || absolute || parent || entry.link) return entry.path.isEmpty() ? QStringLiteral("(empty name)") : entry.path;
    }
    return {};
}

}  // namespace dud::console::internal
