// The settings window inside the running shell: the compact window follows
// the slider, and a change of language rebuilds the form from scratch.
#include "app/AmbrelApplication.h"
#include "app/AmbrelSettingsWindow.h"
#include "views/settings/AmbrelSettingsView.h"
#include "language/AmbrelLanguage.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"
#include "views/settings/ModelAPISettingsGroup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

class tst_AmbrelSettingsWindow : public QObject {
    Q_OBJECT

    static AmbrelApplication::Options options(std::shared_ptr<Settings> settings) {
        AmbrelApplication::Options options;
        options.arguments = {QStringLiteral("ambrel"), QStringLiteral("--synthetic-home")};
        options.settings = std::move(settings);
        options.allowTray = false;
        return options;
    }

private slots:
    void followsTheShell() {
        auto settings = std::make_shared<MemorySettings>();
        AmbrelApplication shell(options(settings));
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

    // A language picked in the popup with the mouse rebuilds the form while
    // the popup closes; Settings, closed with Escape and opened again, comes
    // back at the size it had, not at its smallest.
    void mousePickAndEscapeKeepTheSize() {
        AmbrelApplication shell(options(std::make_shared<MemorySettings>()));
        shell.showSettings();
        AmbrelSettingsWindow* window = shell.settingsWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QSize size = window->size();
        QVERIFY(size.width() > window->minimumWidth() && size.height() > window->minimumHeight());

        for (const AppLanguage language : {AppLanguage::english, AppLanguage::chinese, AppLanguage::english}) {
            auto* picker = window->view()->findChild<QComboBox*>(QStringLiteral("languagePicker"));
            QTest::mouseClick(picker, Qt::LeftButton);
            QAbstractItemView* list = picker->view();
            QTRY_VERIFY(list->isVisible());
            const QRect item = list->visualRect(list->model()->index(int(language), 0));
            // A release this soon after the press that opened the popup is
            // taken as the end of that press, not a pick.
            QTest::mouseMove(list->viewport(), item.center());
            QTest::qWait(QApplication::doubleClickInterval() + 50);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
            QTRY_COMPARE(AmbrelLanguage::shared().preferred(), language);
            QCOMPARE(window->size(), size);
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Escape);
            QTRY_VERIFY(!window->isVisible());
            shell.showSettings();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(window->size(), size);
        }
        AmbrelLanguage::shared().select(AppLanguage::chinese);
    }

    // Each browse opens a fresh sheet; "完成" ends it.
    void importSheetStartsAfresh() {
        AmbrelApplication shell(options(std::make_shared<MemorySettings>()));
        shell.showSettings();
        AmbrelSettingsView* view = shell.settingsWindow()->view();
        view->findChild<QPushButton*>(QStringLiteral("browseAgentTasksButton"))->click();
        QPointer<AgentTaskImportSheet> sheet = view->agentTaskSheet();
        QVERIFY(sheet && sheet->isVisible());
        QTRY_VERIFY(!shell.store().agentTaskCandidates().isEmpty());
        sheet->selectAll();
        QVERIFY(!sheet->selected().isEmpty());

        sheet->findChild<QPushButton*>(QStringLiteral("doneButton"))->click();
        QTRY_VERIFY(!sheet);
        view->findChild<QPushButton*>(QStringLiteral("browseAgentTasksButton"))->click();
        QVERIFY(view->agentTaskSheet());
        QVERIFY(view->agentTaskSheet()->selected().isEmpty());
        QVERIFY(!view->agentTaskSheet()->feedback());
        // Escape ends it too.
        sheet = view->agentTaskSheet();
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
    }
};

QTEST_MAIN(tst_AmbrelSettingsWindow)
#include "tst_AmbrelSettingsWindow.moc"
