// test-needs: session-bus
#include "StoreTestSupport.h"
#include "persistence/engines/SecretScan.h"

#include <QTemporaryDir>
#include <QtTest>
#include "persistence/engines/SecretServiceBackend.h"

using namespace Qt::StringLiterals;

// A session bus without any Secret Service: saving says why it failed and
// keeps the key nowhere.
class tst_AmbrelStoreModelAPINoKeyring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // An unset or empty bus address fails here, so the save error checked below cannot come
        // from a missing session bus address.
        QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
        pinSecretServiceBackend();
    }

    void saveFailsAndStoresNothing() {
        QTemporaryDir dataHome;
        auto settings = std::make_shared<RecordingSettings>();
        AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr,
                          recordingServices(settings, dataHome.path()));
        // Drops the keys recorded while the store was being built, so the list compared later
        // holds only what came after.
        settings->writes.clear();

        QFuture<bool> save = store.saveCustomAPIConfiguration(
            ModelAPIProviderKind::openAICompatible, u"https://api.example.com/v1"_s, u"m"_s, u"sk-nosvc-store-5"_s);
        // Spins the event loop while waiting, for up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(save.isFinished(), 20000);
        QCOMPARE(store.customAPIStatusLabel(),
                 u"保存到系统密钥环失败：没有可用的系统密钥环（Secret Service），接口密钥未保存。请启动或安装提供 Secret Service 的密钥环（如 GNOME Keyring、KeePassXC），解锁后再保存。"_s);
        // The form's address and model are kept for the next start; the key is not.
        settings->writes.sort();
        // Sorting makes the order of the writes irrelevant, but the match is exact: an extra key,
        // or one written twice, fails.
        QCOMPARE(settings->writes, (QStringList{u"customAPIUnsavedBaseURL"_s, u"customAPIUnsavedModel"_s,
                                                u"customAPIUnsavedProtocol"_s}));
        QCOMPARE(filesHolding(QDir::homePath(), "sk-nosvc-store-5"), QStringList());
        // The data directory is scanned separately because a temporary directory usually lies
        // outside the home directory.
        QCOMPARE(filesHolding(dataHome.path(), "sk-nosvc-store-5"), QStringList());

        // The failed save must still give the form something to show: protocol, address and model
        // come back, with an empty apiKey, so the user has to enter the key again.
        QFuture<std::optional<ModelAPIDraft>> draft = store.loadCustomAPIDraft();
        QTRY_VERIFY_WITH_TIMEOUT(draft.isFinished(), 20000);
        QCOMPARE(draft.result(), (ModelAPIDraft{ModelAPIProviderKind::openAICompatible, u"https://api.example.com/v1"_s,
                                                u"m"_s, std::nullopt, false}));
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreModelAPINoKeyring)
#include "tst_AmbrelStoreModelAPINoKeyring.moc"
