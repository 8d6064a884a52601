#pragma once

#include "platform/NotificationCenter.h"

// An in-memory centre for unit tests: answers from its public fields and
// records every call. Completions are posted to the event loop, as the real
// centre's are.
class FakeNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    explicit FakeNotificationCenter(QObject* parent = nullptr) : NotificationCenter(parent) {}

    void authorizationStatus(StatusHandler done) override;
    void requestAuthorization(NotificationAuthorizationOptions options, AuthorizationHandler done) override;
    void pendingRequests(PendingHandler done) override;
    void add(const NotificationRequest& request, AddHandler done) override;
    void removePendingRequests(const QStringList& identifiers) override;
    void removeDeliveredNotifications(const QStringList& identifiers) override;

    // What the centre answers.
    NotificationAuthorizationStatus status = NotificationAuthorizationStatus::notDetermined;
    bool grants = true;
    std::optional<NotificationError> authorizationError;
    // The zero-based number of the add call (counted over the centre's life) that fails.
    std::optional<int> failingAdd;

    // What the centre holds.
    QList<NotificationRequest> pending;
    QStringList delivered;

    // What it was asked.
    int statusReads = 0;
    int pendingListings = 0;
    int addCalls = 0;
    QList<NotificationAuthorizationOptions> authorizationRequests;
    QList<QStringList> pendingRemovals;
    QList<QStringList> deliveredRemovals;

private:
    void post(std::function<void()> work);
};
