/*
 * Saves a second API configuration through AmbrelStore over one already held in memory, then
 * judges the outcome from what the secret store holds and from the status label. The data rows
 * vary the protocol, the address and the typed key, and the saved column tells which branch of
 * checks applies. The seed, the store under test and the final read all share one
 * MemorySecretStore, so the seed must be written before the save and read back after it has
 * finished.
 */
#include "StoreTestSupport.h"
#include "engines/ModelAPICredentialStore.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// An empty key field keeps the stored key only for the service it was
// given to: the same protocol, scheme, host and port.
class tst_AmbrelStoreModelAPIOrigin : public QObject {
    Q_OBJECT

private slots:
    void keptKeyStaysWithItsOrigin_data() {
        QTest::addColumn<ModelAPIProviderKind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("typedKey");
        QTest::addColumn<bool>("saved");
        const auto openAI = ModelAPIProviderKind::openAICompatible;
        QTest::newRow("same origin, other path") << openAI << u"https://API.example.com:443/v2"_s << QString() << true;
        QTest::newRow("other host") << openAI << u"https://api.example.net/v1"_s << QString() << false;
        QTest::newRow("other port") << openAI << u"https://api.example.com:8443/v1"_s << QString() << false;
        QTest::newRow("other scheme") << openAI << u"http://api.example.com/v1"_s << QString() << false;
        QTest::newRow("other protocol") << ModelAPIProviderKind::anthropic << u"https://api.example.com/v1"_s << QString()
                                        << false;
        QTest::newRow("other host, key typed") << openAI << u"https://api.example.net/v1"_s << u"sk-new-2"_s << true;
    }
    void keptKeyStaysWithItsOrigin() {
        QFETCH(ModelAPIProviderKind, kind);
        QFETCH(QString, url);
        QFETCH(QString, typedKey);
        QFETCH(bool, saved);
        QTemporaryDir dataHome;
        auto secrets = std::make_shared<MemorySecretStore>();
        const ModelAPIConfiguration original{ModelAPIProviderKind::openAICompatible,
                                             QUrl(u"https://api.example.com/v1"_s), u"m"_s, u"sk-old-1"_s};
        ModelAPICredentialStore(secrets).save(original);
        AmbrelStoreServices services;
        services.settings = std::make_shared<RecordingSettings>();
        services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        services.secrets = secrets;
        services.arguments = QStringList{u"ambrel"_s};
        services.dataFileLocation = dataHome.path() + u"/ambrel-v1.json"_s;
        AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, services);

        // A null typedKey stands for the empty key field and is passed as nullopt, not as an empty
        // key.
        QFuture<bool> save = store.saveCustomAPIConfiguration(
            kind, url, u"m2"_s, typedKey.isNull() ? std::nullopt : std::optional<QString>(typedKey));
        // The save is asynchronous, so the secrets may be read only once its future has finished.
        QTRY_VERIFY_WITH_TIMEOUT(save.isFinished(), 20000);
        const std::optional<ModelAPIConfiguration> stored = ModelAPICredentialStore(secrets).load();
        if (saved) {
            QCOMPARE(stored->model, u"m2"_s);
            QCOMPARE(stored->apiKey, typedKey.isNull() ? original.apiKey : typedKey);
            QVERIFY(store.customAPIStatusLabel().startsWith(u"已配置"_s));
        } else {
            // A refused save leaves the whole old configuration: the model is still m, not m2.
            QCOMPARE(stored, std::optional(original));
            QVERIFY2(store.customAPIStatusLabel().startsWith(u"配置无效："_s), qPrintable(store.customAPIStatusLabel()));
        }
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreModelAPIOrigin)
#include "tst_AmbrelStoreModelAPIOrigin.moc"
