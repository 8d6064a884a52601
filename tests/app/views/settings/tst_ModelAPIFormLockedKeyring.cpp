// test-needs: keyring
// A running keyring whose default collection is locked, with no prompt that
// could unlock it: the unlock is dismissed, as when the user cancels it.
#include "app/views/settings/ModelAPIFormFailure.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include "persistence/engines/SecretServiceBackend.h"

class tst_ModelAPIFormLockedKeyring : public QObject {
    Q_OBJECT

    static QDBusMessage secrets(const QString& path, const QString& interface, const QString& method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    }

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();

        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage alias = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                     QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusReply<QDBusObjectPath> collection = bus.call(alias);
        QVERIFY2(collection.isValid(), qPrintable(collection.error().message()));
        QVERIFY(collection.value().path() != QLatin1String("/"));
        QDBusMessage lock = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
        const QDBusMessage locked = bus.call(lock);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
        QDBusMessage state = secrets(collection.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"));
        state << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusReply<QDBusVariant> isLocked = bus.call(state);
        QVERIFY(isLocked.isValid() && isLocked.value().variant().toBool());
    }

    void saveFailsAndKeepsTheKeyInTheForm() { saveWithoutAKeyringKeepsTheTypedKey(SecretStoreError::Cause::locked); }
    void unknownFailuresAskTheBus() { unknownWordsAreSettledOnTheBus(SecretStoreError::Cause::locked); }
};

QTEST_MAIN(tst_ModelAPIFormLockedKeyring)
#include "tst_ModelAPIFormLockedKeyring.moc"
