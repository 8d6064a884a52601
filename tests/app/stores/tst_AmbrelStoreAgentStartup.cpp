#include "AgentStoreTestSupport.h"
#include "language/Localization.h"

#include <QSignalSpy>

namespace {

// Report keys the store holds, in record order.
QStringList keys(const AmbrelStore& store) {
    QStringList result;
    for (const AgentProgressRecord& record : store.agentProgressRecords())
        result.append(record.reportKey);
    return result;
}

// The message for a monitor error starting with `text`.
QString syncError(const QString& text) {
    return L(QStringLiteral("Agent 报告解析失败：%@"), {text});
}

} // namespace

class tst_AmbrelStoreAgentStartup : public QObject {
    Q_OBJECT

private slots:
    void firstStartWithNothingInstalled() {
        AgentStoreFixture fixture;
        QVERIFY(!QFileInfo::exists(fixture.syncFolder()));
        auto store = fixture.makeStore();
        QSignalSpy refreshing(store.get(), &AmbrelStore::isRefreshingAgentTasksChanged);
        QVERIFY(store->agentSyncActive());
        QCOMPARE(store->agentSyncFolder(), fixture.syncFolder());
        QVERIFY(store->discoveredAgentTools().isEmpty());
        QVERIFY(!store->preferredAgentName().has_value());
        QVERIFY(!fixture.settings->value(QStringLiteral("preferredAgentName")).has_value());
        QVERIFY(!fixture.settings->value(QStringLiteral("agentSyncFolderPath")).has_value());
        // The folder is made by the monitor's first scan, off the main thread.
        QTRY_VERIFY(QFileInfo(fixture.syncFolder()).isDir());
        // The candidate scan ran once.
        QTRY_COMPARE(refreshing.count(), 2);
        QVERIFY(!store->isRefreshingAgentTasks());
    }

    void reportsBeforeAndAfterStartArriveAsRecords() {
        AgentStoreFixture fixture;
        auto store0 = fixture.makeStore();
        const AmbrelTask task = fixture.addTask(*store0, QStringLiteral("Review the draft"));
        // Applied in an earlier run: never offered again.
        store0->ingestAgentProgressReports({AgentProgressReport(QStringLiteral("old"), QStringLiteral("codex"), std::nullopt,
                                                                AgentWorkStatus::inProgress, std::nullopt, std::nullopt,
                                                                std::nullopt, QDateTime::currentDateTimeUtc())});
        store0.reset();
        writeFile(fixture.syncFolder() + QStringLiteral("/old.json"), reportJson(QStringLiteral("old")));
        writeFile(fixture.syncFolder() + QStringLiteral("/early.json"), reportJson(QStringLiteral("early")));

        auto store = fixture.makeStore();
        QCOMPARE(keys(*store), QStringList{QStringLiteral("old")});
        QTRY_COMPARE(keys(*store), (QStringList{QStringLiteral("old"), QStringLiteral("early")}));

        writeFile(fixture.syncFolder() + QStringLiteral("/done.json"),
                  reportJson(QStringLiteral("done"), QStringLiteral("done"), task.id));
        QTRY_COMPARE(keys(*store).size(), 3);
        QCOMPARE(store->tasks().first().status, TaskStatus::completed);
    }

    // Listed once per run, however often it is scanned, and never as a
    // message that asks the user to act.
    void aMalformedReportIsListedOncePerRun() {
        AgentStoreFixture fixture;
        writeFile(fixture.syncFolder() + QStringLiteral("/broken.json"), "{\"reportVersion\": 1,\xff");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report broken.json: ")));
        auto store = fixture.makeStore();
        QTRY_COMPARE(store->badAgentReports().size(), 1);
        QCOMPARE(store->badAgentReports().first().fileName, QStringLiteral("broken.json"));
        QCOMPARE(store->badAgentReports().first().error->kind(), AgentProgressReportError::Kind::invalidJSON);

        // Another folder's list is its own; back on this one, the file is
        // listed again, once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report broken.json: ")));
        store->setAgentSyncFolder(fixture.home.path() + QStringLiteral("/elsewhere"));
        QVERIFY(store->badAgentReports().isEmpty());
        store->setAgentSyncFolder(fixture.syncFolder());
        writeFile(fixture.syncFolder() + QStringLiteral("/good.json"), reportJson(QStringLiteral("good")));
        QTRY_COMPARE(store->agentProgressRecords().size(), 1);
        QTRY_COMPARE(store->badAgentReports().size(), 1);
        QVERIFY(!store->errorMessage().has_value());
    }

    // A folder chosen in the settings is read by one monitor at start, as
    // the default one is, not by one for the choice and one more; each
    // monitor says once that others may write into the folder.
    void aChosenFolderIsReadOnceAtStart() {
        AgentStoreFixture fixture;
        const QString folder = fixture.home.path() + QStringLiteral("/chosen");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        writeFile(folder + QStringLiteral("/early.json"), reportJson(QStringLiteral("early")));
        fixture.settings->setValue(QStringLiteral("agentSyncFolderPath"), folder);
        const QRegularExpression shared(QStringLiteral("^agent sync folder .* is writable by other users"));
        QTest::ignoreMessage(QtWarningMsg, shared);
        QTest::failOnWarning(shared);
        auto store = fixture.makeStore();
        QTRY_COMPARE(keys(*store), QStringList{QStringLiteral("early")});
        // Gone, the store has let every monitor it started run its start.
        store.reset();
    }

    void anUncreatableFolderIsReportedAndTheMonitorCountsAsActive() {
        AgentStoreFixture fixture;
        writeFile(fixture.home.path() + QStringLiteral("/plain"), "not a folder");
        const QString folder = fixture.home.path() + QStringLiteral("/plain/sync");
        fixture.settings->setValue(QStringLiteral("agentSyncFolderPath"), folder);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^agent sync: cannot create sync folder ")));
        auto store = fixture.makeStore();
        QCOMPARE(store->agentSyncFolder(), folder);
        QVERIFY(store->agentSyncActive());
        QTRY_VERIFY(store->errorMessage().has_value());
        QVERIFY(store->errorMessage()->startsWith(syncError(QStringLiteral("cannot create sync folder ") + folder + QStringLiteral(": "))));
    }

    void restartsFollowTheFolder() {
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        const QString second = fixture.home.path() + QStringLiteral("/second");
        store->setAgentSyncFolder(second);
        QCOMPARE(fixture.settings->string(QStringLiteral("agentSyncFolderPath")), std::optional<QString>(second));
        QTRY_VERIFY(QFileInfo(second).isDir());
        writeFile(fixture.syncFolder() + QStringLiteral("/left.json"), reportJson(QStringLiteral("left")));
        writeFile(second + QStringLiteral("/here.json"), reportJson(QStringLiteral("here")));
        QTRY_COMPARE(keys(*store), QStringList{QStringLiteral("here")});

        // The stored folder is used at the next start.
        store.reset();
        store = fixture.makeStore();
        QCOMPARE(store->agentSyncFolder(), second);
        writeFile(second + QStringLiteral("/again.json"), reportJson(QStringLiteral("again")));
        QTRY_COMPARE(keys(*store), (QStringList{QStringLiteral("here"), QStringLiteral("again")}));
        QTest::qWait(600);
        QVERIFY(!keys(*store).contains(QStringLiteral("left")));
    }

    void quickRestartsNeitherBlockNorDeadlock() {
        AgentStoreFixture fixture;
        for (int i = 0; i < 10; ++i)
            writeFile(fixture.syncFolder() + QStringLiteral("/r%1.json").arg(i), reportJson(QStringLiteral("r%1").arg(i)));
        auto store = fixture.makeStore();
        for (int round = 0; round < 10; ++round) {
            store->setAgentSyncFolder(fixture.home.path() + QStringLiteral("/f%1").arg(round));
            store->setAgentSyncFolder(fixture.syncFolder());
        }
        // No scan has been delivered yet: none of the restarts waited for one.
        QVERIFY(store->agentProgressRecords().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(store->agentProgressRecords().size(), 10, 20000);
        // Destroying the store with monitors still starting returns.
        store->setAgentSyncFolder(fixture.home.path() + QStringLiteral("/last"));
        store.reset();
    }

    void preferredToolFollowsDiscovery() {
        AgentStoreFixture fixture;
        const QString claude = fixture.writeScript(fixture.binFolder(), QStringLiteral("claude"), "exit 0\n");
        fixture.writeScript(fixture.binFolder(), QStringLiteral("gemini"), "exit 0\n");
        fixture.settings->setValue(QStringLiteral("preferredAgentName"), QStringLiteral("codex"));
        auto store = fixture.makeStore();
        QCOMPARE(store->discoveredAgentTools().size(), 2);
        QCOMPARE(store->discoveredAgentTools().first().path, claude);
        // A vanished tool gives way to the first one found, and that is remembered.
        QCOMPARE(store->preferredAgentName(), std::optional<QString>(u"claude"_qs));
        QCOMPARE(fixture.settings->string(QStringLiteral("preferredAgentName")), std::optional<QString>(u"claude"_qs));

        // A rescan keeps a tool still there…
        store->setPreferredAgentName(QStringLiteral("gemini"));
        store->refreshDiscoveredAgentTools();
        QCOMPARE(store->preferredAgentName(), std::optional<QString>(u"gemini"_qs));
        // …replaces a vanished one…
        QFile::remove(fixture.binFolder() + QStringLiteral("/gemini"));
        store->refreshDiscoveredAgentTools();
        QCOMPARE(store->preferredAgentName(), std::optional<QString>(u"claude"_qs));
        // …and leaves no choice as none.
        store->setPreferredAgentName(std::nullopt);
        store->refreshDiscoveredAgentTools();
        QVERIFY(!store->preferredAgentName().has_value());
    }

    void demoRunsRememberNoFolder() {
        AgentStoreFixture fixture;
        AmbrelStoreServices services;
        services.settings = fixture.settings;
        services.arguments = QStringList{QStringLiteral("ambrel")};
        AmbrelStore store(nullptr, AmbrelLaunchMode::syntheticHome, nullptr, services);
        QVERIFY(store.agentSyncActive());
        QVERIFY(store.agentSyncFolder() != fixture.syncFolder());
        QTRY_VERIFY(QFileInfo(store.agentSyncFolder()).isDir());
        QVERIFY(!fixture.settings->value(QStringLiteral("agentSyncFolderPath")).has_value());
        QVERIFY(store.discoveredAgentTools().isEmpty());
        QTRY_VERIFY(!store.agentTaskCandidates().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreAgentStartup)
#include "tst_AmbrelStoreAgentStartup.moc"
