#include "ConfigRestore.h"

#include "SevenZip.h"

#include "../ConsoleTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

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

// The first entry below `folder` that is neither a plain file nor a folder, as "name (reason)";
// the others are made the user's alone on the way (an archive's modes, 0644 or wider, are not
// kept: the configuration holds passwords). Empty when all are fine.
QString foreignOrShared(const QString& folder) {
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = QDir(folder).relativeFilePath(info.filePath());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            return QStringLiteral("%1 (%2)").arg(name, ConsoleTexts::text("RestoreWhyNotPlain", "not a plain file or folder"));
        const QFile::Permissions mode = info.isDir() ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     : QFile::ReadOwner | QFile::WriteOwner;
        if (!QFile::setPermissions(info.filePath(), mode))
            return QStringLiteral("%1 (%2)").arg(name, ConsoleTexts::text("RestoreWhyNotPrivate", "its access could not be limited to this user"));
    }
    return {};
}

RestoreStage failed(const QString& staged, const QString& error) {
    if (!staged.isEmpty()) QDir(staged).removeRecursively();
    return {QString(), error};
}

}  // namespace

RestoreStage stageRestore(const QString& archive, const QString& configFolder, QWidget* parent) {
    const SevenZipResult listed = runSevenZip({QStringLiteral("l"), QStringLiteral("-slt"), archive}, parent);
    if (!listed.ok) return failed({}, ConsoleTexts::text("RestoreUnreadable", "The archive could not be read: %1").arg(listed.error));
    const QString refused = refusedEntry(parseListing(listed.output));
    if (!refused.isEmpty())
        return failed({}, ConsoleTexts::text("RestoreEntryRefused", "The archive contains an entry that is not allowed: %1").arg(refused));

    const QString staged = freshSibling(configFolder, QStringLiteral("restore"));
    // The new folder is the user's alone from the start, as the configuration folder is.
    if (!QDir().mkpath(staged) ||
        !QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return failed({}, ConsoleTexts::text("RestoreFolderNotMade", "The folder %1 could not be made.").arg(staged));
    const SevenZipResult unpacked = runSevenZip(
        {QStringLiteral("x"), archive, QStringLiteral("-o") + staged, QStringLiteral("-y")}, parent);
    if (!unpacked.ok) return failed(staged, ConsoleTexts::text("RestoreNotUnpacked", "The archive could not be unpacked: %1").arg(unpacked.error));

    const QString foreign = foreignOrShared(staged);
    if (!foreign.isEmpty())
        return failed(staged, ConsoleTexts::text("RestoreEntryRefused", "The archive contains an entry that is not allowed: %1").arg(foreign));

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
    if (hadOld) QDir(old).removeRecursively();
    return {};
}

void discardStage(const QString& stagedFolder) {
    if (!stagedFolder.isEmpty()) QDir(stagedFolder).removeRecursively();
}

}  // namespace dud::console::internal
