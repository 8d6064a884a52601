#pragma once

#include "agent/AgentProgressRecord.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelTask.h"
#include "views/components/SystemColor.h"

#include <QLocale>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

// What the shared small views show, worked out without a display. Every
// fixed text goes through L() when it is asked for, so a change of language
// shows at the next redraw; texts from records pass through untouched.

// Parts of a composite line are joined with this.
inline constexpr QStringView compositeSeparator = u" · ";
// Parts of what a screen reader says for one row, in the language shown,
// empty parts left out.
QString spokenParts(const QStringList& parts);

namespace SectionHeaderPresenter {
// A count in the system's number format (grouped), whatever the interface language.
QString countText(qint64 count, const QLocale& locale = QLocale::system());
// The action shows only with both a title and something to run.
bool showsAction(const std::optional<QString>& actionTitle, const std::function<void()>& action);
} // namespace SectionHeaderPresenter

namespace TaskDomainText {
QString label(TaskDomain domain);
} // namespace TaskDomainText

// A task's time as the task rows, the compact window, the inspector and the
// inbox's review rows show it, in Shanghai days and times whatever the
// machine's zone: the clock time or a period's label, with the day in front
// whenever that is not today's («周二 上午10点», "Tue 10am"); a day without a
// time shows the day alone. One style per interface language: the wording a
// time was captured with shows only when it is in that language, else the
// language's own. Absent when there is nothing to show: no schedule, or a day
// without a time that is today.
namespace TaskTimeText {
std::optional<QString> text(const TaskSchedule& schedule, const QDateTime& now);
// A clock time in the interface language's style: «下午3点半», "3:30pm".
QString clock(const QTime& time);
// A day other than today: the short weekday for the next six days, else
// month and day (and year when it is not this year's).
QString day(const QDateTime& instant, const QDateTime& now);
// Whether a todo still to do is past its time: a clock time the moment it
// passes, a day or part of a day once that day is over.
bool isOverdue(const AmbrelTask& task, const QDateTime& now);
// The time as a task's row shows it: text() with the overdue mark in front
// while the task is overdue («逾期 · 1月6日 上午9点», "Overdue · Jan 6 9am").
std::optional<QString> rowText(const AmbrelTask& task, const QDateTime& now);
} // namespace TaskTimeText

namespace TaskSpokenText {
// What a screen reader says for a task's row: the title, day and time as the row shows them, whether
// it is overdue, area, a high priority, and whether it is done.
QString name(const AmbrelTask& task, const QDateTime& now);
// What becomes of a task after a command: its title and its state.
QString outcome(const AmbrelTask& task);
// A reminder that went off: the task's title and its day and time as its row shows them.
QString reminder(const AmbrelTask& task, const QDateTime& now);
// Reminders that went off together, in due order: one as above; several as
// how many and the first titles.
QString reminders(const QList<AmbrelTask>& due, const QDateTime& now);
} // namespace TaskSpokenText

namespace TaskCompletionPresenter {
struct Look {
    QString symbol;
    SystemColor color;
    QString help;
    QString accessibilityLabel;
};
Look look(const AmbrelTask& task);
} // namespace TaskCompletionPresenter

namespace RecurrenceBadgePresenter {
// Absent for a task without a rule: no badge at all.
std::optional<QString> label(const AmbrelTask& task);
QString help(const QString& label);
QString accessibilityLabel(const QString& label);
} // namespace RecurrenceBadgePresenter

// A project's stable mark, derived from its identifier and title only.
struct ProjectVisualIdentity {
    SystemColor color;
    QString symbol;
    int index;

    static ProjectVisualIdentity of(const AmbrelProject& project);
    // 64-bit FNV-1a.
    static quint64 fnv1a64(const QByteArray& bytes);
    // The hashed text: upper-case identifier immediately followed by the title.
    static QByteArray hashedText(const AmbrelProject& project);
};

namespace ProjectIdentityPresenter {
QString help(const QString& projectTitle);
QString accessibilityLabel(const QString& projectTitle);
} // namespace ProjectIdentityPresenter

namespace HealthBadgePresenter {
struct Look {
    QString label;
    QString icon;
    SystemColor color;
};
Look look(ProjectHealth health, ProjectStatus status);
QString help();
} // namespace HealthBadgePresenter

namespace AgentProgressPresenter {
struct Look {
    SystemColor color;
    QString statusLabel;
    // The percentage while in progress with a value, else the status label.
    QString shortText;
    bool shortTextIsPercentage;
    QString tooltip;
    QString accessibilityLabel;
};
SystemColor statusColor(AgentWorkStatus status);
QString statusLabel(AgentWorkStatus status);
Look look(const AgentProgressRecord& record);
} // namespace AgentProgressPresenter
