#include <pennisk/Pennisk.h>

#include <consoleshared/CLangXMLObj.h>
#include <consoleshared/Prompts.h>

#include <common/SnapshotFile.h>
#include <common/WinRecords.h>

#include <QApplication>

#include <algorithm>
#include <cstring>

namespace dud::pennisk {
namespace {

const QString kStore = QStringLiteral("Pennisk");

QString text(const CLangXMLObj* lang, const char* key, const char* defaultText) {
    std::string out = defaultText;
    if (lang)
        lang->m_F_n_GetLangStr(key, out, defaultText);
    return QString::fromStdString(out);
}

dud::common::SnapshotTexts textsOf(const CLangXMLObj* lang) {
    return [lang](const char* key, const char* defaultText) { return text(lang, key, defaultText); };
}

// Saves one tile's picture (its copy) through the shared save; the path, or empty with `error`
// set to the text for the user.
QString savePicture(const QString& folder, const QString& namePart, const dud::common::PictureCopy& picture,
                    const uint8_t* zoneBytes, const CLangXMLObj* lang, QString& error) {
    TIME_ZONE_INFORMATION zone;
    static_assert(sizeof zone == 172);
    if (zoneBytes)
        std::memcpy(&zone, zoneBytes, sizeof zone);
    dud::common::SnapshotError result = dud::common::SnapshotError::None;
    const QString path = dud::common::saveSnapshot(folder, namePart, picture, zoneBytes ? &zone : nullptr, result);
    error = dud::common::snapshotErrorText(result, folder, textsOf(lang));
    return path;
}

void showResult(const CLangXMLObj* lang, const SnapshotResult& result) {
    dud::consoleshared::Prompts::show(QApplication::activeWindow(), text(lang, "Snapshot", "Snapshot"),
                                      dud::common::snapshotReport(result.files, result.error, textsOf(lang)));
}

} // namespace

QString snapshotFolder() {
    return dud::common::snapshotFolder(kStore, QStringLiteral("DUD"));
}

bool setSnapshotFolder(const QString& folder) {
    return dud::common::setSnapshotFolder(kStore, folder);
}

QString safeNamePart(const std::string& name) {
    return dud::common::safeNamePart(name);
}

SnapshotResult saveOne(const stDef_SnapshotOne& info) {
    SnapshotResult result;
    const QString folder = info.sPath.empty() ? snapshotFolder() : QString::fromStdString(info.sPath);
    const QString name = safeNamePart(info.sCamName.empty() ? "View" + std::to_string(info.nIndex + 1) : info.sCamName);
    const QString path = savePicture(folder, name, info.oPicture, info.pTimeZone, info.pLang, result.error);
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
        const QString path =
            savePicture(folder, safeNamePart(name), info.oPicture[k], info.pTimeZone, info.pLang, error);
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
