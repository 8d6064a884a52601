// test-needs: keyring
#include "engines/ModelAPICredentialStore.h"
#include "engines/QtKeychainSecretStore.h"

#include "persistence/engines/SecretScan.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include "persistence/engines/SecretServiceBackend.h"

using namespace Qt::StringLiterals;

namespace {

// Runs `work` on a new thread that ends afterwards, as a pool thread may: the
// keychain store must keep working for the threads that call it later.
template <typename F> auto onFreshThread(F work) {
    std::optional<decltype(work())> result;
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    thread->start();
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return *result;
}

} // namespace

// The real store on a private, unlocked gnome-keyring.
class TestModelAPIKeychain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
    }
    // The keyring's files outlive a run; start every test without the item.
    void init() { ModelAPICredentialStore().remove(); }

    // With an unlocked keyring on the bus, a failure of unknown words is a
    // failure of its own, not a missing keyring; a locked one is said so.
    void unknownFailureWithAKeyringAtHand() {
        using Cause = SecretStoreError::Cause;
        QCOMPARE(QtKeychainSecretStore::causeOf(SecretStoreError::otherError), Cause::other);
        QCOMPARE(QtKeychainSecretStore::causeOf(SecretStoreError::accessDenied), Cause::locked);
        QCOMPARE(QtKeychainSecretStore::causeOf(SecretStoreError::noBackendAvailable), Cause::noService);
    }

    void saveUpdateLoadDeleteFromWorkerThreads() {
        const ModelAPICredentialStore store;
        const ModelAPIConfiguration first{ModelAPIProviderKind::openAICompatible,
                                          QUrl(u"https://api.example.com/v1"_s), u" gpt "_s,
                                          u" sk-first-1 "_s};
        const ModelAPIConfiguration second{ModelAPIProviderKind::anthropic, QUrl(u"http://127.0.0.1:9/"_s),
                                           u"claude"_s, u"sk-second-2 \u00e9"_s};

        QCOMPARE(onFreshThread([&] { return store.load(); }), std::nullopt);
        onFreshThread([&] { return (store.save(first), 0); });
        QCOMPARE(onFreshThread([&] { return store.load(); }), first);
        onFreshThread([&] { return (store.save(second), 0); });
        // Another thread, another store over its own keychain thread: the
        // item really lives in the Secret Service.
        const ModelAPICredentialStore other(std::make_shared<QtKeychainSecretStore>());
        QCOMPARE(QtConcurrent::run([&] { return other.load(); }).result(), second);

        // Nothing but the encrypted keyring holds the configuration.
        QCOMPARE(filesHolding(QDir::homePath(), "sk-second-2"), QStringList());
        QCOMPARE(filesHolding(QDir::homePath(), "sk-first-1"), QStringList());

        onFreshThread([&] { return (store.remove(), 0); });
        onFreshThread([&] { return (store.remove(), 0); });
        QCOMPARE(onFreshThread([&] { return store.load(); }), std::nullopt);
    }

    void unreadableItemFailsToDecodeAndStays() {
        auto secrets = QtKeychainSecretStore::shared();
        secrets->write(ModelAPICredentialStore::service, ModelAPICredentialStore::account,
                       QByteArray(R"({"kind":"anthropic","model":"m"})"));
        const ModelAPICredentialStore store;
        try {
            store.load();
            QFAIL("read an unreadable item");
        } catch (const ModelAPICredentialStoreError& error) {
            QCOMPARE(error.code(), ModelAPICredentialStoreError::decodeFailed);
        }
        QVERIFY(secrets->read(ModelAPICredentialStore::service, ModelAPICredentialStore::account));
        store.remove();
        QCOMPARE(secrets->read(ModelAPICredentialStore::service, ModelAPICredentialStore::account),
                 std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestModelAPIKeychain)
#include "tst_ModelAPIKeychain.moc"
