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

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Failures whose words name no cause (the service's messages may be
// translated) are settled by asking the bus: here no keyring can be reached.
inline void unknownWordsAreSettledOnTheBus(SecretStoreError::Cause onTheBus) {
    QCOMPARE(QtKeychainSecretStore::causeOf(SecretStoreError::otherError), onTheBus);
    // Not about reaching the keyring at all.
    QCOMPARE(QtKeychainSecretStore::causeOf(SecretStoreError::entryNotFound), SecretStoreError::Cause::other);
    QCOMPARE(QtKeychainSecretStore::causeOf(SecretStoreError::couldNotDeleteEntry), SecretStoreError::Cause::other);
}

// What the status says for each cause, in Chinese and in English.
struct KeyringRefusal {
    QString chinese;
    QString english;
};

inline KeyringRefusal refusalFor(SecretStoreError::Cause cause) {
    using namespace Qt::StringLiterals;
    switch (cause) {
    case SecretStoreError::Cause::locked:
        return {u"保存到系统密钥环失败：已取消：系统密钥环未解锁，接口密钥未保存。"_s,
                u"Couldn't save to the system keyring: Cancelled: the keyring was not unlocked, so the API key was not saved."_s};
    case SecretStoreError::Cause::noDefaultKeyring:
        return {u"保存到系统密钥环失败：系统密钥环中没有可存放接口密钥的默认密钥环（创建它的提示已被关闭或无法显示），接口密钥未保存。请再次保存，并在提示时为新密钥环设置密码；或在密钥环管理工具（如“密码和密钥”）中创建一个默认密钥环，再保存。"_s,
                u"Couldn't save to the system keyring: The system keyring has no default keyring to keep the API key in (the "
                "prompt to create one was dismissed or could not be shown), so the API key was not saved. Save again and "
                "choose a password for the new keyring when asked, or create a default keyring in your keyring manager "
                "(such as Passwords and Keys), then save."_s};
    default:
        return {u"保存到系统密钥环失败：没有可用的系统密钥环（Secret Service），接口密钥未保存。请启动或安装提供 Secret Service 的密钥环（如 GNOME Keyring、KeePassXC），解锁后再保存。"_s,
                u"Couldn't save to the system keyring: No system keyring (Secret Service) is available, so the API key "
                "was not saved. Start or install a keyring that offers the Secret Service (such as GNOME Keyring or "
                "KeePassXC), unlock it, and save again."_s};
    }
}

// A save the keyring refuses, for `cause`: the status says what happened and
// what to do (never a bare error number) and follows a change of language;
// the typed key stays in the field and nowhere else; the address and model
// are there again at the next start, without the key.
inline void saveWithoutAKeyringKeepsTheTypedKey(SecretStoreError::Cause cause) {
    using namespace Qt::StringLiterals;
    QTemporaryDir dataHome;
    auto settings = std::make_shared<RecordingSettings>();
    const QString key = u"sk-kept-in-form-42"_s;
    const KeyringRefusal refusal = refusalFor(cause);
    {
        AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr,
                          recordingServices(settings, dataHome.path()));
        settings->writes.clear();

        AmbrelSettingsView view(store, std::make_shared<MemorySettings>());
        ModelAPISettingsGroup* group = view.modelAPIGroup();
        QSignalSpy loaded(group, &ModelAPISettingsGroup::draftLoaded);
        view.show();
        QVERIFY(loaded.wait(20000));

        view.findChild<QComboBox*>(u"kindPicker"_s)->setCurrentIndex(1);
        view.findChild<QLineEdit*>(u"baseURLField"_s)->setText(u" https://llm.example.net/v1 "_s);
        view.findChild<QLineEdit*>(u"modelField"_s)->setText(u"m"_s);
        auto* keyField = view.findChild<QLineEdit*>(u"apiKeyField"_s);
        keyField->setText(key);
        QSignalSpy saved(group, &ModelAPISettingsGroup::saveFinished);
        view.findChild<QPushButton*>(u"saveButton"_s)->click();
        QVERIFY(saved.wait(20000));

        auto* status = view.findChild<QLabel*>(u"customAPIStatus"_s);
        QCOMPARE(status->text(), refusal.chinese);
        QVERIFY(!status->text().contains(QRegularExpression(u"\\d"_s)));
        QCOMPARE(keyField->text(), key);
        QVERIFY(!group->hasStoredAPIKey());
        QCOMPARE(filesHolding(QDir::homePath(), key.toUtf8()), QStringList());
        QCOMPARE(filesHolding(dataHome.path(), key.toUtf8()), QStringList());

        AmbrelLanguage::shared().select(AppLanguage::english);
        QCOMPARE(status->text(), refusal.english);
        AmbrelLanguage::shared().select(AppLanguage::chinese);
        QCOMPARE(status->text(), refusal.chinese);
    }
    // Only the address, protocol and model were kept, never the key.
    settings->writes.sort();
    QCOMPARE(settings->writes, (QStringList{u"customAPIUnsavedBaseURL"_s, u"customAPIUnsavedModel"_s,
                                            u"customAPIUnsavedProtocol"_s}));
    for (const QString& written : std::as_const(settings->writes))
        QVERIFY(!settings->string(written).value_or(QString()).contains(key));

    AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, recordingServices(settings, dataHome.path()));
    AmbrelSettingsView view(store, std::make_shared<MemorySettings>());
    QSignalSpy loaded(view.modelAPIGroup(), &ModelAPISettingsGroup::draftLoaded);
    view.show();
    QVERIFY(loaded.wait(20000));
    QCOMPARE(view.findChild<QComboBox*>(u"kindPicker"_s)->currentIndex(), 1);
    QCOMPARE(view.findChild<QLineEdit*>(u"baseURLField"_s)->text(), u"https://llm.example.net/v1"_s);
    QCOMPARE(view.findChild<QLineEdit*>(u"modelField"_s)->text(), u"m"_s);
    QCOMPARE(view.findChild<QLineEdit*>(u"apiKeyField"_s)->text(), QString());
    QVERIFY(!view.modelAPIGroup()->hasStoredAPIKey());
    QVERIFY(!view.findChild<QPushButton*>(u"clearButton"_s)->isVisible());
}
