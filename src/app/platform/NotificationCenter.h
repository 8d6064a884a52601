#pragma once

#include "platform/NotificationRequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Whether this application may post notifications.
enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

struct NotificationAuthorizationOptions {
    bool alert = false;
    bool sound = false;
    bool badge = false;

    friend bool operator==(const NotificationAuthorizationOptions&, const NotificationAuthorizationOptions&) = default;
};

// A failed platform call, as the log shows it.
struct NotificationError {
    QString domain;
    qint64 code = 0;
};

// The desktop's notification centre: holds pending requests and shows them
// when due. Every completion runs later on this object's thread, never
// before the call returns, and never blocks that thread while it waits.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    using StatusHandler = std::function<void(NotificationAuthorizationStatus)>;
    // Granted or not, or the error the request failed with.
    using AuthorizationHandler = std::function<void(bool granted, std::optional<NotificationError> error)>;
    using PendingHandler = std::function<void(QList<NotificationRequest>)>;
    using AddHandler = std::function<void(std::optional<NotificationError> error)>;

    explicit NotificationCenter(QObject* parent = nullptr) : QObject(parent) {}

    virtual void authorizationStatus(StatusHandler done) = 0;
    virtual void requestAuthorization(NotificationAuthorizationOptions options, AuthorizationHandler done) = 0;
    virtual void pendingRequests(PendingHandler done) = 0;
    // Whether the centre holds only what this object was given in this
    // process: a caller that follows its own adds, removals and `delivered`
    // knows what is pending without listing it.
    virtual bool holdsOnlyItsOwnRequests() const { return false; }
    // A request under an identifier that is already pending replaces it.
    virtual void add(const NotificationRequest& request, AddHandler done) = 0;
    virtual void removePendingRequests(const QStringList& identifiers) = 0;
    virtual void removeDeliveredNotifications(const QStringList& identifiers) = 0;

signals:
    // The user chose the default action of a notification this centre showed.
    void activated(const QString& identifier);
    // A pending request came due and was handed to the desktop.
    void delivered(const QString& identifier);
    // Those that came due at one look at the clock, in their order, after
    // each one's `delivered`: the desktop shows them as one.
    void deliveredTogether(const QStringList& identifiers);
};
