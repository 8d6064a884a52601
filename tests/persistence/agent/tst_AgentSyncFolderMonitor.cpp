#include "agent/AgentSyncFolderMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the callbacks saw. They run on the monitor's thread, the checks on the
// test's, hence the lock (a standard one, which ThreadSanitizer understands).
struct Recorder {
    mutable std::mutex mutex;
    QList<QStringList> batches; // report keys per batch
    QList<qint64> batchTimes;   // milliseconds on `clock` at each batch
    QStringList errors;
    QStringList threadNames;
    QElapsedTimer clock;

    Recorder() { clock.start(); }

    AgentSyncFolderMonitor::ReportsCallback reports() {
        return [this](const QList<AgentProgressReport>& batch) {
            QStringList keys;
            for (const auto& report : batch)
                keys.append(report.reportKey);
            const std::lock_guard lock(mutex);
            batches.append(keys);
            batchTimes.append(clock.elapsed());
            threadNames.append(QThread::currentThread()->objectName());
        };
    }
    AgentSyncFolderMonitor::ErrorCallback errorsCallback() {
        return [this](const QString& text) {
            const std::lock_guard lock(mutex);
            errors.append(text);
            threadNames.append(QThread::currentThread()->objectName());
        };
    }
    // Copies of their own: a shared one would be freed here while the
    // callbacks append there.
    QList<QStringList> allBatches() const {
        const std::lock_guard lock(mutex);
        QList<QStringList> copy = batches;
        copy.detach();
        return copy;
    }
    QStringList allErrors() const {
        const std::lock_guard lock(mutex);
        QStringList copy = errors;
        copy.detach();
        return copy;
    }
    qsizetype batchCount() const { return allBatches().size(); }
    qsizetype errorCount() const { return allErrors().size(); }
};

QByteArray reportJson(const QString& reportID = {}, const QString& agent = u"codex"_s) {
    QJsonObject object{{u"reportVersion"_s, 1}, {u"agent"_s, agent}, {u"status"_s, u"in_progress"_s}};
    if (!reportID.isEmpty())
        object.insert(u"reportID"_s, reportID);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Opens, truncates and writes the file where it is, as an editor or an agent
// writing in place would.
void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

// Long enough for a debounced scan to have run if one was due.
constexpr int settle = AgentSyncFolderMonitor::debounceMilliseconds * 2 + 200;

std::atomic<int> sharedFolderWarnings{0};
QtMessageHandler previousHandler = nullptr;

void countingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(u"writable by other users"_s))
        ++sharedFolderWarnings;
    else if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

class TestAgentSyncFolderMonitor : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;

    QString file(const QString& name) const { return m_folder + u'/' + name; }

private slots:
    void init() {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        m_folder = m_root->path() + u"/AmbrelSync"_s;
        QVERIFY(QDir().mkpath(m_folder));
    }

    void cleanup() { m_root.reset(); }

    void startCreatesPrivateFolderWithParents() {
        const QString folder = m_root->path() + u"/a/b/AmbrelSync"_s;
        Recorder seen;
        {
            AgentSyncFolderMonitor monitor(folder, seen.reports(), seen.errorsCallback());
            QVERIFY(!QFileInfo::exists(folder)); // creating it touched nothing
            monitor.start();
        }
        QVERIFY(QFileInfo(folder).isDir());
        for (const QString& created : {folder, m_root->path() + u"/a"_s}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(created).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
        QCOMPARE(seen.batchCount(), 0);
        QCOMPARE(seen.errorCount(), 0);
    }

    // The error names the folder the user configured; a parent that could
    // not be made is only part of the reason.
    void startFailures_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reasonStart");
        // A file where a parent folder should be.
        QTest::newRow("under a file") << u"plain/AmbrelSync"_s << QString();
        // A dangling link as a parent: it exists, so it cannot be made, and it is no folder.
        QTest::newRow("parent not creatable") << u"dangling/AmbrelSync/inner"_s << u"dangling: "_s;
    }

    void startFailures() {
        QFETCH(QString, folder);
        QFETCH(QString, reasonStart);
        QVERIFY(QFile(m_root->path() + u"/plain"_s).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(m_root->path() + u"/nowhere"_s, m_root->path() + u"/dangling"_s));
        const QString configured = m_root->path() + u'/' + folder;
        Recorder seen;
        {
            AgentSyncFolderMonitor monitor(configured, seen.reports(), seen.errorsCallback());
            monitor.start();
        }
        QCOMPARE(seen.allErrors().size(), 1);
        const QString expected = u"cannot create sync folder "_s + configured + u": "_s +
                                 (reasonStart.isEmpty() ? QString() : m_root->path() + u'/' + reasonStart);
        QVERIFY2(seen.allErrors().first().startsWith(expected), qPrintable(seen.allErrors().first()));
        QVERIFY(!QFileInfo::exists(m_root->path() + u"/nowhere"_s));
    }

    // A file in place of the folder: the listing fails quietly.
    void fileInPlaceOfTheFolderIsQuiet() {
        QVERIFY(QFile(m_root->path() + u"/plain"_s).open(QIODevice::WriteOnly));
        Recorder quiet;
        {
            AgentSyncFolderMonitor monitor(m_root->path() + u"/plain"_s, quiet.reports(),
                                           quiet.errorsCallback());
            monitor.start();
            monitor.scanNow();
        }
        QCOMPARE(quiet.batchCount(), 0);
        QCOMPARE(quiet.errorCount(), 0);
    }

    // Only the folder itself decides whether the monitor says it watches; a
    // broken report in a watched folder is an error of that file alone.
    void folderStateAfterStart_data() {
        QTest::addColumn<QString>("relativeFolder");
        QTest::addColumn<bool>("watching");
        QTest::newRow("existing folder, broken report") << u"AmbrelSync"_s << true;
        QTest::newRow("created") << u"new/AmbrelSync"_s << true;
        QTest::newRow("cannot be created") << u"plain/AmbrelSync"_s << false;
        QTest::newRow("a file in its place") << u"plain"_s << false;
    }
    void folderStateAfterStart() {
        QFETCH(QString, relativeFolder);
        QFETCH(bool, watching);
        QVERIFY(QFile(m_root->path() + u"/plain"_s).open(QIODevice::WriteOnly));
        writeInPlace(file(u"broken.json"_s), "{");
        std::mutex mutex;
        QList<bool> states;
        {
            AgentSyncFolderMonitor monitor(m_root->path() + u'/' + relativeFolder, [](const auto&) {},
                                           [](const QString&) {}, [&](bool state) {
                                               const std::lock_guard lock(mutex);
                                               states.append(state);
                                           });
            monitor.start();
            monitor.scanNow();
        }
        QCOMPARE(states, QList<bool>{watching});
    }

    void firstScanRunsInsideStartOnTheMonitorThread() {
        QStringList names;
        for (int i = 0; i < 6; ++i) {
            names.append(u"r%1.json"_s.arg(i));
            writeInPlace(file(names.last()), reportJson());
        }
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        // Already there when start() returns, in the folder's own order.
        QStringList listed;
        QDirIterator entries(m_folder, QDir::Files);
        while (entries.hasNext())
            listed.append(QFileInfo(entries.next()).fileName());
        QCOMPARE(seen.allBatches(), QList<QStringList>{listed});
        QCOMPARE(seen.threadNames, QStringList{QString::fromLatin1(AgentSyncFolderMonitor::queueLabel)});
        monitor.scanNow();
        QCOMPARE(seen.batchCount(), 1);
    }

    void whichEntriesAreHandedOver_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("handed");
        QTest::newRow("report") << u"a.json"_s << u"report"_s << true;
        QTest::newRow("upper-case extension") << u"a.JSON"_s << u"report"_s << true;
        QTest::newRow("other extension") << u"a.txt"_s << u"report"_s << false;
        QTest::newRow("hidden") << u".a.json"_s << u"report"_s << false;
        QTest::newRow("manifest") << u"agent-tasks-a.json"_s << u"report"_s << false;
        QTest::newRow("preloaded key") << u"a.json"_s << u"preloaded"_s << false;
        QTest::newRow("over the size cap") << u"a.json"_s << u"huge"_s << false;
        QTest::newRow("fifo") << u"a.json"_s << u"fifo"_s << false;
        QTest::newRow("folder") << u"a.json"_s << u"folder"_s << false;
        QTest::newRow("symlink inside the folder") << u"a.json"_s << u"link-in"_s << true;
        QTest::newRow("symlink out of the folder") << u"a.json"_s << u"link-out"_s << false;
        QTest::newRow("owned by someone else") << u"a.json"_s << u"foreign"_s << false;
    }

    void whichEntriesAreHandedOver() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, handed);
        const QString path = file(name);
        QSet<QString> preloaded;
        if (kind == u"report" || kind == u"preloaded") {
            writeInPlace(path, reportJson(u"key-a"_s));
            if (kind == u"preloaded")
                preloaded.insert(u"key-a"_s);
        } else if (kind == u"huge") {
            // Valid JSON, but larger than any report has reason to be.
            QByteArray bytes = reportJson(u"key-a"_s);
            bytes.insert(bytes.size() - 1, ",\"summary\":\"" + QByteArray(1 << 20, 'x') + "\"");
            writeInPlace(path, bytes);
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == u"link-in") {
            QVERIFY(QDir().mkpath(file(u"inner"_s)));
            writeInPlace(file(u"inner/real.data"_s), reportJson(u"key-a"_s));
            QVERIFY(QFile::link(u"inner/real.data"_s, path));
        } else if (kind == u"link-out") {
            writeInPlace(m_root->path() + u"/outside.json"_s, reportJson(u"key-a"_s));
            QVERIFY(QFile::link(m_root->path() + u"/outside.json"_s, path));
        } else if (kind == u"foreign") {
            if (::geteuid() != 0)
                QSKIP("needs to run as root to give a file away");
            writeInPlace(path, reportJson(u"key-a"_s));
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        }

        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.preloadAppliedKeys(preloaded);
        monitor.start();
        QCOMPARE(seen.allBatches(), handed ? QList<QStringList>{{u"key-a"_s}} : QList<QStringList>{});
        QCOMPARE(seen.allErrors(), QStringList{});
    }

    // Each change postpones the scan: two changes a moment apart become one
    // scan a full debounce after the second. The times are taken on the safe
    // side of each change: before the first (its event can come no earlier)
    // and before the second (the scan can come no earlier than a debounce
    // after it).
    void burstOfEventsBecomesOneScan() {
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        const qint64 beforeFirst = seen.clock.elapsed();
        writeInPlace(file(u"first.json"_s), reportJson());
        QTest::qWait(AgentSyncFolderMonitor::debounceMilliseconds / 2);
        // Written whole elsewhere, then moved in.
        writeInPlace(m_root->path() + u"/second.json"_s, reportJson());
        const qint64 beforeLast = seen.clock.elapsed();
        QVERIFY(QFile::rename(m_root->path() + u"/second.json"_s, file(u"second.json"_s)));
        const qint64 afterLast = seen.clock.elapsed();
        if (afterLast - beforeFirst >= AgentSyncFolderMonitor::debounceMilliseconds - 50)
            QSKIP("the machine was too busy to make the second change in time");

        QTRY_VERIFY_WITH_TIMEOUT(seen.batchCount() >= 1, 20000);
        const auto batches = seen.allBatches();
        QCOMPARE(QSet<QString>(batches[0].begin(), batches[0].end()),
                 QSet<QString>({u"first.json"_s, u"second.json"_s}));
        const std::lock_guard lock(seen.mutex);
        QVERIFY2(seen.batchTimes[0] - beforeLast >= AgentSyncFolderMonitor::debounceMilliseconds - 10,
                 qPrintable(QString::number(seen.batchTimes[0] - beforeLast)));
        QCOMPARE(seen.threadNames.last(), QString::fromLatin1(AgentSyncFolderMonitor::queueLabel));
    }

    // A folder that never falls quiet, whether through a log an agent keeps
    // writing or a report rewritten again and again, still hands over a new
    // report while it stays busy.
    void busyFolderDoesNotHoldReportsBack_data() {
        QTest::addColumn<QString>("busyName");
        QTest::newRow("log written steadily") << u"agent.log"_s;
        QTest::newRow("report rewritten steadily") << u"busy.json"_s;
    }
    void busyFolderDoesNotHoldReportsBack() {
        QFETCH(QString, busyName);
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        const auto delivered = [&] {
            for (const QStringList& batch : seen.allBatches())
                if (batch.contains(u"new-report"_s))
                    return true;
            return false;
        };
        QElapsedTimer busy;
        busy.start();
        bool written = false;
        // Changes every 50 ms, far more often than the debounce, for as long
        // as the report takes or a generous limit.
        while (!delivered() && busy.elapsed() < 20000) {
            if (busyName.endsWith(u".json"_s)) {
                // Replaced whole, so that no scan reads it half written.
                writeInPlace(m_root->path() + u"/busy.tmp"_s, reportJson(u"busy"_s));
                QCOMPARE(::rename(QFile::encodeName(m_root->path() + u"/busy.tmp"_s).constData(),
                                  QFile::encodeName(file(busyName)).constData()),
                         0);
            } else {
                writeInPlace(file(busyName), "log line\n");
            }
            if (!written && busy.elapsed() > 600) {
                writeInPlace(file(u"new.json"_s), reportJson(u"new-report"_s));
                written = true;
            }
            QTest::qWait(50);
        }
        QVERIFY2(delivered(), "held back while the folder stayed busy");
        QCOMPARE(seen.errorCount(), 0);
    }

    // The owner may let go of the monitor from inside a callback, whether the
    // scan runs inside start() or after a change; nothing is called back after.
    void destroyedFromItsOwnCallback_data() {
        QTest::addColumn<bool>("reportBeforeStart");
        QTest::newRow("scan inside start") << true;
        QTest::newRow("scan after a change") << false;
    }
    void destroyedFromItsOwnCallback() {
        QFETCH(bool, reportBeforeStart);
        if (reportBeforeStart)
            writeInPlace(file(u"a.json"_s), reportJson());
        std::atomic<AgentSyncFolderMonitor*> owned{nullptr};
        std::atomic<int> calls{0};
        const auto release = [&](const QList<AgentProgressReport>&) {
            ++calls;
            delete owned.exchange(nullptr);
        };
        owned = new AgentSyncFolderMonitor(m_folder, release, [&](const QString&) { ++calls; });
        owned.load()->start();
        if (!reportBeforeStart)
            writeInPlace(file(u"a.json"_s), reportJson());
        QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 1, 20000);
        QCOMPARE(owned.load(), nullptr);

        // Nothing watches any more.
        writeInPlace(file(u"b.json"_s), reportJson());
        writeInPlace(file(u"c.json"_s), "not a report");
        QTest::qWait(settle);
        QCOMPARE(calls.load(), 1);
        // The next monitor works as usual, and frees the ended thread.
        Recorder seen;
        AgentSyncFolderMonitor next(m_folder, seen.reports(), seen.errorsCallback());
        next.start();
        QCOMPARE(seen.batchCount(), 1);
    }

    void brokenReportIsRetriedUntilFixedInPlace() {
        const QString path = file(u"broken.json"_s);
        writeInPlace(path, "{\"reportVersion\": 1, ");
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        QCOMPARE(seen.errorCount(), 1);
        QVERIFY2(seen.allErrors()[0].startsWith(u"report broken.json: invalid JSON: "_s),
                 qPrintable(seen.allErrors()[0]));
        monitor.scanNow();
        QCOMPARE(seen.errorCount(), 2);

        writeInPlace(path, "{\"reportVersion\": 1, \"agent\": \"codex\", \"status\": \"Done\"}");
        QTRY_COMPARE_WITH_TIMEOUT(seen.errorCount(), 3, 20000);
        QCOMPARE(seen.allErrors()[2],
                 u"report broken.json: invalid field status: must be in_progress|done|blocked|failed"_s);

        // Fixed under the same name, without any other change in the folder.
        writeInPlace(path, reportJson());
        QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches(), QList<QStringList>{{u"broken.json"_s}}, 20000);
        monitor.scanNow();
        QCOMPARE(seen.batchCount(), 1);
        QCOMPARE(seen.errorCount(), 3);
    }

    void handedFileRewrittenIsLeftToTheNextMonitor() {
        const QString path = file(u"a.json"_s);
        writeInPlace(path, reportJson(u"first-key"_s));
        Recorder seen;
        {
            AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
            monitor.start();
            writeInPlace(path, reportJson(u"second-key"_s));
            // The scan that hands the new report over has seen the rewrite too.
            writeInPlace(file(u"marker.json"_s), reportJson(u"marker"_s));
            QTRY_COMPARE_WITH_TIMEOUT(seen.batchCount(), 2, 20000);
            monitor.scanNow();
            QCOMPARE(seen.allBatches(), (QList<QStringList>{{u"first-key"_s}, {u"marker"_s}}));
        }
        // Only report keys carry over to a new monitor.
        Recorder next;
        AgentSyncFolderMonitor monitor(m_folder, next.reports(), next.errorsCallback());
        monitor.preloadAppliedKeys({u"first-key"_s, u"marker"_s});
        monitor.start();
        QCOMPARE(next.allBatches(), QList<QStringList>{{u"second-key"_s}});
    }

    void duplicateKeysAreHandedOnce() {
        writeInPlace(file(u"one.json"_s), reportJson(u"same"_s));
        writeInPlace(file(u"two.json"_s), reportJson(u"same"_s));
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        monitor.scanNow();
        QCOMPARE(seen.allBatches(), QList<QStringList>{{u"same"_s}});
        QCOMPARE(seen.errorCount(), 0);
    }

    void keyNamedLikeAnotherFileDoesNotHideIt() {
        writeInPlace(file(u"a.json"_s), reportJson(u"b.json"_s));
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        writeInPlace(file(u"b.json"_s), reportJson(u"key-b"_s));
        monitor.scanNow();
        QCOMPARE(seen.allBatches(), QList<QStringList>({{u"b.json"_s}, {u"key-b"_s}}));
    }

    void stopEndsTheWatchButNotAPendingScan() {
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        // Written just before the stop, whether or not the change has been
        // handled by then.
        writeInPlace(file(u"pending.json"_s), reportJson());
        monitor.stop();
        QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches(), QList<QStringList>{{u"pending.json"_s}}, 20000);

        writeInPlace(file(u"late.json"_s), reportJson());
        QTest::qWait(settle);
        QCOMPARE(seen.batchCount(), 1);
    }

    void releaseRunsAPendingScanAtOnce() {
        Recorder seen;
        {
            AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
            monitor.start();
            writeInPlace(file(u"pending.json"_s), reportJson());
        }
        QCOMPARE(seen.allBatches(), QList<QStringList>{{u"pending.json"_s}});
        // A monitor that never started is released without a thread.
        AgentSyncFolderMonitor idle(m_folder, seen.reports());
    }

    void sharedFolderIsLoggedOnce() {
        QVERIFY(QFile::setPermissions(m_folder, QFileDevice::Permissions(0x7777)));
        sharedFolderWarnings = 0;
        previousHandler = qInstallMessageHandler(countingHandler);
        {
            AgentSyncFolderMonitor monitor(m_folder, [](const QList<AgentProgressReport>&) {});
            monitor.start();
            monitor.start();
            monitor.scanNow();
        }
        qInstallMessageHandler(previousHandler);
        QCOMPARE(sharedFolderWarnings.load(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAgentSyncFolderMonitor)
#include "tst_AgentSyncFolderMonitor.moc"
