#include "services/AmbrelNotificationScheduler.h"
#include "support/OutsideText.h"

#include "language/Localization.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "support/ZonedCalendar.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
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
    Gather gather;
    // The moment the wanted list is of; the clock's when it is worked out.
    std::optional<QDateTime> at;
    QList<AmbrelReminderDescriptor> changed;
    QStringList withdrawn;
    QList<Done> waiters;
    QList<AmbrelReminderDescriptor> toFile;
    // The title this run files under, and whether it files every reminder
    // again because those filed carry another.
    QString title;
    bool retitling = false;
    qsizetype next = 0;
    int outstanding = 0;
    bool failed = false;

    // A whole run's comparison of what is wanted with what is held, worked
    // through a slice at a time.
    qint64 now = 0;
    QList<AmbrelReminderDescriptor> wanted;
    qsizetype compared = 0;
    QSet<QString> wantedIDs;
    // Listed by the centre, with each fire instant; otherwise what this
    // scheduler knows it filed is what the centre holds.
    bool listed = false;
    QHash<QString, qint64> held;
    QHash<QString, AmbrelReminderDescriptor> before;
    QStringList candidates;
    qsizetype looked = 0;
    QStringList stale;
    // What this run withdrew, for the log line at its end.
    qsizetype withdrew = 0;
    // What stays filed as it is.
    QHash<QString, AmbrelReminderDescriptor> filed;
};

namespace {

// The most one turn of the event loop spends on a run before it lets input
// and painting through.
constexpr qint64 sliceNanoseconds = 2'000'000;

} // namespace

AmbrelNotificationScheduler::AmbrelNotificationScheduler(std::shared_ptr<NotificationCenter> center,
                                                         std::shared_ptr<const Clock> clock, QObject* parent)
    : QObject(parent),
      m_center(center ? std::move(center) : std::make_shared<FreedesktopNotificationCenter>()),
      m_clock(clock ? std::move(clock) : Clock::system()) {
    // Shown is no longer held: filing it again is the centre's to judge.
    connect(m_center.get(), &NotificationCenter::delivered, this, [this](const QString& identifier) {
        m_filed.remove(identifier);
        if (m_current) {
            m_current->before.remove(identifier);
            m_current->filed.remove(identifier);
        }
    });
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

namespace {

AmbrelNotificationScheduler::Gather gatherFrom(AmbrelNotificationScheduler::Wanted wanted) {
    return [wanted = std::move(wanted)](const AmbrelNotificationScheduler::Give& give) {
        give(wanted ? wanted() : QList<AmbrelReminderDescriptor>{});
    };
}

} // namespace

void AmbrelNotificationScheduler::requestPermissionAndReconcile(Wanted wanted, PermissionDone done) {
    requestPermissionAndReconcileGathered(gatherFrom(std::move(wanted)), std::move(done));
}

void AmbrelNotificationScheduler::requestPermissionAndReconcileGathered(Gather wanted, PermissionDone done) {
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
                reconcileGathered(wanted, [finish] { finish(true); });
            }));
    });
}

void AmbrelNotificationScheduler::reconcile(const QList<AmbrelTask>& tasks, std::optional<QDateTime> now,
                                            Done done) {
    const QDateTime at = now.value_or(m_clock->now());
    auto run = std::make_shared<Run>();
    run->gather = gatherFrom([descriptors = AmbrelReminderPlanner::descriptors(tasks, at)] { return descriptors; });
    run->at = at;
    run->waiters.append(std::move(done));
    enqueue(std::move(run));
}

void AmbrelNotificationScheduler::reconcile(Wanted wanted, Done done) {
    reconcileGathered(gatherFrom(std::move(wanted)), std::move(done));
}

void AmbrelNotificationScheduler::reconcileGathered(Gather gather, Done done) {
    auto run = std::make_shared<Run>();
    run->gather = std::move(gather);
    run->waiters.append(std::move(done));
    enqueue(std::move(run));
}

void AmbrelNotificationScheduler::update(QList<AmbrelReminderDescriptor> changed, QStringList withdrawn,
                                         Wanted wanted, Done done) {
    updateGathered(std::move(changed), std::move(withdrawn), gatherFrom(std::move(wanted)), std::move(done));
}

void AmbrelNotificationScheduler::updateGathered(QList<AmbrelReminderDescriptor> changed, QStringList withdrawn,
                                                 Gather gather, Done done) {
    auto run = std::make_shared<Run>();
    run->whole = false;
    run->gather = std::move(gather);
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
    m_current = run;
    run->title = L(QStringLiteral("Ambrel提醒"));
    // With nothing filed, nothing carries another title.
    if (m_filed.isEmpty())
        m_filedTitle = run->title;
    run->retitling = run->title != m_filedTitle;
    setLastErrorMessage(std::nullopt);
    refreshPermission([this, run] {
        if (m_permission != AmbrelNotificationPermission::allowed) {
            m_inStep = false;
            setScheduledCount(0);
            finishRun(run);
            return;
        }
        if (!run->whole && !m_inStep && !run->gather) {
            // A retitle fallen out of step: it knows no reminder wanted, and
            // the next whole run files them all under the title of its day.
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
    run->now = run->at.value_or(m_clock->now()).toMSecsSinceEpoch();
    const Give gathered = guarded(this, [this, run](QList<AmbrelReminderDescriptor> wanted) {
        run->wanted = std::move(wanted);
        if (m_center->holdsOnlyItsOwnRequests()) {
            run->before = m_filed;
            run->candidates = m_filed.keys();
            compare(run);
            return;
        }
        m_center->pendingRequests(guarded(this, [this, run](const QList<NotificationRequest>& pending) {
            run->listed = true;
            for (const NotificationRequest& request : pending)
                if (request.identifier.startsWith(AmbrelReminderPlanner::identifierPrefix(), Qt::CaseSensitive))
                    run->held.insert(request.identifier, request.trigger.fireDate().toMSecsSinceEpoch());
            run->before = m_filed;
            run->candidates = run->held.keys();
            compare(run);
        }));
    });
    if (const Gather gather = std::exchange(run->gather, {}))
        gather(gathered);
    else
        gathered({});
}

// A slice per turn: tens of thousands of reminders are compared without
// holding the window up.
void AmbrelNotificationScheduler::compare(std::shared_ptr<Run> run) {
    QElapsedTimer slice;
    slice.start();
    const auto later = [&] {
        if (slice.nsecsElapsed() < sliceNanoseconds)
            return false;
        QTimer::singleShot(0, this, [this, run] { compare(run); });
        return true;
    };
    while (run->compared < run->wanted.size()) {
        const AmbrelReminderDescriptor& descriptor = run->wanted.at(run->compared++);
        run->wantedIDs.insert(descriptor.identifier);
        // Filed as wanted and still held: left alone. The rest is filed anew.
        const auto known = run->before.constFind(descriptor.identifier);
        if (known != run->before.cend() && *known == descriptor && !run->retitling &&
            (!run->listed || run->held.contains(descriptor.identifier)))
            run->filed.insert(descriptor.identifier, descriptor);
        else
            run->toFile.append(descriptor);
        if (later())
            return;
    }
    while (run->looked < run->candidates.size()) {
        const QString& identifier = run->candidates.at(run->looked++);
        if (!run->wantedIDs.contains(identifier)) {
            const qint64 fireAt = run->listed ? run->held.value(identifier)
                                              : run->before.value(identifier).fireDate.toMSecsSinceEpoch();
            // One whose time has come is no longer wanted only because of
            // that: the centre shows it on its next look at the clock.
            if (fireAt > run->now)
                run->stale.append(identifier);
        }
        if (later())
            return;
    }
    run->withdrew = run->stale.size();
    if (!run->stale.isEmpty()) {
        m_center->removePendingRequests(run->stale);
        m_center->removeDeliveredNotifications(run->stale);
    }
    m_filed = std::exchange(run->filed, {});
    run->wanted = {};
    run->wantedIDs = {};
    run->held = {};
    run->before = {};
    run->candidates = {};
    run->stale = {};
    fileNext(run);
}

void AmbrelNotificationScheduler::startUpdate(std::shared_ptr<Run> run) {
    QStringList stale;
    for (const QString& identifier : std::as_const(run->withdrawn))
        if (m_filed.remove(identifier))
            stale.append(identifier);
    run->withdrew = stale.size();
    if (!stale.isEmpty()) {
        m_center->removePendingRequests(stale);
        m_center->removeDeliveredNotifications(stale);
    }
    QSet<QString> changed;
    for (const AmbrelReminderDescriptor& descriptor : std::as_const(run->changed)) {
        changed.insert(descriptor.identifier);
        const auto known = m_filed.constFind(descriptor.identifier);
        if (run->retitling || known == m_filed.cend() || !(*known == descriptor))
            run->toFile.append(descriptor);
    }
    if (run->retitling)
        for (const AmbrelReminderDescriptor& descriptor : std::as_const(m_filed))
            if (!changed.contains(descriptor.identifier))
                run->toFile.append(descriptor);
    fileNext(run);
}

NotificationRequest AmbrelNotificationScheduler::request(const AmbrelReminderDescriptor& descriptor,
                                                         const QString& title) const {
    static const QTimeZone zone = ZonedCalendar::shanghai().zone();
    NotificationRequest request;
    request.identifier = descriptor.identifier;
    request.content.title = title;
    // A title is data: one bounded line that cannot turn the notification's
    // own text around.
    request.content.body = OutsideText::line(descriptor.title, OutsideText::notificationCharacters);
    request.content.defaultSound = true;
    request.trigger = CalendarNotificationTrigger::at(descriptor.fireDate, zone);
    return request;
}

// A slice per turn, the next once the centre has answered for the last: a
// start with thousands to file never holds the window up.
void AmbrelNotificationScheduler::fileNext(std::shared_ptr<Run> run) {
    if (run->next == run->toFile.size()) {
        if (run->outstanding > 0)
            return;
        m_inStep = true;
        if (run->retitling)
            m_filedTitle = run->title;
        logOutcome(*run);
        setScheduledCount(int(m_filed.size()));
        setLastErrorMessage(std::nullopt);
        finishRun(run);
        return;
    }
    QElapsedTimer slice;
    slice.start();
    while (run->next < run->toFile.size() && slice.nsecsElapsed() < sliceNanoseconds) {
        const qsizetype index = run->next++;
        ++run->outstanding;
        m_center->add(request(run->toFile.at(index), run->title),
                      guarded(this, [this, run, index](std::optional<NotificationError> error) {
                          --run->outstanding;
                          // Filed after a failure in the same slice: still
                          // held, so still known.
                          if (!error) {
                              const AmbrelReminderDescriptor& filed = run->toFile.at(index);
                              m_filed.insert(filed.identifier, filed);
                          }
                          if (run->failed)
                              return;
                          if (error) {
                              failRun(run, *error);
                              return;
                          }
                          if (run->outstanding == 0)
                              fileNext(run);
                      }));
    }
}

// What a run changed in the centre, in the application's log: the one place
// that tells whether a todo changed elsewhere is filed here. Identifiers and
// times only, never a title; a start's thousands are counted, not listed.
void AmbrelNotificationScheduler::logOutcome(const Run& run) const {
    if (run.toFile.isEmpty() && run.withdrew == 0)
        return;
    constexpr qsizetype listed = 8;
    QStringList named;
    for (qsizetype i = 0; i < std::min(run.toFile.size(), listed); ++i)
        named.append(run.toFile.at(i).identifier + QStringLiteral(" at ") +
                     run.toFile.at(i).fireDate.toUTC().toString(Qt::ISODate));
    if (run.toFile.size() > listed)
        named.append(QStringLiteral("%1 more").arg(run.toFile.size() - listed));
    qCInfo(notificationsLog(), "Reminders filed: %lld%s%s; withdrawn: %lld; held: %lld",
           static_cast<long long>(run.toFile.size()), named.isEmpty() ? "" : " - ",
           qUtf8Printable(named.join(QStringLiteral(", "))), static_cast<long long>(run.withdrew),
           static_cast<long long>(m_filed.size()));
}

void AmbrelNotificationScheduler::failRun(std::shared_ptr<Run> run, const NotificationError& error) {
    qCCritical(notificationsLog(), "Notification scheduling failed: domain=%s code=%lld",
               qUtf8Printable(error.domain), static_cast<long long>(error.code));
    run->failed = true;
    m_inStep = false;
    setScheduledCount(0);
    setLastErrorMessage(L(QStringLiteral("系统提醒调度失败，待办仍已保存。")));
    finishRun(run);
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
    m_current.reset();
    if (!m_queue.empty()) {
        std::shared_ptr<Run> next = std::move(m_queue.front());
        m_queue.pop_front();
        startRun(std::move(next));
    }
}

void AmbrelNotificationScheduler::retitle(Done done) {
    // Out of step, the next run files everything anyway, under the title of
    // its day.
    if (!m_inStep) {
        if (done)
            done();
        return;
    }
    // An update of nothing: it files what is filed again when the title
    // changed by the time it runs.
    auto run = std::make_shared<Run>();
    run->whole = false;
    run->waiters.append(std::move(done));
    enqueue(std::move(run));
}

void AmbrelNotificationScheduler::cancel(const QUuid& taskID) {
    const QStringList identifier{AmbrelReminderPlanner::identifier(taskID)};
    m_filed.remove(identifier.first());
    if (m_current) {
        m_current->before.remove(identifier.first());
        m_current->filed.remove(identifier.first());
    }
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
