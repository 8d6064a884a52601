#include "app/stores/AgentStoreTestSupport.h"
#include "language/Localization.h"
#include "views/settings/AgentSettingsGroup.h"

#include <QLabel>

// The agents group's list of report files that could not be read: each file
// its own line, so nothing in one name can reorder another or the app's
// words, and however many files are bad, only a screenful of lines.
class tst_AgentSettingsGroup : public QObject {
    Q_OBJECT

    static QStringList shownLines(const AgentSettingsGroup& group) {
        QStringList lines;
        for (const QLabel* label : group.findChildren<QLabel*>(QStringLiteral("badReport")))
            if (label->isVisibleTo(&group))
                lines.append(label->text());
        return lines;
    }

private slots:
    void badFilesAreListedLineByLine() {
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        writeFile(fixture.syncFolder() + QStringLiteral("/a\u202Egpj.json"), "{\"reportVersion\": 2}");
        for (int i = 0; i < 24; ++i)
            writeFile(fixture.syncFolder() + QStringLiteral("/bad-%1.json").arg(i), "{");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: 5 more report files")));
        for (int i = 0; i < 20; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report ")));
        auto store = fixture.makeStore();
        AgentSettingsGroup group(*store);
        QTRY_COMPARE(store->badAgentReports().size(), 25);
        const QStringList lines = shownLines(group);
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.last(), L(QStringLiteral("另有 %@ 个 Agent 报告无法读取"), {QStringLiteral("5")}));
        for (const QString& line : lines)
            QVERIFY2(!line.contains(QChar(0x202E)) && !line.contains(u'\n'), qPrintable(line));
    }
};

QTEST_MAIN(tst_AgentSettingsGroup)
#include "tst_AgentSettingsGroup.moc"
