// test-needs: session-bus
#include "engines/ModelAPICredentialStore.h"

#include "persistence/engines/SecretScan.h"

#include <QtTest>
#include "persistence/engines/SecretServiceBackend.h"

using namespace Qt::StringLiterals;

// A session bus without any Secret Service: the store fails plainly and
// keeps the key nowhere else.
class TestModelAPIKeychainNoService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The bus has to exist here. Without an address the calls would fail for lack of a bus,
        // which is a different case from a bus with no Secret Service on it.
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
    }

    void saveFailsLoadFailsNothingIsWritten() {
        const ModelAPICredentialStore store;
        // The key is unlike those of the other tests, so a file found by the search at the end can
        // only come from this one.
        const ModelAPIConfiguration configuration{ModelAPIProviderKind::openAICompatible,
                                                  QUrl(u"https://api.example.com"_s), u"gpt"_s,
                                                  u"sk-nosvc-99"_s};
        try {
            store.save(configuration);
            QFAIL("saved without a Secret Service");
        } catch (const ModelAPICredentialStoreError& error) {
            QCOMPARE(error.code(), ModelAPICredentialStoreError::keychain);
            QVERIFY2(error.serviceUnavailable(), error.what());
            // The message has to name what is missing, so that the user can tell it from a refused
            // key.
            QVERIFY(error.description().contains(u"Secret Service"));
        }
        // Loading must throw too: returning no value would look like a keychain without a saved
        // entry.
        try {
            store.load();
            QFAIL("loaded without a Secret Service");
        } catch (const ModelAPICredentialStoreError& error) {
            QVERIFY(error.serviceUnavailable());
        }
        QCOMPARE(filesHolding(QDir::homePath(), "sk-nosvc-99"), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestModelAPIKeychainNoService)
#include "tst_ModelAPIKeychainNoService.moc"
