#pragma once
// The snapshot library: one tile's picture or every tile's picture saved as JPEG files in the
// snapshot folder, followed by a message naming the files (or saying why none was saved).
// GUI thread: the calls show their messages modally.

#include <pennisk/PenniskExport.h>

#include <common/SharedPicture.h>

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <string>

class CLangXMLObj;

inline constexpr int kSnapshotTiles = 64;

// One tile. The picture is the caller's own copy (dud::common::copyPicture), never the live
// record; empty when none was drawn or no whole copy was had.
struct stDef_SnapshotOne {
    CLangXMLObj* pLang = nullptr;
    const uint8_t* pTimeZone = nullptr;   // TIME_ZONE_INFORMATION of the caller, or null (UTC)
    int nIndex = 0;
    dud::common::PictureCopy oPicture;
    std::string sCamName;                 // UTF-8, part of the file name
    std::string sPath;                    // target folder; empty: the snapshot folder
};

// Up to 64 tiles, records 0 to nCount - 1 used.
struct stDef_SnapshotAll {
    CLangXMLObj* pLang = nullptr;
    const uint8_t* pTimeZone = nullptr;
    int nCount = 0;
    std::array<dud::common::PictureCopy, kSnapshotTiles> oPicture;   // copies, as above
    std::array<int, kSnapshotTiles> nCamIdx{};
    std::array<std::string, kSnapshotTiles> sCamName;
    std::array<std::string, kSnapshotTiles> sOther;
};

PENNISK_EXPORT void gLib_S_SnapshotOne(stDef_SnapshotOne info);
PENNISK_EXPORT void gLib_S_SnapshotAll(stDef_SnapshotAll info);

namespace dud::pennisk {

// The setting "Snapshot/Folder" of the store "Pennisk"; default the user's pictures folder
// followed by "/DUD".
PENNISK_EXPORT QString snapshotFolder();
PENNISK_EXPORT bool setSnapshotFolder(const QString& folder);

// A file name part made of a recorder's camera name: no separators, control characters or
// leading dots (so never ".."), at most 64 characters; "Camera" when nothing is left.
PENNISK_EXPORT QString safeNamePart(const std::string& name);

struct SnapshotResult {
    QStringList files;      // saved, full paths
    QString error;          // why nothing (or not everything) was saved; empty when all went well
};

// The saving part of the two calls, without the message.
PENNISK_EXPORT SnapshotResult saveOne(const stDef_SnapshotOne& info);
PENNISK_EXPORT SnapshotResult saveAll(const stDef_SnapshotAll& info);

} // namespace dud::pennisk
