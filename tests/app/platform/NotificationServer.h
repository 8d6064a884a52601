#pragma once

// Just enough of the desktop's notification service to answer, record what
// it shows and report a click, owned by the test on its private bus through
// a connection of its own. Answered by hand rather than through slots so
// that this header needs no moc run in every test that includes it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

class NotificationServer : public QDBusVirtualObject {
public:
    struct Shown {
        uint id = 0;
        QString body;
    };
    QList<Shown> shown;

    NotificationServer()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("server"))) {}
    ~NotificationServer() override {
        m_bus.unregisterService(serviceName());
        m_bus.unregisterObject(objectPath());
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool start() { return m_bus.registerVirtualObject(objectPath(), this) && m_bus.registerService(serviceName()); }

    void click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath(), serviceName(), QStringLiteral("ActionInvoked"));
        signal.setArguments({id, QStringLiteral("default")});
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    // A call of another shape than the service's is turned down (Qt answers
    // it with an error), as a slot's signature would turn it down.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != serviceName())
            return false;
        const QString method = message.member();
        const QString signature = message.signature();
        QVariantList answer;
        if (method == u"Notify" && signature == u"susssasa{sv}i") {
            const QVariantList arguments = message.arguments();
            // Ids start at 7: a client must take them from the answer.
            shown.append({7u + uint(shown.size()), arguments.at(4).toString()});
            answer = {shown.last().id};
        } else if (method == u"CloseNotification" && signature == u"u") {
        } else if (method == u"GetCapabilities" && signature.isEmpty()) {
            answer = {QVariant(QStringList{QStringLiteral("actions"), QStringLiteral("body")})};
        } else if (method == u"GetServerInformation" && signature.isEmpty()) {
            answer = {QStringLiteral("server"), QStringLiteral("test"), QStringLiteral("1"), QStringLiteral("1.2")};
        } else {
            return false;
        }
        return connection.send(message.createReply(answer));
    }

private:
    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }

    QDBusConnection m_bus;
};
