/*
 * Maps a task's time precision to the editor's choice, and each choice to its translated text.
 */
#include "views/capture/CaptureScheduleChoice.h"

#include "language/Localization.h"

namespace CaptureScheduleChoices {

CaptureScheduleChoice fromPrecision(TimePrecision precision) {
    switch (precision) {
    case TimePrecision::exact:
        return CaptureScheduleChoice::exact;
    case TimePrecision::date:
        return CaptureScheduleChoice::date;
    case TimePrecision::period:
        return CaptureScheduleChoice::period;
    case TimePrecision::none:
        // Leaves the switch to share the return below, which also serves a value outside the
        // enumerators.
        break;
    }
    return CaptureScheduleChoice::none;
}

QString title(CaptureScheduleChoice choice) {
    switch (choice) {
    case CaptureScheduleChoice::none:
        return L(QStringLiteral("无日期"));
    case CaptureScheduleChoice::date:
        return L(QStringLiteral("指定日期"));
    case CaptureScheduleChoice::exact:
        return L(QStringLiteral("精确时间"));
    case CaptureScheduleChoice::period:
        return L(QStringLiteral("日期时段"));
    }
    // Reached only by a value outside the four enumerators, which gets a null string.
    return {};
}

} // namespace CaptureScheduleChoices
