/*
 * Turns tasks, projects and agent records into the words, symbol names and colours that small
 * views show, without touching a widget. Task times are built in layers: a captured label or a
 * clock reading is picked first, a day goes in front unless it is today's, and row, spoken and
 * reminder texts reuse that result. The caller passes the current instant down through these
 * layers, so the day, the overdue test and the spoken line agree with each other when given the
 * same `now`. The functions keep no state between calls, but task times also depend on the
 * interface language and on the calendar and zone that TaskClock gives at that moment.
 */
#include "views/components/ComponentPresenters.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "services/DueReminders.h"
#include "support/Ids.h"
#include "support/IcuRegex.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/TaskClock.h"

#include <algorithm>
#include <array>

// Joins from left to right, each step wrapping what is joined so far in the localized pair
// pattern. With the Chinese pattern, {"买菜。", "", "已完成"} becomes «买菜，已完成»: the empty part is
// skipped and the full stop gives way. The last part keeps its own punctuation, since nothing
// follows it.
QString spokenParts(const QStringList& parts) {
    QString spoken;
    for (const QString& part : parts) {
        if (part.trimmed().isEmpty())
            continue;
        // A part that ends a sentence (a record's summary «…。») gives way to
        // the separator: «。，» would be read as two pauses.
        QString before = spoken.trimmed();
        // Loops because a part can end in several marks. The emptiness test has to come first, as
        // back() needs at least one character.
        while (!before.isEmpty() && QStringView(u"。．.，,；;、").contains(before.back()))
            before.chop(1);
        // Arguments are filled in one pass, so a part holding "%@" stays as it is.
        spoken = spoken.isEmpty() ? part : L(QStringLiteral("%@，%@"), {before, part});
    }
    return spoken;
}

namespace TaskSpokenText {

namespace {
// Every known status returns inside the switch. A value outside it gives an empty string, which
// spokenParts() then leaves out.
QString state(const AmbrelTask& task) {
    switch (task.status) {
    case TaskStatus::pending: return L(QStringLiteral("尚未完成"));
    case TaskStatus::completed: return L(QStringLiteral("已完成"));
    case TaskStatus::cancelled: return L(QStringLiteral("已取消"));
    }
    return {};
}
} // namespace

// Parts that don't apply are passed as empty strings and dropped by spokenParts(), so the order
// stays fixed. The time comes from text() and not rowText(): overdue is a part of its own here and
// would otherwise be said twice.
QString name(const AmbrelTask& task, const QDateTime& now) {
    return spokenParts({task.title, TaskTimeText::text(task.schedule, now).value_or(QString()),
                        TaskTimeText::isOverdue(task, now) ? L(QStringLiteral("已逾期")) : QString(),
                        TaskDomainText::label(task.domain),
                        task.priority == TaskPriority::high ? L(QStringLiteral("高优先级")) : QString(), state(task)});
}

QString outcome(const AmbrelTask& task) { return spokenParts({task.title, state(task)}); }

// Two patterns, so that a task without a time to show doesn't end in a dangling comma.
QString reminder(const AmbrelTask& task, const QDateTime& now) {
    if (const std::optional<QString> time = TaskTimeText::text(task.schedule, now))
        return L(QStringLiteral("提醒：%@，%@"), {task.title, *time});
    return L(QStringLiteral("提醒：%@"), {task.title});
}

// A single reminder is worded with its time. For several, only titles up to
// DueReminders::namedTitles are collected, while the line still gets the full count, which is how
// it can tell of tasks it doesn't name.
QString reminders(const QList<AmbrelTask>& due, const QDateTime& now) {
    if (due.size() == 1)
        return reminder(due.first(), now);
    QStringList titles;
    for (qsizetype i = 0; i < std::min(due.size(), DueReminders::namedTitles); ++i)
        titles.append(due.at(i).title);
    return due.isEmpty() ? QString() : DueReminders::line(due.size(), titles);
}

} // namespace TaskSpokenText

namespace SectionHeaderPresenter {

// Works on a copy of the locale and clears just the flag that suppresses grouping, keeping its
// other number options. 1234567 becomes "1,234,567" in a US English locale.
QString countText(qint64 count, const QLocale& locale) {
    QLocale grouped = locale;
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(count);
}

bool showsAction(const std::optional<QString>& actionTitle, const std::function<void()>& action) {
    return actionTitle.has_value() && bool(action);
}

} // namespace SectionHeaderPresenter

namespace TaskDomainText {

QString label(TaskDomain domain) {
    switch (domain) {
    case TaskDomain::work: return L(QStringLiteral("工作"));
    case TaskDomain::life: return L(QStringLiteral("生活"));
    case TaskDomain::unclassified: return L(QStringLiteral("未分类"));
    }
    return {};
}

} // namespace TaskDomainText

namespace TaskTimeText {

namespace {

// One Han character is enough: «上午10点» passes, while "10:00" and "9am" don't.
bool hasHan(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

// The parser's English clock wording: "9am", "3:30pm".
bool isEnglishClockWording(const QString& label) {
    // Anchored at both ends, so a label with more around the clock time, such as "Tue 9am",
    // doesn't count. The pattern is built once, on first use.
    static const IcuRegex wording(QStringLiteral("^\\d{1,2}(?::\\d{2})?\\s*(?:am|pm)$"), IcuRegex::CaseInsensitive);
    return wording.test(label);
}

// The parts of the day the parser words, in either language.
const std::array<std::pair<QStringView, QStringView>, 4> periodWords{{
    {u"上午", u"morning"},
    {u"下午", u"afternoon"},
    {u"晚上", u"evening"},
    {u"中午", u"noon"},
}};

} // namespace

namespace {

// A Chinese part of the day and its 12-hour clock hour: 下午 and 2 for 14:00.
std::pair<QString, QString> chineseHour(int hour) {
    // The upper bounds are tested in rising order, so each range starts where the one before ends:
    // 5 is 凌晨5, 12 is 中午12, 17 is 下午5 and 18 is 晚上6. Only hours above 12 are reduced, so midnight
    // reads 凌晨0.
    const QString part = hour < 6    ? QStringLiteral("凌晨")
                         : hour < 12 ? QStringLiteral("上午")
                         : hour < 13 ? QStringLiteral("中午")
                         : hour < 18 ? QStringLiteral("下午")
                                     : QStringLiteral("晚上");
    return {part, QString::number(hour > 12 ? hour - 12 : hour)};
}

// 上午10:05, as the parser words minutes.
QString chineseDigits(const QTime& time) {
    // Minutes are padded to two digits, or five past would read «10:5»; the hour is not, giving
    // «上午9:05».
    const auto [part, hourText] = chineseHour(time.hour());
    return part + hourText + u':' + QString::number(time.minute()).rightJustified(2, u'0');
}

} // namespace

// In English 14:00 is "2pm" and 0:30 is "12:30am". In Chinese 14:00 is «下午2点», 14:30 «下午2点半» and
// 14:05 «下午2:05».
QString clock(const QTime& time) {
    const int hour = time.hour();
    const int minute = time.minute();
    if (AmbrelLocalization::isEnglish()) {
        // hour % 12 is 0 at midnight and at noon, which a 12-hour clock writes as 12. The am or pm
        // below is taken from the unreduced hour, which still tells the two apart.
        QString text = QString::number(hour % 12 == 0 ? 12 : hour % 12);
        if (minute != 0)
            text += u':' + QString::number(minute).rightJustified(2, u'0');
        return text + (hour < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
    }
    // Other minutes than a half hour in digits, as the parser words them (上午10:05).
    if (minute != 0 && minute != 30)
        return chineseDigits(time);
    const auto [part, hourText] = chineseHour(hour);
    return part + hourText + QStringLiteral("点") + (minute == 30 ? QStringLiteral("半") : QString());
}

namespace {

// Captured wording in the interface language is returned as it stands, without comparing it with
// dueAt; otherwise the text is worked out from dueAt. In Chinese a captured "3:30pm" becomes
// «下午3:30» and "3pm" becomes «下午3点»; in English «下午3点半» becomes "3:30pm".
QString label(const TaskSchedule& schedule, const QDateTime& dueAt) {
    const QString captured = schedule.timeLabel.value_or(QString()).trimmed();
    const bool english = AmbrelLocalization::isEnglish();
    if (!captured.isEmpty() && (english ? isEnglishClockWording(captured) : hasHan(captured)))
        return captured;
    // Minutes written in digits (2:30pm, 07:30) stay in digits in Chinese,
    // the half hour too: 下午2:30, as the time was written, not 下午2点半.
    const QTime time = TaskClock::calendar().localTime(dueAt);
    // On the full hour the digits are given up: a captured "14:00" goes on to clock() and reads
    // «下午2点».
    if (!english && captured.contains(u':') && time.minute() != 0)
        return chineseDigits(time);
    return clock(time);
}

// Translates only the listed words, ignoring case when coming from English, so "Evening" becomes
// «晚上». Other labels come back unchanged; an empty one stays empty, which text() takes as no time.
QString periodLabel(const QString& label) {
    const bool english = AmbrelLocalization::isEnglish();
    for (const auto& [chinese, inEnglish] : periodWords) {
        if (english && label == chinese)
            return inEnglish.toString();
        if (!english && label.compare(inEnglish, Qt::CaseInsensitive) == 0)
            return chinese.toString();
    }
    return label;
}

} // namespace

// Distance is counted between calendar dates in TaskClock's zone, not in spans of 24 hours: from
// 23:50 to 00:10 is one day ahead. Three days ahead gives the weekday, even across New Year; seven
// days ahead gives month and day, because the weekday would equal today's.
QString day(const QDateTime& instant, const QDateTime& now) {
    const ZonedCalendar calendar = TaskClock::calendar();
    const QDate date = calendar.localDate(instant);
    const QDate today = calendar.localDate(now);
    const qint64 ahead = today.daysTo(date);
    const QString localeName = AmbrelLocalization::displayLocale().name();
    const QByteArray zone = TaskClock::zoneID();
    // A weekday alone is clear only within the coming week; an overdue day
    // would read as next week's.
    if (ahead > 0 && ahead < 7)
        return AmbrelDayFormat::format(instant, u"EEE", localeName, zone);
    return AmbrelDayFormat::format(instant, date.year() == today.year() ? u"MMMd" : u"yMMMd", localeName, zone);
}

// The precision decides which field is read: dueAt for an exact time, dueOn for a period or a
// date. If that field is missing the result is absent; the other field is not tried.
std::optional<QString> text(const TaskSchedule& schedule, const QDateTime& now) {
    const ZonedCalendar calendar = TaskClock::calendar();
    // Settles the four cases in one place: today without a time is absent, today with a time is
    // the time alone, another day without a time is the day alone, and both are joined by a space.
    const auto withDay = [&](const QDateTime& instant, const QString& time) -> std::optional<QString> {
        if (calendar.localDate(instant) == calendar.localDate(now))
            return time.isEmpty() ? std::nullopt : std::optional<QString>(time);
        const QString dayText = day(instant, now);
        return time.isEmpty() ? dayText : dayText + u' ' + time;
    };
    switch (schedule.precision) {
    case TimePrecision::exact:
        if (!schedule.dueAt)
            break;
        return withDay(*schedule.dueAt, label(schedule, *schedule.dueAt));
    case TimePrecision::period:
        if (!schedule.dueOn)
            break;
        return withDay(*schedule.dueOn, periodLabel(schedule.timeLabel.value_or(QString()).trimmed()));
    case TimePrecision::date:
        // A day's wording («明天») is relative to the day it was written on:
        // the day itself is shown instead.
        if (!schedule.dueOn)
            break;
        return withDay(*schedule.dueOn, QString());
    case TimePrecision::none:
        break;
    }
    return std::nullopt;
}

// Only pending tasks that aren't deleted can be overdue. Unlike text(), the day-based branch falls
// back to dueAt when dueOn is missing, so a task may be overdue and still have no time text.
bool isOverdue(const AmbrelTask& task, const QDateTime& now) {
    if (task.status != TaskStatus::pending || task.deletedAt)
        return false;
    const TaskSchedule& schedule = task.schedule;
    // The comparison is strict: at the very instant it is due, a task is not yet overdue. Without
    // a dueAt it can't be.
    if (schedule.precision == TimePrecision::exact)
        return schedule.dueAt && *schedule.dueAt < now;
    const std::optional<QDateTime> due = schedule.dueOn ? schedule.dueOn : schedule.dueAt;
    if (schedule.precision == TimePrecision::none || !due)
        return false;
    // Compares dates, not instants: something due on January 6 at any hour turns overdue when
    // January 7 starts in the calendar's zone.
    const ZonedCalendar calendar = TaskClock::calendar();
    return calendar.localDate(*due) < calendar.localDate(now);
}

// A missing time is returned before the mark is added, so an overdue task without a time text
// shows nothing rather than a mark on its own.
std::optional<QString> rowText(const AmbrelTask& task, const QDateTime& now) {
    const std::optional<QString> time = text(task.schedule, now);
    if (!time || !isOverdue(task, now))
        return time;
    return L(QStringLiteral("逾期")) + compositeSeparator.toString() + *time;
}

} // namespace TaskTimeText

namespace TaskCompletionPresenter {

// The symbol shows the present state, while the two texts name the action that would change it.
// Every status other than completed, cancelled included, gets the open circle and the wording for
// completing.
Look look(const AmbrelTask& task) {
    if (task.status == TaskStatus::completed)
        return {QStringLiteral("checkmark.circle.fill"), SystemColor::green, L(QStringLiteral("撤销完成")),
                L(QStringLiteral("撤销完成%@"), {task.title})};
    return {QStringLiteral("circle"), SystemColor::secondary, L(QStringLiteral("标记为完成")),
            L(QStringLiteral("完成%@"), {task.title})};
}

} // namespace TaskCompletionPresenter

namespace RecurrenceBadgePresenter {

// Only the exact rule text "daily", in lower case, has its own word; any other rule, even an empty
// one, gets the general word.
std::optional<QString> label(const AmbrelTask& task) {
    if (!task.recurrenceRule)
        return std::nullopt;
    return *task.recurrenceRule == QLatin1String("daily") ? L(QStringLiteral("每日")) : L(QStringLiteral("定期"));
}

QString help(const QString& label) { return L(QStringLiteral("周期待办：%@重复"), {label}); }

QString accessibilityLabel(const QString& label) { return L(QStringLiteral("周期待办，%@重复"), {label}); }

} // namespace RecurrenceBadgePresenter

namespace {

struct IdentityChoice {
    SystemColor color;
    const char* symbol;
};

// Order and length are part of each project's identity: of() takes the hash modulo the size, so
// adding, removing or moving an entry gives existing projects a different mark.
constexpr std::array<IdentityChoice, 8> identityChoices{{
    {SystemColor::blue, "folder.fill"},
    {SystemColor::purple, "briefcase.fill"},
    {SystemColor::orange, "sparkles"},
    {SystemColor::teal, "camera.fill"},
    {SystemColor::pink, "leaf.fill"},
    {SystemColor::indigo, "shippingbox.fill"},
    {SystemColor::green, "heart.fill"},
    {SystemColor::red, "bookmark.fill"},
}};

} // namespace

// The order within a round matters: xor first, then multiply, which is what sets FNV-1a apart from
// FNV-1. The product is meant to wrap at 64 bits. No bytes at all gives the starting value.
quint64 ProjectVisualIdentity::fnv1a64(const QByteArray& bytes) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        // The step through quint8 is needed where char is signed: a byte of 0x80 or more, as in
        // UTF-8 Chinese, would otherwise be sign-extended and flip the upper 56 bits.
        hash ^= quint64(quint8(byte));
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// The title is hashed exactly as stored, so renaming a project can change its colour and symbol.
QByteArray ProjectVisualIdentity::hashedText(const AmbrelProject& project) {
    return (Ids::text(project.id) + project.title).toUtf8();
}

// Colour and symbol come from the same entry, so they always appear as a pair. A remainder of 2,
// for instance, gives orange with "sparkles".
ProjectVisualIdentity ProjectVisualIdentity::of(const AmbrelProject& project) {
    const int index = int(fnv1a64(hashedText(project)) % identityChoices.size());
    const IdentityChoice& choice = identityChoices[size_t(index)];
    return {choice.color, QString::fromLatin1(choice.symbol), index};
}

namespace ProjectIdentityPresenter {

QString help(const QString& projectTitle) { return L(QStringLiteral("所属项目：%@"), {OutsideText::line(projectTitle)}); }

QString accessibilityLabel(const QString& projectTitle) { return L(QStringLiteral("所属项目 %@"), {projectTitle}); }

} // namespace ProjectIdentityPresenter

namespace HealthBadgePresenter {

namespace {

QString healthLabel(ProjectHealth health) {
    switch (health) {
    case ProjectHealth::onTrack: return L(QStringLiteral("正常推进"));
    case ProjectHealth::attention: return L(QStringLiteral("需要关注"));
    case ProjectHealth::blocked: return L(QStringLiteral("已卡住"));
    case ProjectHealth::unknown: return L(QStringLiteral("待判断"));
    }
    return {};
}

QString healthIcon(ProjectHealth health) {
    switch (health) {
    case ProjectHealth::onTrack: return QStringLiteral("checkmark.circle.fill");
    case ProjectHealth::attention: return QStringLiteral("exclamationmark.circle.fill");
    case ProjectHealth::blocked: return QStringLiteral("nosign");
    case ProjectHealth::unknown: return QStringLiteral("pause.circle.fill");
    }
    return {};
}

// Falls back to secondary for an unlisted value, since a colour has no empty form as the label and
// icon do.
SystemColor healthColor(ProjectHealth health) {
    switch (health) {
    case ProjectHealth::onTrack: return SystemColor::green;
    case ProjectHealth::attention: return SystemColor::orange;
    case ProjectHealth::blocked: return SystemColor::red;
    case ProjectHealth::unknown: return SystemColor::secondary;
    }
    return SystemColor::secondary;
}

} // namespace

// A waiting project that is on track reads «等待» with the health's check mark in secondary. A
// blocked project whose health is attention reads «已卡住» but keeps the exclamation mark and orange,
// because that status settles the label alone.
Look look(ProjectHealth health, ProjectStatus status) {
    // Three separate rules: the status settles the label for all but active
    // projects, the symbol for archived/completed/planned, the colour also for waiting.
    QString label;
    switch (status) {
    case ProjectStatus::archived: label = L(QStringLiteral("已归档")); break;
    case ProjectStatus::completed: label = L(QStringLiteral("已完成")); break;
    case ProjectStatus::planned: label = L(QStringLiteral("计划中")); break;
    case ProjectStatus::waiting: label = L(QStringLiteral("等待")); break;
    case ProjectStatus::blocked: label = L(QStringLiteral("已卡住")); break;
    case ProjectStatus::active: label = healthLabel(health); break;
    }
    QString icon;
    switch (status) {
    case ProjectStatus::archived: icon = QStringLiteral("archivebox.fill"); break;
    case ProjectStatus::completed: icon = QStringLiteral("checkmark.circle.fill"); break;
    case ProjectStatus::planned: icon = QStringLiteral("calendar.circle.fill"); break;
    // Active, waiting and blocked projects arrive here, as would any status added later.
    default: icon = healthIcon(health); break;
    }
    // Starts from the health's colour and lets the status replace it, so active and blocked
    // projects keep it.
    SystemColor color = healthColor(health);
    switch (status) {
    case ProjectStatus::archived: color = SystemColor::secondary; break;
    case ProjectStatus::completed: color = SystemColor::green; break;
    case ProjectStatus::planned: color = SystemColor::blue; break;
    case ProjectStatus::waiting: color = SystemColor::secondary; break;
    default: break;
    }
    return {label, icon, color};
}

QString help() { return L(QStringLiteral("推进情况由你在“编辑项目”中手动设置")); }

} // namespace HealthBadgePresenter

namespace AgentProgressPresenter {

// Blocked is orange here and red is kept for failed, whereas a blocked project's health is red.
SystemColor statusColor(AgentWorkStatus status) {
    switch (status) {
    case AgentWorkStatus::inProgress: return SystemColor::blue;
    case AgentWorkStatus::done: return SystemColor::green;
    case AgentWorkStatus::blocked: return SystemColor::orange;
    case AgentWorkStatus::failed: return SystemColor::red;
    }
    return SystemColor::secondary;
}

QString statusLabel(AgentWorkStatus status) {
    switch (status) {
    case AgentWorkStatus::inProgress: return L(QStringLiteral("进行中"));
    case AgentWorkStatus::done: return L(QStringLiteral("已完成"));
    case AgentWorkStatus::blocked: return L(QStringLiteral("受阻"));
    case AgentWorkStatus::failed: return L(QStringLiteral("失败"));
    }
    return {};
}

// In progress at 40, the short text is "40%"; done at 100, it is the status label, though the
// tooltip still carries "100%". Without a progress value the short text is the status label in
// every state.
Look look(const AgentProgressRecord& record) {
    const QString label = statusLabel(record.status);
    // Tests whether a value is present, not whether it is above zero, so progress 0 shows as "0%".
    const std::optional<QString> percentage =
        record.progress ? std::optional<QString>(QString::number(*record.progress) + QLatin1Char('%')) : std::nullopt;
    const bool showsPercentage = percentage && record.status == AgentWorkStatus::inProgress;
    // The evidence is never shown; an empty summary counts as none, one of blanks does not.
    QStringList parts{record.agent + compositeSeparator.toString() + label};
    if (percentage)
        parts << *percentage;
    if (record.summary && !record.summary->isEmpty())
        parts << *record.summary;
    const QString tooltip = parts.join(compositeSeparator);
    // Values are matched to Look's fields by position. Several neighbours are strings, so a
    // swapped pair would still compile.
    return {statusColor(record.status), label,           showsPercentage ? *percentage : label, showsPercentage,
            tooltip,                    L(QStringLiteral("Agent 进度：%@"), {tooltip})};
}

} // namespace AgentProgressPresenter
