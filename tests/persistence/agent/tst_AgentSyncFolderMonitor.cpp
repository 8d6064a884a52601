#include "agent/AgentSyncFolderMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AgentSyncFolderMonitor::FolderState)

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

// Writes a file by the bytes of its name, which need not be valid UTF-8.
void writeNative(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        qFatal("cannot write %s", path.constData());
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qFatal("short write");
    ::close(fd);
}

// What the bad-files callback saw: "name: problem" per file, per scan that
// named any, and the names cleared, in order.
struct UnreadRecorder {
    mutable std::mutex mutex;
    QList<QStringList> scans;
    QStringList clearedNames;

    AgentSyncFolderMonitor::BadReportsCallback callback() {
        return [this](const AgentSyncFolderMonitor::BadReportsChange& change) {
            QStringList names;
            for (const auto& file : change.failing)
                names.append(file.fileName + u": "_s + describe(file));
            const std::lock_guard lock(mutex);
            if (!names.isEmpty())
                scans.append(names);
            clearedNames.append(change.cleared);
        };
    }
    QStringList cleared() const {
        const std::lock_guard lock(mutex);
        QStringList copy = clearedNames;
        copy.detach();
        return copy;
    }
    static QString describe(const AgentSyncFolderMonitor::UnreadFile& file) {
        using Problem = AgentSyncFolderMonitor::UnreadFile::Problem;
        switch (file.problem) {
        case Problem::permissionDenied:
            return u"permission denied"_s;
        case Problem::tooLarge:
            return u"too large"_s;
        case Problem::notOwned:
            return u"not owned"_s;
        case Problem::rewrittenAfterApplied:
            return u"rewritten after applied"_s;
        case Problem::duplicateReport:
            return u"duplicate report"_s;
        case Problem::conflictCopy:
            return u"conflict copy"_s;
        case Problem::notARegularFile:
            return u"not a regular file"_s;
        case Problem::linkOutOfFolder:
            return u"link out of the folder"_s;
        case Problem::misnamedManifest:
            return u"misnamed manifest"_s;
        case Problem::invalid:
            break;
        }
        return file.error ? file.error->description().section(u':', 0, 0) : u"?"_s;
    }
    QList<QStringList> all() const {
        const std::lock_guard lock(mutex);
        QList<QStringList> copy = scans;
        copy.detach();
        return copy;
    }
};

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
        using State = AgentSyncFolderMonitor::FolderState;
        QTest::addColumn<QString>("relativeFolder");
        QTest::addColumn<State>("watching");
        QTest::newRow("existing folder, broken report") << u"AmbrelSync"_s << State::watching;
        QTest::newRow("created") << u"new/AmbrelSync"_s << State::watching;
        QTest::newRow("cannot be created") << u"plain/AmbrelSync"_s << State::cannotCreate;
        QTest::newRow("a file in its place") << u"plain"_s << State::notAFolder;
    }
    void folderStateAfterStart() {
        using State = AgentSyncFolderMonitor::FolderState;
        QFETCH(QString, relativeFolder);
        QFETCH(State, watching);
        QVERIFY(QFile(m_root->path() + u"/plain"_s).open(QIODevice::WriteOnly));
        writeInPlace(file(u"broken.json"_s), "{");
        std::mutex mutex;
        QList<State> states;
        {
            AgentSyncFolderMonitor monitor(m_root->path() + u'/' + relativeFolder, [](const auto&) {},
                                           [](const QString&) {}, [&](State state) {
                                               const std::lock_guard lock(mutex);
                                               states.append(state);
                                           });
            monitor.start();
            monitor.scanNow();
        }
        QCOMPARE(states, QList<State>{watching});
    }

    // Entries an agent or a broken tool may leave, as the scan hands them
    // over or names them. A name is read by its bytes; it is shown with
    // whatever is not UTF-8 replaced.
    void hostileEntries_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("handed");
        QTest::addColumn<QStringList>("unread");
        const QString replaced = QString(QChar::ReplacementCharacter);
        QTest::newRow("name not UTF-8, valid report with its key")
            << QByteArray("r\xff.json") << reportJson(u"key-r"_s) << QStringList{u"key-r"_s} << QStringList{};
        QTest::newRow("name not UTF-8, keyed by its name")
            << QByteArray("r\xff.json") << reportJson() << QStringList{u"r"_s + replaced + u".json"_s} << QStringList{};
        QTest::newRow("name not UTF-8, broken report")
            << QByteArray("b\xfe\xfd.json") << QByteArray("{")
            << QStringList{} << QStringList{u"b"_s + replaced + replaced + u".json: invalid JSON"_s};
        QTest::newRow("escape and newline in the name")
            << QByteArray("x\x1b[2J\nlog.json") << QByteArray("[]") << QStringList{}
            << QStringList{u"x\x1b[2J\nlog.json: not a JSON object"_s};
        QTest::newRow("right-to-left override in the name")
            << QByteArray("pay\xe2\x80\xaegpj.json") << QByteArray("{\"reportVersion\": 2}") << QStringList{}
            << QStringList{u"pay\u202Egpj.json: unsupported reportVersion"_s};
        QByteArray huge = reportJson(u"key-h"_s);
        huge.insert(huge.size() - 1, ",\"summary\":\"" + QByteArray(1 << 20, 'x') + "\"");
        QTest::newRow("over the size cap") << QByteArray("h.json") << huge << QStringList{}
                                           << QStringList{u"h.json: too large"_s};
    }
    void hostileEntries() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, handed);
        QFETCH(QStringList, unread);
        const QByteArray path = QFile::encodeName(m_folder) + '/' + name;
        writeNative(path, content);
        // The temporary folder's own clean-up goes by names as text.
        const auto removing = qScopeGuard([&path] { ::unlink(path.constData()); });
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        QCOMPARE(seen.allBatches(), handed.isEmpty() ? QList<QStringList>{} : QList<QStringList>{handed});
        QCOMPARE(bad.all(), unread.isEmpty() ? QList<QStringList>{} : QList<QStringList>{unread});
        QCOMPARE(seen.allErrors(), QStringList{});
        // Named once: a later scan of the unchanged folder is silent.
        monitor.scanNow();
        QCOMPARE(bad.all().size(), unread.isEmpty() ? 0 : 1);
        QCOMPARE(seen.batchCount(), handed.isEmpty() ? 0 : 1);
    }

    // A file the monitor may not read is named with its reason. Root reads
    // every file, so the check runs the test again as an unprivileged user.
    void unreadableFileIsNamed() {
        if (::geteuid() == 0) {
#ifdef __SANITIZE_THREAD__
            // ThreadSanitizer cannot follow a second process started from a
            // threaded one; the sanitizer run of the whole suite covers it.
            QSKIP("runs as another user only outside ThreadSanitizer");
#endif
            if (qEnvironmentVariableIsSet("AMBREL_TEST_UNPRIVILEGED"))
                QFAIL("still root");
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"AMBREL_TEST_UNPRIVILEGED"_s, u"1"_s);
            environment.insert(u"TMPDIR"_s, u"/tmp"_s);
            environment.insert(u"HOME"_s, u"/tmp"_s);
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                       QCoreApplication::applicationFilePath(), u"unreadableFileIsNamed"_s});
            if (!child.waitForStarted())
                QSKIP("setpriv is needed to read as another user than root");
            QVERIFY(child.waitForFinished(180000));
            const QByteArray output = child.readAll();
            if (output.contains("Permission denied") && child.exitCode() != 0 && !output.contains("FAIL!"))
                QSKIP("the test program cannot be run by an unprivileged user here");
            // A test build's libraries sit in the build tree; in a checkout
            // under root's own home the unprivileged user cannot load them.
            if (output.contains("error while loading shared libraries") && child.exitCode() != 0)
                QSKIP("the test program's libraries cannot be loaded by an unprivileged user here");
            // A sanitizer's own files (the ThreadSanitizer suppressions in a
            // private checkout) may be out of the unprivileged user's reach.
            if (output.contains("failed to read suppressions file") && child.exitCode() != 0)
                QSKIP("the sanitizer's suppressions cannot be read by an unprivileged user here");
            QVERIFY2(child.exitCode() == 0, output.constData());
            return;
        }
        writeInPlace(file(u"secret.json"_s), reportJson(u"key-s"_s));
        QVERIFY(QFile::setPermissions(file(u"secret.json"_s), QFileDevice::WriteOwner));
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        QCOMPARE(bad.all(), QList<QStringList>{{u"secret.json: permission denied"_s}});
        QCOMPARE(seen.batchCount(), 0);
        // Once readable it is read.
        QVERIFY(QFile::setPermissions(file(u"secret.json"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches(), QList<QStringList>{{u"key-s"_s}}, 20000);
    }

    // A bad file is named once while it stays as it is; changed and still
    // bad, it is named again.
    void unchangedBadFileIsNamedOnce() {
        const QString path = file(u"broken.json"_s);
        writeInPlace(path, "{");
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        monitor.scanNow();
        monitor.scanNow();
        QCOMPARE(bad.all().size(), 1);
        writeInPlace(path, "{\"reportVersion\": 3}");
        QTRY_COMPARE_WITH_TIMEOUT(bad.all().size(), 2, 20000);
        QCOMPARE(bad.all().last(), QStringList{u"broken.json: unsupported reportVersion"_s});
        writeInPlace(path, reportJson(u"fixed"_s));
        QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches(), QList<QStringList>{{u"fixed"_s}}, 20000);
    }

    // A file named bad is cleared, once, as soon as that no longer holds:
    // finished or fixed in place (and handed over in the same scan), removed,
    // or gone with its folder.
    void badFileIsClearedWhenItNoLongerHolds_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QList<QStringList>>("handed");
        QTest::newRow("half written, then finished")
            << QByteArray("{\"reportVersion\": 1, \"agent\": \"co") << u"finish"_s << u"r.json: invalid JSON"_s
            << QList<QStringList>{{u"r"_s}};
        QTest::newRow("malformed, then fixed")
            << QByteArray("{\"reportVersion\": 3}") << u"finish"_s << u"r.json: unsupported reportVersion"_s
            << QList<QStringList>{{u"r"_s}};
        QTest::newRow("removed") << QByteArray("{") << u"remove"_s << u"r.json: invalid JSON"_s << QList<QStringList>{};
        QTest::newRow("its folder deleted")
            << QByteArray("{") << u"folder"_s << u"r.json: invalid JSON"_s << QList<QStringList>{};
    }
    void badFileIsClearedWhenItNoLongerHolds() {
        QFETCH(QByteArray, first);
        QFETCH(QString, then);
        QFETCH(QString, named);
        QFETCH(QList<QStringList>, handed);
        const QString path = file(u"r.json"_s);
        writeInPlace(path, first);
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        QCOMPARE(bad.all(), QList<QStringList>{{named}});
        QCOMPARE(bad.cleared(), QStringList{});
        if (then == u"finish")
            writeInPlace(path, reportJson(u"r"_s));
        else if (then == u"remove")
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QDir(m_folder).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(bad.cleared(), QStringList{u"r.json"_s}, 20000);
        // The fixed report is handed on after the file is cleared, in a later
        // turn on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches(), handed, 20000);
        if (then == u"folder")
            QVERIFY(QDir().mkpath(m_folder));
        monitor.scanNow();
        QCOMPARE(bad.cleared(), QStringList{u"r.json"_s});
        QCOMPARE(bad.all().size(), 1);
    }

    // Bad files reach the list oldest first, so the newest failures are the
    // ones shown; a scan tells what it found, the old bad files included.
    void badFilesComeOldestFirstAndScansSayWhatTheyFound() {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<std::pair<QString, int>> files{{u"c.json"_s, -10}, {u"a.json"_s, -300}, {u"b.json"_s, -60}};
        for (const auto& [name, age] : files) {
            writeInPlace(file(name), "{");
            QFile written(file(name));
            QVERIFY(written.open(QIODevice::ReadWrite));
            QVERIFY(written.setFileTime(now.addSecs(age), QFileDevice::FileModificationTime));
        }
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        const AgentSyncFolderMonitor::ScanSummary first = monitor.start();
        QCOMPARE(bad.all(), (QList<QStringList>{
                                {u"a.json: invalid JSON"_s, u"b.json: invalid JSON"_s, u"c.json: invalid JSON"_s}}));
        QCOMPARE(first.state, AgentSyncFolderMonitor::FolderState::watching);
        QCOMPARE(first.unreadable, 3);
        QCOMPARE(first.handedOver, 0);

        writeInPlace(file(u"good.json"_s), reportJson(u"good"_s));
        QVERIFY(QFile::remove(file(u"b.json"_s)));
        const AgentSyncFolderMonitor::ScanSummary next = monitor.scanNow();
        QCOMPARE(next.handedOver, 1);
        QCOMPARE(next.unreadable, 2);

        QVERIFY(QDir(m_folder).removeRecursively());
        QCOMPARE(monitor.scanNow().state, AgentSyncFolderMonitor::FolderState::missing);
    }

    // The folder at the path is the one watched: when it goes away the
    // monitor says so, and when a folder is there again it is watched and
    // read.
    void folderReplaced_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<AgentSyncFolderMonitor::FolderState>("between");
        QTest::newRow("deleted and made again") << u"delete"_s << AgentSyncFolderMonitor::FolderState::missing;
        QTest::newRow("swapped by a rename") << u"swap"_s << AgentSyncFolderMonitor::FolderState::watching;
        QTest::newRow("a file in its place, then a folder")
            << u"file"_s << AgentSyncFolderMonitor::FolderState::notAFolder;
        QTest::newRow("moved away and back") << u"move"_s << AgentSyncFolderMonitor::FolderState::missing;
    }
    void folderReplaced() {
        using State = AgentSyncFolderMonitor::FolderState;
        QFETCH(QString, how);
        QFETCH(State, between);
        writeInPlace(file(u"old.json"_s), reportJson(u"old"_s));
        std::mutex mutex;
        QList<State> states;
        const auto statesSeen = [&] {
            const std::lock_guard lock(mutex);
            QList<State> copy = states;
            copy.detach();
            return copy;
        };
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), [&](State state) {
            const std::lock_guard lock(mutex);
            states.append(state);
        });
        monitor.start();
        QCOMPARE(seen.allBatches(), QList<QStringList>{{u"old"_s}});
        const QString aside = m_root->path() + u"/aside"_s;
        if (how == u"delete") {
            QVERIFY(QDir(m_folder).removeRecursively());
            QTRY_COMPARE_WITH_TIMEOUT(statesSeen().value(1), State::missing, 20000);
            QVERIFY(QDir().mkpath(m_folder));
        } else if (how == u"swap") {
            QVERIFY(QDir().mkpath(aside));
            writeInPlace(aside + u"/old.json"_s, reportJson(u"swapped-in"_s));
            QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(aside).constData(), AT_FDCWD,
                                 QFile::encodeName(m_folder).constData(), RENAME_EXCHANGE),
                     0);
        } else if (how == u"file") {
            QVERIFY(QDir(m_folder).removeRecursively());
            writeInPlace(m_folder, "not a folder");
            QTRY_VERIFY_WITH_TIMEOUT(statesSeen().contains(State::notAFolder), 20000);
            QVERIFY(QFile::remove(m_folder));
            QVERIFY(QDir().mkpath(m_folder));
        } else {
            QVERIFY(QFile::rename(m_folder, aside));
            QTRY_COMPARE_WITH_TIMEOUT(statesSeen().value(1), State::missing, 20000);
            QVERIFY(QFile::rename(aside, m_folder));
        }
        if (how == u"swap") {
            // Same file name, new folder: read again.
            QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches().value(1), QStringList{u"swapped-in"_s}, 20000);
        } else {
            writeInPlace(file(u"new.json"_s), reportJson(u"new"_s));
            QTRY_VERIFY_WITH_TIMEOUT(seen.allBatches().size() >= 2 && seen.allBatches().last().contains(u"new"_s),
                                     20000);
            QCOMPARE(statesSeen().first(), State::watching);
            QVERIFY(statesSeen().contains(between));
            // The state may follow the batch by a turn of the event loop.
            QTRY_COMPARE_WITH_TIMEOUT(statesSeen().last(), State::watching, 20000);
        }
        // Reports already handed over are not handed over again.
        for (const QStringList& batch : seen.allBatches().mid(1))
            QVERIFY(!batch.contains(u"old"_s));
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

    // A report that lands while a scan runs, after the scan has read the
    // folder, comes with a later scan: here the first one, inside start(),
    // before the monitor has ever been told of a change.
    void reportLandingDuringTheFirstScanIsHandedOver() {
        writeInPlace(file(u"first.json"_s), reportJson(u"first"_s));
        Recorder seen;
        const auto record = seen.reports();
        AgentSyncFolderMonitor monitor(
            m_folder,
            [&](const QList<AgentProgressReport>& batch) {
                if (seen.batchCount() == 0)
                    writeInPlace(file(u"during.json"_s), reportJson(u"during"_s));
                record(batch);
            },
            seen.errorsCallback());
        monitor.start();
        QTRY_COMPARE_WITH_TIMEOUT(seen.allBatches(), (QList<QStringList>{{u"first"_s}, {u"during"_s}}), 20000);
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

    // A file handed over and then rewritten: under a new key it is a new
    // report; under the same key its change is named, not applied.
    void handedFileRewritten() {
        const QString path = file(u"a.json"_s);
        writeInPlace(path, reportJson(u"first-key"_s));
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        writeInPlace(path, reportJson(u"second-key"_s));
        QTRY_COMPARE_WITH_TIMEOUT(seen.batchCount(), 2, 20000);
        writeInPlace(path, reportJson(u"second-key"_s, u"other agent"_s));
        QTRY_COMPARE_WITH_TIMEOUT(bad.all(), QList<QStringList>{{u"a.json: rewritten after applied"_s}}, 20000);
        QCOMPARE(seen.allBatches(), (QList<QStringList>{{u"first-key"_s}, {u"second-key"_s}}));
    }

    // Every file that is not handed over is named with its own reason.
    void reasonsForFilesNotHandedOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("fifo") << u"fifo"_s << u"x.json: not a regular file"_s;
        QTest::newRow("folder") << u"folder"_s << u"x.json: not a regular file"_s;
        QTest::newRow("link out of the folder") << u"link out"_s << u"x.json: link out of the folder"_s;
        QTest::newRow("manifest in capitals") << u"Agent-Tasks-x.json"_s
                                              << u"Agent-Tasks-x.json: misnamed manifest"_s;
        QTest::newRow("duplicate report") << u"duplicate"_s << u"x.json: duplicate report"_s;
        QTest::newRow("not an object") << u"[]"_s << u"x.json: not a JSON object"_s;
        QTest::newRow("version as text") << u"{\"reportVersion\":\"1\"}"_s << u"x.json: wrong type for field reportVersion"_s;
        QTest::newRow("empty agent") << u"{\"reportVersion\":1,\"agent\":\"\",\"status\":\"done\"}"_s
                                     << u"x.json: empty field"_s;
        QTest::newRow("time without zone")
            << u"{\"reportVersion\":1,\"agent\":\"a\",\"status\":\"done\",\"reportedAt\":\"2026-09-01T08:30:00\"}"_s
            << u"x.json: invalid time in field reportedAt"_s;
    }
    void reasonsForFilesNotHandedOver() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        const QByteArray x = QFile::encodeName(file(u"x.json"_s));
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(x.constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkdir(file(u"x.json"_s)));
        } else if (kind == u"link out") {
            const QString outside = m_root->path() + u"/outside.json"_s;
            writeInPlace(outside, reportJson(u"out"_s));
            QVERIFY(QFile::link(outside, file(u"x.json"_s)));
        } else if (kind.startsWith(u"Agent-")) {
            writeInPlace(file(kind), "{\"manifestVersion\":1,\"agent\":\"a\",\"tasks\":[]}");
        } else if (kind == u"duplicate") {
            writeInPlace(file(u"a.json"_s), reportJson(u"same"_s));
            // Another report under the same key, written after the first.
            QByteArray other = reportJson(u"same"_s);
            other.replace("in_progress", "done");
            writeInPlace(file(u"x.json"_s), other);
            QVERIFY(::utimensat(AT_FDCWD, x.constData(), nullptr, 0) == 0);
        } else {
            writeInPlace(file(u"x.json"_s), kind.toUtf8());
        }
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        if (kind == u"duplicate") {
            // The first is applied before the other one is met.
            QFile::rename(file(u"x.json"_s), m_root->path() + u"/later.json"_s);
            monitor.start();
            QFile::rename(m_root->path() + u"/later.json"_s, file(u"x.json"_s));
            monitor.scanNow();
        } else {
            monitor.start();
        }
        const QList<QStringList> all = bad.all();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().size(), 1);
        QVERIFY2(all.first().first().startsWith(named), qPrintable(all.first().first()));
        // Once the file is put right (here: removed), it is no longer named.
        if (kind == u"folder")
            QVERIFY(QDir().rmdir(file(u"x.json"_s)));
        else
            QVERIFY(::unlink(QFile::encodeName(file(kind.startsWith(u"Agent-") ? kind : u"x.json"_s)).constData()) == 0);
        monitor.scanNow();
        QCOMPARE(bad.cleared().size(), 1);
    }

    // A later monitor does not read again a file whose report was applied and
    // which has not changed since (by inode, size and time written): here its
    // bytes change with all three kept, and nothing is named.
    void appliedFilesAreNotReadAgainAtTheNextStart() {
        const QString note = m_root->path() + u"/state/applied"_s;
        const QString path = file(u"a.json"_s);
        writeInPlace(path, reportJson(u"key-a"_s));
        {
            Recorder seen;
            AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
            monitor.keepAppliedFilesIn(note);
            monitor.start();
            QCOMPARE(seen.allBatches(), QList<QStringList>{{u"key-a"_s}});
        }
        QVERIFY(QFileInfo::exists(note));
        QCOMPARE(QFileInfo(note).permissions() & 0x0077, QFileDevice::Permissions());
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
        QByteArray broken = reportJson(u"key-a"_s);
        broken.fill('x');
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write(broken);
        }
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);

        const auto startWith = [&](const QSet<QString>& applied) {
            Recorder seen;
            UnreadRecorder bad;
            AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
            monitor.keepAppliedFilesIn(note);
            monitor.preloadAppliedKeys(applied);
            monitor.start();
            return std::pair(seen.batchCount(), bad.all().size());
        };
        QCOMPARE(startWith({u"key-a"_s}), std::pair(qsizetype(0), qsizetype(0)));
        // A key the data file lacks (its write never came) is read again.
        QCOMPARE(startWith({}), std::pair(qsizetype(0), qsizetype(1)));
    }

    // A report is judged by its bytes, not its file's times: a file only
    // touched (as a sync tool's rescan may) is not "rewritten".
    void touchedFileIsNoChange() {
        const QByteArray path = QFile::encodeName(file(u"a.json"_s));
        writeInPlace(file(u"a.json"_s), reportJson(u"k"_s));
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        const timespec later[2] = {{0, UTIME_NOW}, {QDateTime::currentSecsSinceEpoch() + 60, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), later, 0), 0);
        monitor.scanNow();
        QCOMPARE(bad.all(), QList<QStringList>());
        QCOMPARE(seen.allBatches(), QList<QStringList>{{u"k"_s}});
    }

    // A sync tool's conflict copy of a report is said as one, and the file
    // it copies holds the report, whichever the folder lists first.
    void conflictCopyIsSaidAsOne_data() {
        QTest::addColumn<QString>("copy");
        QTest::newRow("Syncthing") << u"a.sync-conflict-20260901-123456-ABCDEFG.json"_s;
        QTest::newRow("Dropbox") << u"a (conflicted copy 2026-09-01).json"_s;
        QTest::newRow("Syncthing, named before the file") << u"0.sync-conflict-20260901-123456-ABCDEFG.json"_s;
    }
    void conflictCopyIsSaidAsOne() {
        QFETCH(QString, copy);
        writeInPlace(file(u"a.json"_s), reportJson(u"k"_s));
        writeInPlace(file(copy), reportJson(u"k"_s, u"claude"_s));
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback(), {}, bad.callback());
        monitor.start();
        QCOMPARE(bad.all(), QList<QStringList>{{copy + u": conflict copy"_s}});
        QCOMPARE(seen.allBatches(), QList<QStringList>{{u"k"_s}});
    }

    // A folder that goes and comes back lists what a restart would: the file
    // whose report was applied holds it, the other one is the duplicate, and
    // nothing is handed over again.
    void folderBackListsAsAfterARestart() {
        using State = AgentSyncFolderMonitor::FolderState;
        writeInPlace(file(u"b.json"_s), reportJson(u"k"_s));
        std::mutex mutex;
        QList<State> states;
        const auto lastState = [&] {
            const std::lock_guard lock(mutex);
            return states.isEmpty() ? State::watching : states.last();
        };
        Recorder seen;
        UnreadRecorder bad;
        AgentSyncFolderMonitor monitor(
            m_folder, seen.reports(), seen.errorsCallback(),
            [&](State state) {
                const std::lock_guard lock(mutex);
                states.append(state);
            },
            bad.callback());
        monitor.start();
        writeInPlace(file(u"a.json"_s), reportJson(u"k"_s, u"claude"_s));
        monitor.scanNow();
        const QList<QStringList> named{{u"a.json: duplicate report"_s}};
        QCOMPARE(bad.all(), named);

        const QString aside = m_root->path() + u"/aside"_s;
        QVERIFY(QFile::rename(m_folder, aside));
        QTRY_COMPARE_WITH_TIMEOUT(lastState(), State::missing, 20000);
        QVERIFY(QFile::rename(aside, m_folder));
        QTRY_COMPARE_WITH_TIMEOUT(bad.all().size(), 2, 20000);
        QCOMPARE(bad.all().last(), named.first());
        QCOMPARE(seen.allBatches(), QList<QStringList>{{u"k"_s}});
    }

    // A name without a reportID is one report however a sync tool composes
    // its letters (NFD on one machine, NFC on another).
    void composedAndDecomposedNamesAreOneReport() {
        const QString decomposed = u"cafe\u0301.json"_s;
        const QString composed = u"caf\u00e9.json"_s;
        writeInPlace(file(decomposed), reportJson());
        Recorder seen;
        AgentSyncFolderMonitor monitor(m_folder, seen.reports(), seen.errorsCallback());
        monitor.start();
        QCOMPARE(seen.allBatches(), QList<QStringList>{{composed}});
        QVERIFY(QFile::rename(file(decomposed), file(composed)));
        monitor.scanNow();
        QCOMPARE(seen.allBatches(), QList<QStringList>{{composed}});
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
