#pragma once

#include "domain/TaskEnumerations.h"
#include "support/EnumText.h"

#include <QString>

// The four kinds of timing a task candidate can be given in the editor; the
// order is the segmented control's.
enum class CaptureScheduleChoice { none, date, exact, period };

template <> struct EnumTable<CaptureScheduleChoice> {
    static constexpr std::array<std::pair<CaptureScheduleChoice, const char16_t*>, 4> cases{{
        {CaptureScheduleChoice::none, u"none"},
        {CaptureScheduleChoice::date, u"date"},
        {CaptureScheduleChoice::exact, u"exact"},
        {CaptureScheduleChoice::period, u"period"},
    }};
};

namespace CaptureScheduleChoices {

CaptureScheduleChoice fromPrecision(TimePrecision precision);
// The segment's text in the language shown now.
QString title(CaptureScheduleChoice choice);

} // namespace CaptureScheduleChoices
