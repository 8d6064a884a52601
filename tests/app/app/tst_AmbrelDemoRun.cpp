// Demo runs of the whole shell: they leave the user's data folder exactly as
// it was, keep their agent workspace in a private folder of their own that
// goes with the run, and every settings status label reaches its final text,
// in the language in effect.
#include "app/AmbrelApplication.h"
#include "language/AmbrelLanguage.h"
#include "stores/AmbrelStore.h"
#include "support/Settings.h"
#include "views/AmbrelRootView.h"
#include "views/composer/CaptureComposerView.h"
#include "views/settings/AmbrelSettingsView.h"
#include "app/AmbrelMainWindow.h"
#include "app/AmbrelSettingsWindow.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every entry below `root` with its mode, time and bytes.
QMap<QString, QByteArray> snapshot(const QString& root) {
    // Keyed by path relative to `root`, so comparing two maps shows added, removed and changed
    // entries alike.
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A file with mode rw-r--r-- owned by the current user starts with "6644", then its time
        // in milliseconds, then its bytes. A folder's time moves when an entry is created or
        // removed in it, so even a file that came and went between two snapshots can show.
        QByteArray record = QByteArray::number(int(info.permissions()), 16) + ' ' +
                            QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ';
        if (info.isDir()) {
            record += "folder";
        } else {
            QFile file(info.filePath());
            record += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        }
        entries.insert(QDir(root).relativeFilePath(info.filePath()), record);
    }
    return entries;
}

void write(const QString& path, const QByteArray& bytes) {
    // A failed QVERIFY returns from this helper only, not from the test that called it, and it
    // needs a function returning void.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

AmbrelApplication::Options demo() {
    AmbrelApplication::Options options;
    options.arguments = {u"ambrel"_s, u"--synthetic-home"_s};
    // Fresh settings for each call, so nothing chosen in one run reaches the next through them.
    options.settings = std::make_shared<MemorySettings>();
    options.allowTray = false;
    return options;
}

// Call showSettings() first, since this reads from the settings window. A missing label gives a
// text with its name, so the comparison fails and tells which one instead of following a null
// pointer.
QString labelText(AmbrelApplication& shell, const QString& name) {
    QLabel* label = shell.settingsWindow()->view()->findChild<QLabel*>(name);
    return label ? label->text() : u"<no label %1>"_s.arg(name);
}

} // namespace

class tst_AmbrelDemoRun : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test, passed or failed. The language is shared by the whole process and
    // outlives the shell, and the tests begin by expecting Chinese wording.
    void cleanup() { AmbrelLanguage::shared().select(AppLanguage::chinese); }

    void twoRunsLeaveTheDataFolderAsItWas() {
        const QString data = qEnvironmentVariable("XDG_DATA_HOME");
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // Both variables must point to folders meant for the test, because the next lines
        // overwrite a data file there.
        QVERIFY(!data.isEmpty() && !runtime.isEmpty());
        write(data + u"/Ambrel/ambrel-v1.json"_s, R"({"records":[]})");
        write(data + u"/Ambrel/notes/keep.txt"_s, "the user's own");
        const QMap<QString, QByteArray> before = snapshot(data);
        const QStringList runtimeBefore = QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        for (int run = 1; run <= 2; ++run) {
            // Declared outside the inner block so the path is still known after the shell is
            // destroyed, when the folder must be gone.
            QString runFolder;
            {
                AmbrelApplication shell(demo());
                shell.showSettings();
                QTRY_COMPARE_WITH_TIMEOUT(shell.store().codexScannedSessionCount(), 4, 20000);
                QTRY_VERIFY_WITH_TIMEOUT(labelText(shell, u"codexCaption"_s).contains(u"已完整读取 4 个会话"_s), 20000);
                // The workspace sits in a private folder of this run, in the runtime folder.
                runFolder = QFileInfo(shell.store().agentSyncFolder()).absolutePath();
                QVERIFY2(runFolder.startsWith(runtime + u"/ambrel-demo-"_s), qPrintable(runFolder));
                QCOMPARE(labelText(shell, u"syncFolder"_s), shell.store().agentSyncFolder());
                // The mask drops the separate owner bits (0x7000) and keeps user, group and
                // others. What remains must be 0x0700, so nobody but the user has access.
                QCOMPARE(QFileInfo(runFolder).permissions() & 0x0777,
                         QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
                QVERIFY(QFileInfo::exists(runFolder + u"/codex/session_index.jsonl"_s));
            }
            QVERIFY2(!QFileInfo::exists(runFolder), qPrintable(runFolder));
            QCOMPARE(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), runtimeBefore);
            // Compared after each run, so a failure tells which of the two touched the folder.
            QCOMPARE(snapshot(data), before);
        }
    }

    // Neither check runs in a demo: the labels say so at once instead of
    // "checking…", and every status label follows the language picker.
    void statusLabelsAreFinalAndFollowTheLanguage() {
        AmbrelApplication shell(demo());
        shell.showSettings();
        // A single pass over the pending events, with no waiting: a label that became final only
        // later would fail here.
        QCoreApplication::processEvents();
        QCOMPARE(labelText(shell, u"localCodexStatus"_s), u"演示模式下不检查本机 Codex"_s);
        QCOMPARE(labelText(shell, u"reminderPermission"_s), u"演示模式下不检查提醒权限"_s);
        QCOMPARE(labelText(shell, u"customAPIStatus"_s), u"未配置"_s);

        auto* picker = shell.settingsWindow()->view()->findChild<QComboBox*>(u"languagePicker"_s);
        picker->setCurrentIndex(int(AppLanguage::english));
        // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
        // user, so the signal is sent by hand.
        emit picker->activated(picker->currentIndex());
        // Waiting for the title shows that the change has arrived; the labels after it are then
        // compared without waiting.
        QTRY_COMPARE(shell.settingsWindow()->windowTitle(), u"Settings"_s);
        QCOMPARE(labelText(shell, u"localCodexStatus"_s), u"Local Codex isn't checked in the demo"_s);
        QCOMPARE(labelText(shell, u"reminderPermission"_s), u"Reminder permission isn't checked in the demo"_s);
        QCOMPARE(labelText(shell, u"customAPIStatus"_s), u"Not configured"_s);
        QCOMPARE(shell.store().connectionLabel(), u"Demo data · not saved"_s);
    }

    // The capture line is worded anew when the language is picked in
    // Settings, as the rows and menus are; and back again.
    void captureLineFollowsTheLanguagePicker() {
        AmbrelApplication shell(demo());
        shell.openWindow(u"ambrel"_s);
        // Looked up anew at each use, so no pointer is held across a language change.
        const auto composer = [&] { return shell.mainWindow()->rootView()->findChild<CaptureComposerView*>(); };
        QTest::keyClicks(composer()->field(), u"call the landlord tomorrow"_s);
        composer()->submitButton()->click();
        QTRY_COMPARE(composer()->statusLabel()->text(), u"规则整理已完成，去确认"_s);

        shell.showSettings();
        const auto picker = [&] {
            return shell.settingsWindow()->view()->findChild<QComboBox*>(u"languagePicker"_s);
        };
        picker()->setFocus();
        // The End key goes to the last entry, English, and takes the path of a real key press, so
        // no signal has to be sent by hand. Key_Up below then moves one entry back, to Chinese.
        QTest::keyClick(picker(), Qt::Key_End);
        QTRY_COMPARE(shell.settingsWindow()->windowTitle(), u"Settings"_s);
        QTRY_COMPARE(composer()->statusLabel()->text(), u"On-device rules finished — review it"_s);

        picker()->setFocus();
        QTest::keyClick(picker(), Qt::Key_Up);
        QTRY_COMPARE(shell.settingsWindow()->windowTitle(), u"设置"_s);
        QTRY_COMPARE(composer()->statusLabel()->text(), u"规则整理已完成，去确认"_s);
    }
};

QTEST_MAIN(tst_AmbrelDemoRun)
#include "tst_AmbrelDemoRun.moc"
