// Another program writing the data file while a run lasts: a sync tool that
// renames its copy over the file, an editor that rewrites it in place, a
// slow writer that leaves it half written. Each write is made by a second
// process; nothing either side holds is lost without a word.
#include "StoreTestSupport.h"
#include "app/app/DataFolderTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime startInstant = QDateTime::fromString(QStringLiteral("2026-12-14T01:30:00Z"), Qt::ISODate);

// Runs `script` in a shell of its own, as another program would.
void runElsewhere(const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
}

} // namespace

class tst_AmbrelStoreExternalWrites : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;

    QString dataFile() const { return m_folder + QStringLiteral("/ambrel-v1.json"); }
    QString otherVersion() const { return m_dir->filePath(QStringLiteral("other.json")); }

    std::unique_ptr<AmbrelStore> liveStore() const {
        AmbrelStoreServices services = recordingServices(std::make_shared<RecordingSettings>(), m_folder);
        services.clock = std::make_shared<FixedClock>(startInstant);
        services.secrets = std::make_shared<MemorySecretStore>();
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services);
    }

    // The data file as the store left it, plus one todo: what the other
    // program puts in its place.
    QString writeOtherVersionWithOneMoreTodo(const QString& title) const {
        QFile::remove(otherVersion());
        if (!QFile::copy(dataFile(), otherVersion()))
            return {};
        FileAmbrelRepository other(otherVersion());
        AmbrelTask task = other.fetchTasks().first();
        task.id = Ids::newId();
        task.title = title;
        other.upsert(task);
        return otherVersion();
    }

    static QStringList titles(const QList<AmbrelTask>& tasks) {
        QStringList out;
        for (const AmbrelTask& task : tasks)
            out.append(task.title);
        return out;
    }

    QStringList conflictCopies() const {
        return QDir(m_folder).entryList({QStringLiteral("ambrel-v1.conflict-*.json")}, QDir::Files);
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath(QStringLiteral("Ambrel"));
        QVERIFY(QDir().mkpath(m_folder));
        writeOneTaskDataFile(dataFile());
    }

    // While the run is idle the other version is taken in, so the user's
    // next change is laid over it and both reach the file.
    void idleChangeIsTakenIn_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("renamed over the file") << QStringLiteral("cp '%1' '%2.sync' && mv '%2.sync' '%2'");
        QTest::newRow("rewritten in place") << QStringLiteral("cat '%1' > '%2'");
    }
    void idleChangeIsTakenIn() {
        QFETCH(QString, how);
        auto store = liveStore();
        QCOMPARE(store->tasks().size(), 1);
        const QString other = writeOtherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        QVERIFY(!other.isEmpty());
        runElsewhere(how.arg(other, dataFile()));
        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), 2, 10000);
        QVERIFY(titles(store->tasks()).contains(QStringLiteral("Call the landlord")));

        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QCOMPARE(store->captures().size(), 1);
        FileAmbrelRepository onDisk(dataFile());
        QCOMPARE(onDisk.fetchTasks().size(), 2);
        QCOMPARE(onDisk.fetchCaptures().size(), 1);
        QVERIFY(conflictCopies().isEmpty());
        QCOMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // The other version lands just before the user's change is written: it
    // is kept aside byte for byte under a name that says so, the change is
    // written, and a lasting notice names the copy.
    void changeBeforeItIsSeenKeepsTheOtherVersionAside() {
        auto store = liveStore();
        const QString other = writeOtherVersionWithOneMoreTodo(QStringLiteral("Call the landlord"));
        const QByteArray theirs = fileBytes(other);
        runElsewhere(QStringLiteral("cp '%1' '%2.sync' && mv '%2.sync' '%2'").arg(other, dataFile()));
        // No event loop in between: the run has not seen it yet.
        store->setComposerText(QStringLiteral("Book the photo appointment"));
        store->submitCapture();
        QCOMPARE(store->captures().size(), 1);

        const QStringList copies = conflictCopies();
        QCOMPARE(copies, QStringList{QStringLiteral("ambrel-v1.conflict-") +
                                     startInstant.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                                     QStringLiteral(".json")});
        const QString copy = m_folder + u'/' + copies.first();
        QCOMPARE(fileBytes(copy), theirs);
        QCOMPARE(FileAmbrelRepository(dataFile()).fetchCaptures().size(), 1);
        const QString notice = store->dataFolderNotice().value_or(QString());
        QVERIFY2(notice.contains(copy), qPrintable(notice));
        QCOMPARE(store->dataFileConflictCopy(), std::optional<QString>(copy));

        // Once the user has dealt with the copy the notice goes.
        QVERIFY(QFile::remove(copy));
        QTRY_COMPARE(store->dataFolderNotice(), std::nullopt);
    }

    // A version that does not read (a slow sync's half file) never replaces
    // good data: once it has stayed unreadable it is kept aside and the
    // run's own data is written back.
    void unreadableVersionIsKeptAside() {
        auto store = liveStore();
        const QByteArray ours = fileBytes(dataFile());
        const QByteArray half = ours.left(ours.size() / 2);
        QFile partial(otherVersion());
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(half);
        partial.close();
        runElsewhere(QStringLiteral("cat '%1' > '%2'").arg(otherVersion(), dataFile()));
        QTRY_COMPARE_WITH_TIMEOUT(conflictCopies().size(), 1, 15000);
        QCOMPARE(fileBytes(m_folder + u'/' + conflictCopies().first()), half);
        QTRY_VERIFY(QFileInfo::exists(dataFile()));
        FileAmbrelRepository onDisk(dataFile());
        QCOMPARE(titles(onDisk.fetchTasks()), QStringList{QStringLiteral("Renew the passport")});
        QCOMPARE(store->tasks().size(), 1);
        QVERIFY(store->dataFolderNotice().has_value());
    }
};

QTEST_MAIN(tst_AmbrelStoreExternalWrites)
#include "tst_AmbrelStoreExternalWrites.moc"
