#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// What a notification shows.
struct NotificationContent {
    QString title;
    QString body;
    bool defaultSound = false;

    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

// A wall-clock moment given as calendar components in a time zone, so it
// names the same instant whatever zone the system is in.
struct CalendarNotificationTrigger {
    QTimeZone timeZone;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool repeats = false;

    // The components of `instant` in `zone`, cut to the whole second; never repeats.
    static CalendarNotificationTrigger at(const QDateTime& instant, const QTimeZone& zone);
    // The instant the components name, in UTC; invalid when they name none.
    QDateTime fireDate() const;

    friend bool operator==(const CalendarNotificationTrigger&, const CalendarNotificationTrigger&) = default;
};

// One notification to show at its trigger's time, filed under `identifier`.
struct NotificationRequest {
    QString identifier;
    NotificationContent content;
    CalendarNotificationTrigger trigger;

    friend bool operator==(const NotificationRequest&, const NotificationRequest&) = default;
};
