/*
 * Checks how ModelAPICredentialStore keeps a single configuration as JSON under one fixed service
 * and account. Most tests share a MemorySecretStore with the store under test, so they can read
 * the raw item, count items, plant unreadable bytes or make the calls fail. Failures are expected
 * as ModelAPICredentialStoreError, judged by code and cause, with texts that do not reveal the
 * key. The last test uses the keychain store instead and then searches the home directory for the
 * key.
 */
#include "engines/MemorySecretStore.h"
#include "engines/ModelAPICredentialStore.h"
#include "engines/QtKeychainSecretStore.h"

#include "persistence/engines/SecretScan.h"

#include <QtTest>
#include "persistence/engines/SecretServiceBackend.h"

using namespace Qt::StringLiterals;

namespace {

// The blanks around the model show whether it is stored as typed. The default key is distinctive
// because the last test searches files for that very text; change both together.
ModelAPIConfiguration sample(const QString& key = u"sk-secret-4711"_s) {
    return {ModelAPIProviderKind::openAICompatible, QUrl(u"https://api.example.com/v1"_s), u" gpt "_s, key};
}

} // namespace

// The store's rules over an in-memory secret store, and the real keychain
// store where no session bus exists at all (the test environment has none).
class TestModelAPICredentialStore : public QObject {
    Q_OBJECT

private slots:
    void saveAddsThenReplacesTheOneItem() {
        auto secrets = std::make_shared<MemorySecretStore>();
        const ModelAPICredentialStore store(secrets);
        // An empty store gives no value rather than an error.
        QCOMPARE(store.load(), std::nullopt);
        store.save(sample());
        auto second = sample(u" other "_s);
        // Kind and key both change, so a store that filed items by provider would now hold two
        // instead of one.
        second.kind = ModelAPIProviderKind::anthropic;
        store.save(second);
        QCOMPARE(secrets->itemCount(), 1);
        QCOMPARE(store.load(), second);
        const auto stored = secrets->read(ModelAPICredentialStore::service, ModelAPICredentialStore::account);
        QVERIFY(stored);
        QCOMPARE(QJsonDocument::fromJson(*stored).object(), second.toJson());
        store.remove();
        // Removing an item that is already gone must succeed quietly.
        store.remove();
        QCOMPARE(store.load(), std::nullopt);
    }

    // The endpoint comes back as the URL that was saved, whatever it holds;
    // an ordinary one is stored in the encoded form entries always had.
    void urlReadsBackAsSaved_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("storedAs"); // empty: not an ordinary URL
        QTest::newRow("ordinary") << u"https://api.example.com/v1"_s << u"https://api.example.com/v1"_s;
        QTest::newRow("encoded blank and slash") << u"http://127.0.0.1:8080/a%20b/c%2Fd"_s
                                                 << u"http://127.0.0.1:8080/a%20b/c%2Fd"_s;
        QTest::newRow("encoded @ in the password") << u"https://u:p%40ss@h/v1"_s << u"https://u:p%40ss@h/v1"_s;
        // The host is stored in its ASCII (punycode) form and the path as percent-encoded UTF-8: 路
        // becomes %E8%B7%AF and 径 becomes %E5%BE%84.
        QTest::newRow("non-ASCII host and path") << u"https://例子.测试/路径"_s
                                                 << u"https://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84"_s;
        // The first # starts the fragment and the second is its content. The empty second column
        // skips the check of the stored text; only reading back counts here.
        QTest::newRow("## in the fragment") << u"https://h/v1##"_s << QString();
        // Half a surrogate pair has no valid UTF-8 form, so ordinary encoding cannot carry this
        // name unchanged.
        QTest::newRow("user name with a lone surrogate")
            << u"https://u"_s + QChar(0xD800) + u"@h/v1"_s << QString();
    }
    void urlReadsBackAsSaved() {
        QFETCH(QString, url);
        QFETCH(QString, storedAs);
        auto secrets = std::make_shared<MemorySecretStore>();
        const ModelAPICredentialStore store(secrets);
        ModelAPIConfiguration saved = sample();
        saved.baseURL = QUrl(url, QUrl::StrictMode);
        QVERIFY(saved.baseURL.isValid());
        store.save(saved);
        const auto loaded = store.load();
        QVERIFY(loaded);
        QCOMPARE(loaded->baseURL, saved.baseURL);
        QCOMPARE(loaded->baseURL.toString(QUrl::FullyEncoded), saved.baseURL.toString(QUrl::FullyEncoded));
        // The decoded user name is compared as well, since that is the part the surrogate row puts
        // at risk.
        QCOMPARE(loaded->baseURL.userName(QUrl::FullyDecoded), saved.baseURL.userName(QUrl::FullyDecoded));
        QCOMPARE(loaded->endpointURL(), saved.endpointURL());
        if (!storedAs.isEmpty()) {
            const auto stored = secrets->read(ModelAPICredentialStore::service, ModelAPICredentialStore::account);
            QCOMPARE(QJsonDocument::fromJson(*stored).object().value(u"baseURL").toString(), storedAs);
        }
    }

    void keyWithControlCharacterIsRefusedBeforeTheKeychain() {
        auto secrets = std::make_shared<MemorySecretStore>();
        const ModelAPICredentialStore store(secrets);
        // The keys cover a line break, a trailing NUL and a leading escape character, so the whole
        // key has to be examined, not just its start or end. The _s literals keep the NUL as part
        // of the string.
        for (const QString& key : {u"sk\r\nX-Injected: 1"_s, u"sk\u0000"_s, u"\u001bsk"_s}) {
            try {
                store.save(sample(key));
                QFAIL("saved a key with a control character");
            } catch (const ModelAPICredentialStoreError& error) {
                QCOMPARE(error.code(), ModelAPICredentialStoreError::invalidAPIKey);
                // Every key in the list contains sk, so this shows that the message does not
                // repeat the key.
                QVERIFY(!error.description().contains(u"sk"));
            }
        }
        // An error alone would not prove that nothing was stored first; the count does.
        QCOMPARE(secrets->itemCount(), 0);
    }

    void unreadableItemFailsToDecode_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("not JSON") << QByteArray("sk-plain");
        // Valid JSON, but not an object: parsing without an error is not enough.
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no apiKey") << QByteArray(
            "{\"kind\":\"anthropic\",\"baseURL\":\"https://a\",\"model\":\"m\"}");
        QTest::newRow("unknown kind")
            << QByteArray("{\"kind\":\"gemini\",\"baseURL\":\"https://a\",\"model\":\"m\",\"apiKey\":\"k\"}");
    }
    void unreadableItemFailsToDecode() {
        QFETCH(QByteArray, stored);
        auto secrets = std::make_shared<MemorySecretStore>();
        // Written straight to the secret store, since save() could not produce such bytes.
        secrets->write(ModelAPICredentialStore::service, ModelAPICredentialStore::account, stored);
        try {
            ModelAPICredentialStore(secrets).load();
            QFAIL("read an unreadable item");
        } catch (const ModelAPICredentialStoreError& error) {
            QCOMPARE(error.code(), ModelAPICredentialStoreError::decodeFailed);
        }
        // A failed load leaves the item in place; it must not be cleared as if it were absent.
        QCOMPARE(secrets->itemCount(), 1);
    }

    void keychainFailuresCarryTheirStatus() {
        auto secrets = std::make_shared<MemorySecretStore>();
        // The failure is set before the store is used, and saving, loading and removing must each
        // report it.
        secrets->setFailure(SecretStoreError(SecretStoreError::accessDenied, SecretStoreError::Cause::locked, u"denied"_s));
        const ModelAPICredentialStore store(secrets);
        // The whole error is compared, so the status and the cause must both get through the
        // translation into the store's own error type.
        const ModelAPICredentialStoreError expected(ModelAPICredentialStoreError::keychain,
                                                    SecretStoreError::accessDenied, SecretStoreError::Cause::locked);
        for (const auto& call : std::initializer_list<std::function<void()>>{
                 [&] { store.save(sample()); }, [&] { store.load(); }, [&] { store.remove(); }}) {
            try {
                call();
                QFAIL("no failure");
            } catch (const ModelAPICredentialStoreError& error) {
                QCOMPARE(error, expected);
                // A locked keyring the user did not unlock is the user's no,
                // never a bare status number.
                QVERIFY(error.description().startsWith(u"已取消"_s));
                QVERIFY(!error.description().contains(u"4"_s));
            }
        }
    }

    // No bus at all: the real store reports the missing service and keeps
    // nothing anywhere else.
    void withoutASessionBusSaveFailsAndNothingIsWritten() {
        // With a bus address set, the calls below could reach a real keyring and the test would no
        // longer show the case without a bus.
        QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
        const ModelAPICredentialStore store(std::make_shared<QtKeychainSecretStore>());
        for (const auto& call : std::initializer_list<std::function<void()>>{[&] { store.save(sample()); },
                                                                             [&] { store.load(); }}) {
            try {
                call();
                QFAIL("no failure");
            } catch (const ModelAPICredentialStoreError& error) {
                QCOMPARE(error.code(), ModelAPICredentialStoreError::keychain);
                // The error text is printed if the check fails, which tells which other cause was
                // reported.
                QVERIFY2(error.serviceUnavailable(), error.what());
                QVERIFY(!error.description().contains(u"sk-secret"));
            }
        }
        // Searched after both calls, so a fallback file left by either of them would be found.
        QCOMPARE(filesHolding(QDir::homePath(), "sk-secret-4711"), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestModelAPICredentialStore)
#include "tst_ModelAPICredentialStore.moc"
