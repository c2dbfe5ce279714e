#include <common/TimeZoneRecord.h>

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace dud::common {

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
    z.Bias = -zone.standardTimeOffset(start) / 60;
    copyName(z.StandardName, zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName));
    copyName(z.DaylightName, zone.displayName(QTimeZone::DaylightTime, QTimeZone::LongName));
    if (!zone.hasTransitions())
        return z;
    const QList<QTimeZone::OffsetData> changes = zone.transitions(start, end);
    if (changes.isEmpty())
        return z;
    int low = changes.front().offsetFromUtc, high = low;
    for (const QTimeZone::OffsetData& t : changes) {
        low = std::min(low, t.offsetFromUtc);
        high = std::max(high, t.offsetFromUtc);
    }
    // A zone that changed its standard offset alone has no daylight saving.
    if (low == high)
        return z;
    const QTimeZone::OffsetData* toHigh = nullptr;
    const QTimeZone::OffsetData* toLow = nullptr;
    for (const QTimeZone::OffsetData& t : changes) {
        if (t.offsetFromUtc == high && !toHigh)
            toHigh = &t;
        else if (t.offsetFromUtc == low && !toLow)
            toLow = &t;
    }
    if (!toHigh || !toLow)
        return z;
    // The rule names the clock reading just before the change.
    const auto before = [&](const QTimeZone::OffsetData& t) {
        return t.atUtc.addSecs(zone.offsetFromUtc(t.atUtc.addSecs(-1)));
    };
    z.Bias = -low / 60;
    z.DaylightBias = -(high - low) / 60;
    z.DaylightDate = ruleOf(before(*toHigh));
    z.StandardDate = ruleOf(before(*toLow));
    copyName(z.StandardName, zone.displayName(toLow->atUtc, QTimeZone::LongName));
    copyName(z.DaylightName, zone.displayName(toHigh->atUtc, QTimeZone::LongName));
    return z;
}

} // namespace dud::common
