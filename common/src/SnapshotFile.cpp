#include <common/SnapshotFile.h>

#include <common/CSFunc.h>
#include <platform/SettingsStore.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>


namespace dud::common {
namespace {

const QString kGroup = QStringLiteral("Snapshot");
const QString kFolderKey = QStringLiteral("Folder");
constexpr int kMaxNamePart = 64;

// The YV12 bytes of the copy, or 0 when it is not a YV12 picture of even size whose pixels it holds.
size_t pictureBytes(const PictureCopy& p) {
    const BITMAPINFOHEADER& h = p.header;
    if (p.empty() || h.biCompression != FOURCC_YV12 || h.biWidth % 2 || h.biHeight % 2)
        return 0;
    const int64_t bytes = fittingPictureBytes(h, p.pixels.size());
    return bytes > 0 && size_t(bytes) == p.pixels.size() ? size_t(bytes) : 0;
}

QString timeStamp(uint64_t frameTime, const TIME_ZONE_INFORMATION* zone) {
    SYSTEMTIME t;
    CSFunc::s_S_ChangeTimeType(frameTime, t, zone);
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d-%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                             t.wSecond, t.wMilliseconds);
}

} // namespace

QString snapshotFolder(const QString& store, const QString& subfolder) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QString fallback = pictures.isEmpty() ? QDir::homePath() : pictures;
    if (!subfolder.isEmpty())
        fallback += QLatin1Char('/') + subfolder;
    const dud::platform::SettingsStore settings(store);
    const QString folder = settings.value(kGroup, kFolderKey, fallback).toString();
    return folder.isEmpty() ? fallback : folder;
}

bool setSnapshotFolder(const QString& store, const QString& folder) {
    dud::platform::SettingsStore settings(store);
    return settings.setValue(kGroup, kFolderKey, folder);
}

QString safeNamePart(const std::string& name) {
    QString out;
    for (const QChar c : QString::fromStdString(name)) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            out += c;
        else if (c == QLatin1Char(' '))
            out += QLatin1Char('_');
        // separators, control characters and the rest are dropped
    }
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    out.truncate(kMaxNamePart);
    return out.isEmpty() ? QStringLiteral("Camera") : out;
}

QString saveSnapshot(const QString& folder, const QString& namePart, const PictureCopy& picture,
                     const TIME_ZONE_INFORMATION* zone, SnapshotError& error) {
    error = SnapshotError::None;
    if (pictureBytes(picture) == 0) {
        error = SnapshotError::NoPicture;
        return {};
    }
    QDir dir(folder);
    if (folder.isEmpty() || !dir.mkpath(QStringLiteral(".")) || !QFileInfo(dir.absolutePath()).isWritable()) {
        error = SnapshotError::NoFolder;
        return {};
    }
    const QString base = safeNamePart(namePart.toStdString()) + QLatin1Char('_') + timeStamp(picture.frameTime, zone);
    QString path = dir.absoluteFilePath(base + QStringLiteral(".jpg"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.absoluteFilePath(base + QString::asprintf("_%d.jpg", n));
    CSFunc::s_S_SaveImg(path.toStdString(), picture.header, picture.pixels.data());
    if (!QFileInfo::exists(path)) {
        error = SnapshotError::Failed;
        return {};
    }
    return path;
}

QString snapshotErrorText(SnapshotError error, const QString& folder, const SnapshotTexts& texts) {
    switch (error) {
    case SnapshotError::None: return {};
    case SnapshotError::NoPicture: return texts("SnapshotNoPicture", "There is no picture to save yet.");
    case SnapshotError::NoFolder:
        return texts("SnapshotNoFolder", "The snapshot folder %1 cannot be written.").arg(folder);
    case SnapshotError::Failed: break;
    }
    return texts("SnapshotFailed", "The snapshot could not be saved.");
}

QString snapshotReport(const QStringList& files, const QString& error, const SnapshotTexts& texts) {
    QString message;
    if (!files.isEmpty())
        message = texts("SnapshotSaved", "Snapshot saved:") + QLatin1Char('\n') + files.join('\n');
    if (!error.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral("\n\n")) + error;
    return message;
}

} // namespace dud::common
