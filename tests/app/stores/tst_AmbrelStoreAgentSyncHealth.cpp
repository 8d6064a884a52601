#include "AgentStoreTestSupport.h"
#include "language/Localization.h"
#include "views/settings/SettingsPresenter.h"

#include <QSignalSpy>

#include <fcntl.h>
#include <unistd.h>

namespace {

using State = AgentSyncFolderMonitor::FolderState;

// What the settings show of the folder and its bad files.
QString watcher(const AmbrelStore& store) {
    return SettingsPresenter::watcherLabel(store.agentSyncActive(), store.agentSyncFolderState());
}

QStringList badLines(const AmbrelStore& store) {
    QStringList lines;
    for (const AmbrelStore::BadAgentReport& file : store.badAgentReports())
        lines.append(SettingsPresenter::badReportLine(file));
    return lines;
}

QStringList recordKeys(const AmbrelStore& store) {
    QStringList keys;
    for (const AgentProgressRecord& record : store.agentProgressRecords())
        keys.append(record.reportKey);
    return keys;
}

void writeNative(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

} // namespace

Q_DECLARE_METATYPE(State)

// Whether the sync folder is really watched, and which of its files could
// not be read, as the settings show them.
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
        QCOMPARE(watcher(*store), L(QStringLiteral("未运行：无法创建文件夹")));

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
        QCOMPARE(watcher(*store), L(QStringLiteral("未运行：该路径上不是文件夹")));
    }

    // What happens to the watched folder, and what the user sees meanwhile:
    // the settings say it is not watched and why, and once a folder is there
    // again, reports written into it are read.
    void folderGoesAndComesBack_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<State>("meanwhile");
        QTest::newRow("deleted and made again") << u"delete"_qs << State::missing;
        QTest::newRow("a file in its place, then a folder again") << u"file"_qs << State::notAFolder;
        QTest::newRow("renamed away, another made by the sync tool") << u"rename"_qs << State::missing;
    }
    void folderGoesAndComesBack() {
        QFETCH(QString, how);
        QFETCH(State, meanwhile);
        AgentStoreFixture fixture;
        auto store = fixture.makeStore();
        QTRY_VERIFY(QFileInfo(fixture.syncFolder()).isDir());
        writeFile(fixture.syncFolder() + QStringLiteral("/first.json"), reportJson(QStringLiteral("first")));
        QTRY_COMPARE(recordKeys(*store), QStringList{u"first"_qs});
        QCOMPARE(watcher(*store), L(QStringLiteral("运行中")));

        if (how == u"rename")
            QVERIFY(QFile::rename(fixture.syncFolder(), fixture.home.path() + QStringLiteral("/old-sync")));
        else
            QVERIFY(QDir(fixture.syncFolder()).removeRecursively());
        if (how == u"file")
            writeFile(fixture.syncFolder(), "a file now");
        QTRY_COMPARE(store->agentSyncFolderState(), meanwhile);
        QVERIFY(store->agentSyncFolderFailed());
        QVERIFY(watcher(*store) != L(QStringLiteral("运行中")));

        if (how == u"file")
            QVERIFY(QFile::remove(fixture.syncFolder()));
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        writeFile(fixture.syncFolder() + QStringLiteral("/second.json"), reportJson(QStringLiteral("second")));
        QTRY_COMPARE_WITH_TIMEOUT(recordKeys(*store), (QStringList{u"first"_qs, u"second"_qs}), 20000);
        // A scan already due may read the new folder before the monitor
        // watches it again and says so.
        QTRY_COMPARE(watcher(*store), L(QStringLiteral("运行中")));
    }

    // Rescan starts over on a folder the monitor gave up on.
    void rewatchStartsOver() {
        AgentStoreFixture fixture;
        writeFile(fixture.home.path() + QStringLiteral("/plain"), "not a folder");
        const QString folder = fixture.home.path() + QStringLiteral("/plain/sync");
        fixture.settings->setValue(QStringLiteral("agentSyncFolderPath"), folder);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^agent sync: cannot create sync folder ")));
        auto store = fixture.makeStore();
        QTRY_COMPARE(store->agentSyncFolderState(), State::cannotCreate);
        QVERIFY(QFile::remove(fixture.home.path() + QStringLiteral("/plain")));
        store->rewatchAgentSyncFolder();
        QTRY_COMPARE(store->agentSyncFolderState(), State::watching);
        QVERIFY(QFileInfo(folder).isDir());
    }

    // Files a scan cannot take, through the real monitor: each is named once
    // with its reason, its name shown with bytes that are not UTF-8 replaced
    // and nothing in it able to turn the line around.
    void unreadableFilesAreNamed_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("recordKey");
        QTest::addColumn<QString>("line");
        const QString replaced(QChar::ReplacementCharacter);
        QTest::newRow("name not UTF-8, valid report")
            << QByteArray("r\xff.json") << reportJson(QStringLiteral("key-r")) << u"key-r"_qs << QString();
        QTest::newRow("name not UTF-8, broken report")
            << QByteArray("b\xff.json") << QByteArray("{\"reportVersion\": 2}") << QString()
            << u"无法读取 Agent 报告 b"_qs + replaced + u".json：不支持的 reportVersion 2"_qs;
        QTest::newRow("right-to-left override in the name")
            << QByteArray("pay\xe2\x80\xaegpj.json") << QByteArray("{\"reportVersion\": 2}") << QString()
            << u"无法读取 Agent 报告 paygpj.json：不支持的 reportVersion 2"_qs;
        QTest::newRow("Hebrew name, isolated")
            << QByteArray("\xd7\xa9.json") << QByteArray("{\"reportVersion\": 2}") << QString()
            << u"无法读取 Agent 报告 \u2068\u05E9.json\u2069：不支持的 reportVersion 2"_qs;
        QTest::newRow("newline and escape in the name")
            << QByteArray("a\n\x1b[31m.json") << QByteArray("{\"reportVersion\": 2}") << QString()
            << u"无法读取 Agent 报告 a  [31m.json：不支持的 reportVersion 2"_qs;
    }
    void unreadableFilesAreNamed() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, recordKey);
        QFETCH(QString, line);
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        const QByteArray path = QFile::encodeName(fixture.syncFolder()) + '/' + name;
        writeNative(path, content);
        const auto removing = qScopeGuard([&path] { ::unlink(path.constData()); });
        if (!line.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report ")));
        auto store = fixture.makeStore();
        if (line.isEmpty()) {
            QTRY_COMPARE(recordKeys(*store), QStringList{recordKey});
        } else {
            QTRY_COMPARE(badLines(*store), QStringList{line});
        }
        QVERIFY(!store->errorMessage().has_value());
    }

    // The list says what holds now, through the real monitor: a file that
    // reads (an agent's half-written report finished, a broken one fixed)
    // leaves it as it is applied, and so does one removed, and every file
    // of a folder that goes or is no longer the one chosen.
    void badFileLeavesTheListWhenItNoLongerHolds_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("applied");
        QTest::newRow("half written, then finished")
            << QByteArray("{\"reportVersion\": 1, \"agent\": \"co") << u"finish"_qs << QStringList{u"r"_qs};
        QTest::newRow("malformed, then fixed") << QByteArray("{\"reportVersion\": 3}") << u"finish"_qs
                                               << QStringList{u"r"_qs};
        QTest::newRow("removed") << QByteArray("{") << u"remove"_qs << QStringList{};
        QTest::newRow("its folder deleted") << QByteArray("{") << u"folder"_qs << QStringList{};
        QTest::newRow("another folder chosen") << QByteArray("{") << u"choose"_qs << QStringList{};
    }
    void badFileLeavesTheListWhenItNoLongerHolds() {
        QFETCH(QByteArray, first);
        QFETCH(QString, then);
        QFETCH(QStringList, applied);
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        const QString path = fixture.syncFolder() + QStringLiteral("/r.json");
        writeFile(path, first);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report r.json")));
        auto store = fixture.makeStore();
        QTRY_COMPARE(store->badAgentReports().size(), 1);
        QSignalSpy changed(store.get(), &AmbrelStore::badAgentReportsChanged);
        if (then == u"finish") {
            writeFile(path, reportJson(QStringLiteral("r")));
        } else if (then == u"remove") {
            QVERIFY(QFile::remove(path));
        } else if (then == u"folder") {
            QVERIFY(QDir(fixture.syncFolder()).removeRecursively());
        } else {
            const QString other = fixture.home.path() + QStringLiteral("/other-sync");
            QVERIFY(QDir().mkpath(other));
            store->setAgentSyncFolder(other);
        }
        QTRY_VERIFY(store->badAgentReports().isEmpty());
        QTRY_COMPARE(recordKeys(*store), applied);
        QVERIFY(changed.count() >= 1);
        QVERIFY(!store->errorMessage().has_value());
    }

    // Rescan says what it found: the folder's reports and bad files now, or
    // why the folder was not read.
    void rescanSaysWhatItFound() {
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        writeFile(fixture.syncFolder() + QStringLiteral("/old-bad.json"), "{");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report old-bad.json")));
        auto store = fixture.makeStore();
        QTRY_COMPARE(store->badAgentReports().size(), 1);
        QList<AgentSyncFolderMonitor::ScanSummary> found;
        connect(store.get(), &AmbrelStore::agentSyncRescanned, this,
                [&found](qsizetype, AgentSyncFolderMonitor::ScanSummary scan) { found.append(scan); });

        store->rescanAgentSync();
        QTRY_COMPARE(found.size(), 1);
        QCOMPARE(found.last().state, State::watching);
        QCOMPARE(found.last().unreadable, 1);
        QCOMPARE(found.last().handedOver, 0);

        QVERIFY(QDir(fixture.syncFolder()).removeRecursively());
        QTRY_VERIFY(store->agentSyncFolderFailed());
        QVERIFY(store->badAgentReports().isEmpty());
        store->rescanAgentSync();
        QTRY_COMPARE(found.size(), 2);
        // Rescan starts over on a folder that went: made again, and read.
        QCOMPARE(found.last().state, State::watching);
        QCOMPARE(found.last().unreadable, 0);
        QTRY_VERIFY(!store->agentSyncFolderFailed());
    }

    // However many files are bad, a scan's files reach the store in one
    // batch (noted in slices, shown once), the settings list the first few
    // with a count of the rest, and the log names the first few and counts
    // the rest.
    void manyBadFilesAreListedOnceAndCounted() {
        AgentStoreFixture fixture;
        QVERIFY(QDir().mkpath(fixture.syncFolder()));
        constexpr int count = 250;
        for (int i = 0; i < count; ++i)
            writeFile(fixture.syncFolder() + QStringLiteral("/bad-%1.json").arg(i), "{");
        for (int i = 0; i < SettingsPresenter::badReportsListed; ++i)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^agent sync: report bad-")));
        QTest::ignoreMessage(QtWarningMsg, QStringLiteral("agent sync: 230 more report files could not be read (250 in all)").toUtf8().constData());
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^agent sync: ")));
        auto store = fixture.makeStore();
        AmbrelStoreTestAccess::sliceAtEveryCheck(*store);
        QSignalSpy changed(store.get(), &AmbrelStore::badAgentReportsChanged);
        QTRY_COMPARE(store->badAgentReports().size(), count);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(SettingsPresenter::moreBadReportsLine(count), L(QStringLiteral("另有 %@ 个 Agent 报告无法读取"), {u"230"_qs}));

        // Later scans name none of them again.
        writeFile(fixture.syncFolder() + QStringLiteral("/good.json"), reportJson(QStringLiteral("good")));
        QTRY_COMPARE(recordKeys(*store), QStringList{u"good"_qs});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store->badAgentReports().size(), count);
    }
};

QTEST_GUILESS_MAIN(tst_AmbrelStoreAgentSyncHealth)
#include "tst_AmbrelStoreAgentSyncHealth.moc"
