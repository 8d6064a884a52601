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

// Locks the default collection of the Secret Service on the session bus, then runs the settings
// form and the save helpers against that locked keyring. initTestCase does the locking and reads
// the state back; Qt Test runs it before the other slots and skips them if it fails. The slots
// share that one keyring state, and nothing in this class unlocks it, so a new slot that did would
// change what those after it see.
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
        // A failed call and a missing alias are told apart: ReadAlias answers with the path "/"
        // when no collection has the alias, which is a valid reply, so the next line checks for
        // it.
        QVERIFY2(collection.isValid(), qPrintable(collection.error().message()));
        QVERIFY(collection.value().path() != QLatin1String("/"));
        QDBusMessage lock = secrets(QStringLiteral("/org/freedesktop/secrets"),
                                    QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        // Lock takes an array of object paths, so the single path is wrapped in a list; passed
        // bare, it would not match the method's signature.
        lock << QVariant::fromValue(QList<QDBusObjectPath>{collection.value()});
        const QDBusMessage locked = bus.call(lock);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));
        // A reply to Lock does not prove the collection is locked, since the service may answer
        // with a prompt instead. The Locked property is therefore read back before the tests rely
        // on it.
        QDBusMessage state = secrets(collection.value().path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("Get"));
        state << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
        const QDBusReply<QDBusVariant> isLocked = bus.call(state);
        QVERIFY(isLocked.isValid() && isLocked.value().variant().toBool());
    }

    // The form says the keyring is locked and how to unlock it, not that
    // nothing is configured; its fields keep what they hold.
    void formSaysTheKeyringIsLocked() {
        using namespace Qt::StringLiterals;
        // Declared before the store and the view, so it is destroyed after them and the folder
        // outlives its users.
        QTemporaryDir dataHome;
        AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr,
                          recordingServices(std::make_shared<RecordingSettings>(), dataHome.path()));
        AmbrelSettingsView view(store, std::make_shared<MemorySettings>());
        // The spy exists before show(), so a draftLoaded sent while the view is being shown is
        // still counted.
        QSignalSpy loaded(view.modelAPIGroup(), &ModelAPISettingsGroup::draftLoaded);
        view.show();
        QVERIFY(loaded.wait(20000));
        QVERIFY(store.keyringLocked());
        auto* status = view.findChild<QLabel*>(u"customAPIStatus"_s);
        QTRY_VERIFY2(status->text().startsWith(u"系统密钥环已锁定"_s), qPrintable(status->text()));
        QVERIFY(view.findChild<QPushButton*>(u"unlockKeyringButton"_s)->isVisibleTo(&view));
        QVERIFY(!view.findChild<QPushButton*>(u"clearButton"_s)->isVisibleTo(&view));
        QCOMPARE(view.findChild<QLineEdit*>(u"apiKeyField"_s)->placeholderText(), u"密钥环已锁定"_s);

        // Asked again, the keyring stays locked (no prompt can be shown here):
        // the fields keep what was typed.
        view.findChild<QLineEdit*>(u"baseURLField"_s)->setText(u"https://llm.example.net/v1"_s);
        // A spy of its own, made before the click, keeps the second load apart from the first one.
        QSignalSpy again(view.modelAPIGroup(), &ModelAPISettingsGroup::draftLoaded);
        view.findChild<QPushButton*>(u"unlockKeyringButton"_s)->click();
        QVERIFY(again.wait(20000));
        QVERIFY(store.keyringLocked());
        QCOMPARE(view.findChild<QLineEdit*>(u"baseURLField"_s)->text(), u"https://llm.example.net/v1"_s);
        QTRY_VERIFY(status->text().startsWith(u"系统密钥环已锁定"_s));
    }

    // The helper is given the cause it has to see, here a locked keyring, and not a missing
    // service or a missing default.
    void saveFailsAndKeepsTheKeyInTheForm() { saveWithoutAKeyringKeepsTheTypedKey(SecretStoreError::Cause::locked); }
    void unknownFailuresAskTheBus() { unknownWordsAreSettledOnTheBus(SecretStoreError::Cause::locked); }
};

QTEST_MAIN(tst_ModelAPIFormLockedKeyring)
#include "tst_ModelAPIFormLockedKeyring.moc"
