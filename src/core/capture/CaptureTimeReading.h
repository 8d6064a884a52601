#pragma once

#include "domain/TaskSchedule.h"
#include "language/ParsedTemporal.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

// How a capture's time wording becomes a todo's time. The time parser keeps
// a day the wording leaves open in the anchor's week, day or year; a capture
// is a plan from the anchor on, so what that left in the past moves forward:
// a weekday alone to the coming one (today's stays today), a clock time with
// no day to tomorrow, a month's day without a year to next year's. Wording
// that places the time itself (今天, 本周三, this Friday, 2026年3月5日)
// keeps the parser's reading. Before that, a clock hour written alone (三点,
// 3:30: no part of the day, no am/pm, no 24-hour form) is read in the daytime,
// 7 to 11 in the morning, 12 at noon, 1 to 6 in the afternoon, and its label
// says so (下午三点). Pure; any thread.
namespace CaptureTimeReading {

ParsedTemporal read(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone);

// What the same reading left open, in the interface's language: the
// parser's notes («下周缺少具体日期») and wording written as a clock time
// that gave none («晚上3点», which night).
QStringList notes(const QString& text, const QDateTime& anchor, const QTimeZone& timeZone);

// The text with a space between an am/pm time and a Chinese character it is
// written against (tomorrow 9am开会, 明天3pm): the parser reads such times
// only as words of their own.
QString withSpacedClockTimes(const QString& text);

// Whether the schedule's time has gone by at `now`: an exact time before
// `now`, a day or part of a day before `now`'s day in the zone.
bool isPast(const TaskSchedule& schedule, const QDateTime& now, const QTimeZone& timeZone);

} // namespace CaptureTimeReading
