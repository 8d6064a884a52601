/*
 * Turns a candidate's status, progress and time into the words, colours and numbers its row shows.
 * The functions keep no state of their own. The relative time is worked out in calendar steps from
 * the earlier moment to the later, reduced to one unit, and given to ICU for the wording.
 */
#include "views/settings/CandidateRowPresenter.h"

#include "language/Localization.h"
#include "support/Clock.h"
#include "views/components/TaskClock.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace CandidateRowPresenter {

// The switch has no default, so a compiler can warn when a new status is not handled. A value
// outside the enum gives an empty string.
QString statusLabel(AgentWorkStatus status) {
    switch (status) {
    case AgentWorkStatus::inProgress: return L(QStringLiteral("进行中"));
    case AgentWorkStatus::done: return L(QStringLiteral("已完成"));
    case AgentWorkStatus::blocked: return L(QStringLiteral("受阻"));
    case AgentWorkStatus::failed: return L(QStringLiteral("失败"));
    }
    return QString();
}

QColor statusColor(AgentWorkStatus status) {
    switch (status) {
    case AgentWorkStatus::inProgress: return QColor(0, 122, 255);
    case AgentWorkStatus::done: return QColor(52, 199, 89);
    case AgentWorkStatus::blocked: return QColor(255, 149, 0);
    case AgentWorkStatus::failed: return QColor(255, 59, 48);
    }
    return QColor();
}

std::optional<int> progress(const AgentTaskCandidate& candidate) {
    if (!candidate.progress || candidate.status != AgentWorkStatus::inProgress)
        return std::nullopt;
    // Out-of-range reports are pulled to the nearest end: 130 becomes 100 and -5 becomes 0.
    return int(std::clamp<qint64>(*candidate.progress, 0, 100));
}

QString progressLabel(int progress) { return QString::number(progress) + u'%'; }

QString relativeTime(const QDateTime& date, const QDateTime& now, const QLocale& locale) {
    // Whole calendar units from the earlier moment to the later one.
    const bool past = date < now;
    const ZonedCalendar calendar = TaskClock::calendar();
    QDateTime from = calendar.toLocal(past ? date : now);
    const QDateTime to = calendar.toLocal(past ? now : date);
    // The difference in year numbers can be one too many. From 20 November 2023 to 5 February 2025
    // it is 2, but two years on is past the end, so 1 remains.
    int years = to.date().year() - from.date().year();
    if (from.addYears(years) > to)
        --years;
    from = from.addYears(years);
    int months = 0;
    // Adds to the same start each time instead of stepping month by month, so a short month does
    // not shift the day: 31 January plus two months is 31 March.
    while (from.addMonths(months + 1) <= to)
        ++months;
    from = from.addMonths(months);
    const qint64 seconds = from.secsTo(to);
    const qint64 days = seconds / 86400;

    struct Step {
        qint64 amount;
        URelativeDateTimeUnit unit;
    };
    // Largest unit first, since the loop below takes the first amount that is not zero. A
    // remainder of 15 days gives 2 weeks, not 15 days.
    const Step steps[] = {{years, UDAT_REL_UNIT_YEAR},      {months, UDAT_REL_UNIT_MONTH},
                          {days / 7, UDAT_REL_UNIT_WEEK},   {days, UDAT_REL_UNIT_DAY},
                          {seconds / 3600, UDAT_REL_UNIT_HOUR}, {seconds / 60, UDAT_REL_UNIT_MINUTE},
                          {seconds, UDAT_REL_UNIT_SECOND}};
    Step chosen{0, UDAT_REL_UNIT_SECOND};
    for (const Step& step : steps) {
        if (step.amount != 0) {
            chosen = step;
            break;
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    // A new formatter per call: rows are few and the locale may change between them.
    icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE,
                                             status);
    icu::UnicodeString text;
    // ICU reads a negative amount as past and a positive one as future.
    formatter.formatNumeric(double(past ? -chosen.amount : chosen.amount), chosen.unit, text, status);
    if (U_FAILURE(status))
        return QString();
    // Both sides are UTF-16. The length is passed because ICU's buffer need not end in a null
    // character.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString relativeTime(const QDateTime& date) {
    return relativeTime(date, Clock::system()->now(), AmbrelLocalization::displayLocale());
}

} // namespace CandidateRowPresenter
