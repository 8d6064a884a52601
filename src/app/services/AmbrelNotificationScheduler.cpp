#include "services/AmbrelNotificationScheduler.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "support/ZonedCalendar.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

namespace {

const QLoggingCategory& notificationsLog() {
    static const QLoggingCategory category("com.kavrin.ambrel.notifications");
    return category;
}

AmbrelNotificationPermission permissionFrom(NotificationAuthorizationStatus status) {
    switch (status) {
    case NotificationAuthorizationStatus::denied:
        return AmbrelNotificationPermission::denied;
    case NotificationAuthorizationStatus::authorized:
    case NotificationAuthorizationStatus::provisional:
    case NotificationAuthorizationStatus::ephemeral:
        return AmbrelNotificationPermission::allowed;
    case NotificationAuthorizationStatus::notDetermined:
        break;
    }
    return AmbrelNotificationPermission::unknown;
}

// Wraps a completion so it does nothing once the scheduler is gone.
template <typename Function> auto guarded(QObject* owner, Function function) {
    return [owner = QPointer<QObject>(owner), function = std::move(function)](auto&&... arguments) {
        if (owner)
            function(std::forward<decltype(arguments)>(arguments)...);
    };
}

} // namespace

// A run keeps the reminders it wants, not the task list: a copy of the list
// held across its callbacks would make the store's next change copy every
// task.
struct AmbrelNotificationScheduler::Run {
    QList<AmbrelReminderDescriptor> descriptors;
    QList<Done> waiters;
    QList<NotificationRequest> requests;
};

AmbrelNotificationScheduler::AmbrelNotificationScheduler(std::shared_ptr<NotificationCenter> center,
                                                         std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent),
      m_center(center ? std::move(center) : std::make_shared<FreedesktopNotificationCenter>()),
      m_clock(clock ? std::move(clock) : Clock::system()) {}

AmbrelNotificationScheduler::~AmbrelNotificationScheduler() = default;

void AmbrelNotificationScheduler::refreshPermission(Done done) {
    m_center->authorizationStatus(guarded(this, [this, done = std::move(done)](NotificationAuthorizationStatus status) {
        setPermission(permissionFrom(status));
        if (done)
            done();
    }));
}

void AmbrelNotificationScheduler::requestPermissionAndReconcile(const QList<AmbrelTask>& tasks,
                                                                std::optional<QDateTime> now, PermissionDone done) {
    const QDateTime at = now.value_or(m_clock->now());
    auto finish = [done = std::move(done)](bool allowed) {
        if (done)
            done(allowed);
    };
    // A message left by an earlier command would otherwise be shown again.
    setLastErrorMessage(std::nullopt);
    refreshPermission([this, tasks, at, finish] {
        if (m_permission == AmbrelNotificationPermission::denied) {
            setLastErrorMessage(std::nullopt);
            finish(false);
            return;
        }
        NotificationAuthorizationOptions options;
        options.alert = true;
        options.sound = true;
        m_center->requestAuthorization(
            options, guarded(this, [this, tasks, at, finish](bool granted, std::optional<NotificationError> error) {
                if (error) {
                    qCCritical(notificationsLog(), "Notification authorization failed: domain=%s code=%lld",
                               qUtf8Printable(error->domain), static_cast<long long>(error->code));
                    setPermission(AmbrelNotificationPermission::denied);
                    setLastErrorMessage(L(QStringLiteral("无法开启系统提醒。")));
                    finish(false);
                    return;
                }
                setPermission(granted ? AmbrelNotificationPermission::allowed : AmbrelNotificationPermission::denied);
                if (!granted) {
                    finish(false);
                    return;
                }
                reconcile(tasks, at, [finish] { finish(true); });
            }));
    });
}

void AmbrelNotificationScheduler::reconcile(const QList<AmbrelTask>& tasks, std::optional<QDateTime> now,
                                            Done done) {
    const QDateTime at = now.value_or(m_clock->now());
    if (m_running) {
        // Runs never overlap: an older run could otherwise re-file a reminder
        // that a newer task list no longer wants. The newest list wins.
        if (!m_followUp)
            m_followUp = std::make_shared<Run>();
        m_followUp->descriptors = AmbrelReminderPlanner::descriptors(tasks, at);
        m_followUp->waiters.append(std::move(done));
        return;
    }
    auto run = std::make_shared<Run>();
    run->descriptors = AmbrelReminderPlanner::descriptors(tasks, at);
    run->waiters.append(std::move(done));
    startRun(std::move(run));
}

void AmbrelNotificationScheduler::startRun(std::shared_ptr<Run> run) {
    m_running = true;
    setLastErrorMessage(std::nullopt);
    refreshPermission([this, run] {
        if (m_permission != AmbrelNotificationPermission::allowed) {
            setScheduledCount(0);
            finishRun(run);
            return;
        }
        const QList<AmbrelReminderDescriptor> descriptors = run->descriptors;
        m_center->pendingRequests(guarded(this, [this, run, descriptors](const QList<NotificationRequest>& pending) {
            QSet<QString> wanted;
            for (const AmbrelReminderDescriptor& descriptor : descriptors)
                wanted.insert(descriptor.identifier);
            QStringList stale;
            for (const NotificationRequest& request : pending) {
                if (request.identifier.startsWith(AmbrelReminderPlanner::identifierPrefix(), Qt::CaseSensitive)
                    && !wanted.contains(request.identifier) && !stale.contains(request.identifier))
                    stale.append(request.identifier);
            }
            if (!stale.isEmpty()) {
                m_center->removePendingRequests(stale);
                m_center->removeDeliveredNotifications(stale);
            }

            const QTimeZone zone = ZonedCalendar::shanghai().zone();
            const QString title = L(QStringLiteral("Ambrel提醒"));
            for (const AmbrelReminderDescriptor& descriptor : descriptors) {
                NotificationRequest request;
                request.identifier = descriptor.identifier;
                request.content.title = title;
                // A title is data: one bounded line that cannot turn the
                // notification's own text around.
                request.content.body = OutsideText::line(descriptor.title, OutsideText::notificationCharacters);
                request.content.defaultSound = true;
                request.trigger = CalendarNotificationTrigger::at(descriptor.fireDate, zone);
                run->requests.append(request);
            }
            addNext(run, 0);
        }));
    });
}

void AmbrelNotificationScheduler::addNext(std::shared_ptr<Run> run, qsizetype index) {
    if (index == run->requests.size()) {
        setScheduledCount(int(run->requests.size()));
        setLastErrorMessage(std::nullopt);
        finishRun(run);
        return;
    }
    m_center->add(run->requests.at(index),
                  guarded(this, [this, run, index](std::optional<NotificationError> error) {
                      if (error) {
                          qCCritical(notificationsLog(), "Notification scheduling failed: domain=%s code=%lld",
                                     qUtf8Printable(error->domain), static_cast<long long>(error->code));
                          setScheduledCount(0);
                          setLastErrorMessage(L(QStringLiteral("系统提醒调度失败，待办仍已保存。")));
                          finishRun(run);
                          return;
                      }
                      addNext(run, index + 1);
                  }));
}

void AmbrelNotificationScheduler::finishRun(std::shared_ptr<Run> run) {
    // Still marked running while the callers read the outcome, so a call made
    // from a completion joins the follow-up instead of racing it.
    const QPointer<AmbrelNotificationScheduler> self(this);
    for (const Done& done : std::as_const(run->waiters)) {
        if (done)
            done();
        if (!self)
            return;
    }
    m_running = false;
    if (m_followUp)
        startRun(std::exchange(m_followUp, nullptr));
}

void AmbrelNotificationScheduler::cancel(const QUuid& taskID) {
    const QStringList identifier{AmbrelReminderPlanner::identifier(taskID)};
    m_center->removePendingRequests(identifier);
    m_center->removeDeliveredNotifications(identifier);
}

void AmbrelNotificationScheduler::setPermission(AmbrelNotificationPermission permission) {
    if (m_permission == permission)
        return;
    m_permission = permission;
    emit permissionChanged();
}

void AmbrelNotificationScheduler::setScheduledCount(int count) {
    if (m_scheduledCount == count)
        return;
    m_scheduledCount = count;
    emit scheduledCountChanged();
}

void AmbrelNotificationScheduler::setLastErrorMessage(std::optional<QString> message) {
    if (m_lastErrorMessage == message)
        return;
    m_lastErrorMessage = std::move(message);
    emit lastErrorMessageChanged();
}
