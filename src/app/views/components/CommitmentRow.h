#pragma once

#include "domain/AmbrelProject.h"
#include "domain/AmbrelTask.h"

#include <QWidget>
#include <functional>
#include <optional>

class BadgeCapsule;
class LineClampedLabel;
class ProjectIdentityMark;
class QHBoxLayout;
class QLabel;
class RecurrenceBadge;
class TaskCompletionButton;

// One of today's tasks as a row: check button, project mark, title (pressing
// it selects), time text, recurrence badge and domain capsule. Callers keep a
// row per task and call setTask() on a store change.
class CommitmentRow final : public QWidget {
    Q_OBJECT
public:
    CommitmentRow(const AmbrelTask& task, const std::optional<AmbrelProject>& project, std::function<void()> onComplete,
                  std::function<void()> onSelect, QWidget* parent = nullptr);

    // `now` decides whether the task's day is today, which its time text leaves out.
    void setTask(const AmbrelTask& task, const std::optional<AmbrelProject>& project,
                 const QDateTime& now = QDateTime::currentDateTimeUtc());
    void setActions(std::function<void()> onComplete, std::function<void()> onSelect);

    TaskCompletionButton* completionButton() const { return m_completion; }
    // Null while the task has no project.
    ProjectIdentityMark* projectMark() const { return m_projectMark; }
    LineClampedLabel* titleLabel() const { return m_title; }
    // Hidden while the task has no time to show.
    QLabel* timeLabel() const { return m_time; }
    RecurrenceBadge* recurrenceBadge() const { return m_recurrence; }
    QString domainText() const;

private:
    QHBoxLayout* m_layout;
    TaskCompletionButton* m_completion;
    ProjectIdentityMark* m_projectMark = nullptr;
    LineClampedLabel* m_title;
    QLabel* m_time;
    RecurrenceBadge* m_recurrence;
    BadgeCapsule* m_domain;
    std::function<void()> m_onSelect;
};
