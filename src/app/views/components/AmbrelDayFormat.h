#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The two ways a calendar day is written for the user. Only the fields are
// named (as ICU skeletons); order and punctuation come from the display
// locale's own patterns. The day is the one of the zone task days are shown
// in (TaskClock), whatever the machine's zone.

// Full month, day and full weekday: "Monday, January 5".
QString ambrelDayTitle(const QDateTime& date);
// Abbreviated month and day: "Jan 5", "1月5日".
QString ambrelShortDay(const QDateTime& date);
// The same, with the year when it is not the year of `now`: "Mar 12, 2016".
QString ambrelShortDay(const QDateTime& date, const QDateTime& now);

namespace AmbrelDayFormat {

inline constexpr QStringView dayTitleSkeleton = u"MMMMdEEEE";
inline constexpr QStringView shortDaySkeleton = u"MMMd";

// `localeName` is an ICU locale ("en_US"), `zoneID` an IANA zone; an
// unknown zone falls back to UTC. An invalid date gives the empty text.
QString format(const QDateTime& date, QStringView skeleton, const QString& localeName, const QByteArray& zoneID);
// The zone the day formats use.
QByteArray displayZoneID();

} // namespace AmbrelDayFormat
