#pragma once

#include "domain/TaskSchedule.h"
#include "support/EnumText.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The four kinds of time a task can be given in an editor (the task form and
// a capture candidate's form), in the order their segmented control shows them.
enum class ScheduleChoice { none, date, exact, period };

template <> struct EnumTable<ScheduleChoice> {
    static constexpr std::array<std::pair<ScheduleChoice, const char16_t*>, 4> cases{{
        {ScheduleChoice::none, u"none"},
        {ScheduleChoice::date, u"date"},
        {ScheduleChoice::exact, u"exact"},
        {ScheduleChoice::period, u"period"},
    }};
};

namespace ScheduleChoices {

ScheduleChoice fromPrecision(TimePrecision precision);
// The segment's text in the language shown now.
QString title(ScheduleChoice choice);

// The instant a form edits for a schedule: its due time, else its day, else `fallback`.
QDateTime editedDate(const TaskSchedule& schedule, const QDateTime& fallback);
// The schedule a form writes for `choice`. `opened` is the schedule the form
// opened with: a due-by day stays due-by, and a day or exact time left as it
// was keeps the wording it came with («下午3点»); a moved one drops it.
TaskSchedule schedule(ScheduleChoice choice, const TaskSchedule& opened, const QDateTime& taskDate,
                      const QString& periodLabel, const std::optional<QDateTime>& remindAt);

} // namespace ScheduleChoices
