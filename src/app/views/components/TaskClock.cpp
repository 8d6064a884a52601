/*
 * Converts between instants and clock readings in the Shanghai calendar, passing invalid values
 * through as invalid.
 */
#include "views/components/TaskClock.h"

namespace TaskClock {

ZonedCalendar calendar() { return ZonedCalendar::shanghai(); }

QByteArray zoneID() { return calendar().zone().id(); }

QDateTime wallClock(const QDateTime& instant) {
    if (!instant.isValid())
        return {};
    const QDateTime local = calendar().toLocal(instant);
    // 01:00 UTC comes back as 09:00, still labelled UTC.
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime instant(const QDateTime& wallClock) {
    if (!wallClock.isValid())
        return {};
    const QTime time = wallClock.time();
    // at() is given whole seconds, so the milliseconds are added afterwards.
    return calendar().at(wallClock.date(), time.hour(), time.minute(), time.second()).addMSecs(time.msec());
}

} // namespace TaskClock
