/*
 * Converts between UTC milliseconds and the wall time of the zone kept in the shared system
 * record. The conversions fetch the zone afresh on each call, so a zone written by writePlayerZone
 * takes effect at the next conversion.
 */
#include "PlayerZone.h"

#include <consoleshared/CEnvObj.h>
#include <consoleshared/CShareMemSystem.h>

#include <common/CSFunc.h>
#include <common/TimeZoneRecord.h>

#include <QTimeZone>

#include <cstring>

namespace dud::consoleplayer::internal {

TIME_ZONE_INFORMATION playerZone() {
    TIME_ZONE_INFORMATION zone{};
    // Without a record the zeroed zone stays: no bias and no daylight rule, which is UTC.
    if (const nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(false)) {
        static_assert(sizeof zone == sizeof sys->byTimeZonePlayer);
        std::memcpy(&zone, sys->byTimeZonePlayer, sizeof zone);
    }
    return zone;
}

void writePlayerZone() {
    nsDUD::stDef_SYS_INFO* sys = CAppEnv::s_objEnv.m_F_p_GetShmSystem(true);
    if (!sys)
        return;
    // The zone is described for one year, the current one.
    const TIME_ZONE_INFORMATION zone = dud::common::timeZoneInformation(
        QTimeZone::systemTimeZone(), QDate::currentDate().year());
    std::memcpy(sys->byTimeZonePlayer, &zone, sizeof zone);
}

QDateTime localWallTime(uint64_t ms) {
    const TIME_ZONE_INFORMATION zone = playerZone();
    SYSTEMTIME t;
    CSFunc::s_S_ChangeTimeType(ms, t, &zone);
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay),
                     QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds), Qt::UTC);
}

// Reads just the date and time digits of `wall`, so its own time spec does not matter.
uint64_t utcFromWallTime(const QDateTime& wall, bool preferLater) {
    TIME_ZONE_INFORMATION zone = playerZone();
    SYSTEMTIME local{};
    local.wYear = uint16_t(wall.date().year());
    local.wMonth = uint16_t(wall.date().month());
    local.wDay = uint16_t(wall.date().day());
    // Qt counts Monday 1 to Sunday 7, SYSTEMTIME starts at Sunday 0: 7 % 7 gives 0.
    local.wDayOfWeek = uint16_t(wall.date().dayOfWeek() % 7);
    local.wHour = uint16_t(wall.time().hour());
    local.wMinute = uint16_t(wall.time().minute());
    local.wSecond = uint16_t(wall.time().second());
    local.wMilliseconds = uint16_t(wall.time().msec());
    SYSTEMTIME utc{};
    CSFunc::s_S_LocalTimeToSystemTime(&zone, &local, &utc, preferLater);
    uint64_t ms = 0;
    CSFunc::s_S_ChangeTimeType(utc, ms);
    return ms;
}

QString formatPlayTime(uint64_t ms) {
    const TIME_ZONE_INFORMATION zone = playerZone();
    SYSTEMTIME t;
    CSFunc::s_S_ChangeTimeType(ms, t, &zone);
    // Milliseconds are cut off, not rounded: 10:00:59.999 shows as 10:00:59.
    return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                             t.wMinute, t.wSecond);
}

} // namespace dud::consoleplayer::internal
