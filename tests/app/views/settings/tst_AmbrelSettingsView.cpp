// test-needs: keyring
// The settings form over the real Secret Service (gnome-keyring).
#include "engines/QtKeychainSecretStore.h"
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "platform/FakeNotificationCenter.h"
#include "stores/AmbrelStore.h"
#include "support/BackgroundTransparency.h"
#include "support/Settings.h"
#include "views/settings/AmbrelSettingsView.h"
#include "views/settings/ModelAPISettingsGroup.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The desktop's keyring, except that removing an item fails.
class KeyringThatCannotDelete final : public SecretStore {
public:
    // Reads and writes go through to the real keyring, so a key saved with this store is really
    // there; only removal differs.
    std::optional<QByteArray> read(const QString& service, const QString& account) override {
        return QtKeychainSecretStore::shared()->read(service, account);
    }
    void write(const QString& service, const QString& account, const QByteArray& secret) override {
        QtKeychainSecretStore::shared()->write(service, account, secret);
    }
    // Nothing ever leaves the keyring through this class, so a test that saves with it has to
    // delete through another store at its end.
    void remove(const QString&, const QString&) override {
        throw SecretStoreError(SecretStoreError::couldNotDeleteEntry, SecretStoreError::Cause::other, u"locked"_s);
    }
};

// Waits up to 20 seconds while running the event loop, so work that reports back on this thread
// can complete; blocking on the future would hold that up. True means the future ended, not that
// it succeeded: one that ended with an exception counts as finished too.
template <typename T> bool finishes(const QFuture<T>& future) {
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    return future.isFinished();
}

} // namespace

// The keyring outlives each test and even the process, unlike the settings, which init replaces.
// Tests therefore rely on init to delete the stored configuration first. A store and the views
// over it share m_settings, so what one form saves can be read by a later one.
class tst_AmbrelSettingsView : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dataHome;
    std::shared_ptr<MemorySettings> m_settings;

    // Every call builds a new store over the same m_settings and data file, so a second store can
    // clear up after the first. Call it only after init has set m_settings.
    std::unique_ptr<AmbrelStore> makeStore(std::shared_ptr<SecretStore> secrets = nullptr) {
        AmbrelStoreServices services;
        services.settings = m_settings;
        services.notificationCenter = std::make_shared<FakeNotificationCenter>();
        services.arguments = QStringList{u"ambrel"_s};
        services.dataFileLocation = m_dataHome.path() + u"/ambrel-v1.json"_s;
        services.secrets = std::move(secrets);
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::syntheticEmpty, nullptr, services);
    }

    // A form on screen, its appear step done.
    std::unique_ptr<AmbrelSettingsView> shownView(AmbrelStore& store) {
        auto view = std::make_unique<AmbrelSettingsView>(store, m_settings);
        // The draft loads asynchronously. The spy's wait() counts only signals that arrive while
        // it runs, so draftLoaded must come after show() has returned.
        QSignalSpy loaded(view->modelAPIGroup(), &ModelAPISettingsGroup::draftLoaded);
        view->show();
        // QVERIFY returns without a value, which this function cannot do, so a timeout ends the
        // whole run instead.
        if (!loaded.wait(20000))
            qFatal("the stored draft never loaded");
        return view;
    }

    template <typename T> static T* child(QWidget& view, const QString& name) {
        T* found = view.findChild<T*>(name);
        // Ending the run here lets callers use the result without a null check.
        if (!found)
            qFatal("no %s", qPrintable(name));
        return found;
    }

    // setText replaces what the field held and emits textChanged but not textEdited, so the form
    // has to follow the former.
    static void type(QWidget& view, const QString& field, const QString& text) {
        child<QLineEdit>(view, field)->setText(text);
    }

    static bool clearShown(QWidget& view) {
        return child<QPushButton>(view, u"clearButton"_s)->isVisibleTo(&view);
    }

    // saveFinished also comes after a save that was refused, so this returns normally for both
    // outcomes and the caller checks the status text. A timeout is recorded as a failure but
    // leaves only this helper, not the test that called it.
    static void save(QWidget& view, ModelAPISettingsGroup* group) {
        QSignalSpy saved(group, &ModelAPISettingsGroup::saveFinished);
        child<QPushButton>(view, u"saveButton"_s)->click();
        QVERIFY(saved.wait(20000));
    }

private slots:
    // The Secret Service is reached over the session bus. Failing here keeps the other tests from
    // running without one.
    void initTestCase() { QVERIFY(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")); }
    void init() {
        // The settings come first, because makeStore hands them to the store.
        m_settings = std::make_shared<MemorySettings>();
        auto store = makeStore();
        // Removes a configuration left in the keyring by an earlier test or an earlier run, so
        // each test starts with none stored.
        QVERIFY(finishes(store->deleteCustomAPIConfiguration()));
    }

    void saveNeedsURLAndModel_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << QString() << false;
        // Not an empty string, so a plain isEmpty() check would wrongly enable Save; the next row
        // does the same for the address.
        QTest::newRow("model of spaces") << u"https://api.example.com/v1"_s << u"   "_s << false;
        QTest::newRow("url of line breaks") << u"\n\n"_s << u"m"_s << false;
        // No key is typed in this row, so Save must not wait for one.
        QTest::newRow("both") << u"https://api.example.com/v1"_s << u"m"_s << true;
    }
    void saveNeedsURLAndModel() {
        QFETCH(QString, url);
        QFETCH(QString, model);
        QFETCH(bool, enabled);
        auto store = makeStore();
        auto view = shownView(*store);
        type(*view, u"baseURLField"_s, url);
        type(*view, u"modelField"_s, model);
        // Checked at once, so the button has to follow the fields as they change, not on a later
        // pass.
        QCOMPARE(child<QPushButton>(*view, u"saveButton"_s)->isEnabled(), enabled);
    }

    // The key goes to the keyring and never comes back; a new form shows what
    // is stored, without the key.
    void saveKeepsTheKeyOutOfTheForm() {
        auto store = makeStore();
        auto view = shownView(*store);
        ModelAPISettingsGroup* group = view->modelAPIGroup();
        QVERIFY(!group->hasStoredAPIKey());
        QVERIFY(!clearShown(*view));
        // The placeholder tells whether a key is stored: this example form means none, and after
        // the save it says that leaving the field empty keeps the key.
        QCOMPARE(child<QLineEdit>(*view, u"apiKeyField"_s)->placeholderText(), u"sk-…"_s);

        // Index 1 is Anthropic, as the status after the save shows.
        child<QComboBox>(*view, u"kindPicker"_s)->setCurrentIndex(1);
        type(*view, u"baseURLField"_s, u"https://api.example.com/v1"_s);
        type(*view, u"modelField"_s, u"claude-x"_s);
        type(*view, u"apiKeyField"_s, u"sk-form-secret-1"_s);
        save(*view, group);
        QCOMPARE(child<QLineEdit>(*view, u"apiKeyField"_s)->text(), QString());
        QVERIFY(group->hasStoredAPIKey());
        QVERIFY(clearShown(*view));
        QCOMPARE(child<QLineEdit>(*view, u"apiKeyField"_s)->placeholderText(), u"已保存（留空保持不变）"_s);
        QCOMPARE(child<QLabel>(*view, u"customAPIStatus"_s)->text(), u"已配置：Anthropic · api.example.com · claude-x"_s);

        // A refused save (another host, key left empty) says why.
        type(*view, u"baseURLField"_s, u"https://other.example.com/v1"_s);
        type(*view, u"apiKeyField"_s, QString());
        save(*view, group);
        QCOMPARE(child<QLabel>(*view, u"customAPIStatus"_s)->text(),
                 u"配置无效：服务地址或协议已更改，请重新填写接口密钥"_s);
        QVERIFY(group->hasStoredAPIKey());

        auto fresh = shownView(*store);
        QCOMPARE(child<QComboBox>(*fresh, u"kindPicker"_s)->currentIndex(), 1);
        // The first form still holds other.example.com, but the refused address was not stored, so
        // the new form shows the last one that was.
        QCOMPARE(child<QLineEdit>(*fresh, u"baseURLField"_s)->text(), u"https://api.example.com/v1"_s);
        QCOMPARE(child<QLineEdit>(*fresh, u"modelField"_s)->text(), u"claude-x"_s);
        QCOMPARE(child<QLineEdit>(*fresh, u"apiKeyField"_s)->text(), QString());
        QVERIFY(fresh->modelAPIGroup()->hasStoredAPIKey());

        // Clearing empties the form; the protocol stays.
        QSignalSpy cleared(fresh->modelAPIGroup(), &ModelAPISettingsGroup::clearFinished);
        child<QPushButton>(*fresh, u"clearButton"_s)->click();
        QVERIFY(cleared.wait(20000));
        QCOMPARE(child<QLineEdit>(*fresh, u"baseURLField"_s)->text(), QString());
        QCOMPARE(child<QLineEdit>(*fresh, u"modelField"_s)->text(), QString());
        // The protocol had been set to 1 by the save, so finding 1 and not 0 shows that clearing
        // did not reset it.
        QCOMPARE(child<QComboBox>(*fresh, u"kindPicker"_s)->currentIndex(), 1);
        QVERIFY(!clearShown(*fresh));
        QCOMPARE(child<QLabel>(*fresh, u"customAPIStatus"_s)->text(), u"未配置"_s);
    }

    // A clear the keyring refuses leaves the form showing what is still stored.
    void clearThatFailsKeepsTheFields() {
        auto store = makeStore(std::make_shared<KeyringThatCannotDelete>());
        // Saved through the store and not the form, so the view opens on a configuration that
        // already exists.
        QVERIFY(finishes(store->saveCustomAPIConfiguration(ModelAPIProviderKind::openAICompatible,
                                                           u"https://api.example.com/v1"_s, u"gpt-x"_s,
                                                           u"sk-stays-2"_s)));
        auto view = shownView(*store);
        QVERIFY(clearShown(*view));
        QSignalSpy cleared(view->modelAPIGroup(), &ModelAPISettingsGroup::clearFinished);
        child<QPushButton>(*view, u"clearButton"_s)->click();
        // clearFinished is awaited although the clear fails: it reports the end of the attempt,
        // not its success.
        QVERIFY(cleared.wait(20000));
        QCOMPARE(child<QLineEdit>(*view, u"baseURLField"_s)->text(), u"https://api.example.com/v1"_s);
        QCOMPARE(child<QLineEdit>(*view, u"modelField"_s)->text(), u"gpt-x"_s);
        QVERIFY(view->modelAPIGroup()->hasStoredAPIKey());
        QVERIFY(clearShown(*view));
        // The status still describes the stored configuration and not "未配置", since the key is
        // still in the keyring.
        QCOMPARE(child<QLabel>(*view, u"customAPIStatus"_s)->text(), u"已配置：兼容 OpenAI 的接口 · api.example.com · gpt-x"_s);
        // A store without the refusing keyring removes the key this test left behind.
        QVERIFY(finishes(makeStore()->deleteCustomAPIConfiguration()));
    }

    // The engines' states are reached with Tab, each read with its label
    // in the interface language ("本机 Codex：未找到 Codex").
    void engineStatesAreReachedAndReadWhole_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("Chinese") << AppLanguage::chinese;
        QTest::newRow("English") << AppLanguage::english;
    }
    void engineStatesAreReachedAndReadWhole() {
        QFETCH(AppLanguage, language);
        AmbrelLanguage::shared().select(language);
        // The language is shared by the whole process and other tests compare Chinese text. The
        // guard puts it back even when a failed check returns early.
        const auto back = qScopeGuard([] { AmbrelLanguage::shared().select(AppLanguage::chinese); });
        auto store = makeStore();
        auto view = shownView(*store);
        view->activateWindow();
        // Keyboard focus needs an active window, or the Tab presses would have no focus widget to
        // go to.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        auto* codex = child<QLabel>(*view, u"localCodexStatus"_s);
        auto* api = child<QLabel>(*view, u"customAPIStatus"_s);
        // The texts may arrive after the form does, and the names compared below are built from
        // them.
        QTRY_VERIFY(!codex->text().isEmpty() && !api->text().isEmpty());
        QSet<QWidget*> reached;
        child<QWidget>(*view, u"localCodexSwitch"_s)->setFocus(Qt::TabFocusReason);
        // Tabs on until focus comes back to a widget already visited, which means the round is
        // complete. The limit of 80 ends the loop if that never happens.
        for (int i = 0; i < 80 && !reached.contains(QApplication::focusWidget()); ++i) {
            reached.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const auto readAs = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QVERIFY(reached.contains(codex));
        // The expected name goes through L for the pattern and the label, so the same check holds
        // in both languages; the state itself is taken from what the label shows.
        QCOMPARE(readAs(codex), L(QStringLiteral("%@：%@"), {L(QStringLiteral("本机 Codex")), codex->text()}));
        QVERIFY(reached.contains(api));
        QCOMPARE(readAs(api), L(QStringLiteral("%@：%@"), {L(QStringLiteral("状态")), api->text()}));
    }

    // Tab brings a control into view; the focus the window gets back when it
    // is active again does not move the page the user scrolled.
    void keepsItsPlaceWhenTheWindowComesBack() {
        auto store = makeStore();
        auto view = shownView(*store);
        // Small enough that the page has to scroll, which the check on the maximum confirms before
        // anything relies on it.
        view->resize(560, 260);
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QScrollBar* page = view->findChild<QScrollArea*>()->verticalScrollBar();
        QTRY_VERIFY(page->maximum() > 0);
        child<QWidget>(*view, u"languagePicker"_s)->setFocus(Qt::TabFocusReason);
        auto* low = child<QPushButton>(*view, u"rescanToolsButton"_s);
        low->setFocus(Qt::TabFocusReason);
        // Shows that Tab focus really scrolls to this button, so the page staying still later
        // means something.
        QTRY_VERIFY(page->value() > 0);
        // Back to the top while the button keeps the focus out of view: any scrolling caused by
        // the returning focus would now show as a value above 0.
        page->setValue(0);

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        // The other window must really have taken over, or the view would never lose its focus and
        // get it back.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTRY_COMPARE(QApplication::focusWidget(), low);
        // Lets any scrolling queued by the focus change happen before the position is compared.
        QCoreApplication::processEvents();
        QCOMPARE(page->value(), 0);
    }

    // Nothing is written until the user moves the slider; the window hears every value.
    void transparencySlider() {
        // The view is never shown here: the slider, its text and the settings have to agree
        // without the appear step.
        auto store = makeStore();
        AmbrelSettingsView view(*store, m_settings);
        QCOMPARE(child<QSlider>(view, u"transparencySlider"_s)->value(), 30);
        QCOMPARE(child<QLabel>(view, u"transparencyText"_s)->text(), u"30%"_s);
        // The 30 on screen is the default; building the form must not store it as if the user had
        // chosen it.
        QCOMPARE(m_settings->value(u"backgroundTransparencyPercent"_s), std::nullopt);

        // The signal comes from an object shared by the whole process, so the spy is made only
        // now, to count just this test's changes.
        QSignalSpy changed(&BackgroundTransparency::shared(), &BackgroundTransparency::changed);
        child<QSlider>(view, u"transparencySlider"_s)->setValue(100);
        QCOMPARE(m_settings->integer(u"backgroundTransparencyPercent"_s), std::optional<qint64>(100));
        QCOMPARE(child<QLabel>(view, u"transparencyText"_s)->text(), u"100%"_s);
        child<QPushButton>(view, u"restoreTransparencyButton"_s)->click();
        // Restoring stores 30 outright and does not remove the entry, so the setting now has a
        // value where it had none at the start.
        QCOMPARE(m_settings->integer(u"backgroundTransparencyPercent"_s), std::optional<qint64>(30));
        QCOMPARE(child<QSlider>(view, u"transparencySlider"_s)->value(), 30);
        // One signal for 100 and one for the return to 30. Moving the slider back as part of the
        // restore must not send a third.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toInt(), 30);
    }
};

QTEST_MAIN(tst_AmbrelSettingsView)
#include "tst_AmbrelSettingsView.moc"
