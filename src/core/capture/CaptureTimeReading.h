#pragma once

#include "domain/TaskSchedule.h"
#include "language/ParsedTemporal.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// How a capture's time wording becomes a todo's time. The time parser keeps
// a day the wording leaves open in the anchor's week, day or year; a capture
// is a plan from the anchor on, so what that left in the past moves forward:
// a weekday alone to the coming one (today's stays today), a clock time with
// no day to tomorrow, a month's day without a year to next year's. Wording
// that places the time itself (今天, 上周三, last Friday, 2026年3月5日)
// keeps the parser's reading. Pure; any thread.
namespace CaptureTimeReading {

ParsedTemporal read(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone);

// Whether the schedule's time has gone by at `now`: an exact time before
// `now`, a day or part of a day before `now`'s day in the zone.
bool isPast(const TaskSchedule& schedule, const QDateTime& now, const QTimeZone& timeZone);

} // namespace CaptureTimeReading
