// Two machines' data folders kept the same by a real unison run over and
// over (-batch -copyonconflict -prefer newer, as the README advises), each
// with a live store on it. Crossing edits made on both within moments end
// in one version on both files, which then stay unchanged while the tool
// keeps running.
#include "StoreFixture.h"
#include "app/app/DataFolderTestSupport.h"

#include "oplog/TaskUpdatePatch.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// This is 09:30 in Shanghai. The laptop's clock stands at this instant and the desktop's at it
// plus the row's offset, and neither moves during a test, so timestamps the stores take from it do
// not depend on how long the runs last.
const QDateTime firstDay = QDateTime::fromString(QStringLiteral("2026-12-14T01:30:00Z"), Qt::ISODate);

struct Machine {
    Machine(const QString& root, const QString& name) : folder(root + u'/' + name) { QDir().mkpath(folder); }
    QString dataFile() const { return folder + QStringLiteral("/ambrel-v1.json"); }
    // The store is opened apart from the making of the folder, because a data file has to be there
    // first: the laptop's is written by the test, the desktop's arrives with the first sync.
    void start(const QDateTime& now) {
        AmbrelStoreServices services = recordingServices(std::make_shared<RecordingSettings>(), folder);
        clock = std::make_shared<FixedClock>(now);
        services.clock = clock;
        services.secrets = std::make_shared<MemorySecretStore>();
        store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services);
    }
    QString folder;
    std::shared_ptr<FixedClock> clock;
    // Declared last, so it is destroyed first, before the clock and folder it was started with.
    std::unique_ptr<AmbrelStore> store;
};

TaskUpdatePatch renamed(const AmbrelTask& t, const QString& title) {
    return TaskUpdatePatch(title, t.note, t.domain, t.priority, t.schedule, t.projectID, t.recurrenceRule,
                           t.recurrenceTime, t.recurrenceSeriesID, t.recurrenceOccurrenceOn);
}

QByteArray digestOf(const QString& path) {
    return QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha256);
}

// What a user sees of the data: every todo's title and state, in order.
QStringList shown(const AmbrelStore& store) {
    QStringList out;
    for (const AmbrelTask& task : store.tasks())
        out.append(task.title + u'|' + QString::number(int(task.status)));
    for (const AmbrelTask& task : store.deletedTasks())
        out.append(task.title + QStringLiteral("|deleted"));
    for (const AmbrelCapture& capture : store.captures())
        out.append(capture.rawText + QStringLiteral("|capture"));
    return out;
}

} // namespace

class tst_AmbrelStoreUnison : public QObject {
    Q_OBJECT

    QString m_unison;
    // Holds what unison remembers of the last synchronised state. It outlives the single run, so
    // the next run can tell which side has changed since; the row's own root folder keeps the
    // pairs apart.
    QTemporaryDir m_home;

    // One unison run between the two folders, the event loop turning
    // meanwhile as the stores' watches need it.
    void syncOnce(const Machine& a, const Machine& b) {
        QProcess unison;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("UNISON"), m_home.filePath(QStringLiteral("unison")));
        unison.setProcessEnvironment(env);
        // The times travel with the files because "newer" compares them. The second ignore pattern
        // needs a dot after "json": it skips ambrel-v1.json.x but lets ambrel-v1.json through.
        unison.start(m_unison, {a.folder, b.folder, QStringLiteral("-batch"), QStringLiteral("-copyonconflict"),
                                QStringLiteral("-prefer"), QStringLiteral("newer"), QStringLiteral("-times"),
                                QStringLiteral("-confirmbigdel=false"), QStringLiteral("-ignore"),
                                QStringLiteral("Name .*"), QStringLiteral("-ignore"),
                                QStringLiteral("Name *.json.*"), QStringLiteral("-silent")});
        QVERIFY(unison.waitForStarted());
        // Polls with the event loop running; a blocking wait for the process would keep the stores
        // from seeing file changes until the run was over.
        QTRY_VERIFY_WITH_TIMEOUT(unison.state() == QProcess::NotRunning, 60000);
        // Unison exits with 0 when everything was in step or copied and with 1 when some files
        // were skipped; from 2 upwards something failed.
        QVERIFY2(unison.exitCode() <= 1, unison.readAllStandardError().constData());
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the whole class, so a machine without the tool reports no
        // failure.
        m_unison = QStandardPaths::findExecutable(QStringLiteral("unison"));
        if (m_unison.isEmpty())
            QSKIP("unison is not installed (scripts/install-deps installs it)");
    }

    void crossingEditsSettle_data() {
        QTest::addColumn<QString>("laptopEdit");
        QTest::addColumn<QString>("desktopEdit");
        QTest::addColumn<int>("clocksApartMs");
        QTest::newRow("same field, same second") << "rename" << "rename" << 0;
        // 400 ms puts the desktop at 01:30:00.400, still within the laptop's second but later than
        // it.
        QTest::newRow("same field, clocks apart") << "rename" << "rename" << 400;
        QTest::newRow("tick and rename") << "tick" << "rename" << 0;
        QTest::newRow("delete and edit") << "delete" << "rename" << 0;
        QTest::newRow("confirm and delete") << "confirm" << "delete capture" << 0;
    }
    // Brings both machines to one shared state, makes one edit on each with no sync between them,
    // then runs the tool until the files stay equal.
    void crossingEditsSettle() {
        QFETCH(QString, laptopEdit);
        QFETCH(QString, desktopEdit);
        QFETCH(int, clocksApartMs);
        QTemporaryDir root;
        Machine laptop(root.path(), QStringLiteral("laptop")), desktop(root.path(), QStringLiteral("desktop"));
        writeOneTaskDataFile(laptop.dataFile());
        laptop.start(firstDay);
        laptop.store->setComposerText(QStringLiteral("明天下午三点给客户发报价"));
        laptop.store->submitCapture();
        const QUuid captureID = laptop.store->captures().first().id;
        // The parse has to end before the first sync, or its result would be a further change
        // arriving among the edits under test.
        QVERIFY(QTest::qWaitFor([&] { return !laptop.store->isParsing(captureID); }, 15000));
        QVERIFY(writesEnded(*laptop.store));
        syncOnce(laptop, desktop);
        desktop.start(firstDay.addMSecs(clocksApartMs));
        QVERIFY(writesEnded(*desktop.store));
        // Opening a store may write to its file, so a second run follows once those writes have
        // ended.
        syncOnce(laptop, desktop);
        QTRY_COMPARE_WITH_TIMEOUT(shown(*desktop.store), shown(*laptop.store), 10000);
        // The confirm and delete rows take the first capture on either machine, so the desktop
        // must have received it.
        QVERIFY(!desktop.store->captures().isEmpty());

        const auto edit = [](Machine& machine, const QString& how, const QString& title) {
            AmbrelStore& store = *machine.store;
            const AmbrelTask task = store.tasks().first();
            if (how == u"rename")
                store.editTask(task.id, renamed(task, title));
            else if (how == u"tick")
                store.completeTask(task.id);
            else if (how == u"delete")
                store.softDeleteTask(task.id);
            else if (how == u"confirm")
                store.confirm(store.captures().first().id);
            else if (how == u"delete capture")
                store.deleteLocalCapture(store.captures().first().id);
        };
        edit(laptop, laptopEdit, QStringLiteral("Passport, the laptop's wording"));
        edit(desktop, desktopEdit, QStringLiteral("Passport, the desktop's wording"));
        // Both edits must be on disk before unison compares the folders; otherwise it could carry
        // one over before the other was written and they would not cross.
        QVERIFY(writesEnded(*laptop.store) && writesEnded(*desktop.store));

        // The tool runs until both files are one and have stayed so for
        // several runs; a pair that keeps rewriting never gets there.
        int quietRuns = 0;
        // The laptop's digest after the run before. The first run has none to match and just sets
        // it, so settling takes at least five runs: one to set it and four quiet ones.
        QByteArray last;
        for (int run = 0; run < 40 && quietRuns < 4; ++run) {
            syncOnce(laptop, desktop);
            // Gives the stores time to notice a file the tool has replaced and to write their
            // merged answer, which the next run then carries over.
            QTest::qWait(700);
            QVERIFY(writesEnded(*laptop.store) && writesEnded(*desktop.store));
            const QByteArray now = digestOf(laptop.dataFile());
            const bool same = now == digestOf(desktop.dataFile()) && now == last;
            // One differing run starts the count again, so the four quiet runs are consecutive.
            quietRuns = same ? quietRuns + 1 : 0;
            last = now;
        }
        QVERIFY2(quietRuns >= 4, "the two data files never settled on one version");
        QCOMPARE(shown(*desktop.store), shown(*laptop.store));
    }
};

QTEST_MAIN(tst_AmbrelStoreUnison)
#include "tst_AmbrelStoreUnison.moc"
