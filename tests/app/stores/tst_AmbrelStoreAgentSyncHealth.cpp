#include "AgentStoreTestSupport.h"

#include <QSignalSpy>

// Whether the sync folder is really watched, as the settings show it.
class tst_AmbrelStoreAgentSyncHealth : public QObject {
    Q_OBJECT

private slots:
    void folderFailureIsFlaggedUntilAGoodStart() {
        AgentStoreFixture fixture;
        writeFile(fixture.home.path() + QStringLiteral("/plain"), "not a folder");
        fixture.settings->setValue(QStringLiteral("agentSyncFolderPath"), fixture.home.path() + QStringLiteral("/plain/sync"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^agent sync: cannot create sync folder ")));
        auto store = fixture.makeStore();
        QTRY_VERIFY(store->agentSyncFolderFailed());
        QVERIFY(store->agentSyncActive());

        // A broken report in a good folder is that file's problem, not the watcher's.
        writeFile(fixture.syncFolder() + QStringLiteral("/broken.json"), "{");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report broken.json")));
        store->setAgentSyncFolder(fixture.syncFolder());
        QTRY_VERIFY(!store->agentSyncFolderFailed());
        QTRY_COMPARE(store->badAgentReports().size(), 1);
        QVERIFY(!store->agentSyncFolderFailed());

        // A file in place of the folder is no folder to watch either.
        store->setAgentSyncFolder(fixture.home.path() + QStringLiteral("/plain"));
        QTRY_VERIFY(store->agentSyncFolderFailed());
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreAgentSyncHealth)
#include "tst_AmbrelStoreAgentSyncHealth.moc"
