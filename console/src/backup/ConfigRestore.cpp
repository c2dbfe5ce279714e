#include "ConfigRestore.h"

#include "SevenZip.h"

#include "../ConsoleTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <pugixml.hpp>

#include <filesystem>
#include <functional>

namespace dud::console::internal {

using dud::console::ConsoleTexts;
namespace {

// A name beside `folder` that does not exist yet.
QString freshSibling(const QString& folder, const QString& kind) {
    const QFileInfo info(QDir(folder).absolutePath());
    for (int n = 0;; ++n) {
        const QString candidate =
            info.absoluteDir().filePath(QStringLiteral(".%1.%2-%3").arg(info.fileName(), kind).arg(n));
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

namespace fs = std::filesystem;

// A name as the operator reads it; bytes that are not UTF-8 show as replacement characters.
QString shown(const fs::path& name) {
    return QString::fromUtf8(QByteArray::fromStdString(name.native()));
}

// Removes `folder` and everything below it, names of any bytes included (Qt's file names are
// UTF-8 only). Folders are opened up first: an archive may have left one the user may not write.
void removeTree(const QString& folder) {
    if (folder.isEmpty())
        return;
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code error;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        error.clear();
    }
    fs::remove_all(root, error);
}

// The path 7-Zip unpacks a listed name to: "./a//b" lands as "a/b".
QString landedPath(const QString& listed) {
    QStringList parts = listed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts.join(QLatin1Char('/'));
}

// The listed size of every file by the path it lands at; of a name listed twice the last entry
// lands, as 7-Zip overwrites the first.
QHash<QString, qint64> listedFileSizes(const std::vector<ArchiveEntry>& entries) {
    QHash<QString, qint64> sizes;
    for (const ArchiveEntry& entry : entries) {
        if (entry.type == EntryType::File)
            sizes.insert(landedPath(entry.path), entry.size);
    }
    return sizes;
}

// The first entry below `folder` that is not allowed, as "name (reason)": neither a plain file
// nor a folder, a name that is not UTF-8, sizes past the limits on what was really unpacked, or
// a file the listing does not hold at the size unpacked (7-Zip unpacks an entry written with a
// data descriptor to whatever its data hold). The others are made the user's alone on the way
// (an archive's modes, 0644 or wider, are not kept: the configuration holds passwords). Empty
// when all are fine.
QString foreignOrShared(const QString& folder, const QHash<QString, qint64>& listed) {
    const fs::path root(QFile::encodeName(folder).toStdString());
    std::error_code error;
    qint64 total = 0;
    fs::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end; it.increment(error)) {
        const QString name = shown(it->path().lexically_relative(root));
        if (!QByteArray::fromStdString(it->path().filename().native()).isValidUtf8())
            return refusal(name, notUtf8Refusal());
        const fs::file_status status = it->symlink_status(error);
        const bool folderEntry = status.type() == fs::file_type::directory;
        if (error || !(folderEntry || status.type() == fs::file_type::regular))
            return refusal(name, ConsoleTexts::text("RestoreWhyNotPlain", "not a plain file or folder"));
        if (!folderEntry) {
            const qint64 size = qint64(it->file_size(error));
            const QString tooLarge = error ? QString() : sizeRefusal(size, total);
            if (!tooLarge.isEmpty())
                return refusal(name, tooLarge);
            const auto listedSize = listed.constFind(name);
            if (error || listedSize == listed.constEnd())
                return refusal(name, notAsListedReason());
            if (size != *listedSize)
                return refusal(name, ConsoleTexts::text("RestoreWhySizeNotAsListed", "unpacked to %1 bytes, listed as %2")
                                         .arg(size)
                                         .arg(*listedSize));
        }
        fs::permissions(it->path(), folderEntry ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, error);
        if (error)
            return refusal(name, ConsoleTexts::text("RestoreWhyNotPrivate", "its access could not be limited to this user"));
    }
    // A folder that could not be read is not known to be private.
    if (error)
        return refusal(shown(root.filename()), ConsoleTexts::text("RestoreWhyNotPrivate", "its access could not be limited to this user"));
    return {};
}

// The first plain file below `root` for which `check` (given its size) gives a reason, as
// "name (reason)"; empty when there is none. Read while 7-Zip works, so entries that change
// under the walk are passed over.
QString firstRefusedFile(const fs::path& root, const std::function<QString(qint64)>& check) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (it->symlink_status(statError).type() != fs::file_type::regular)
            continue;
        const qint64 size = qint64(it->file_size(statError));
        const QString reason = statError ? QString() : check(size);
        if (!reason.isEmpty())
            return refusal(shown(it->path().lexically_relative(root)), reason);
    }
    return {};
}

RestoreStage failed(const QString& staged, const QString& error) {
    removeTree(staged);
    return {QString(), error};
}

}  // namespace

RestoreStage stageRestore(const QString& archive, const QString& configFolder, QWidget* parent) {
    const QString format = QString::fromLatin1(kRestoreFormat);
    // Read as it comes: an archive of a million entries is refused at the first one too many.
    ListingReader listing;
    SevenZipWatch listWatch;
    listWatch.output = [&](const QByteArray& piece) { return listing.feed(piece) ? QString() : listing.refusal(); };
    const SevenZipResult listed = runSevenZip({QStringLiteral("l"), QStringLiteral("-slt"), format, archive}, parent, listWatch);
    if (listed.stopped) return failed({}, listed.error);
    if (!listed.ok) return failed({}, ConsoleTexts::text("RestoreUnreadable", "The archive could not be read: %1").arg(listed.error));
    if (!listing.finish()) return failed({}, listing.refusal());
    const std::vector<ArchiveEntry>& entries = listing.entries();
    const QString refused = refusedEntry(entries);
    if (!refused.isEmpty()) return failed({}, entryRefusedMessage(refused));

    const QString staged = freshSibling(configFolder, QStringLiteral("restore"));
    // The new folder is the user's alone from the start, as the configuration folder is.
    if (!QDir().mkpath(staged) ||
        !QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return failed(staged, ConsoleTexts::text("RestoreFolderNotMade", "The folder %1 could not be made.").arg(staged));
    // The limits hold on what 7-Zip writes, whatever the listing said: no file grows past the
    // entry limit, and the run ends at the first poll that finds the files past the total.
    const fs::path stagedPath(QFile::encodeName(staged).toStdString());
    SevenZipWatch unpackWatch;
    unpackWatch.fileSizeLimit = kMaxRestoreEntryBytes;
    unpackWatch.poll = [&] {
        qint64 total = 0;
        const QString entry = firstRefusedFile(stagedPath, [&](qint64 size) { return sizeRefusal(size, total); });
        return entry.isEmpty() ? QString() : entryRefusedMessage(entry);
    };
    const SevenZipResult unpacked = runSevenZip(
        {QStringLiteral("x"), format, archive, QStringLiteral("-o") + staged, QStringLiteral("-y")}, parent, unpackWatch);
    if (unpacked.stopped) return failed(staged, unpacked.error);
    if (!unpacked.ok) {
        QString entry = failedEntry(unpacked.errorOutput, entries);
        // A file 7-Zip could not write past the limit stops at exactly the limit.
        if (entry.isEmpty()) {
            entry = firstRefusedFile(stagedPath, [](qint64 size) {
                return size >= kMaxRestoreEntryBytes ? entryTooLargeReason() : QString();
            });
        }
        if (!entry.isEmpty()) return failed(staged, entryRefusedMessage(entry));
        return failed(staged, ConsoleTexts::text("RestoreNotUnpacked", "The archive could not be unpacked: %1").arg(unpacked.error));
    }

    const QString foreign = foreignOrShared(staged, listedFileSizes(entries));
    if (!foreign.isEmpty())
        return failed(staged, entryRefusedMessage(foreign));

    pugi::xml_document doc;
    const QString systemXml = QDir(staged).filePath(QStringLiteral("system.xml"));
    if (!QFileInfo(systemXml).isFile())
        return failed(staged, ConsoleTexts::text("RestoreNoSystemXml", "The archive has no system.xml."));
    if (!doc.load_file(QFile::encodeName(systemXml).constData()) ||
        std::string(doc.document_element().name()) != "root")
        return failed(staged, ConsoleTexts::text("RestoreBadSystemXml", "The system.xml of the archive is not a valid configuration."));
    return {staged, QString()};
}

QString swapInStage(const QString& configFolder, const QString& stagedFolder) {
    const QString current = QDir(configFolder).absolutePath();
    const QString old = freshSibling(current, QStringLiteral("old"));
    const bool hadOld = QFileInfo::exists(current);
    if (hadOld && !QDir().rename(current, old)) {
        discardStage(stagedFolder);
        return ConsoleTexts::text("RestoreNotMovedAside", "The configuration folder %1 could not be moved aside.").arg(current);
    }
    if (!QDir().rename(stagedFolder, current)) {
        if (hadOld) QDir().rename(old, current);
        discardStage(stagedFolder);
        return ConsoleTexts::text("RestoreNotMovedIn", "The restored configuration could not be moved into %1.").arg(current);
    }
    if (hadOld) removeTree(old);
    return {};
}

void discardStage(const QString& stagedFolder) {
    removeTree(stagedFolder);
}

}  // namespace dud::console::internal
