#pragma once

#include "support/ZonedCalendar.h"

#include <QByteArray>
#include <QDateTime>

// The zone every task time and day on screen is shown in: the one task days
// are computed in, whatever the machine's own zone. Views take it from here.
namespace TaskClock {

ZonedCalendar calendar();
QByteArray zoneID();

// The instant's date and clock time in that zone as a zone-less value (a UTC
// date-time holding those fields), which date pickers show and hand back as is.
QDateTime wallClock(const QDateTime& instant);
// The instant a wall-clock value stands for, in UTC. A clock time the zone
// skips moves forward.
QDateTime instant(const QDateTime& wallClock);

} // namespace TaskClock
