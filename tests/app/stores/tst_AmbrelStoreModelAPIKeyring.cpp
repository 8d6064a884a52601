// test-needs: keyring
#include "StoreTestSupport.h"
#include "engines/ModelAPICredentialStore.h"
#include "persistence/engines/LoopbackHTTPServer.h"
#include "persistence/engines/SecretScan.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include "persistence/engines/SecretServiceBackend.h"

using namespace Qt::StringLiterals;

namespace {

// Polls until the future is done. QTest::qWait keeps the event loop running, so work queued to the
// main thread can still complete. After 20 seconds it gives up and returns false rather than
// hanging. True means only that the future ended: a refused save passes this check too, so
// outcomes are checked through the label or the stored item.
template <typename T> bool finishes(const QFuture<T>& future) {
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    return future.isFinished();
}

// A future still running at the deadline yields a default T, which is an empty optional for
// drafts, because calling result() on it would block.
template <typename T> T resultOf(const QFuture<T>& future) {
    return finishes(future) ? future.result() : T();
}

// The item as the keychain holds it, read off the main thread.
std::optional<ModelAPIConfiguration> keychainItem() {
    std::optional<ModelAPIConfiguration> item;
    // The lambda writes item by reference, so wait() must return before item is read. Going
    // through a separate ModelAPICredentialStore checks the keychain itself, not what m_store
    // reports.
    std::unique_ptr<QThread> thread(QThread::create([&] { item = ModelAPICredentialStore().load(); }));
    thread->start();
    thread->wait();
    return item;
}

} // namespace

// The settings commands over the real Secret Service (gnome-keyring).
class tst_AmbrelStoreModelAPIKeyring : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dataHome;
    std::shared_ptr<RecordingSettings> m_settings = std::make_shared<RecordingSettings>();
    // One store serves all the test functions, so a setting changed in one, such as the enabled
    // flag, carries over to the next.
    std::unique_ptr<AmbrelStore> m_store;

private slots:
    void initTestCase() {
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
        AmbrelStoreServices services;
        services.settings = m_settings;
        services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        services.arguments = QStringList{u"ambrel"_s};
        services.dataFileLocation = m_dataHome.path() + u"/ambrel-v1.json"_s;
        m_store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, services);
    }
    // Runs before each test function, so every one starts with no stored configuration, even if
    // the previous one stopped at a failed check.
    void init() { QVERIFY(finishes(m_store->deleteCustomAPIConfiguration())); }
    void cleanupTestCase() { m_store.reset(); }

    void saveLoadTestDelete() {
        LoopbackHTTPServer server;
        // The base ends in /v1 and the route is /v1/chat/completions, so the test request matches
        // only if the rest of the path is appended to the base. The scripted reply text reappears
        // in the status label.
        server.route("/v1/chat/completions", ScriptedReply{200, {}, chatReply(u"正常"_s)});
        const QString base = server.url(u"/v1"_s).toString();

        QVERIFY(finishes(m_store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible, base,
                                                             u"gpt-a"_s, u"sk-ring-first-1"_s)));
        QCOMPARE(m_store->customAPIStatusLabel(), u"已配置：兼容 OpenAI 的接口 · 127.0.0.1 · gpt-a"_s);
        // The draft has no apiKey although one was just stored: the form gets back everything
        // except the key.
        QCOMPARE(resultOf(m_store->loadCustomAPIDraft()),
                 std::optional(ModelAPIDraft{ModelAPIProviderKind::openAICompatible, base, u"gpt-a"_s, std::nullopt}));

        // An empty key field keeps the stored key; the model changes.
        QVERIFY(finishes(m_store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible, base,
                                                             u"gpt-b"_s, u""_s)));
        // A missing key must behave like an empty one. The authorization header checked below
        // proves that the first key outlived both saves.
        QVERIFY(finishes(m_store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible, base,
                                                             u"gpt-b"_s, std::nullopt)));
        QCOMPARE(resultOf(m_store->loadCustomAPIDraft())->apiKey, std::nullopt);
        QVERIFY(finishes(m_store->testCustomAPIConnection()));
        QCOMPARE(m_store->customAPIStatusLabel(), u"连接成功，模型回复：正常"_s);
        // Exactly one request means that the three saves so far sent nothing; only the connection
        // test did.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).headers.value("authorization"), QByteArray("Bearer sk-ring-first-1"));
        QVERIFY(server.requests().at(0).body.contains("\"gpt-b\""));

        // A new key is stored as typed, spaces included.
        QVERIFY(finishes(m_store->saveCustomAPIConfiguration(ModelAPIProviderKind::anthropic, base, u"claude"_s,
                                                             u" sk-ring-second-2 "_s)));
        QCOMPARE(keychainItem(), std::optional(ModelAPIConfiguration{ModelAPIProviderKind::anthropic, QUrl(base),
                                                                     u"claude"_s, u" sk-ring-second-2 "_s}));

        // The key is nowhere but in the encrypted keyring.
        for (const QString& key : m_settings->writes)
            QVERIFY(!m_settings->value(key)->toString().contains(u"sk-ring"));
        // The prefix matches both keys used here. The scan has to come before the delete, while
        // the second key is still stored.
        QCOMPARE(filesHolding(QDir::homePath(), "sk-ring-"), QStringList());

        QVERIFY(finishes(m_store->deleteCustomAPIConfiguration()));
        QCOMPARE(m_store->customAPIStatusLabel(), u"未配置"_s);
        QCOMPARE(resultOf(m_store->loadCustomAPIDraft()), std::nullopt);
        QCOMPARE(keychainItem(), std::nullopt);
    }

    // Deleting with nothing stored still refreshes the label.
    void deleteWithNothingStored() {
        // While the feature is off, the label reads as disabled even with nothing configured.
        m_store->setCustomAPIEnabled(false);
        QVERIFY(finishes(m_store->deleteCustomAPIConfiguration()));
        QCOMPARE(m_store->customAPIStatusLabel(), u"已关闭"_s);
        // Turned back on because the store is shared with the functions that follow.
        m_store->setCustomAPIEnabled(true);
        QVERIFY(finishes(m_store->deleteCustomAPIConfiguration()));
        QCOMPARE(m_store->customAPIStatusLabel(), u"未配置"_s);
    }

    // A refused save leaves the stored configuration as it was.
    void refusedSaveKeepsStored() {
        QVERIFY(finishes(m_store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                                             u"https://api.example.com/v1"_s, u"m"_s, u"sk-keep-3"_s)));
        const std::optional<ModelAPIConfiguration> before = keychainItem();
        // Without this check, two empty optionals would compare equal at the end and the test
        // would prove nothing.
        QVERIFY(before);
        // Plain http is refused for this remote host, whereas the loopback base in the first test
        // was accepted. Had the save gone through, the stored URL would differ from before.
        QVERIFY(finishes(m_store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                                             u"http://api.example.com/v1"_s, u"m"_s, u""_s)));
        QCOMPARE(m_store->customAPIStatusLabel(), u"配置无效：明文 http 只能用于本机地址，请改用 https"_s);
        QCOMPARE(keychainItem(), before);
    }
};

// Provides a QCoreApplication without a GUI, which the event loop in qWait needs. The moc include
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_AmbrelStoreModelAPIKeyring)
#include "tst_AmbrelStoreModelAPIKeyring.moc"
