#pragma once

#include "platform/NotificationCenter.h"
#include "support/Clock.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <memory>
#include <set>
#include <utility>

class QDBusMessage;

// The notification centre over the desktop's org.freedesktop.Notifications
// service. That service cannot schedule, so pending requests are held here
// and shown while this process runs. Every D-Bus call is asynchronous.
class FreedesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    // A timer longer than this could overflow QTimer (about 24.8 days) and
    // would miss suspends and clock changes; due times are re-checked at
    // least this often against the clock.
    static constexpr int maximumCheckInterval = 60 * 1000;

    explicit FreedesktopNotificationCenter(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                           std::shared_ptr<const Clock> clock = Clock::system(),
                                           QObject* parent = nullptr);

    // Authorised while the service answers; denied without a bus or a service.
    void authorizationStatus(StatusHandler done) override;
    // Nothing to ask on Linux: checks the service again.
    void requestAuthorization(NotificationAuthorizationOptions options, AuthorizationHandler done) override;
    void pendingRequests(PendingHandler done) override;
    // Pending requests live in this object only.
    bool holdsOnlyItsOwnRequests() const override { return true; }
    void add(const NotificationRequest& request, AddHandler done) override;
    void removePendingRequests(const QStringList& identifiers) override;
    // Closes what this process showed under those identifiers.
    void removeDeliveredNotifications(const QStringList& identifiers) override;

    // Shows every request whose time has come, once (several as one
    // notification), and re-arms the timer.
    void checkDue();
    // The timer's interval while it is armed.
    std::optional<int> armedInterval() const;

private slots:
    void onNotificationClosed(uint id, uint reason);
    void onActionInvoked(uint id, const QString& actionKey);

private:
    void call(const QString& method, const QVariantList& arguments, int timeout,
              std::function<void(const QDBusMessage&)> done);
    void serviceAnswers(std::function<void(bool)> done);
    void withCapabilities(std::function<void()> then);
    // Shown under its identifier; its default action opens what it names.
    void deliver(const NotificationRequest& request, const QString& action);
    void close(uint id);
    void forgetShown();
    void arm();
    void post(std::function<void()> work);
    void withdraw(const QString& identifier);
    std::optional<qint64> earliest() const;

    struct Held {
        NotificationRequest request;
        // The trigger's instant, worked out once when filed: it is a time
        // zone conversion, and the queue is looked at far more often.
        qint64 fireAt = 0;
    };

    QDBusConnection m_bus;
    std::shared_ptr<const Clock> m_clock;
    QTimer m_timer;
    // The pending requests by identifier, and their order by time (ties by
    // identifier): filing, moving or withdrawing one costs O(log n), and the
    // timer waits only for the first.
    QHash<QString, Held> m_pending;
    std::set<std::pair<qint64, QString>> m_queue;
    QHash<QString, QDateTime> m_firedAt;
    // Only ids the service gave this process count; its signals for other
    // clients' notifications are ignored.
    QHash<QString, uint> m_shown;
    QHash<uint, QString> m_identifierOf;
    QSet<QString> m_sending;
    QSet<QString> m_closeWhenShown;
    std::optional<bool> m_bodyMarkup;
    bool m_askingCapabilities = false;
    QList<std::function<void()>> m_waitingForCapabilities;
    // Answers due on the next turn, in the order they were given.
    QList<std::function<void()>> m_posted;
};
