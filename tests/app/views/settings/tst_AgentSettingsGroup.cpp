#include "app/stores/AgentStoreTestSupport.h"
#include "language/Localization.h"
#include "views/settings/AgentSettingsGroup.h"
#include "views/settings/SettingsPresenter.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>

// The agents group's state of the folder and its list of report files that
// could not be read: each file its own line, so nothing in one name can
// reorder another or the app's words; the newest failures named, the rest
// counted; all of it reached with Tab and said when it changes.
class tst_AgentSettingsGroup : public QObject {
    Q_OBJECT

    static QStringList shownLines(const AgentSettingsGroup& group) {
        QStringList lines;
        for (const QLabel* label : group.findChildren<QLabel*>(QStringLiteral("badReport")))
            if (label->isVisibleTo(&group))
                lines.append(label->text());
        return lines;
    }

    // Texts given to a screen reader to speak, in the group's window.
    static QStringList spoken(const QWidget& group) {
        QStringList texts;
        for (const QWidget* notice : group.window()->findChildren<QWidget*>(QStringLiteral("spokenNotice")))
            texts.append(notice->accessibleName());
        return texts;
    }

    static void writeAged(const QString& path, const QByteArray& bytes, qint64 ageSeconds) {
        writeFile(path, bytes);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }

private slots:
    // 25 old bad files, then one more: the new one is named first, and
    // the count takes the oldest.
    void newestFailuresAreNamedFirst() {
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        writeAged(fixture.syncFolder() + QStringLiteral("/a\u202Egpj.json"), "{\"reportVersion\": 2}", 7200);
        for (int i = 0; i < 24; ++i)
            writeAged(fixture.syncFolder() + QStringLiteral("/bad-%1.json").arg(i), "{", 3600 - i);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: 5 more report files")));
        for (int i = 0; i < 20; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report ")));
        auto store = fixture.makeStore();
        AgentSettingsGroup group(*store);
        QTRY_COMPARE(store->badAgentReports().size(), 25);
        QStringList lines = shownLines(group);
        QCOMPARE(lines.size(), 21);
        QVERIFY2(lines.first().contains(u"bad-23.json"_qs), qPrintable(lines.first()));
        QCOMPARE(lines.last(), L(QStringLiteral("另有 %@ 个 Agent 报告无法读取"), {QStringLiteral("5")}));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QChar(0x202E)) && !line.contains(u'\n'), qPrintable(line));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: 1 more report files")));
        writeFile(fixture.syncFolder() + QStringLiteral("/new.json"), "{\"reportVersion\": 9}");
        QTRY_COMPARE(store->badAgentReports().size(), 26);
        lines = shownLines(group);
        QCOMPARE(lines.first(), L(QStringLiteral("无法读取 Agent 报告 %@：%@"),
                                  {u"new.json"_qs, L(QStringLiteral("不支持的 reportVersion %@"), {u"9"_qs})}));
        QVERIFY2(lines.at(1).contains(u"bad-23.json"_qs), qPrintable(lines.at(1)));
        QCOMPARE(lines.last(), L(QStringLiteral("另有 %@ 个 Agent 报告无法读取"), {QStringLiteral("6")}));
    }

    // A manifest left out is listed with why, beside the reports. The
    // rescan's count of reports not read follows them as they are fixed, and a
    // manifest's line once a read takes it.
    void fixedFilesLeaveTheList() {
        AgentStoreFixture fixture;
        const QString report = fixture.syncFolder() + QStringLiteral("/broken.json");
        const QString manifest = fixture.syncFolder() + QStringLiteral("/agent-tasks-a.json");
        writeFile(report, "{");
        writeFile(manifest, R"({"manifestVersion":1,"agent":"","tasks":[]})");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report broken.json")));
        auto store = fixture.makeStore();
        AgentSettingsGroup group(*store);
        group.show();
        const QString manifestLine =
            L(QStringLiteral("无法读取 Agent 任务清单 %@：%@"),
              {u"agent-tasks-a.json"_qs, L(QStringLiteral("字段 %@ 为空"), {u"agent"_qs})});
        QTRY_COMPARE(shownLines(group).size(), 2);
        QCOMPARE(shownLines(group).first(), manifestLine);

        group.findChild<QPushButton*>(QStringLiteral("rescanToolsButton"))->click();
        auto* result = group.findChild<QLabel*>(QStringLiteral("rescanResult"));
        QTRY_VERIFY(result->isVisible());
        QVERIFY2(result->text().contains(u'1'), qPrintable(result->text()));

        QVERIFY2(result->text().contains(u"，1 个报告无法读取"_qs), qPrintable(result->text()));
        writeFile(report, R"({"reportVersion":1,"agent":"a","status":"in_progress"})");
        QTRY_VERIFY2(result->text().contains(u"，0 个报告无法读取"_qs), qPrintable(result->text()));
        QVERIFY(result->isVisible());
        QCOMPARE(shownLines(group), QStringList{manifestLine});

        writeFile(manifest, R"({"manifestVersion":1,"agent":"a","tasks":[]})");
        group.findChild<QPushButton*>(QStringLiteral("rescanToolsButton"))->click();
        QTRY_VERIFY(shownLines(group).isEmpty());
    }

    // The watcher's state and each bad file are Tab stops, read whole; Rescan
    // says what it found; when the folder goes, that is said and its list of
    // bad files leaves.
    void stateAndListAreReachedAndSaid() {
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        writeFile(fixture.syncFolder() + QStringLiteral("/broken.json"), "{");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report broken.json")));
        auto store = fixture.makeStore();
        AgentSettingsGroup group(*store);
        group.show();
        QVERIFY(QTest::qWaitForWindowExposed(&group));
        QTRY_COMPARE(shownLines(group).size(), 1);

        auto* watcher = group.findChild<QLabel*>(QStringLiteral("folderWatcher"));
        auto* rescan = group.findChild<QPushButton*>(QStringLiteral("rescanToolsButton"));
        QVERIFY(watcher && rescan);
        rescan->setFocus(Qt::TabFocusReason);
        QList<QWidget*> reached;
        for (int i = 0; i < 12 && !reached.contains(QApplication::focusWidget()); ++i) {
            reached.append(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QVERIFY(reached.contains(watcher));
        const QList<QLabel*> lines = group.findChildren<QLabel*>(QStringLiteral("badReport"));
        // Each read whole, as a screen reader asks for it.
        const auto readAs = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(readAs(watcher), L(QStringLiteral("文件夹监控：%@"), {L(QStringLiteral("运行中"))}));
        QVERIFY(std::any_of(lines.cbegin(), lines.cend(), [&](QLabel* line) {
            return line->isVisible() && reached.contains(line) &&
                   readAs(line) == SettingsPresenter::badReportLine(store->badAgentReports().first());
        }));

        QTest::mouseClick(rescan, Qt::LeftButton);
        auto* result = group.findChild<QLabel*>(QStringLiteral("rescanResult"));
        const QString found = L(QStringLiteral("重新扫描完成：本机找到 %@ 个可启动的 Agent 工具，%@ 份新进度报告，%@ 个报告无法读取。"),
                                {u"0"_qs, u"0"_qs, u"1"_qs});
        QTRY_COMPARE(result->text(), found);
        QVERIFY(result->isVisible());
        QVERIFY(spoken(group).contains(found));

        QVERIFY(QDir(fixture.syncFolder()).removeRecursively());
        const QString gone = L(QStringLiteral("未运行：文件夹已不存在，重新出现后会继续监控"));
        QTRY_COMPARE(watcher->text(), gone);
        QVERIFY(spoken(group).contains(L(QStringLiteral("文件夹监控：%@"), {gone})));
        QTRY_VERIFY(shownLines(group).isEmpty());
    }
};

QTEST_MAIN(tst_AgentSettingsGroup)
#include "tst_AgentSettingsGroup.moc"
