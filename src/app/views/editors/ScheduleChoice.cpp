#include "views/editors/ScheduleChoice.h"

#include "language/Localization.h"

namespace ScheduleChoices {

ScheduleChoice fromPrecision(TimePrecision precision) {
    switch (precision) {
    case TimePrecision::exact: return ScheduleChoice::exact;
    case TimePrecision::date: return ScheduleChoice::date;
    case TimePrecision::period: return ScheduleChoice::period;
    case TimePrecision::none: break;
    }
    return ScheduleChoice::none;
}

QString title(ScheduleChoice choice) {
    switch (choice) {
    case ScheduleChoice::none: return L(QStringLiteral("无日期"));
    case ScheduleChoice::date: return L(QStringLiteral("指定日期"));
    case ScheduleChoice::exact: return L(QStringLiteral("精确时间"));
    case ScheduleChoice::period: return L(QStringLiteral("日期时段"));
    }
    return {};
}

} // namespace ScheduleChoices
