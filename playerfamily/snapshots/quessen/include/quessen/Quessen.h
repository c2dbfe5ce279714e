#pragma once
// The player family's snapshot library: the current pictures of play slots saved as JPEG files,
// then one message naming the files (or saying why none was saved). GUI thread: the calls show
// their message modally.
//
// Where and how: the folder is the setting "Snapshot/Folder" of the store "Quessen"
// ($XDG_CONFIG_HOME/DUD/Quessen.ini), by default the user's pictures folder (made when
// missing). A file is named after its slot and its picture's local time, from numbers only:
// "Slot<nn>_<yyyymmdd-hhmmss-mmm>.jpg" for play slot nn (counted from 1) and
// "Camera<nn>_..." for a live camera; a name already taken gets "_2", "_3" ... rather than
// being replaced. Times are local to the zone the caller passes (UTC when null). The pictures
// are the decoded ones in the shared picture records, written through the shared JPEG save.

#include <quessen/QuessenExport.h>

#include <common/WinRecords.h>

#include <QString>
#include <QStringList>

namespace MyLib {
class CEnvObj;
}

// One picture: `value` 10000 or more names play slot value - 10000; a smaller value names the
// live camera of that number.
QUESSEN_EXPORT void gLib_S_SnapshotOne(MyLib::CEnvObj* env, int value, const TIME_ZONE_INFORMATION* zone);
// Every play slot in use (the system record's play count) that has a picture; `reserved` is 0.
QUESSEN_EXPORT void gLib_S_SnapshotAll(MyLib::CEnvObj* env, int reserved, const TIME_ZONE_INFORMATION* zone);

namespace dud::quessen {

inline constexpr int kPlaySlotBase = 10000;

QUESSEN_EXPORT QString snapshotFolder();
QUESSEN_EXPORT bool setSnapshotFolder(const QString& folder);

struct SnapshotResult {
    QStringList files;      // saved, full paths
    QString error;          // why nothing (or not everything) was saved; empty when all went well
};

// The saving part of the two calls, without the message.
QUESSEN_EXPORT SnapshotResult saveOne(MyLib::CEnvObj* env, int value, const TIME_ZONE_INFORMATION* zone);
QUESSEN_EXPORT SnapshotResult saveAll(MyLib::CEnvObj* env, const TIME_ZONE_INFORMATION* zone);

} // namespace dud::quessen
