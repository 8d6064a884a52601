// The commands that change one task.
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"
#include "support/Text.h"

namespace {

PendingOperation taskOperation(const QUuid& taskID, OperationAction action, qint64 baseVersion,
                               const std::optional<TaskUpdatePatch>& patch = std::nullopt) {
    return PendingOperation(taskID, OperationEntityType::task, action, baseVersion, patch, std::nullopt);
}

// The pointer leads into the list itself, so it holds only until that list changes; callers copy
// or read what they need before reload().
const AmbrelTask* findTask(const QList<AmbrelTask>& tasks, const QUuid& id) {
    for (const AmbrelTask& task : tasks)
        if (task.id == id)
            return &task;
    return nullptr;
}

} // namespace

void AmbrelStore::updateTask(const QUuid& id, OperationAction action, const QString& failureMessage,
                             const std::optional<TaskUpdatePatch>& patch,
                             const std::function<bool(AmbrelTask&, const QDateTime&)>& mutate) {
    const AmbrelTask* found = findTask(m_tasks, id);
    if (!found) {
        setErrorMessage(L(QStringLiteral("找不到这条待办。")));
        return;
    }
    AmbrelTask task = *found;
    const qint64 baseVersion = task.version;
    // Read once, so that completedAt and updatedAt carry the same time.
    const QDateTime now = m_clock->now();
    if (!mutate(task, now))
        return;
    task.updatedAt = now;
    task.version += 1;
    const PendingOperation operation = taskOperation(id, action, baseVersion, patch);
    try {
        // Only completing takes this path; undoing it is an ordinary mutation.
        if (action == OperationAction::complete)
            writeCompletion(task, operation);
        else
            m_repository->applyTaskMutation(task, operation);
    } catch (...) {
        setErrorMessage(failureMessage + QStringLiteral("：") + ErrorDescription::current());
        return;
    }
    reload();
}

void AmbrelStore::completeTask(const QUuid& id) {
    updateTask(id, OperationAction::complete, L(QStringLiteral("完成待办失败")), std::nullopt,
               [](AmbrelTask& task, const QDateTime& now) {
                   // A second completion is refused here, so it neither raises the version nor
                   // moves completedAt.
                   if (task.status != TaskStatus::pending)
                       return false;
                   task.status = TaskStatus::completed;
                   task.completedAt = now;
                   return true;
               });
    scheduleReminderUpdate(id, false);
}

void AmbrelStore::undoCompleteTask(const QUuid& id) {
    updateTask(id, OperationAction::undoComplete, L(QStringLiteral("撤销完成失败")), std::nullopt,
               [](AmbrelTask& task, const QDateTime&) {
                   if (task.status != TaskStatus::completed)
                       return false;
                   task.status = TaskStatus::pending;
                   // Set only together with the completed status, so it goes when that status
                   // does.
                   task.completedAt.reset();
                   return true;
               });
    scheduleReminderUpdate(id, false);
}

void AmbrelStore::cancelTask(const QUuid& id) {
    updateTask(id, OperationAction::cancel, L(QStringLiteral("取消待办失败")), std::nullopt,
               [](AmbrelTask& task, const QDateTime&) {
                   if (task.status != TaskStatus::pending)
                       return false;
                   task.status = TaskStatus::cancelled;
                   task.completedAt.reset();
                   return true;
               });
    scheduleReminderUpdate(id, false);
}

void AmbrelStore::undoCancelTask(const QUuid& id) {
    updateTask(id, OperationAction::undoCancel, L(QStringLiteral("撤销取消失败")), std::nullopt,
               [](AmbrelTask& task, const QDateTime&) {
                   if (task.status != TaskStatus::cancelled)
                       return false;
                   task.status = TaskStatus::pending;
                   task.completedAt.reset();
                   return true;
               });
    const AmbrelTask* after = findTask(m_tasks, id);
    scheduleReminderUpdate(id, after && after->schedule.remindAt.has_value());
}

void AmbrelStore::editTask(const QUuid& id, const TaskUpdatePatch& patch) {
    // Capturing the patch by reference is fine, as updateTask() calls the callback before it
    // returns.
    updateTask(id, OperationAction::update, L(QStringLiteral("保存待办失败")), patch,
               [&patch](AmbrelTask& task, const QDateTime&) {
                   task.title = Text::trimmed(patch.title);
                   // Cleared first, so a missing note and one of blanks alone both end as no note,
                   // while "  call " is stored as "call".
                   task.note.reset();
                   if (patch.note) {
                       const QString note = Text::trimmed(*patch.note);
                       if (!note.isEmpty())
                           task.note = note;
                   }
                   task.domain = patch.domain;
                   task.priority = patch.priority;
                   task.schedule = patch.schedule;
                   task.projectID = patch.projectID;
                   task.recurrenceRule = patch.recurrenceRule;
                   task.recurrenceTime = patch.recurrenceTime;
                   task.recurrenceSeriesID = patch.recurrenceSeriesID;
                   task.recurrenceOccurrenceOn = patch.recurrenceOccurrenceOn;
                   return true;
               });
    scheduleReminderUpdate(id, patch.schedule.remindAt.has_value());
}

void AmbrelStore::softDeleteTask(const QUuid& id) {
    const AmbrelTask* found = findTask(m_tasks, id);
    if (!found) {
        setErrorMessage(L(QStringLiteral("找不到这条待办。")));
        return;
    }
    const PendingOperation operation = taskOperation(id, OperationAction::remove, found->version);
    try {
        m_repository->softDeleteTask(id, m_clock->now(), operation);
    } catch (...) {
        setErrorMessage(L(QStringLiteral("删除待办失败：%@"), {ErrorDescription::current()}));
        return;
    }
    reload();
    scheduleReminderUpdate(id, false);
}

void AmbrelStore::restoreDeletedTask(const QUuid& id) {
    // Searches the trash, not the live list; an id that is not there is passed over without a
    // message.
    const AmbrelTask* found = findTask(m_deletedTasks, id);
    if (!found)
        return;
    AmbrelTask task = *found;
    const qint64 baseVersion = task.version;
    task.deletedAt.reset();
    task.updatedAt = m_clock->now();
    task.version += 1;
    try {
        m_repository->applyTaskMutation(task, taskOperation(id, OperationAction::restore, baseVersion));
    } catch (...) {
        setErrorMessage(L(QStringLiteral("恢复待办失败：%@"), {ErrorDescription::current()}));
        return;
    }
    reload();
    scheduleReminderUpdate(id, task.status == TaskStatus::pending && task.schedule.remindAt.has_value());
}
