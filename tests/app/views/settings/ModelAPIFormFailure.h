#pragma once

// The model endpoint form when no keyring takes the key, driven through its
// real buttons: the status says what to do (never a bare error number), the
// typed key stays in the field and nowhere else, and the status follows a
// change of language.
#include "app/stores/StoreTestSupport.h"
#include "engines/QtKeychainSecretStore.h"
#include "language/AmbrelLanguage.h"
#include "persistence/engines/SecretScan.h"
#include "views/settings/AmbrelSettingsView.h"
#include "views/settings/ModelAPISettingsGroup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Failures whose words name no cause (the service's messages may be
// translated) are settled by asking the bus: here no keyring can be reached.
inline void unknownWordsAreSettledOnTheBus() {
    using namespace Qt::StringLiterals;
    const int otherError = 7;
    QVERIFY(QtKeychainSecretStore::noKeyringReachable(otherError, u"无法连接：某个原因"_s));
    QVERIFY(QtKeychainSecretStore::noKeyringReachable(otherError, QString()));
    // Not about reaching the keyring at all.
    QVERIFY(!QtKeychainSecretStore::noKeyringReachable(1, u"Entry not found"_s));
    QVERIFY(!QtKeychainSecretStore::noKeyringReachable(2, u"Could not delete entry"_s));
}

// `cancelled`: the keyring is there but stays locked, its unlock dismissed
// as when the user cancels it; that is said as cancelled, not as no keyring.
inline void saveWithoutAKeyringKeepsTheTypedKey(bool cancelled = false) {
    using namespace Qt::StringLiterals;
    QTemporaryDir dataHome;
    auto settings = std::make_shared<RecordingSettings>();
    AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr,
                      recordingServices(settings, dataHome.path()));
    settings->writes.clear();

    AmbrelSettingsView view(store, std::make_shared<MemorySettings>());
    ModelAPISettingsGroup* group = view.modelAPIGroup();
    QSignalSpy loaded(group, &ModelAPISettingsGroup::draftLoaded);
    view.show();
    QVERIFY(loaded.wait(20000));

    const QString key = u"sk-kept-in-form-42"_s;
    view.findChild<QLineEdit*>(u"baseURLField"_s)->setText(u"https://api.example.com/v1"_s);
    view.findChild<QLineEdit*>(u"modelField"_s)->setText(u"m"_s);
    auto* keyField = view.findChild<QLineEdit*>(u"apiKeyField"_s);
    keyField->setText(key);
    QSignalSpy saved(group, &ModelAPISettingsGroup::saveFinished);
    view.findChild<QPushButton*>(u"saveButton"_s)->click();
    QVERIFY(saved.wait(20000));

    auto* status = view.findChild<QLabel*>(u"customAPIStatus"_s);
    QCOMPARE(status->text(),
             cancelled ? u"保存到系统密钥环失败：已取消：系统密钥环未解锁，API Key 未保存。"_s
                       : u"保存到系统密钥环失败：没有可用的系统密钥环（Secret Service），API Key 未保存。请启动或安装提供 Secret Service 的密钥环（如 GNOME Keyring、KeePassXC），解锁后再保存。"_s);
    QVERIFY(!status->text().contains(QRegularExpression(u"\\d"_s)));
    QCOMPARE(keyField->text(), key);
    QVERIFY(!group->hasStoredAPIKey());
    QCOMPARE(settings->writes, QStringList());
    QCOMPARE(filesHolding(QDir::homePath(), key.toUtf8()), QStringList());
    QCOMPARE(filesHolding(dataHome.path(), key.toUtf8()), QStringList());

    AmbrelLanguage::shared().select(AppLanguage::english);
    QCOMPARE(status->text(),
             cancelled ? u"Couldn't save to the system keyring: Cancelled: the keyring was not unlocked, so the API key was not saved."_s
                       : u"Couldn't save to the system keyring: No system keyring (Secret Service) is available, so the API key "
                         "was not saved. Start or install a keyring that offers the Secret Service (such as GNOME Keyring or "
                         "KeePassXC), unlock it, and save again."_s);
    AmbrelLanguage::shared().select(AppLanguage::chinese);
    QCOMPARE(status->text().left(11), u"保存到系统密钥环失败："_s);
}
