#include <pennisk/Pennisk.h>

#include <consoleshared/CLangXMLObj.h>
#include <consoleshared/Prompts.h>

#include <common/CSFunc.h>
#include <common/WinRecords.h>
#include <platform/SettingsStore.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>
#include <vector>

namespace dud::pennisk {
namespace {

const QString kStore = QStringLiteral("Pennisk");
const QString kGroup = QStringLiteral("Snapshot");
const QString kFolderKey = QStringLiteral("Folder");
constexpr int kMaxNamePart = 64;

QString text(const CLangXMLObj* lang, const char* key, const char* defaultText) {
    std::string out = defaultText;
    if (lang)
        lang->m_F_n_GetLangStr(key, out, defaultText);
    return QString::fromStdString(out);
}

// The YV12 bytes a picture header asks for, or 0 when the header is not a YV12 picture that fits.
int pictureBytes(const CShmDecVideo::st_VideoDecInfo* picture, int capacity) {
    if (!picture)
        return 0;
    const BITMAPINFOHEADER& h = picture->stBmpInfo;
    const int64_t w = h.biWidth, ht = h.biHeight;
    if (h.biCompression != CShmDecVideo::vs_nFourccYV12 || w <= 0 || ht <= 0 || w % 2 || ht % 2)
        return 0;
    const int64_t bytes = w * ht * 3 / 2;
    return bytes <= capacity ? static_cast<int>(bytes) : 0;
}

QString timeStamp(uint64_t frameTime, const uint8_t* zoneBytes) {
    TIME_ZONE_INFORMATION zone;
    const TIME_ZONE_INFORMATION* pZone = nullptr;
    if (zoneBytes) {
        static_assert(sizeof zone == 172);
        std::memcpy(&zone, zoneBytes, sizeof zone);
        pZone = &zone;
    }
    SYSTEMTIME t;
    CSFunc::s_S_ChangeTimeType(frameTime, t, pZone);
    return QString::asprintf("%04d%02d%02d-%02d%02d%02d-%03d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                             t.wSecond, t.wMilliseconds);
}

// Saves one picture as "<name>_<time>.jpg" in `folder` (made when missing); the path, or empty
// with `error` set.
QString savePicture(const QString& folder, const QString& namePart, const CShmDecVideo::st_VideoDecInfo* picture,
                    int capacity, const uint8_t* zone, const CLangXMLObj* lang, QString& error) {
    const int bytes = pictureBytes(picture, capacity);
    if (bytes == 0 || picture->nFrameTime == 0) {
        error = text(lang, "SnapshotNoPicture", "There is no picture to save yet.");
        return {};
    }
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")) || !QFileInfo(dir.absolutePath()).isWritable()) {
        error = text(lang, "SnapshotNoFolder", "The snapshot folder %1 cannot be written.").arg(folder);
        return {};
    }
    const QString base = namePart + QLatin1Char('_') + timeStamp(picture->nFrameTime, zone);
    QString path = dir.absoluteFilePath(base + QStringLiteral(".jpg"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.absoluteFilePath(base + QString::asprintf("_%d.jpg", n));
    // The name part has no separators, so the file lies in the folder itself.
    if (QFileInfo(path).absoluteDir() != QDir(dir.absolutePath())) {
        error = text(lang, "SnapshotFailed", "The snapshot could not be saved.");
        return {};
    }
    // Copied out first: the decoder may write the next picture meanwhile.
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    std::memcpy(pixels.data(), reinterpret_cast<const uint8_t*>(picture) + sizeof *picture, pixels.size());
    CSFunc::s_S_SaveImg(path.toStdString(), picture->stBmpInfo, pixels.data());
    if (!QFileInfo::exists(path)) {
        error = text(lang, "SnapshotFailed", "The snapshot could not be saved.");
        return {};
    }
    return path;
}

void showResult(const CLangXMLObj* lang, const SnapshotResult& result) {
    QString message;
    if (!result.files.isEmpty())
        message = text(lang, "SnapshotSaved", "Snapshot saved:") + QLatin1Char('\n') + result.files.join('\n');
    if (!result.error.isEmpty())
        message += (message.isEmpty() ? QString() : QStringLiteral("\n\n")) + result.error;
    dud::consoleshared::Prompts::show(QApplication::activeWindow(), text(lang, "Snapshot", "Snapshot"), message);
}

} // namespace

QString snapshotFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString fallback = (pictures.isEmpty() ? QDir::homePath() : pictures) + QStringLiteral("/DUD");
    dud::platform::SettingsStore store(kStore);
    const QString folder = store.value(kGroup, kFolderKey, fallback).toString();
    return folder.isEmpty() ? fallback : folder;
}

bool setSnapshotFolder(const QString& folder) {
    dud::platform::SettingsStore store(kStore);
    return store.setValue(kGroup, kFolderKey, folder);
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

SnapshotResult saveOne(const stDef_SnapshotOne& info) {
    SnapshotResult result;
    const QString folder = info.sPath.empty() ? snapshotFolder() : QString::fromStdString(info.sPath);
    const QString name = safeNamePart(info.sCamName.empty() ? "View" + std::to_string(info.nIndex + 1) : info.sCamName);
    const QString path = savePicture(folder, name, info.pPicture, info.nPixelBytes, info.pTimeZone, info.pLang,
                                     result.error);
    if (!path.isEmpty())
        result.files << path;
    return result;
}

SnapshotResult saveAll(const stDef_SnapshotAll& info) {
    SnapshotResult result;
    const QString folder = snapshotFolder();
    const int count = std::clamp(info.nCount, 0, kSnapshotTiles);
    for (int i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        const std::string name =
            info.sCamName[k].empty() ? "Camera" + std::to_string(info.nCamIdx[k] + 1) : info.sCamName[k];
        QString error;
        const QString path = savePicture(folder, safeNamePart(name), info.pPicture[k], info.nPixelBytes[k],
                                         info.pTimeZone, info.pLang, error);
        if (!path.isEmpty())
            result.files << path;
        else if (result.error.isEmpty())
            result.error = error;
    }
    if (count == 0)
        result.error = text(info.pLang, "SnapshotNoPicture", "There is no picture to save yet.");
    return result;
}

} // namespace dud::pennisk

void gLib_S_SnapshotOne(stDef_SnapshotOne info) {
    dud::pennisk::showResult(info.pLang, dud::pennisk::saveOne(info));
}

void gLib_S_SnapshotAll(stDef_SnapshotAll info) {
    dud::pennisk::showResult(info.pLang, dud::pennisk::saveAll(info));
}
