// Keeps the desktop's pending task reminders in step with the live tasks.
#include "language/Localization.h"
#include "platform/NotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "services/AmbrelNotificationScheduler.h"
#include "stores/AmbrelStore.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QDir>
#include <QFileInfo>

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

QList<AmbrelTask> AmbrelStore::remindableTasks(const QDateTime& now) {
    const std::optional<std::vector<qsizetype>> edited = m_remindableAt && now >= m_remindableSince
                                                             ? taskPlacesEditedSince(*m_remindableAt, m_tasks)
                                                             : std::nullopt;
    if (edited) {
        std::erase_if(m_remindable, [&](qsizetype place) {
            return std::binary_search(edited->cbegin(), edited->cend(), place);
        });
        for (const qsizetype place : *edited)
            if (AmbrelReminderPlanner::reminds(m_tasks.at(place), now))
                m_remindable.push_back(place);
    } else {
        m_remindable.clear();
        m_remindableSince = now;
        for (qsizetype place = 0; place < m_tasks.size(); ++place)
            if (AmbrelReminderPlanner::reminds(m_tasks.at(place), now))
                m_remindable.push_back(place);
    }
    m_remindableAt = m_taskEdits;
    QList<AmbrelTask> tasks;
    tasks.reserve(qsizetype(m_remindable.size()));
    for (const qsizetype place : m_remindable)
        tasks.append(m_tasks.at(place));
    return tasks;
}

void AmbrelStore::setUpReminders() {
    connect(m_notificationScheduler.get(), &AmbrelNotificationScheduler::lastErrorMessageChanged, this, [this] {
        if (m_notificationScheduler->lastErrorMessage())
            ++m_reminderErrorStamp;
    });
}

bool AmbrelStore::remindersActive() const {
    return m_launchMode == AmbrelLaunchMode::live || reminderQAEnabled();
}

void AmbrelStore::reconcileSystemReminders(bool requestPermissionIfNeeded, std::function<void()> done) {
    if (!remindersActive()) {
        if (done)
            done();
        return;
    }
    const quint64 stamp = m_reminderErrorStamp;
    QPointer<AmbrelStore> weak(this);
    if (requestPermissionIfNeeded) {
        m_notificationScheduler->requestPermissionAndReconcile(
            remindableTasks(m_clock->now()), m_clock->now(),
            [weak, stamp, done = std::move(done)](bool allowed) {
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
    m_notificationScheduler->reconcile(remindableTasks(m_clock->now()), m_clock->now(),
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

void AmbrelStore::scheduleReminderReconciliation(bool requestPermissionIfNeeded) {
    if (!remindersActive())
        return;
    QPointer<AmbrelStore> weak(this);
    // Not kept: every call reconciles once, from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, requestPermissionIfNeeded] {
            if (weak)
                weak->reconcileSystemReminders(requestPermissionIfNeeded);
        },
        Qt::QueuedConnection);
}

void AmbrelStore::reconcileRemindersForStoredTasks(const QSet<QUuid>& taskIDs) {
    // Newly stored todos are the last ones: looked for from the end, and no
    // further once each is found.
    qsizetype left = taskIDs.size();
    for (auto task = m_tasks.crbegin(); left > 0 && task != m_tasks.crend(); ++task) {
        if (!taskIDs.contains(task->id))
            continue;
        if (task->schedule.remindAt) {
            scheduleReminderReconciliation(true);
            return;
        }
        --left;
    }
}

void AmbrelStore::enableSystemReminders(std::function<void()> done) {
    reconcileSystemReminders(true, std::move(done));
}

void AmbrelStore::refreshSystemReminderStatus(std::function<void()> done) {
    reconcileSystemReminders(false, std::move(done));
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
