#pragma once

#include "domain/AmbrelTask.h"
#include "reminders/AmbrelReminderDescriptor.h"
#include "platform/NotificationRequest.h"
#include "services/AmbrelNotificationPermission.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
struct NotificationError;

// Keeps the notification centre's pending task reminders in step with the
// task list. Main thread only. Every operation returns at once; its outcome
// is in the three published values when `done` runs.
class AmbrelNotificationScheduler final : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;
    using PermissionDone = std::function<void(bool allowed)>;
    // Every reminder wanted, earliest first; asked for only once reminders
    // are allowed, at the moment they are filed.
    using Wanted = std::function<QList<AmbrelReminderDescriptor>()>;
    // The same, handed over later on this thread (worked out elsewhere, so
    // that no turn of the event loop pays for every todo at once).
    using Give = std::function<void(QList<AmbrelReminderDescriptor>)>;
    using Gather = std::function<void(Give)>;

    // Without a centre, the desktop's notification service on the session
    // bus. Sends nothing to the centre.
    explicit AmbrelNotificationScheduler(std::shared_ptr<NotificationCenter> center = nullptr,
                                         std::shared_ptr<const Clock> clock = Clock::system(),
                                         QObject* parent = nullptr);
    ~AmbrelNotificationScheduler() override;

    AmbrelNotificationPermission permission() const { return m_permission; }
    // Reminders filed by the last successful reconciliation.
    int scheduledCount() const { return m_scheduledCount; }
    // The user-visible failure of the latest run, if it failed.
    const std::optional<QString>& lastErrorMessage() const { return m_lastErrorMessage; }

    // Reads the centre's authorisation status into `permission`.
    void refreshPermission(Done done = {});
    // Asks for permission unless it was refused before, then reconciles when
    // allowed; `done` gets whether reminders are allowed. `now` defaults to
    // the moment of the call.
    void requestPermissionAndReconcile(const QList<AmbrelTask>& tasks, std::optional<QDateTime> now = std::nullopt,
                                       PermissionDone done = {});
    void requestPermissionAndReconcile(Wanted wanted, PermissionDone done = {});
    void requestPermissionAndReconcileGathered(Gather gather, PermissionDone done = {});
    // Withdraws the reminders no longer wanted and files the wanted ones
    // that are not filed as they are. A call made while a run is under way
    // is folded into one follow-up run with the newest task list; every
    // folded caller's `done` runs after it.
    void reconcile(const QList<AmbrelTask>& tasks, std::optional<QDateTime> now = std::nullopt, Done done = {});
    void reconcile(Wanted wanted, Done done = {});
    void reconcileGathered(Gather gather, Done done = {});
    // Brings only the named reminders in step: files or moves `changed`,
    // withdraws `withdrawn` (identifiers). Until a whole reconciliation has
    // filed everything (or after one failed), it is one, with `wanted`.
    // Runs after the runs before it, in order.
    void update(QList<AmbrelReminderDescriptor> changed, QStringList withdrawn, Wanted wanted, Done done = {});
    void updateGathered(QList<AmbrelReminderDescriptor> changed, QStringList withdrawn, Gather gather,
                        Done done = {});
    // Whether what is filed is known to be every reminder wanted, so that
    // an update needs only the changed ones.
    bool inStep() const { return m_inStep; }
    // Withdraws the task's pending and delivered reminder.
    void cancel(const QUuid& taskID);
    // Files every reminder again under the interface language's title, once
    // the runs before it are done; nothing when they already carry it.
    void retitle(Done done = {});

signals:
    void permissionChanged();
    void scheduledCountChanged();
    void lastErrorMessageChanged();

private:
    struct Run;

    void enqueue(std::shared_ptr<Run> run);
    void startRun(std::shared_ptr<Run> run);
    void startWhole(std::shared_ptr<Run> run);
    void compare(std::shared_ptr<Run> run);
    void startUpdate(std::shared_ptr<Run> run);
    void fileNext(std::shared_ptr<Run> run);
    void failRun(std::shared_ptr<Run> run, const NotificationError& error);
    void finishRun(std::shared_ptr<Run> run);
    void logOutcome(const Run& run) const;
    NotificationRequest request(const AmbrelReminderDescriptor& descriptor, const QString& title) const;
    void setPermission(AmbrelNotificationPermission permission);
    void setScheduledCount(int count);
    void setLastErrorMessage(std::optional<QString> message);

    std::shared_ptr<NotificationCenter> m_center;
    std::shared_ptr<const Clock> m_clock;
    AmbrelNotificationPermission m_permission = AmbrelNotificationPermission::unknown;
    int m_scheduledCount = 0;
    std::optional<QString> m_lastErrorMessage;
    bool m_running = false;
    std::deque<std::shared_ptr<Run>> m_queue;
    // What this scheduler filed and the centre still holds, by identifier.
    QHash<QString, AmbrelReminderDescriptor> m_filed;
    // The run under way, which keeps its own list of what stays filed.
    std::shared_ptr<Run> m_current;
    bool m_inStep = false;
    // The title every reminder in m_filed was filed under (empty until one
    // run filed them all): a reminder keeps the title it was filed with, so
    // another language's title has them all filed again.
    QString m_filedTitle;
};
