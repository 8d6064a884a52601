// The settings window inside the running shell: the compact window follows
// the slider, and a change of language rebuilds the form from scratch.
#include "app/AmbrelApplication.h"
#include "language/AmbrelLanguage.h"
#include "support/Settings.h"
#include "views/settings/ModelAPISettingsGroup.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

class tst_AmbrelSettingsWindow : public QObject {
    Q_OBJECT

private slots:
    void followsTheShell() {
        auto settings = std::make_shared<MemorySettings>();
        AmbrelApplication shell(
            AmbrelApplication::Options{{QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")}, settings, false});
        shell.openWindow(QStringLiteral("compact"));
        shell.showSettings();
        QPointer<AmbrelSettingsView> view = shell.settingsWindow()->view();
        QVERIFY(view);

        view->findChild<QSlider*>(QStringLiteral("transparencySlider"))->setValue(80);
        QCOMPARE(shell.compactWindow()->transparencyPercent(), 80);
        QCOMPARE(settings->integer(QStringLiteral("backgroundTransparencyPercent")), std::optional<qint64>(80));

        // Picking the language already shown changes nothing.
        auto* language = view->findChild<QComboBox*>(QStringLiteral("languagePicker"));
        const qint64 revision = AmbrelLanguage::shared().revision();
        language->setCurrentIndex(int(AmbrelLanguage::shared().preferred()));
        emit language->activated(language->currentIndex());
        QCOMPARE(AmbrelLanguage::shared().revision(), revision);

        // Another one rebuilds the form: unsaved drafts are gone.
        view->findChild<QLineEdit*>(QStringLiteral("modelField"))->setText(QStringLiteral("typed, not saved"));
        emit language->activated(int(AppLanguage::english));
        QTRY_VERIFY(!view);
        AmbrelSettingsView* rebuilt = shell.settingsWindow()->view();
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->findChild<QLineEdit*>(QStringLiteral("modelField"))->text(), QString());
        QCOMPARE(shell.settingsWindow()->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(rebuilt->findChild<QSlider*>(QStringLiteral("transparencySlider"))->value(), 80);
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }
};

QTEST_MAIN(tst_AmbrelSettingsWindow)
#include "tst_AmbrelSettingsWindow.moc"
