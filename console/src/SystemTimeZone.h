#pragma once
// The time zone as the Windows record the shared system record carries: bias, standard and
// daylight names and the yearly transition rules ("the n-th weekday of a month", 5 the last).

#include <common/WinRecords.h>

#include <QTimeZone>

namespace dud::console::internal {

// The record of `zone` with the transitions it has in `year`; a zone without daylight saving in
// that year gets no transition dates (DaylightDate.wMonth 0).
TIME_ZONE_INFORMATION timeZoneInformation(const QTimeZone& zone, int year);

} // namespace dud::console::internal
