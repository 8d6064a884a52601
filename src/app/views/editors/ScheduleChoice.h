#pragma once

#include "domain/TaskEnumerations.h"
#include "support/EnumText.h"

#include <QString>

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

} // namespace ScheduleChoices
