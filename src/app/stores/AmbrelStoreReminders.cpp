// Keeps the desktop's pending task reminders in step with the live tasks.
#include "language/Localization.h"
#include "platform/NotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "services/AmbrelNotificationScheduler.h"
#include "stores/AmbrelStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace {

// Searches only the absolute folders of PATH: a relative entry would run
// whatever the current folder holds.
QString findProgram(const QString& name) {
    const QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

} // namespace

AmbrelNotificationScheduler::Gather AmbrelStore::remindersToCome() {
    QPointer<AmbrelStore> weak(this);
    return [weak](AmbrelNotificationScheduler::Give give) {
        if (!weak) {
            give({});
            return;
        }
        // Shared, not copied; an edit while the pool reads it copies it once.
        QList<AmbrelTask> tasks = weak->m_tasks;
        const QDateTime now = weak->m_clock->now();
        QThreadPool::globalInstance()->start([tasks = std::move(tasks), now, give = std::move(give)]() mutable {
            QList<AmbrelReminderDescriptor> wanted = AmbrelReminderPlanner::descriptors(tasks, now);
            tasks = {};
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application, [give = std::move(give), wanted = std::move(wanted)]() mutable { give(std::move(wanted)); },
                Qt::QueuedConnection);
        });
    };
}

void AmbrelStore::setUpReminders() {
    connect(m_notificationScheduler.get(), &AmbrelNotificationScheduler::lastErrorMessageChanged, this, [this] {
        if (m_notificationScheduler->lastErrorMessage())
            ++m_reminderErrorStamp;
    });
    // Reminders passed (or, after the clock went back, to come again) are
    // looked for once a day, not at every change.
    connect(this, &AmbrelStore::dayChanged, this, [this] { reconcileSystemReminders(false, {}, true); });
}

bool AmbrelStore::remindersActive() const {
    return m_launchMode == AmbrelLaunchMode::live || reminderQAEnabled();
}

void AmbrelStore::reconcileSystemReminders(bool requestPermissionIfNeeded, std::function<void()> done,
                                           bool whole) {
    if (!remindersActive()) {
        if (done)
            done();
        return;
    }
    const quint64 stamp = m_reminderErrorStamp;
    QPointer<AmbrelStore> weak(this);
    // Worked out only once reminders are allowed, when they are filed.
    const AmbrelNotificationScheduler::Gather everything = remindersToCome();
    if (requestPermissionIfNeeded) {
        m_remindersSentAt = m_taskEdits;
        m_notificationScheduler->requestPermissionAndReconcileGathered(
            everything, [weak, stamp, done = std::move(done)](bool allowed) {
                if (!weak)
                    return;
                if (!allowed) {
                    const QString message =
                        weak->m_notificationScheduler->permission() == AmbrelNotificationPermission::denied
                            ? L(QStringLiteral("待办已保存，但系统提醒未开启。请在系统“通知”设置中允许Ambrel。"))
                            : L(QStringLiteral("待办已保存，但未能开启系统提醒。"));
                    // It says the todo is saved: only once its write has landed
                    // (a failed write says so instead), and not over a failure
                    // this reconciliation raised.
                    weak->whenSaved(weak, [weak, message, stamp] {
                        if (weak && weak->m_reminderErrorStamp == stamp)
                            weak->setErrorMessage(message);
                    });
                }
                weak->applyReminderOutcome(stamp);
                if (done)
                    done();
            });
        return;
    }
    // What changed since the last update, when the todos were followed one by
    // one since; everything otherwise.
    if (!whole && m_notificationScheduler->inStep() && m_remindersSentAt) {
        const auto edited = taskPlacesEditedSince(*m_remindersSentAt, m_tasks);
        const auto trashed = taskPlacesEditedSince(*m_remindersSentAt, m_deletedTasks);
        if (edited && trashed) {
            sendReminderUpdate(*edited, *trashed, {}, std::move(done));
            return;
        }
    }
    m_remindersSentAt = m_taskEdits;
    m_notificationScheduler->reconcileGathered(everything, [weak, stamp, done = std::move(done)] {
        if (!weak)
            return;
        weak->applyReminderOutcome(stamp);
        if (done)
            done();
    });
}

void AmbrelStore::sendReminderUpdate(const std::vector<qsizetype>& places, const std::vector<qsizetype>& trashed,
                                     const QSet<QUuid>& taskIDs, std::function<void()> done) {
    const QDateTime now = m_clock->now();
    QList<AmbrelReminderDescriptor> changed;
    QStringList withdrawn;
    QSet<QUuid> seen;
    const auto follow = [&](const AmbrelTask& task) {
        if (seen.contains(task.id))
            return;
        seen.insert(task.id);
        if (auto descriptor = AmbrelReminderPlanner::descriptor(task, now))
            changed.append(std::move(*descriptor));
        else
            withdrawn.append(AmbrelReminderPlanner::identifier(task.id));
    };
    for (const qsizetype place : places)
        follow(m_tasks.at(place));
    // A todo sent to the trash reminds no more, whoever sent it there.
    for (const qsizetype place : trashed) {
        const QUuid& id = m_deletedTasks.at(place).id;
        if (!seen.contains(id)) {
            seen.insert(id);
            withdrawn.append(AmbrelReminderPlanner::identifier(id));
        }
    }
    // A batch's many todos are found in one pass over the list; a command's
    // few, newly stored ones last, from its end.
    constexpr qsizetype lookedForOneByOne = 8;
    if (taskIDs.size() > lookedForOneByOne) {
        for (const AmbrelTask& task : std::as_const(m_tasks))
            if (taskIDs.contains(task.id))
                follow(task);
    }
    for (const QUuid& id : taskIDs) {
        if (seen.contains(id))
            continue;
        const auto task = taskIDs.size() > lookedForOneByOne
                              ? m_tasks.crend()
                              : std::find_if(m_tasks.crbegin(), m_tasks.crend(),
                                             [&](const AmbrelTask& candidate) { return candidate.id == id; });
        if (task != m_tasks.crend())
            follow(*task);
        else
            withdrawn.append(AmbrelReminderPlanner::identifier(id));
    }
    m_remindersSentAt = m_taskEdits;
    const quint64 stamp = m_reminderErrorStamp;
    QPointer<AmbrelStore> weak(this);
    m_notificationScheduler->updateGathered(
        std::move(changed), std::move(withdrawn), remindersToCome(),
        [weak, stamp, done = std::move(done)] {
            if (!weak)
                return;
            weak->applyReminderOutcome(stamp);
            if (done)
                done();
        });
}

void AmbrelStore::applyReminderOutcome(quint64 errorStampAtStart) {
    setStatusText(m_reminderPermissionLabel, [permission = m_notificationScheduler->permission()] { return ::label(permission); },
                  &AmbrelStore::reminderPermissionLabelChanged);
    assign(m_scheduledReminderCount, m_notificationScheduler->scheduledCount(),
           &AmbrelStore::scheduledReminderCountChanged);
    // Only a failure raised while this reconciliation ran; an older one was
    // already shown (or dismissed) and must not come back.
    const std::optional<QString>& failure = m_notificationScheduler->lastErrorMessage();
    if (failure && m_reminderErrorStamp != errorStampAtStart)
        setErrorMessage(*failure);
}

void AmbrelStore::scheduleReminderUpdate(const QUuid& taskID, bool requestPermissionIfNeeded) {
    if (!remindersActive())
        return;
    m_reminderTasks.insert(taskID);
    m_reminderPermissionWanted = m_reminderPermissionWanted || requestPermissionIfNeeded;
    if (std::exchange(m_reminderUpdatePosted, true))
        return;
    QPointer<AmbrelStore> weak(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            if (weak)
                weak->updateTouchedReminders();
        },
        Qt::QueuedConnection);
}

void AmbrelStore::updateTouchedReminders() {
    m_reminderUpdatePosted = false;
    const QSet<QUuid> taskIDs = std::exchange(m_reminderTasks, {});
    // A reminder set while they are not allowed asks for them, and files
    // everything once they are.
    if (std::exchange(m_reminderPermissionWanted, false) &&
        m_notificationScheduler->permission() != AmbrelNotificationPermission::allowed) {
        reconcileSystemReminders(true);
        return;
    }
    std::vector<qsizetype> places;
    std::vector<qsizetype> trashed;
    if (m_remindersSentAt) {
        places = taskPlacesEditedSince(*m_remindersSentAt, m_tasks).value_or(std::vector<qsizetype>{});
        trashed = taskPlacesEditedSince(*m_remindersSentAt, m_deletedTasks).value_or(std::vector<qsizetype>{});
    }
    sendReminderUpdate(places, trashed, taskIDs, {});
}

void AmbrelStore::updateRemindersOf(const QSet<QUuid>& taskIDs) {
    if (!remindersActive())
        return;
    m_reminderTasks.unite(taskIDs);
    // One already posted takes these along.
    if (!m_reminderUpdatePosted)
        updateTouchedReminders();
}

// A todo ticked, moved, given a reminder or deleted on another machine
// reminds here as it does there. The merge's reload noted which todos it
// changed (by place, or by id when it read the list whole), so only their
// reminders are sent; every one is compared only when it could not tell.
void AmbrelStore::remindersFollowOutsideChanges() {
    if (!remindersActive())
        return;
    if (std::optional<QSet<QUuid>> touched = std::exchange(m_tasksTouchedByReload, std::nullopt);
        touched && m_remindersSentAt && m_notificationScheduler->inStep()) {
        updateRemindersOf(*touched);
        return;
    }
    reconcileSystemReminders(false);
}

void AmbrelStore::reconcileRemindersForStoredTasks(const QSet<QUuid>& taskIDs) {
    bool reminds = false;
    // Newly stored todos are the last ones: looked for from the end, and no
    // further once each is found.
    qsizetype left = taskIDs.size();
    for (auto task = m_tasks.crbegin(); !reminds && left > 0 && task != m_tasks.crend(); ++task) {
        if (!taskIDs.contains(task->id))
            continue;
        reminds = task->schedule.remindAt.has_value();
        --left;
    }
    if (!reminds)
        return;
    for (const QUuid& id : taskIDs)
        scheduleReminderUpdate(id, true);
}

void AmbrelStore::enableSystemReminders(std::function<void()> done) {
    reconcileSystemReminders(true, std::move(done));
}

void AmbrelStore::refreshSystemReminderStatus(std::function<void()> done) {
    reconcileSystemReminders(false, std::move(done), true);
}

void AmbrelStore::openSystemNotificationSettings() {
    // The desktops that have a notifications panel, each started with an
    // argument list; elsewhere nothing opens.
    const QList<QStringList> panels = {
        {QStringLiteral("gnome-control-center"), QStringLiteral("notifications")},
        {QStringLiteral("systemsettings"), QStringLiteral("kcm_notifications")},
    };
    for (const QStringList& panel : panels) {
        const QString program = findProgram(panel.first());
        if (program.isEmpty())
            continue;
        if (QProcess::startDetached(program, panel.mid(1)))
            return;
    }
}
