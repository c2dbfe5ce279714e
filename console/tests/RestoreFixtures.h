#pragma once
// The committed restore archives of console/tests/restore-fixtures/ and a snapshot of a folder
// to compare before and after a restore.

#include <testsupport/TestEnvironment.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>

namespace dud::test {

inline QString restoreFixture(const char* name) {
    return QString::fromStdString(sourceDir()) + QStringLiteral("/console/tests/restore-fixtures/") +
           QLatin1String(name);
}

// Every entry below `folder` with its content ("<dir>" for folders).
inline QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QFile file(info.filePath());
        entries.insert(QDir(folder).relativeFilePath(info.filePath()),
                       info.isDir() ? QByteArray("<dir>") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?"));
    }
    return entries;
}

} // namespace dud::test
