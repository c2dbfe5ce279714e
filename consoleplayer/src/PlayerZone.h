#pragma once
// The player's time zone: the record the player wrote into the shared system record, and the
// conversions between its local times and UTC milliseconds.

#include <common/WinRecords.h>

#include <QDateTime>

#include <cstdint>

namespace dud::consoleplayer::internal {

// The zone of the system record (UTC when the record is not there).
TIME_ZONE_INFORMATION playerZone();
// Writes the machine's current zone into the record's player zone.
void writePlayerZone();
// `ms` (UTC) as the zone's local wall time, in a QDateTime of spec UTC so no machine zone applies.
QDateTime localWallTime(uint64_t ms);
// A wall time as above back to UTC ms; in a repeated hour the later instant with `preferLater`.
uint64_t utcFromWallTime(const QDateTime& wall, bool preferLater);
// "%04d/%02d/%02d %02d:%02d:%02d" of `ms` in the player's zone.
QString formatPlayTime(uint64_t ms);

} // namespace dud::consoleplayer::internal
