/*
 * Converts an instant to wall-clock components in a zone and back to UTC, dropping the
 * milliseconds on the way.
 */
#include "platform/NotificationRequest.h"

CalendarNotificationTrigger CalendarNotificationTrigger::at(const QDateTime& instant, const QTimeZone& zone) {
    const QDateTime local = instant.toTimeZone(zone);
    const QDate date = local.date();
    const QTime time = local.time();
    CalendarNotificationTrigger trigger;
    trigger.timeZone = zone;
    trigger.year = date.year();
    trigger.month = date.month();
    trigger.day = date.day();
    trigger.hour = time.hour();
    trigger.minute = time.minute();
    trigger.second = time.second();
    return trigger;
}

QDateTime CalendarNotificationTrigger::fireDate() const {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Components left at their defaults end here too, since month 0 and day 0 make no valid date.
    if (!date.isValid() || !time.isValid() || !timeZone.isValid())
        return {};
    return QDateTime(date, time, timeZone).toUTC();
}
