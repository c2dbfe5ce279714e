#include "SystemTimeZone.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace dud::console::internal {

namespace {

// The rule of a transition at local time `local` (the clock reading just before it).
SYSTEMTIME ruleOf(const QDateTime& local) {
    SYSTEMTIME t;
    const QDate d = local.date();
    t.wYear = 0;
    t.wMonth = static_cast<uint16_t>(d.month());
    t.wDayOfWeek = static_cast<uint16_t>(d.dayOfWeek() % 7);
    t.wDay = static_cast<uint16_t>(d.day() + 7 > d.daysInMonth() ? 5 : (d.day() - 1) / 7 + 1);
    t.wHour = static_cast<uint16_t>(local.time().hour());
    t.wMinute = static_cast<uint16_t>(local.time().minute());
    return t;
}

void copyName(char16_t (&dst)[32], const QString& name) {
    const qsizetype n = std::min<qsizetype>(name.size(), 31);
    std::copy_n(reinterpret_cast<const char16_t*>(name.utf16()), n, dst);
    dst[n] = 0;
}

} // namespace

TIME_ZONE_INFORMATION timeZoneInformation(const QTimeZone& zone, int year) {
    TIME_ZONE_INFORMATION z;
    if (!zone.isValid())
        return z;
    const QDateTime start(QDate(year, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime end(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC);
    const int standardSecs = zone.standardTimeOffset(start);
    z.Bias = -standardSecs / 60;
    copyName(z.StandardName, zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName));
    copyName(z.DaylightName, zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName));
    if (!zone.hasTransitions())
        return z;
    for (const QTimeZone::OffsetData& t : zone.transitions(start, end)) {
        // The rule names the clock reading just before the change.
        const QDateTime before = t.atUtc.addSecs(zone.offsetFromUtc(t.atUtc.addSecs(-1)));
        if (t.daylightTimeOffset > 0 && z.DaylightDate.wMonth == 0) {
            z.DaylightBias = -t.daylightTimeOffset / 60;
            z.DaylightDate = ruleOf(before);
        } else if (t.daylightTimeOffset == 0 && z.StandardDate.wMonth == 0) {
            z.StandardDate = ruleOf(before);
        }
    }
    // Daylight saving needs both ends; a zone that changed its standard offset alone has none.
    if (z.DaylightDate.wMonth == 0 || z.StandardDate.wMonth == 0) {
        z.DaylightDate = {};
        z.StandardDate = {};
        z.DaylightBias = 0;
    }
    return z;
}

} // namespace dud::console::internal
