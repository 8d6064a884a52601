/*
 * Plays the notification service inside the process. Requests are counted or recorded at once, but
 * their effects and answers come from a posted call, so a test has to run the event loop before it
 * sees them. Removals take effect immediately.
 */
#include "platform/FakeNotificationCenter.h"

#include <QTimer>
#include <algorithm>

void FakeNotificationCenter::post(std::function<void()> work) {
    // With this as context, answers still waiting are dropped when the centre is destroyed.
    QTimer::singleShot(0, this, std::move(work));
}

void FakeNotificationCenter::authorizationStatus(StatusHandler done) {
    ++statusReads;
    post([this, done = std::move(done)] { done(status); });
}

void FakeNotificationCenter::requestAuthorization(NotificationAuthorizationOptions options, AuthorizationHandler done) {
    authorizationRequests.append(options);
    post([this, done = std::move(done)] {
        // A configured error leaves status as it was.
        if (authorizationError) {
            done(false, authorizationError);
            return;
        }
        status = grants ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
        done(grants, std::nullopt);
    });
}

void FakeNotificationCenter::pendingRequests(PendingHandler done) {
    ++pendingListings;
    post([this, done = std::move(done)] { done(pending); });
}

void FakeNotificationCenter::add(const NotificationRequest& request, AddHandler done) {
    // Numbered at the call, not at the answer: failingAdd = 1 fails the second add, which leaves
    // pending untouched.
    const int call = addCalls++;
    post([this, call, request, done = std::move(done)] {
        if (failingAdd && *failingAdd == call) {
            done(NotificationError{QStringLiteral("FakeNotificationCenter"), 7});
            return;
        }
        // A request with a known identifier replaces the old one in its place, so the order is
        // kept.
        const auto same = std::find_if(pending.begin(), pending.end(), [&](const NotificationRequest& held) {
            return held.identifier == request.identifier;
        });
        if (same != pending.end())
            *same = request;
        else
            pending.append(request);
        done(std::nullopt);
    });
}

void FakeNotificationCenter::removePendingRequests(const QStringList& identifiers) {
    pendingRemovals.append(identifiers);
    pending.removeIf([&](const NotificationRequest& held) { return identifiers.contains(held.identifier); });
}

void FakeNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers) {
    deliveredRemovals.append(identifiers);
    delivered.removeIf([&](const QString& held) { return identifiers.contains(held); });
}
