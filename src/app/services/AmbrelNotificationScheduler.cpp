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
#include <QTimeZone>
#include <utility>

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
// task. A whole run asks for them only once it files them.
struct AmbrelNotificationScheduler::Run {
    bool whole = true;
    Wanted wanted;
    // The moment the wanted list is of; the clock's when it is worked out.
    std::optional<QDateTime> at;
    QList<AmbrelReminderDescriptor> changed;
    QStringList withdrawn;
    QList<Done> waiters;
    QList<AmbrelReminderDescriptor> toFile;
};

AmbrelNotificationScheduler::AmbrelNotificationScheduler(std::shared_ptr<NotificationCenter> center,
                                                         std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent),
      m_center(center ? std::move(center) : std::make_shared<FreedesktopNotificationCenter>()),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    // Shown is no longer held: filing it again is the centre's to judge.
    connect(m_center.get(), &NotificationCenter::delivered, this,
            [this](const QString& identifier) { m_filed.remove(identifier); });
}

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
    requestPermissionAndReconcile(
        [descriptors = AmbrelReminderPlanner::descriptors(tasks, now.value_or(m_clock->now()))] { return descriptors; },
        std::move(done));
}

void AmbrelNotificationScheduler::requestPermissionAndReconcile(Wanted wanted, PermissionDone done) {
    auto finish = [done = std::move(done)](bool allowed) {
        if (done)
            done(allowed);
    };
    // A message left by an earlier command would otherwise be shown again.
    setLastErrorMessage(std::nullopt);
    refreshPermission([this, wanted, finish] {
        if (m_permission == AmbrelNotificationPermission::denied) {
            setLastErrorMessage(std::nullopt);
            finish(false);
            return;
        }
        NotificationAuthorizationOptions options;
        options.alert = true;
        options.sound = true;
        m_center->requestAuthorization(
            options, guarded(this, [this, wanted, finish](bool granted, std::optional<NotificationError> error) {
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
                reconcile(wanted, [finish] { finish(true); });
            }));
    });
}

void AmbrelNotificationScheduler::reconcile(const QList<AmbrelTask>& tasks, std::optional<QDateTime> now,
                                            Done done) {
    const QDateTime at = now.value_or(m_clock->now());
    auto run = std::make_shared<Run>();
    run->wanted = [descriptors = AmbrelReminderPlanner::descriptors(tasks, at)] { return descriptors; };
    run->at = at;
    run->waiters.append(std::move(done));
    enqueue(std::move(run));
}

void AmbrelNotificationScheduler::reconcile(Wanted wanted, Done done) {
    auto run = std::make_shared<Run>();
    run->wanted = std::move(wanted);
    run->waiters.append(std::move(done));
    enqueue(std::move(run));
}

void AmbrelNotificationScheduler::update(QList<AmbrelReminderDescriptor> changed, QStringList withdrawn,
                                         Wanted wanted, Done done) {
    auto run = std::make_shared<Run>();
    run->whole = false;
    run->wanted = std::move(wanted);
    run->changed = std::move(changed);
    run->withdrawn = std::move(withdrawn);
    run->waiters.append(std::move(done));
    enqueue(std::move(run));
}

void AmbrelNotificationScheduler::enqueue(std::shared_ptr<Run> run) {
    // Runs never overlap: an older run could otherwise re-file a reminder
    // that a newer task list no longer wants. A whole run takes the place of
    // every run still waiting; their callers hear from it.
    if (run->whole && !m_queue.empty()) {
        QList<Done> waiters;
        for (const std::shared_ptr<Run>& waiting : m_queue)
            waiters.append(waiting->waiters);
        run->waiters = waiters + run->waiters;
        m_queue.clear();
    }
    if (m_running) {
        m_queue.push_back(std::move(run));
        return;
    }
    startRun(std::move(run));
}

void AmbrelNotificationScheduler::startRun(std::shared_ptr<Run> run) {
    m_running = true;
    setLastErrorMessage(std::nullopt);
    refreshPermission([this, run] {
        if (m_permission != AmbrelNotificationPermission::allowed) {
            m_inStep = false;
            setScheduledCount(0);
            finishRun(run);
            return;
        }
        if (run->whole || !m_inStep)
            startWhole(run);
        else
            startUpdate(run);
    });
}

void AmbrelNotificationScheduler::startWhole(std::shared_ptr<Run> run) {
    run->whole = true;
    const QDateTime now = run->at.value_or(m_clock->now());
    QList<AmbrelReminderDescriptor> descriptors = run->wanted ? run->wanted() : QList<AmbrelReminderDescriptor>{};
    run->wanted = {};
    m_center->pendingRequests(guarded(this, [this, run, now, descriptors = std::move(descriptors)](
                                                const QList<NotificationRequest>& pending) {
        QSet<QString> wanted;
        wanted.reserve(descriptors.size());
        for (const AmbrelReminderDescriptor& descriptor : descriptors)
            wanted.insert(descriptor.identifier);
        QSet<QString> held;
        QSet<QString> staleSeen;
        QStringList stale;
        for (const NotificationRequest& request : pending) {
            if (!request.identifier.startsWith(AmbrelReminderPlanner::identifierPrefix(), Qt::CaseSensitive))
                continue;
            if (wanted.contains(request.identifier))
                held.insert(request.identifier);
            // One whose time has come is no longer wanted only because of
            // that: the centre shows it on its next look at the clock.
            else if (!staleSeen.contains(request.identifier) && request.trigger.fireDate() > now) {
                staleSeen.insert(request.identifier);
                stale.append(request.identifier);
            }
        }
        if (!stale.isEmpty()) {
            m_center->removePendingRequests(stale);
            m_center->removeDeliveredNotifications(stale);
        }
        // Filed as wanted and still held: left alone. The rest is filed anew.
        QHash<QString, AmbrelReminderDescriptor> filed;
        filed.reserve(descriptors.size());
        for (const AmbrelReminderDescriptor& descriptor : descriptors) {
            const auto known = m_filed.constFind(descriptor.identifier);
            if (known != m_filed.cend() && *known == descriptor && held.contains(descriptor.identifier))
                filed.insert(descriptor.identifier, descriptor);
            else
                run->toFile.append(descriptor);
        }
        m_filed = std::move(filed);
        addNext(run, 0);
    }));
}

void AmbrelNotificationScheduler::startUpdate(std::shared_ptr<Run> run) {
    QStringList stale;
    for (const QString& identifier : std::as_const(run->withdrawn))
        if (m_filed.remove(identifier))
            stale.append(identifier);
    if (!stale.isEmpty()) {
        m_center->removePendingRequests(stale);
        m_center->removeDeliveredNotifications(stale);
    }
    for (const AmbrelReminderDescriptor& descriptor : std::as_const(run->changed)) {
        const auto known = m_filed.constFind(descriptor.identifier);
        if (known == m_filed.cend() || !(*known == descriptor))
            run->toFile.append(descriptor);
    }
    addNext(run, 0);
}

NotificationRequest AmbrelNotificationScheduler::request(const AmbrelReminderDescriptor& descriptor) const {
    static const QTimeZone zone = ZonedCalendar::shanghai().zone();
    NotificationRequest request;
    request.identifier = descriptor.identifier;
    request.content.title = L(QStringLiteral("Ambrel提醒"));
    // A title is data: one bounded line that cannot turn the notification's
    // own text around.
    request.content.body = OutsideText::line(descriptor.title, OutsideText::notificationCharacters);
    request.content.defaultSound = true;
    request.trigger = CalendarNotificationTrigger::at(descriptor.fireDate, zone);
    return request;
}

// One at a time, each from the last one's completion: a turn of the event
// loop files one reminder, so a start with thousands to file never holds
// the window up.
void AmbrelNotificationScheduler::addNext(std::shared_ptr<Run> run, qsizetype index) {
    if (index == run->toFile.size()) {
        m_inStep = true;
        setScheduledCount(int(m_filed.size()));
        setLastErrorMessage(std::nullopt);
        finishRun(run);
        return;
    }
    const AmbrelReminderDescriptor& descriptor = run->toFile.at(index);
    m_center->add(request(descriptor), guarded(this, [this, run, index](std::optional<NotificationError> error) {
                      if (error) {
                          qCCritical(notificationsLog(), "Notification scheduling failed: domain=%s code=%lld",
                                     qUtf8Printable(error->domain), static_cast<long long>(error->code));
                          m_inStep = false;
                          setScheduledCount(0);
                          setLastErrorMessage(L(QStringLiteral("系统提醒调度失败，待办仍已保存。")));
                          finishRun(run);
                          return;
                      }
                      const AmbrelReminderDescriptor& filed = run->toFile.at(index);
                      m_filed.insert(filed.identifier, filed);
                      addNext(run, index + 1);
                  }));
}

void AmbrelNotificationScheduler::finishRun(std::shared_ptr<Run> run) {
    // Still marked running while the callers read the outcome, so a call made
    // from a completion waits for its turn instead of racing it.
    const QPointer<AmbrelNotificationScheduler> self(this);
    for (const Done& done : std::as_const(run->waiters)) {
        if (done)
            done();
        if (!self)
            return;
    }
    m_running = false;
    if (!m_queue.empty()) {
        std::shared_ptr<Run> next = std::move(m_queue.front());
        m_queue.pop_front();
        startRun(std::move(next));
    }
}

void AmbrelNotificationScheduler::cancel(const QUuid& taskID) {
    const QStringList identifier{AmbrelReminderPlanner::identifier(taskID)};
    m_filed.remove(identifier.first());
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
