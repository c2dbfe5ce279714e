#pragma once
// The time zone as the Windows record the shared system records carry: bias, standard and
// daylight names and the yearly transition rules ("the n-th weekday of a month", 5 the last).
// One rule for the console, the console player and the standalone player.

#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <QTimeZone>

namespace dud::common {

// The record of `zone` with the transitions it has in `year`. As on Windows, "daylight" is the
// period with the larger offset, whichever of the two the zone's own data calls daylight saving
// (Europe/Dublin calls its winter so): the bias is that of the smaller offset. A zone without
// two offsets in that year gets no transition dates (DaylightDate.wMonth 0).
TUNDREL_EXPORT TIME_ZONE_INFORMATION timeZoneInformation(const QTimeZone& zone, int year);

} // namespace dud::common
