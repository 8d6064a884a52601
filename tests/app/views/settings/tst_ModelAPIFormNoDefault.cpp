// test-needs: keyring
// A running keyring with no default keyring, and no prompt on the bus that
// could make one: creating it is dismissed, as when the user closes the
// "Choose password for new keyring" prompt. (The name stays short: the
// keyring's control socket lives in the test's own runtime folder, and a
// socket's path holds at most 107 bytes.)
#include "app/views/settings/ModelAPIFormFailure.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include "persistence/engines/SecretServiceBackend.h"

class tst_ModelAPIFormNoDefault : public QObject {
    Q_OBJECT

    static QDBusMessage secrets(const QString& path, const QString& interface, const QString& method) {
        return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    }

    static QString defaultCollection() {
        QDBusMessage alias = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                     QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("ReadAlias"));
        alias << QStringLiteral("default");
        const QDBusReply<QDBusObjectPath> collection = QDBusConnection::sessionBus().call(alias);
        return collection.isValid() ? collection.value().path() : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
        const QString collection = defaultCollection();
        QVERIFY(!collection.isEmpty());
        if (collection != QLatin1String("/")) {
            const QDBusMessage deleted = QDBusConnection::sessionBus().call(
                secrets(collection, QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Delete")));
            QVERIFY2(deleted.type() == QDBusMessage::ReplyMessage, qPrintable(deleted.errorMessage()));
        }
        QCOMPARE(defaultCollection(), QStringLiteral("/"));
    }

    void saveFailsAndKeepsTheKeyInTheForm() {
        saveWithoutAKeyringKeepsTheTypedKey(SecretStoreError::Cause::noDefaultKeyring);
    }
    void unknownFailuresAskTheBus() { unknownWordsAreSettledOnTheBus(SecretStoreError::Cause::noDefaultKeyring); }
};

QTEST_MAIN(tst_ModelAPIFormNoDefault)
#include "tst_ModelAPIFormNoDefault.moc"
