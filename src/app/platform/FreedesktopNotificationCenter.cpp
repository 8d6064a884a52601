/*
 * Holds reminders in the process until they come due, then shows them through the desktop's
 * notification service over D-Bus. add and the removals edit m_pending and m_queue, and a
 * single-shot timer is armed for the earliest entry. When it fires, checkDue takes out what is
 * due, deliver sends it, and m_shown and m_identifierOf tie our identifier to the server's id
 * until the notification closes. m_pending and m_queue must change together, and so must the two
 * maps of shown ids. Service calls are asynchronous; their answers come back through the event
 * loop.
 */
#include "platform/FreedesktopNotificationCenter.h"

#include "language/Localization.h"
#include "services/DueReminders.h"
#include "support/ApplicationIcon.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QTimeZone>
#include <QVariantMap>
#include <algorithm>
#include <utility>

namespace {

const QLoggingCategory& notificationsLog() {
    static const QLoggingCategory category("com.kavrin.ambrel.notifications");
    return category;
}

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// Long enough for a busy desktop, short enough that a hung service only
// delays a reconciliation; the main thread never waits on it.
constexpr int queryTimeout = 3000;
constexpr int notifyTimeout = 10000;

// Task titles come from outside (agent files, model output); a service that
// reads markup must see them as text.
QString escapeMarkup(const QString& text) {
    // One pass over the source, so the "&" of an inserted entity is not escaped again: "a<b & c"
    // becomes "a&lt;b &amp; c".
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection& bus,
                                                             std::shared_ptr<const Clock> clock, QObject* parent)
    : NotificationCenter(parent), m_bus(bus), m_clock(clock ? std::move(clock) : Clock::system()) {
    m_timer.setSingleShot(true);
    // Qt's default coarse timers may be off by 5 percent, which is 3 seconds on a wait of a
    // minute.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FreedesktopNotificationCenter::checkDue);
    // Without a bus the centre still queues requests and fires its signals; calls to the service
    // are answered with an error by call.
    if (!m_bus.isConnected())
        return;
    // Subscribing through the service name lets only its current owner's
    // signals through; another client cannot close or activate ours.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    auto* watcher = new QDBusServiceWatcher(serviceName, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A new server knows neither our ids nor, perhaps, markup.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &FreedesktopNotificationCenter::forgetShown);
}

void FreedesktopNotificationCenter::post(std::function<void()> work) {
    // Thousands of reminders filed in one turn are answered in one turn, not
    // in a posted event each.
    m_posted.append(std::move(work));
    // Only the first entry of a batch starts a timer; later ones ride along with it.
    if (m_posted.size() > 1)
        return;
    QTimer::singleShot(0, this, [this] {
        // The list is emptied before the answers run, so an answer that posts more work starts a
        // new batch for a later turn and does not alter the list being walked.
        for (const std::function<void()>& answer : std::exchange(m_posted, {}))
            answer();
    });
}

// Sends one method call and passes the reply to done later, never from inside this function. A
// timeout or a missing service also ends in done, with an error message, so callers must test the
// reply's type.
void FreedesktopNotificationCenter::call(const QString& method, const QVariantList& arguments, int timeout,
                                         std::function<void(const QDBusMessage&)> done) {
    // A call on a closed connection would never finish.
    if (!m_bus.isConnected()) {
        post([done = std::move(done)] {
            done(QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("no session bus")));
        });
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message.setArguments(arguments);
    // Owned by the centre, so a reply that arrives after its destruction reaches nobody.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, timeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                done(finished->reply());
            });
}

// Any valid reply shows that a service is there; its contents are not read.
void FreedesktopNotificationCenter::serviceAnswers(std::function<void(bool)> done) {
    call(QStringLiteral("GetServerInformation"), {}, queryTimeout,
         [done = std::move(done)](const QDBusMessage& reply) {
             done(reply.type() == QDBusMessage::ReplyMessage);
         });
}

void FreedesktopNotificationCenter::authorizationStatus(StatusHandler done) {
    serviceAnswers([done = std::move(done)](bool answers) {
        // This service has no permission to ask for, so denied means here that nothing answered.
        done(answers ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied);
    });
}

// The options are ignored and the user sees no prompt; a silent service is reported as not
// granted, without an error.
void FreedesktopNotificationCenter::requestAuthorization(NotificationAuthorizationOptions, AuthorizationHandler done) {
    serviceAnswers([done = std::move(done)](bool answers) { done(answers, std::nullopt); });
}

void FreedesktopNotificationCenter::pendingRequests(PendingHandler done) {
    QList<NotificationRequest> pending;
    pending.reserve(m_pending.size());
    // Walks the queue and not m_pending, so the list is ordered by fire time. It is a snapshot
    // from the moment of the call, though done runs later.
    for (const auto& [fireAt, identifier] : m_queue)
        pending.append(m_pending.value(identifier).request);
    post([done = std::move(done), pending = std::move(pending)] { done(pending); });
}

std::optional<qint64> FreedesktopNotificationCenter::earliest() const {
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.cbegin()->first;
}

void FreedesktopNotificationCenter::withdraw(const QString& identifier) {
    const auto held = m_pending.constFind(identifier);
    if (held == m_pending.cend())
        return;
    // The queue entry goes first, because its key needs held->fireAt and the next line invalidates
    // held.
    m_queue.erase({held->fireAt, identifier});
    m_pending.erase(held);
}

void FreedesktopNotificationCenter::add(const NotificationRequest& request, AddHandler done) {
    const QDateTime fireDate = request.trigger.fireDate();
    if (!fireDate.isValid()) {
        // A request without a valid date is refused before anything changes, so an earlier one
        // with the same identifier stays pending.
        post([done = std::move(done)] { done(NotificationError{QStringLiteral("com.kavrin.ambrel.notifications"), 1}); });
        return;
    }
    // A trigger keeps whole seconds, so a reminder can come due a little
    // before its task's reminder time and be filed again in that gap; the
    // same moment never shows twice.
    if (const auto fired = m_firedAt.constFind(request.identifier);
        fired != m_firedAt.cend() && *fired == fireDate) {
        post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    // Remembered before the old entry is withdrawn, so the timer is restarted only when the front
    // of the queue moves. With 10:00 in front, adding 11:00 leaves a running timer alone; moving
    // the 10:00 request to 12:00 arms it again.
    const std::optional<qint64> first = earliest();
    withdraw(request.identifier);
    const qint64 fireAt = fireDate.toMSecsSinceEpoch();
    m_pending.insert(request.identifier, Held{request, fireAt});
    m_queue.emplace(fireAt, request.identifier);
    if (earliest() != first || !m_timer.isActive())
        arm();
    post([done = std::move(done)] { done(std::nullopt); });
}

void FreedesktopNotificationCenter::removePendingRequests(const QStringList& identifiers) {
    const std::optional<qint64> first = earliest();
    for (const QString& identifier : identifiers)
        withdraw(identifier);
    if (earliest() != first)
        arm();
}

void FreedesktopNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers) {
    for (const QString& identifier : identifiers) {
        // While a Notify is under way the server's id is not known yet, so the wish to close is
        // noted and carried out when the reply arrives. The same identifier may also have an older
        // notification on screen, which is closed below.
        if (m_sending.contains(identifier))
            m_closeWhenShown.insert(identifier);
        const auto shown = m_shown.constFind(identifier);
        if (shown == m_shown.cend())
            continue;
        const uint id = *shown;
        // The id is copied first because erasing invalidates the iterator. With both maps cleared
        // before the call, the server's closing signal finds nothing left to do.
        m_shown.erase(shown);
        m_identifierOf.remove(id);
        close(id);
    }
}

void FreedesktopNotificationCenter::close(uint id) {
    call(QStringLiteral("CloseNotification"), {QVariant::fromValue(id)}, queryTimeout, [](const QDBusMessage&) {});
}

void FreedesktopNotificationCenter::checkDue() {
    const qint64 now = m_clock->now().toMSecsSinceEpoch();
    QList<NotificationRequest> due;
    while (!m_queue.empty() && m_queue.cbegin()->first <= now) {
        const auto first = m_queue.cbegin();
        const auto held = m_pending.find(first->second);
        // Recorded before the signals go out, so a listener that files the same reminder for the
        // same moment again gets a success answer and no second notification. QDateTime compares
        // instants, so the UTC zone used here does not matter.
        m_firedAt.insert(held->request.identifier, QDateTime::fromMSecsSinceEpoch(held->fireAt, QTimeZone::utc()));
        due.append(std::move(held->request));
        m_pending.erase(held);
        m_queue.erase(first);
    }
    if (due.size() == 1) {
        deliver(due.first(), L(QStringLiteral("打开待办")));
    } else if (!due.isEmpty()) {
        // One notification says how many and names the first; shown under
        // the first one's identifier, it opens that one.
        NotificationRequest together = due.first();
        QStringList titles;
        for (const NotificationRequest& request : std::as_const(due)) {
            // The joint notification asks for a sound if at least one of its reminders does.
            together.content.defaultSound = together.content.defaultSound || request.content.defaultSound;
            // The titles stop at namedTitles, but line is given the full count, so unnamed
            // reminders are still counted.
            if (titles.size() < DueReminders::namedTitles)
                titles.append(request.content.body);
        }
        together.content.body = DueReminders::line(due.size(), titles);
        deliver(together, L(QStringLiteral("打开第一条待办")));
    }
    // Also reached with nothing due, when the timer woke because of the capped wait; then this
    // only sets the next wait.
    arm();
    // Last: a listener may add or remove requests.
    QStringList identifiers;
    identifiers.reserve(due.size());
    for (const NotificationRequest& request : std::as_const(due)) {
        identifiers.append(request.identifier);
        // Sent for every reminder, also for those merged into one notification, and without
        // waiting for the service to accept it.
        emit delivered(request.identifier);
    }
    if (!identifiers.isEmpty())
        emit deliveredTogether(identifiers);
}

std::optional<int> FreedesktopNotificationCenter::armedInterval() const {
    if (!m_timer.isActive())
        return std::nullopt;
    return m_timer.interval();
}

void FreedesktopNotificationCenter::arm() {
    const std::optional<qint64> first = earliest();
    if (!first) {
        m_timer.stop();
        return;
    }
    // An overdue entry gives a negative wait, which becomes 0. A distant one is cut to
    // maximumCheckInterval, after which checkDue reads the clock again, so a changed system time
    // is noticed within that span. The cap also keeps the cast in range: 30 days are 2,592,000,000
    // ms, more than a 32-bit int holds.
    const qint64 wait = std::clamp<qint64>(*first - m_clock->now().toMSecsSinceEpoch(), 0, maximumCheckInterval);
    m_timer.start(int(wait));
}

void FreedesktopNotificationCenter::withCapabilities(std::function<void()> then) {
    if (m_bodyMarkup) {
        then();
        return;
    }
    // Deliveries that arrive while the question is out wait here and share its one answer.
    m_waitingForCapabilities.append(std::move(then));
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    call(QStringLiteral("GetCapabilities"), {}, queryTimeout, [this](const QDBusMessage& reply) {
        m_askingCapabilities = false;
        // After a failed query the value stays unset; the waiting deliveries run all the same, and
        // the next one asks again.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_bodyMarkup = reply.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
        for (const auto& waiting : std::exchange(m_waitingForCapabilities, {}))
            waiting();
    });
}

void FreedesktopNotificationCenter::deliver(const NotificationRequest& request, const QString& action) {
    // Marked before the capabilities are known, so that a removal arriving at any point until the
    // Notify reply is remembered.
    m_sending.insert(request.identifier);
    withCapabilities([this, request, action] {
        // Unknown capabilities count as markup: an escaped "&amp;" is only untidy.
        const bool markup = m_bodyMarkup.value_or(true);
        QVariantMap hints;
        if (request.content.defaultSound)
            hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        // The icon theme's name for the application icon, and the desktop
        // entry, so the service shows the icon and can group by application.
        hints.insert(QStringLiteral("desktop-entry"), ApplicationIcon::desktopFileName());
        // The order and the variant types must match Notify's D-Bus signature, hence 0u and not 0.
        // An id already shown for this identifier makes the server replace that notification,
        // while 0 asks for a new one. The final -1 leaves the display time to the server.
        const QVariantList arguments{
            QStringLiteral("Ambrel"),
            QVariant::fromValue(m_shown.value(request.identifier, 0u)),
            ApplicationIcon::iconName(),
            request.content.title,
            markup ? escapeMarkup(request.content.body) : request.content.body,
            QStringList{QStringLiteral("default"), action},
            hints,
            -1,
        };
        const QString identifier = request.identifier;
        call(QStringLiteral("Notify"), arguments, notifyTimeout, [this, identifier](const QDBusMessage& reply) {
            // Both marks are cleared whatever the reply says; a leftover one in m_closeWhenShown
            // would close the next notification with this identifier.
            m_sending.remove(identifier);
            const bool closeAtOnce = m_closeWhenShown.remove(identifier);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                qCWarning(notificationsLog(), "Notification delivery failed: %s", qUtf8Printable(reply.errorName()));
                return;
            }
            const uint id = reply.arguments().first().toUInt();
            if (closeAtOnce) {
                close(id);
                return;
            }
            // The server may answer with a new id. If 7 was shown and 9 comes back, the link from
            // 7 must go, or a late closing signal for 7 would remove the entry for 9.
            if (const auto previous = m_shown.constFind(identifier); previous != m_shown.cend())
                m_identifierOf.remove(*previous);
            m_shown.insert(identifier, id);
            m_identifierOf.insert(id, identifier);
        });
    });
}

// Runs whenever the service's owner changes. Old ids must go because a new server may give the
// same numbers to other notifications; the markup answer is asked for again at the next delivery.
void FreedesktopNotificationCenter::forgetShown() {
    m_shown.clear();
    m_identifierOf.clear();
    m_bodyMarkup.reset();
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint) {
    const auto identifier = m_identifierOf.constFind(id);
    // Ids that are not ours, or that were already dropped by a removal, are ignored.
    if (identifier == m_identifierOf.cend())
        return;
    // Must come before the erase, since the identifier is read through the iterator.
    m_shown.remove(*identifier);
    m_identifierOf.erase(identifier);
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
    const auto identifier = m_identifierOf.constFind(id);
    // "default" is the action key that deliver sends. For a joint notification the identifier is
    // that of its first reminder. The maps stay as they are until the closing signal.
    if (identifier != m_identifierOf.cend() && actionKey == QLatin1String("default"))
        emit activated(*identifier);
}
