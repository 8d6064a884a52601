/*
 * Checks what a store does with the switches and the endpoint configuration of its capture
 * engines, and how its two status labels word the outcome. A test seeds in-memory settings and
 * secrets, builds a store over them, calls one of its asynchronous methods and waits in finishes()
 * before it reads a label or the stored secret. Settings and secrets outlive the store, so a
 * second store can show what a first one left behind. Seeds that start-up reads have to go in
 * before the store is built. Connection tests talk to a loopback HTTP server with scripted
 * replies.
 */
#include "StoreTestSupport.h"
#include "engines/ModelAPICredentialStore.h"
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "persistence/engines/LoopbackHTTPServer.h"

#include <QJsonDocument>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Both enums travel through QTest data columns, which hold values by metatype. The macro
// specialises a Qt template, so it has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(ModelAPIProviderKind)
Q_DECLARE_METATYPE(SecretStoreError::Cause)

namespace {

// Stands in for the local Codex engine. While `gate` is set, the first check
// waits on it; every check answers `answer`.
class ScriptedAvailabilityProvider final : public CaptureCandidateProvider {
public:
    explicit ScriptedAvailabilityProvider(CaptureCandidateProviderAvailability answer) : answer(answer) {}
    // Called off the test's thread: olderStatusAnswerNeverWins() goes on working while one call is
    // blocked in here. The cancellation token is ignored, so a blocked call ends when the gate is
    // released and not before.
    CaptureCandidateProviderAvailability availability(const ParseCancellationToken&) override {
        ++calls;
        // The counter has gone up already, so the first call sees 1 and waits; a later one sees 2
        // or more and answers at once, even while the first is still blocked.
        if (gate && calls == 1)
            gate->acquire();
        return answer;
    }
    // No test here submits a capture, so an empty list of candidates is enough.
    CaptureCandidateProviderResult provideCandidates(const AmbrelCapture&, const CaptureCandidateProviderContext&,
                                                     const QMap<QString, QString>&, qint64,
                                                     const ParseCancellationToken&) override {
        return CaptureCandidateProviderResult::candidates({});
    }
    CaptureCandidateProviderAvailability answer;
    // Atomic because the checks count on their own thread while the test reads the number on the
    // main one.
    std::atomic<int> calls = 0;
    // Not owned. The semaphore has to outlive any check that may still wait on it, so a test
    // declares it before the store.
    QSemaphore* gate = nullptr;
};

// Lets the event loop run until the future is done (at most 20 s).
template <typename T> bool finishes(const QFuture<T>& future) {
    // Polls with qWait() instead of blocking on the future: an answer posted back to this thread
    // is delivered by its event loop, and a blocking wait would hold up the very thing it waits
    // for. The deadline turns a call that hangs into a failed check at the caller.
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    // Asked once more, so a future that finished during the last wait counts even if the deadline
    // passed meanwhile.
    return future.isFinished();
}

// Validates nothing, so it can also build a configuration that the store should turn down. The
// defaults appear in expected texts: gpt-test in the endpoint's label, and sk-stored-1 in the
// header that testConnectionTestsTheForm() looks for.
ModelAPIConfiguration configuration(const QString& url, const QString& model = u"gpt-test"_s,
                                    const QString& key = u"sk-stored-1"_s) {
    return ModelAPIConfiguration{ModelAPIProviderKind::openAICompatible, QUrl(url), model, key};
}

} // namespace

// One object serves the whole run. init() renews the settings and the secrets before each data
// row; the data folder and the model deadline carry over from row to row.
class tst_AmbrelStoreEngineSettings : public QObject {
    Q_OBJECT

private:
    // Live stores share the data file in here, and a live store holds its folder against another
    // one, which would then run in memory. So a test keeps no more than one live store at a time.
    QTemporaryDir m_dataHome;
    // Its `writes` lists the assigned keys in order, repeats included. Tests clear it after
    // seeding, to be left with what the store itself wrote.
    std::shared_ptr<RecordingSettings> m_settings;
    // Plays the keyring for each store of a test. A failure put in with setFailure() stays until
    // it is lifted with std::nullopt, so the same keyring can refuse one step and accept the next.
    std::shared_ptr<MemorySecretStore> m_secrets;
    // Empty except in the testConnection() rows that wait for a timeout. init() does not reset it,
    // so whoever sets it has to clear it again.
    std::optional<std::chrono::milliseconds> m_modelDeadline;

    // Makes a new set for each store around the same settings and secrets. The values are taken at
    // the time of the call, so a test has to set m_modelDeadline before it builds its store.
    AmbrelStoreServices services() const {
        AmbrelStoreServices s;
        s.settings = m_settings;
        s.clock = std::make_shared<FixedClock>(QDateTime::fromString(u"2026-09-15T01:00:00Z"_s, Qt::ISODate));
        s.notificationCenter = std::make_shared<FakeNotificationCenter>();
        s.secrets = m_secrets;
        s.modelEndpointDeadline = m_modelDeadline;
        // A fixed argument list, so the options given to the test runner do not reach the store
        // through it.
        s.arguments = QStringList{u"ambrel"_s};
        s.dataFileLocation = m_dataHome.path() + u"/Ambrel/ambrel-v1.json"_s;
        return s;
    }

    // A live store whose own start-up checks have already been started, so
    // the test's calls are the latest.
    std::unique_ptr<AmbrelStore> liveStore(std::unique_ptr<CaptureCandidateProvider> codex = nullptr) {
        // A caller that does not care about the local engine gets one that answers at once,
        // whatever is installed on the machine.
        if (!codex)
            codex = std::make_unique<ScriptedAvailabilityProvider>(CaptureCandidateProviderAvailability::available);
        auto store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, std::move(codex), services());
        // One pass over the queue starts the checks but does not wait for their answers, so a test
        // still has to wait for its own refresh before it reads a label.
        QCoreApplication::processEvents();
        return store;
    }
    // The endpoint's save, load, delete and test calls work on m_settings and m_secrets in this
    // mode too, so tests of them need neither a local engine nor the start-up checks of a live
    // run.
    std::unique_ptr<AmbrelStore> demoStore() {
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, services());
    }

    // Reads the secret directly and not through the store under test, so a comparison shows what
    // was really written. Empty when nothing is stored.
    std::optional<ModelAPIConfiguration> stored() const { return ModelAPICredentialStore(m_secrets).load(); }

private slots:
    // QTest runs this before each data row as well, so a row starts with no settings and an empty
    // keyring. The chosen language is shared by the process and is not reset here; a test that
    // changes it has to change it back.
    void init() {
        m_settings = std::make_shared<RecordingSettings>();
        m_secrets = std::make_shared<MemorySecretStore>();
    }

    // The default is on. A boolean false or the text "false" turns a switch off, while a missing
    // value or one of another kind leaves the default standing.
    void switchesReadOnlyBooleans_data() {
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<bool>("expected");
        // An invalid QVariant tells the test to write no value at all.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        // QSettings' INI files give booleans back as these very texts, so
        // they have to read as the booleans they were written as.
        QTest::newRow("text false, as INI files hold it") << QVariant(u"false"_s) << false;
        QTest::newRow("other text") << QVariant(u"no"_s) << true;
        // QVariant's own toBool() would make false of 0, so this row fails if the stored value is
        // merely converted instead of being checked for its type.
        QTest::newRow("number 0") << QVariant(0) << true;
        QTest::newRow("list") << QVariant(QStringList{u"false"_s}) << true;
    }
    void switchesReadOnlyBooleans() {
        QFETCH(QVariant, storedValue);
        QFETCH(bool, expected);
        const QStringList keys{u"localCodexCaptureEnabled"_s, u"localCodexMemoryContextEnabled"_s,
                               u"customAPICaptureEnabled"_s};
        if (storedValue.isValid())
            for (const QString& key : keys)
                m_settings->setValue(key, storedValue);
        // Seeding went through the same recorder. Cleared before the store is built, so a write
        // made during construction is caught as well.
        m_settings->writes.clear();
        const auto store = demoStore();
        QCOMPARE(store->localCodexEnabled(), expected);
        QCOMPARE(store->localCodexMemoryEnabled(), expected);
        QCOMPARE(store->customAPIEnabled(), expected);
        // Falling back to the default must not be written back: a value of the wrong kind stays in
        // the settings as it was found until a switch is assigned.
        for (const QString& key : keys)
            QVERIFY2(!m_settings->writes.contains(key), qPrintable(key));
    }

    // Every assignment writes a real boolean, the same value too; observers
    // hear of changes only.
    void switchAssignmentsAlwaysWrite() {
        // Nothing is stored yet, so the three switches start out on.
        const auto store = demoStore();
        QSignalSpy changed(store.get(), &AmbrelStore::customAPIEnabledChanged);
        m_settings->writes.clear();
        // On already, so this assignment is written but raises no signal. The next one, from true
        // to false, is the single change that the spy counts.
        store->setCustomAPIEnabled(true);
        store->setCustomAPIEnabled(false);
        store->setLocalCodexEnabled(true);
        store->setLocalCodexMemoryEnabled(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_settings->writes, (QStringList{u"customAPICaptureEnabled"_s, u"customAPICaptureEnabled"_s,
                                                  u"localCodexCaptureEnabled"_s,
                                                  u"localCodexMemoryContextEnabled"_s}));
        // The type is checked apart from the value, because the text "false" would read as off too
        // and hide a switch saved as text.
        QCOMPARE(m_settings->value(u"customAPICaptureEnabled"_s)->typeId(), QMetaType::Bool);
        QCOMPARE(m_settings->boolean(u"customAPICaptureEnabled"_s), std::optional<bool>(false));
        QCOMPARE(m_settings->boolean(u"localCodexMemoryContextEnabled"_s), std::optional<bool>(false));
    }

    // Demo mode decides first, then the switch, then the engine's answer. The last three rows use
    // an engine that would say it is available, so a wrong order shows up in the label and in the
    // number of calls.
    void localCodexLabel_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<CaptureCandidateProviderAvailability>("availability");
        QTest::addColumn<QString>("expected");
        // True when the engine must have been asked at least once by the time the label is read,
        // false when it must not have been asked at all.
        QTest::addColumn<bool>("asksEngine");
        using A = CaptureCandidateProviderAvailability;
        QTest::newRow("available") << true << true << A::available << u"本机 Codex（ChatGPT 订阅）可用"_s << true;
        QTest::newRow("executable missing")
            << true << true << A::executableMissing << u"未找到 Codex，将降级为本机规则整理"_s << true;
        QTest::newRow("logged out") << true << true << A::loggedOut << u"Codex 未登录 ChatGPT（请在终端运行 codex login），将降级为本机规则整理"_s
                                    << true;
        QTest::newRow("switched off") << true << false << A::available << u"已关闭，使用本机规则整理"_s
                                      << false;
        QTest::newRow("demo, switch on") << false << true << A::available << u"演示模式下不检查本机 Codex"_s << false;
        QTest::newRow("demo, switch off") << false << false << A::available << u"演示模式下不检查本机 Codex"_s
                                          << false;
    }
    void localCodexLabel() {
        QFETCH(bool, live);
        QFETCH(bool, enabled);
        QFETCH(CaptureCandidateProviderAvailability, availability);
        QFETCH(QString, expected);
        QFETCH(bool, asksEngine);
        // Set before the store exists, since a live store's start-up check looks at the switch
        // too.
        m_settings->setValue(u"localCodexCaptureEnabled"_s, enabled);
        auto provider = std::make_unique<ScriptedAvailabilityProvider>(availability);
        // The provider is about to be moved into the store. This pointer is for reading the call
        // count afterwards, while the store is still alive.
        ScriptedAvailabilityProvider* engine = provider.get();
        // The demo branch does not use demoStore(), which passes no engine; here one is needed to
        // show that its call count stays at 0.
        std::unique_ptr<AmbrelStore> store =
            live ? liveStore(std::move(provider))
                 : std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticHome, std::move(provider),
                                                 services());
        // The future has to finish in the rows that ask no engine too, or whoever waits for it
        // would hang.
        QVERIFY(finishes(store->refreshLocalCodexStatus()));
        QCOMPARE(store->localCodexStatusLabel(), expected);
        // The start-up check asks too, in a live run with the switch on.
        QCOMPARE(engine->calls.load() > 0, asksEngine);
    }

    // With local Codex off, its label names what splits captures instead,
    // and follows the model endpoint's switch and configuration.
    void localCodexOffNamesTheNextEngine() {
        m_settings->setValue(u"localCodexCaptureEnabled"_s, false);
        // Switched on but with nothing stored yet: the switch alone does not make the endpoint the
        // next engine, so the first label still names the rules.
        m_settings->setValue(u"customAPICaptureEnabled"_s, true);
        const auto store = liveStore();
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"已关闭，使用本机规则整理"_s);
        // Saved past the store, which is not told of it; the refresh that follows is what brings
        // the label up to date.
        ModelAPICredentialStore(m_secrets).save(configuration(u"https://api.example.com/v1"_s));
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"已关闭，使用自定义 API 整理"_s);
        // The configuration stays stored, so the change back to the rules comes from the switch
        // alone.
        store->setCustomAPIEnabled(false);
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"已关闭，使用本机规则整理"_s);
    }

    void customAPILabel_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<ModelAPIConfiguration>>("storedConfiguration");
        QTest::addColumn<QString>("expected");
        const ModelAPIConfiguration valid = configuration(u"https://api.example.com/v1"_s);
        QTest::newRow("configured") << true << std::optional(valid) << u"已配置：兼容 OpenAI 的接口 · api.example.com · gpt-test"_s;
        QTest::newRow("nothing stored") << true << std::optional<ModelAPIConfiguration>() << u"未配置"_s;
        // Plain http to a remote host. A stored configuration that could not be used reads the
        // same as none at all.
        QTest::newRow("stored but not valid")
            << true << std::optional(configuration(u"http://api.example.com"_s)) << u"未配置"_s;
        QTest::newRow("off, configured") << false << std::optional(valid) << u"已关闭"_s;
        QTest::newRow("off, nothing stored") << false << std::optional<ModelAPIConfiguration>() << u"已关闭"_s;
    }
    void customAPILabel() {
        QFETCH(bool, enabled);
        QFETCH(std::optional<ModelAPIConfiguration>, storedConfiguration);
        QFETCH(QString, expected);
        m_settings->setValue(u"customAPICaptureEnabled"_s, enabled);
        // Written as raw JSON, not through ModelAPICredentialStore::save(), so the invalid row
        // reaches the keyring without depending on what save() accepts.
        if (storedConfiguration)
            m_secrets->write(ModelAPICredentialStore::service, ModelAPICredentialStore::account,
                             QJsonDocument(storedConfiguration->toJson()).toJson());
        const auto store = demoStore();
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->customAPIStatusLabel(), expected);
    }

    // What the engine would refuse is refused with a reason, and the stored
    // configuration stays as it was.
    void saveRefusesInvalid_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("somethingStored");
        QTest::addColumn<QString>("expected");
        // The shorter text is for an address that does not parse or a field that is blank once
        // trimmed. The longer one is for input that can be read but makes no usable configuration:
        // another scheme, no host, or no key.
        const QString names = u"配置无效：请检查服务地址和模型名"_s;
        const QString fields = u"配置无效：请检查服务地址（http/https）、模型名和接口密钥"_s;
        QTest::newRow("url does not parse") << u"https://exa mple.com"_s << u"m"_s << u"k"_s << true << names;
        QTest::newRow("url blank") << u"  \n"_s << u"m"_s << u"k"_s << true << names;
        QTest::newRow("model blank") << u"https://api.example.com"_s << u" \t\n"_s << u"k"_s << true << names;
        // Nothing is stored in this row, so there is no earlier key that an empty field could
        // stand for.
        QTest::newRow("no key, nothing stored") << u"https://api.example.com"_s << u"m"_s << u""_s << false << fields;
        QTest::newRow("ftp") << u"ftp://api.example.com"_s << u"m"_s << u"k"_s << true << fields;
        // With three slashes the host is empty and /v1 is the path, so the address parses and is
        // turned down at the later check.
        QTest::newRow("no host") << u"https:///v1"_s << u"m"_s << u"k"_s << true << fields;
        // The scheme alone is not the reason: saveTrimsURLAndModelButNotKey() saves a plain http
        // address on 127.0.0.1.
        QTest::newRow("plain http, remote host")
            << u"http://api.example.com/v1"_s << u"m"_s << u"k"_s << true
            << u"配置无效：明文 http 只能用于本机地址，请改用 https"_s;
        // The request path is added to the base URL (/v1 becomes /v1/chat/completions), and a
        // query or fragment at its end would be in the way.
        QTest::newRow("query") << u"https://api.example.com/v1?x=1"_s << u"m"_s << u"k"_s << true
                               << u"配置无效：服务地址不能包含查询参数或片段"_s;
        QTest::newRow("fragment") << u"https://api.example.com/v1#a"_s << u"m"_s << u"k"_s << true
                                  << u"配置无效：服务地址不能包含查询参数或片段"_s;
        // Shown again as %ED%A0%81, which would save another password.
        QTest::newRow("lone surrogate in the password")
            << u"https://u:p"_s + QChar(0xD801) + u"@api.example.com/v1"_s << u"m"_s << u"k"_s << true
            << u"配置无效：服务地址含有无法原样保存的字符，请检查后重新输入"_s;
        // The key is sent as a header value, where a line break would end the header and make a
        // second one of the rest.
        QTest::newRow("key with a line break")
            << u"https://api.example.com"_s << u"m"_s << u"sk-1\r\nX-Evil: 1"_s << true
            << u"配置无效：接口密钥含有控制字符"_s;
    }
    void saveRefusesInvalid() {
        QFETCH(QString, url);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(bool, somethingStored);
        QFETCH(QString, expected);
        // Differs from the rows in host, and in protocol from the save below, so even a partial
        // overwrite would show in the comparison at the end.
        const ModelAPIConfiguration before = configuration(u"https://old.example.com"_s);
        if (somethingStored)
            ModelAPICredentialStore(m_secrets).save(before);
        const auto store = demoStore();
        QVERIFY(finishes(store->saveCustomAPIConfiguration(ModelAPIProviderKind::anthropic, url, model, key)));
        QCOMPARE(store->customAPIStatusLabel(), expected);
        // Compares the whole configuration: a refusal must leave the old one intact, and with
        // nothing stored before it must not leave anything behind.
        QCOMPARE(stored(), somethingStored ? std::optional(before) : std::nullopt);
    }

    // Spaces and line breaks around a pasted address or model name are dropped, so "  local  " is
    // saved as "local". The key " sk x " keeps its spaces, because they might belong to it.
    void saveTrimsURLAndModelButNotKey() {
        const auto store = demoStore();
        QVERIFY(finishes(store->saveCustomAPIConfiguration(
            ModelAPIProviderKind::openAICompatible, u" \n http://127.0.0.1:8080/v1 \t"_s, u"  local  "_s, u" sk x "_s)));
        // The label gives the host alone, without port 8080 or the path.
        QCOMPARE(store->customAPIStatusLabel(), u"已配置：兼容 OpenAI 的接口 · 127.0.0.1 · local"_s);
        QCOMPARE(stored(), std::optional(configuration(u"http://127.0.0.1:8080/v1"_s, u"local"_s, u" sk x "_s)));
    }

    // A failing keychain reports its own description, never the key and
    // never a bare status number.
    void saveReportsKeychainFailure_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<SecretStoreError::Cause>("cause");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        using Cause = SecretStoreError::Cause;
        const QString prefix = u"保存到系统密钥环失败："_s;
        // A cause the store knows gets the store's own words, and the service's text, here
        // ServiceUnknown, is left out. That text is passed on in the rows with Cause::other.
        QTest::newRow("no keyring") << int(SecretStoreError::otherError) << Cause::noService << u"ServiceUnknown"_s
                                    << prefix + u"没有可用的系统密钥环（Secret Service），接口密钥未保存。请启动或安装提供 Secret Service 的密钥环（如 GNOME Keyring、KeePassXC），解锁后再保存。"_s;
        // The keyring runs: its prompt to make a default keyring was
        // dismissed, and the service's words name only a missing object.
        QTest::newRow("no default keyring")
            << int(SecretStoreError::otherError) << Cause::noDefaultKeyring
            << u"Object does not exist at path “/org/freedesktop/secrets/collection/login”"_s
            << prefix + u"系统密钥环中没有可存放接口密钥的默认密钥环（创建它的提示已被关闭或无法显示），接口密钥未保存。请再次保存，并在提示时为新密钥环设置密码；或在密钥环管理工具（如“密码和密钥”）中创建一个默认密钥环，再保存。"_s;
        // The service's words are trimmed, so " boom " ends the label as "boom". In the next row
        // there are none, and the colon before them goes as well.
        QTest::newRow("service's own words") << int(SecretStoreError::otherError) << Cause::other << u" boom "_s
                                             << prefix + u"系统密钥环未能完成操作：boom"_s;
        QTest::newRow("no words") << int(SecretStoreError::otherError) << Cause::other << u""_s
                                  << prefix + u"系统密钥环未能完成操作"_s;
        // A dismissed unlock prompt is the user's no, not a missing keyring.
        QTest::newRow("prompt dismissed") << int(SecretStoreError::accessDeniedByUser) << Cause::locked << u""_s
                                          << prefix + u"已取消：系统密钥环未解锁，接口密钥未保存。"_s;
        // Same text as the row above though the status differs: the cause picks the wording, not
        // the status.
        QTest::newRow("left locked") << int(SecretStoreError::otherError) << Cause::locked << u"locked"_s
                                     << prefix + u"已取消：系统密钥环未解锁，接口密钥未保存。"_s;
    }
    void saveReportsKeychainFailure() {
        QFETCH(int, status);
        QFETCH(SecretStoreError::Cause, cause);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        // Set before the store is built, so the failure holds for anything it reads from the
        // keyring at start-up too.
        m_secrets->setFailure(SecretStoreError(status, cause, message));
        const auto store = demoStore();
        const QFuture<bool> saved = store->saveCustomAPIConfiguration(
            ModelAPIProviderKind::openAICompatible, u"https://api.example.com"_s, u"m"_s, u"sk-secret-9"_s);
        QVERIFY(finishes(saved));
        // A refused save does not break the future. It finishes with false, and the reason is
        // found in the label.
        QCOMPARE(saved.result(), false);
        QCOMPARE(store->customAPIStatusLabel(), expected);
        QVERIFY(!store->customAPIStatusLabel().contains(QString::number(status)));
        m_secrets->setFailure(std::nullopt);
        // Counted with the failure lifted: the refused save must not have left an item in the
        // keyring.
        QCOMPARE(m_secrets->itemCount(), 0);
    }

    // A keyring found locked is said as locked, not as no configuration, in
    // either language; nothing reads it again until the user asks, and then
    // what it holds is shown.
    void lockedKeyringIsSaidUntilAskedAgain() {
        // The save has to come before the failure is set, so that there is something behind the
        // lock to be found at the end.
        ModelAPICredentialStore(m_secrets).save(configuration(u"https://api.example.com/v1"_s));
        m_secrets->setFailure(SecretStoreError(SecretStoreError::otherError, SecretStoreError::Cause::locked, {}));
        const auto store = liveStore();
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QVERIFY(store->keyringLocked());
        // Kept whole for the comparison after the failure is lifted, when the label must not have
        // moved.
        const QString locked = store->customAPIStatusLabel();
        QVERIFY2(locked.startsWith(u"系统密钥环已锁定，读不到已保存的配置。请点按“解锁密钥环”"_s), qPrintable(locked));
        // No refresh is called around the change of language; the store has to word the locked
        // state again by itself.
        AmbrelLanguage::shared().select(AppLanguage::english);
        QVERIFY2(store->customAPIStatusLabel().startsWith(u"The system keyring is locked, so the saved configuration can't be read."_s),
                 qPrintable(store->customAPIStatusLabel()));
        AmbrelLanguage::shared().select(AppLanguage::chinese);

        // The keyring would answer from here on, but the store goes by the lock it remembers. A
        // plain refresh therefore leaves the label alone, and loading the draft gives nothing
        // although a configuration is stored.
        m_secrets->setFailure(std::nullopt);
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->customAPIStatusLabel(), locked);
        const QFuture<std::optional<ModelAPIDraft>> draft = store->loadCustomAPIDraft();
        QVERIFY(finishes(draft));
        QCOMPARE(draft.result(), std::nullopt);

        // This is the user's request: it reads the keyring again, clears the locked state and
        // brings the label up to date without a separate refresh.
        QVERIFY(finishes(store->unlockKeyring()));
        QVERIFY(!store->keyringLocked());
        QVERIFY2(store->customAPIStatusLabel().startsWith(u"已配置："_s), qPrintable(store->customAPIStatusLabel()));
    }

    // A form the keyring refused comes back at the next start, newer than
    // what is stored, and never with the key; a save that succeeds, or
    // Clear, forgets it. A refusal of the form itself keeps nothing.
    void formTheKeyringRefusedIsKeptUntilSaved() {
        // result() on an unfinished future would block this thread and its event loop, so it is
        // read after finishes() has said yes.
        const auto resultOf = [](QFuture<std::optional<ModelAPIDraft>> future) {
            return finishes(future) ? future.result() : std::nullopt;
        };
        // An older saved configuration, there to show that the refused form is preferred to it
        // later on.
        m_secrets->write(ModelAPICredentialStore::service, ModelAPICredentialStore::account,
                         QJsonDocument(configuration(u"https://old.example.com/v1"_s).toJson()).toJson());
        const auto first = demoStore();
        m_settings->writes.clear();
        // Plain http to a remote host is refused by the check of the form itself, before the
        // keyring matters, so no setting may be written.
        QVERIFY(finishes(first->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                                           u"http://remote.example.com"_s, u"m"_s, u"sk-1"_s)));
        QCOMPARE(m_settings->writes, QStringList());

        m_secrets->setFailure(SecretStoreError(SecretStoreError::otherError, SecretStoreError::Cause::noDefaultKeyring, {}));
        // Each step from here on builds a store of its own, as a restart would. What the next one
        // sees can have come through nothing but the settings or the keyring. The temporary store
        // lives until finishes() has returned.
        QVERIFY(finishes(demoStore()->saveCustomAPIConfiguration(ModelAPIProviderKind::anthropic,
                                                                 u"https://new.example.com/v1"_s, u" claude "_s,
                                                                 u"sk-refused-7"_s)));
        m_secrets->setFailure(std::nullopt);
        // The model comes back trimmed, " claude " as "claude". The last field is true for this
        // unsaved form and is left at its default in the draft of a saved configuration below.
        const ModelAPIDraft refused{ModelAPIProviderKind::anthropic, u"https://new.example.com/v1"_s, u"claude"_s,
                                    std::nullopt, true};
        QCOMPARE(resultOf(demoStore()->loadCustomAPIDraft()), std::optional(refused));
        // Looks through the values of all the settings written since the list was cleared, by a
        // part of the key, so a key tucked inside a longer text is found too.
        for (const QString& key : std::as_const(m_settings->writes))
            QVERIFY(!m_settings->string(key).value_or(QString()).contains(u"sk-refused"));

        // Another protocol and model than the refused form had, so a leftover of that form could
        // not pass for the saved one.
        QVERIFY(finishes(demoStore()->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                                                 u"https://new.example.com/v1"_s, u"gpt"_s,
                                                                 u"sk-2"_s)));
        QCOMPARE(resultOf(demoStore()->loadCustomAPIDraft()),
                 std::optional(ModelAPIDraft{ModelAPIProviderKind::openAICompatible, u"https://new.example.com/v1"_s,
                                             u"gpt"_s, std::nullopt}));

        // A second refusal, for another cause, puts a kept form beside the stored configuration
        // once more.
        m_secrets->setFailure(SecretStoreError(SecretStoreError::otherError, SecretStoreError::Cause::noService, {}));
        QVERIFY(finishes(demoStore()->saveCustomAPIConfiguration(ModelAPIProviderKind::anthropic,
                                                                 u"https://other.example.com"_s, u"c"_s, u"sk-3"_s)));
        m_secrets->setFailure(std::nullopt);
        // Has to drop both the stored configuration and the kept form; either one left behind
        // would come back as a draft.
        QVERIFY(finishes(demoStore()->deleteCustomAPIConfiguration()));
        QCOMPARE(resultOf(demoStore()->loadCustomAPIDraft()), std::nullopt);
    }

    // Local Codex unusable: its label names the engine that takes over, the
    // model endpoint while it is on and configured, else the rules, in
    // either language.
    void localCodexLabelNamesTheEngineThatTakesOver() {
        ModelAPICredentialStore(m_secrets).save(configuration(u"https://api.example.com/v1"_s));
        m_settings->setValue(u"customAPICaptureEnabled"_s, true);
        const auto store =
            liveStore(std::make_unique<ScriptedAvailabilityProvider>(CaptureCandidateProviderAvailability::executableMissing));
        // The label is put together from two answers, the local engine's own check and what is
        // known of the endpoint, so both are waited for.
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QVERIFY(finishes(store->refreshLocalCodexStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"未找到 Codex，将改用自定义 API 整理"_s);
        AmbrelLanguage::shared().select(AppLanguage::english);
        QCOMPARE(store->localCodexStatusLabel(), u"Codex not found — the custom API takes over"_s);
        AmbrelLanguage::shared().select(AppLanguage::chinese);

        // From here on the endpoint alone is refreshed. The local engine's label has to change its
        // second half without a new check of that engine.
        store->setCustomAPIEnabled(false);
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"未找到 Codex，将降级为本机规则整理"_s);
        store->setCustomAPIEnabled(true);
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"未找到 Codex，将改用自定义 API 整理"_s);
        // Configuration cleared: the rules again.
        QVERIFY(finishes(store->deleteCustomAPIConfiguration()));
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"未找到 Codex，将降级为本机规则整理"_s);
    }

    // A label worded before a change of language is worded again after it,
    // and worded back when the language returns.
    void statusLabelsFollowTheLanguage() {
        const auto store =
            liveStore(std::make_unique<ScriptedAvailabilityProvider>(CaptureCandidateProviderAvailability::loggedOut));
        QVERIFY(finishes(store->refreshLocalCodexStatus()));
        // Makes the endpoint's label an error text, the harder case: to word it again in another
        // language the store must keep the reason and not just the finished sentence.
        m_secrets->setFailure(SecretStoreError(SecretStoreError::otherError, SecretStoreError::Cause::noService, u"gone"_s));
        QVERIFY(finishes(store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                                           u"https://api.example.com"_s, u"m"_s, u"sk-1"_s)));
        const QString codex = u"Codex 未登录 ChatGPT（请在终端运行 codex login），将降级为本机规则整理"_s;
        const QString endpoint = store->customAPIStatusLabel();
        QVERIFY(endpoint.startsWith(u"保存到系统密钥环失败：没有可用的系统密钥环"_s));
        QCOMPARE(store->localCodexStatusLabel(), codex);

        // Attached after both labels have settled, so the spies count the change of language and
        // nothing before it. One signal for each label is expected, with no refresh called.
        QSignalSpy codexChanged(store.get(), &AmbrelStore::localCodexStatusLabelChanged);
        QSignalSpy endpointChanged(store.get(), &AmbrelStore::customAPIStatusLabelChanged);
        AmbrelLanguage::shared().select(AppLanguage::english);
        QCOMPARE(codexChanged.count(), 1);
        QCOMPARE(endpointChanged.count(), 1);
        QCOMPARE(store->localCodexStatusLabel(), u"Codex is not signed in to ChatGPT (run codex login in a terminal) — falling back to on-device rules"_s);
        QVERIFY2(store->customAPIStatusLabel().startsWith(u"Couldn't save to the system keyring: No system keyring"_s),
                 qPrintable(store->customAPIStatusLabel()));
        QCOMPARE(store->connectionLabel(), u"Local data · stored only on this computer"_s);

        // Going back must give the very same texts as before, including the failed save, which has
        // not been tried again.
        AmbrelLanguage::shared().select(AppLanguage::chinese);
        QCOMPARE(store->localCodexStatusLabel(), codex);
        QCOMPARE(store->customAPIStatusLabel(), endpoint);
        QCOMPARE(store->connectionLabel(), u"本机数据 · 仅保存在这台电脑"_s);
    }

    void testConnection_data() {
        // An empty reply means that no server is listening at the address.
        QTest::addColumn<std::optional<ScriptedReply>>("reply");
        QTest::addColumn<QString>("expected");
        // Counted as a reader sees it: 正常 is 2, the thumb with its skin tone 1 although it is two
        // code points, 一 to 十 are 10 and 甲 to 庚 are 7, which makes 20. The last two, 辛壬, are cut,
        // and the spaces around the reply do not count.
        QTest::newRow("long reply, cut to 20 characters as seen")
            << std::optional(ScriptedReply{200, {}, chatReply(u"  正常👍🏽一二三四五六七八九十甲乙丙丁戊己庚辛壬  "_s)})
            << u"连接成功，模型回复：正常👍🏽一二三四五六七八九十甲乙丙丁戊己庚"_s;
        // The engine already counts a blank reply as no content.
        QTest::newRow("reply of white space only")
            << std::optional(ScriptedReply{200, {}, chatReply(u" \n\t "_s)}) << u"连接失败：回复中没有内容"_s;
        // A reasoning model's thoughts are skipped, as a capture skips them.
        QTest::newRow("reasoning block first")
            << std::optional(ScriptedReply{200, {}, chatReply(u"<think>用户要求只回复两个字</think>\n正常"_s)})
            << u"连接成功，模型回复：正常"_s;
        // With the thoughts taken out nothing is left to quote, but the model did answer: a
        // success without the reply. A reply that is blank to begin with, as above, is a failure.
        QTest::newRow("reasoning block that never closes")
            << std::optional(ScriptedReply{200, {}, chatReply(u"<think>用户要求只回复"_s)}) << u"连接成功"_s;
        // The line break becomes a space, and the tags stay visible as plain text instead of being
        // applied.
        QTest::newRow("reply on several lines stays one line")
            << std::optional(ScriptedReply{200, {}, chatReply(u"<b>ok</b>\n第二行"_s)})
            << u"连接成功，模型回复：<b>ok</b> 第二行"_s;
        // The escape character turns into a space and U+202E is dropped, so the letters after it
        // keep their order: "o kgpj.exe".
        QTest::newRow("escape and a direction override not applied")
            << std::optional(ScriptedReply{200, {}, chatReply(u"o\u001bk\u202Egpj.exe"_s)})
            << u"连接成功，模型回复：o kgpj.exe"_s;
        // The reason in a capture's words, then advice that fits it.
        QTest::newRow("401") << std::optional(ScriptedReply{401, {}, "{}"}) << u"连接失败：HTTP 401。请检查接口密钥"_s;
        QTest::newRow("403") << std::optional(ScriptedReply{403, {}, "{}"}) << u"连接失败：HTTP 403。请检查接口密钥"_s;
        QTest::newRow("404") << std::optional(ScriptedReply{404, {}, "{}"})
                             << u"连接失败：HTTP 404。请检查协议、服务地址和模型名"_s;
        // A server limiting requests: not the address or the key, and when to try again.
        QTest::newRow("429 with retry-after") << std::optional(ScriptedReply{429, {{"Retry-After", "30"}}, "{}"})
                                              << u"连接失败：HTTP 429：服务器正在限制请求，30 秒后可再试"_s;
        QTest::newRow("429 without") << std::optional(ScriptedReply{429, {}, "{}"})
                                     << u"连接失败：HTTP 429：服务器正在限制请求，请稍后再试"_s;
        QTest::newRow("500") << std::optional(ScriptedReply{500, {}, "{}"})
                             << u"连接失败：HTTP 500。服务器出错，请稍后再试或查看服务器日志"_s;
        // A status of 200 is not enough; a web page answering at the address must not pass for a
        // working endpoint.
        QTest::newRow("not JSON") << std::optional(ScriptedReply{200, {}, "<html>"})
                                  << u"连接失败：回复无法读取（不是可读的 JSON）。请检查协议、服务地址和模型名"_s;
        QTest::newRow("nobody listening") << std::optional<ScriptedReply>()
                                          << u"连接失败：无法连接或连接中断。请检查服务地址，并确认服务器正在运行"_s;
        // The test ends at the engine's deadline, whatever the server does meanwhile.
        ScriptedReply drip;
        // Bytes keep arriving, so a limit on silence would not end this reply. The deadline has to
        // cover the reply as a whole.
        drip.body = QByteArray(1000, ' ');
        drip.dripIntervalMs = 50;
        // The 1 second is the deadline that testConnection() sets, and 秒内 in this text is how that
        // test recognises the rows that need it. The text and the deadline have to be changed
        // together.
        const QString late = u"连接失败：1 秒内没有完整回复。请稍后再试，或换一个回复更快的模型"_s;
        QTest::newRow("a reply that drips") << std::optional(drip) << late;
        // Sends the headers and the start of a JSON body and then keeps the connection open, so
        // there is neither an end to the reply nor an error to report.
        ScriptedReply stall{200, {}, "{\"choices\":", 5000};
        stall.holdOpen = true;
        QTest::newRow("a reply that stalls after its headers")
            << std::optional(stall) << late;
    }
    void testConnection() {
        QFETCH(std::optional<ScriptedReply>, reply);
        QFETCH(QString, expected);
        // Rows that wait for the deadline get a short one; the others answer at once.
        if (expected.contains(u"秒内"_s))
            m_modelDeadline = 1000ms;
        // A failed check returns from the middle of the test. The guard clears the short deadline
        // then too, so it does not carry over into later rows.
        const auto keep = qScopeGuard([this] { m_modelDeadline.reset(); });
        LoopbackHTTPServer server;
        QUrl base = server.url(u"/v1"_s);
        if (reply)
            server.route("/v1/chat/completions", *reply);
        else {
            // A port that was just free: the connection is refused.
            QTcpServer probe;
            // Port 0 lets the system choose a free one. Once the probe is closed nobody listens
            // there, while the base URL keeps its host and path.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            base.setPort(probe.serverPort());
            probe.close();
        }
        ModelAPICredentialStore(m_secrets).save(configuration(base.toString(), u"m"_s, u"sk-test-7"_s));
        // The test does not depend on the switch.
        m_settings->setValue(u"customAPICaptureEnabled"_s, false);
        const auto store = demoStore();
        // Attached before the test starts, to catch the label shown while the test is running as
        // well as the final one.
        QSignalSpy labels(store.get(), &AmbrelStore::customAPIStatusLabelChanged);
        QVERIFY(finishes(store->testCustomAPIConnection()));
        QCOMPARE(store->customAPIStatusLabel(), expected);
        QVERIFY(labels.count() >= 2); // "正在测试连接…" first
        if (reply)
            QCOMPARE(server.requests().value(0).headers.value("authorization"), QByteArray("Bearer sk-test-7"));
    }

    // The test tries what the form shows, saved or not, and refuses what
    // Save refuses: the stored key goes only to the service it was saved for.
    void testConnectionTestsTheForm_data() {
        // An empty base or key is a mark for the test body, which puts in the stored address or
        // passes no key at all. The key column is what the form holds, and sentKey is what has to
        // arrive at the server.
        QTest::addColumn<ModelAPIProviderKind>("kind");
        QTest::addColumn<QString>("base"); // empty: the stored base URL
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("sentKey"); // empty: nothing sent
        const auto chat = ModelAPIProviderKind::openAICompatible;
        const auto messages = ModelAPIProviderKind::anthropic;
        // The server replies with the model it was asked for, so form-model in the label proves
        // that the form was used and not the stored stored-model.
        QTest::newRow("unsaved model, stored key") << chat << QString() << u"form-model"_s << QString()
                                                   << u"连接成功，模型回复：form-model"_s << QByteArray("Bearer sk-stored-1");
        QTest::newRow("typed key") << chat << QString() << u"form-model"_s << u"sk-typed-2"_s
                                   << u"连接成功，模型回复：form-model"_s << QByteArray("Bearer sk-typed-2");
        // This protocol asks at another path, which the server has no route for, hence the 404.
        // The request does arrive, with the bare key and no "Bearer" before it.
        QTest::newRow("other protocol, typed key")
            << messages << QString() << u"m"_s << u"sk-typed-2"_s
            << u"连接失败：HTTP 404。请检查协议、服务地址和模型名"_s << QByteArray("sk-typed-2");
        // The address is the stored one and the protocol alone differs. That is enough to hold
        // back the stored key, so nothing is sent.
        QTest::newRow("other protocol, stored key")
            << messages << QString() << u"m"_s << QString()
            << u"配置无效：服务地址或协议已更改，请重新填写接口密钥"_s << QByteArray();
        // The label is the proof here: a request sent to this address would end in the words for a
        // failed connection.
        QTest::newRow("other host, stored key")
            << chat << u"http://127.0.0.2:9/v1"_s << u"m"_s << QString()
            << u"配置无效：服务地址或协议已更改，请重新填写接口密钥"_s << QByteArray();
        QTest::newRow("blank model") << chat << QString() << u"  "_s << u"sk-typed-2"_s
                                     << u"配置无效：请检查服务地址和模型名"_s << QByteArray();
        QTest::newRow("no scheme") << chat << u"ftp://127.0.0.1/v1"_s << u"m"_s << u"sk-typed-2"_s
                                   << u"配置无效：请检查服务地址（http/https）、模型名和接口密钥"_s << QByteArray();
    }
    void testConnectionTestsTheForm() {
        QFETCH(ModelAPIProviderKind, kind);
        QFETCH(QString, base);
        QFETCH(QString, model);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QFETCH(QByteArray, sentKey);
        LoopbackHTTPServer server;
        // The chat-completions server answers with the model it was asked for.
        server.route("/v1/chat/completions", Responder([](const RecordedRequest& request) {
                         // Echoes the model named in the request body, which ties the label to
                         // what was really sent.
                         const QString asked = QJsonDocument::fromJson(request.body).object().value(u"model"_s).toString();
                         return ScriptedReply{200, {}, chatReply(asked)};
                     }));
        const QString stored = server.url(u"/v1"_s).toString();
        ModelAPICredentialStore(m_secrets).save(configuration(stored, u"stored-model"_s));
        const auto store = demoStore();
        // No key means the stored one is to be used. That differs from an empty text, so the empty
        // column is turned into std::nullopt.
        QVERIFY(finishes(store->testCustomAPIConnection(kind, base.isEmpty() ? stored : base, model,
                                                        key.isEmpty() ? std::nullopt : std::optional(key))));
        QCOMPARE(store->customAPIStatusLabel(), expected);
        if (sentKey.isEmpty()) {
            // A refusal has to come before any request, not after the server has seen one.
            QCOMPARE(server.requests().size(), 0);
        } else {
            QCOMPARE(server.requests().size(), 1);
            const auto headers = server.requests().first().headers;
            // The protocol decides the header, so the key is looked up under the name that belongs
            // to the form's protocol.
            QCOMPARE(headers.value(kind == ModelAPIProviderKind::anthropic ? "x-api-key" : "authorization"), sentKey);
        }
        // What is stored stays as it was.
        QCOMPARE(ModelAPICredentialStore(m_secrets).load()->model, u"stored-model"_s);
    }

    // Without a form the call takes the stored configuration. With none there it still has to
    // finish, and the label says what to do first.
    void testConnectionWithNothingStored() {
        const auto store = demoStore();
        QVERIFY(finishes(store->testCustomAPIConnection()));
        QCOMPARE(store->customAPIStatusLabel(), u"未配置，请先保存 API 信息"_s);
    }

    // An answer that arrives after a newer request must not replace the
    // newer request's label: here the switch is turned off while a check is
    // still waiting on the engine.
    void olderStatusAnswerNeverWins() {
        // Starts at 0, so the first check blocks until release(). Declared before the store, so it
        // is destroyed after it.
        QSemaphore gate;
        auto provider = std::make_unique<ScriptedAvailabilityProvider>(CaptureCandidateProviderAvailability::available);
        provider->gate = &gate;
        // Built without liveStore(), whose pass over the event queue would start the start-up
        // check first. That check would then be call 1 and wait on the gate in place of `pending`.
        const auto store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, std::move(provider),
                                                         services());
        // Not the start-up check: that one would take the gate.
        QFuture<void> pending = store->refreshLocalCodexStatus();
        // Set within the call itself: no events have run since, and the check is still blocked.
        QCOMPARE(store->localCodexStatusLabel(), u"正在检查本机 Codex…"_s);
        store->setLocalCodexEnabled(false);
        // With the switch off no engine is asked, so this later request finishes while the older
        // one still waits.
        QVERIFY(finishes(store->refreshLocalCodexStatus()));
        QCOMPARE(store->localCodexStatusLabel(), u"已关闭，使用本机规则整理"_s);
        // Lets the older check answer that the engine is available. Its label would now be wrong,
        // so the answer has to be dropped.
        gate.release();
        QVERIFY(finishes(pending));
        QCoreApplication::processEvents(); // the start-up check, if still queued
        QCOMPARE(store->localCodexStatusLabel(), u"已关闭，使用本机规则整理"_s);

        // The same for the model endpoint: the refresh started last decides,
        // in whatever order they finish.
        ModelAPICredentialStore(m_secrets).save(configuration(u"https://api.example.com"_s));
        // No gate here, so either refresh may finish first. The label is read after both are done
        // and has to come out the same in both orders.
        QFuture<void> refresh = store->refreshCustomAPIStatus();
        store->setCustomAPIEnabled(false);
        QVERIFY(finishes(store->refreshCustomAPIStatus()));
        QVERIFY(finishes(refresh));
        QCOMPARE(store->customAPIStatusLabel(), u"已关闭"_s);
    }

    // The start-up checks of a live run fill both labels.
    void liveStartUpFillsLabels() {
        m_settings->setValue(u"customAPICaptureEnabled"_s, true);
        // liveStore() is not used, because it runs the event loop and the labels are to be seen as
        // they are before the checks start.
        const auto store = std::make_unique<AmbrelStore>(
            nullptr, AmbrelLaunchMode::live,
            std::make_unique<ScriptedAvailabilityProvider>(CaptureCandidateProviderAvailability::loggedOut),
            services());
        QCOMPARE(store->localCodexStatusLabel(), u"正在检查本机 Codex…"_s);
        // Nothing is stored, so this label reads the same before and after the check.
        QCOMPARE(store->customAPIStatusLabel(), u"未配置"_s);
        // Runs the event loop while it waits, which is what lets the queued check start and its
        // answer come in.
        QTRY_COMPARE_WITH_TIMEOUT(store->localCodexStatusLabel(), u"Codex 未登录 ChatGPT（请在终端运行 codex login），将降级为本机规则整理"_s,
                                  20000);
    }

    // Quitting during a connection test to a server that sent its headers
    // and stalled does not wait for the endpoint's deadline.
    void connectionTestEndsWithTheStore() {
        LoopbackHTTPServer server;
        ScriptedReply stall{200, {}, "{\"choices\":["};
        // Announces far more bytes than are sent, so the client goes on waiting for the rest and
        // cannot take the reply for complete.
        stall.announcedLength = 100000;
        stall.holdOpen = true;
        server.route("/v1/chat/completions", stall);
        ModelAPICredentialStore(m_secrets).save(configuration(server.url(u"/v1"_s).toString()));
        auto store = demoStore();
        store->testCustomAPIConnection();
        // The request has to have reached the server first. A store destroyed earlier might have
        // nothing in flight, and the test would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);
        store.reset();
        // The store is gone, so its leftover work is waited for through a static call.
        // m_modelDeadline is unset here, and 2 s is the time in which the work has to be given up.
        QVERIFY(AmbrelStore::settleWorkers(QDeadlineTimer(2000)));
    }

    // A store that is gone when an answer comes back is left alone.
    void answerAfterStoreIsGone() {
        auto store = demoStore();
        // The future is held by the test and outlives the store. It has to finish all the same,
        // without what runs at its end touching the destroyed store.
        QFuture<void> test = store->testCustomAPIConnection();
        store.reset();
        QVERIFY(finishes(test));
    }
};

// Starts a QCoreApplication, so no display is needed; the tests do need its event loop for
// finishes() and the QTRY checks.
QTEST_GUILESS_MAIN(tst_AmbrelStoreEngineSettings)
#include "tst_AmbrelStoreEngineSettings.moc"
