// test-needs: x11
// The real program on the user's own data: SIGTERM, SIGINT, SIGHUP and
// SIGQUIT end it at any moment, start-up included, with the data file whole, and a data file that the
// reader accepts, however long a title in it, reaches a window. A capture a
// killed run left unwritten is in the file after the next start.
#include "app/app/ProgramUnderX.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/UnsavedCaptureNote.h"
#include "support/Ids.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace ProgramUnderX;

namespace {

AmbrelTask taskIn(const AmbrelStage& stage, const QUuid& owner, const QString& title) {
    AmbrelTask task;
    task.ownerID = owner;
    task.stageID = stage.id;
    task.title = title;
    task.createdAt = task.updatedAt = stage.startsOn;
    return task;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool holdsCapture(const QString& dataFile, const QUuid& id) {
    try {
        const QList<AmbrelCapture> captures = FileAmbrelRepository(dataFile).fetchCaptures();
        return std::any_of(captures.cbegin(), captures.cend(), [&](const AmbrelCapture& c) { return c.id == id; });
    } catch (...) {
        return false;
    }
}

} // namespace

class AmbrelStartAndSignalsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    QString dataFile() const { return dataFileIn(m_home); }

    // A file of `count` todos, written the way the application writes it.
    void writeTodos(int count, const QString& firstTitle = QStringLiteral("Renew the passport")) const {
        QFile::remove(dataFile());
        FileAmbrelRepository repository(dataFile());
        const AmbrelStage stage(Ids::newId(), QStringLiteral("stage"),
                                QDateTime::fromString(QStringLiteral("2026-01-01T00:00:00Z"), Qt::ISODate));
        const QUuid owner = Ids::newId();
        repository.performBatch([&] {
            repository.upsert(stage);
            repository.upsert(taskIn(stage, owner, firstTitle));
            for (int i = 1; i < count; ++i)
                repository.upsert(taskIn(stage, owner, QStringLiteral("Todo %1").arg(i)));
        });
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY2(QFile::exists(program()), qPrintable(program()));
    }

    // However early the signal comes, the process ends within seconds and
    // the file is the one it found or a whole one.
    void signalDuringStartUp_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("SIGTERM at once") << int(SIGTERM) << 0;
        QTest::newRow("SIGTERM while opening") << int(SIGTERM) << 300;
        QTest::newRow("SIGINT while opening") << int(SIGINT) << 300;
        QTest::newRow("SIGHUP at once") << int(SIGHUP) << 0;
        QTest::newRow("SIGHUP while opening") << int(SIGHUP) << 300;
        QTest::newRow("SIGQUIT while opening") << int(SIGQUIT) << 300;
    }
    void signalDuringStartUp() {
        QFETCH(int, signal);
        QFETCH(int, afterMs);
        writeTodos(20000);
        const QByteArray before = bytesOf(dataFile());
        QProcess ambrel;
        QVERIFY(launch(ambrel, environmentIn(m_home)));
        QTest::qWait(afterMs);
        ::kill(pid_t(ambrel.processId()), signal);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(ambrel.waitForFinished(20000));
        const QByteArray after = bytesOf(dataFile());
        if (after != before)
            QCOMPARE(FileAmbrelRepository(dataFile()).fetchTasks().size(), 20000);
    }

    // Once the window is up, a hang-up and the terminal's quit key end the
    // run through its quit path (exit 0, not the signal's at-once 128 + n);
    // a broken pipe ends nothing.
    void signalWithTheWindowUp_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("quits");
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
        QTest::newRow("SIGQUIT") << int(SIGQUIT) << true;
        QTest::newRow("SIGPIPE") << int(SIGPIPE) << false;
    }
    void signalWithTheWindowUp() {
        QFETCH(int, signal);
        QFETCH(bool, quits);
        writeTodos(3);
        QProcess ambrel;
        QVERIFY(launch(ambrel, environmentIn(m_home)));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowID().isEmpty(), 90000);
        ::kill(pid_t(ambrel.processId()), signal);
        // Left to itself, SIGPIPE would have ended the run by then.
        if (!quits)
            ::kill(pid_t(ambrel.processId()), SIGTERM);
        QVERIFY(ambrel.waitForFinished(30000));
        QCOMPARE(ambrel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ambrel.exitCode(), 0);
        QCOMPARE(FileAmbrelRepository(dataFile()).fetchTasks().size(), 3);
    }

    // A run killed before its capture's write landed leaves the capture in
    // its note: the next start writes it to the file and empties the note.
    void aCaptureAKilledRunLeftUnwrittenIsWrittenAtStart() {
        writeTodos(3);
        const QByteArray stateHome = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("state"))));
        UnsavedCaptureNote note(dataFile());
        qputenv("XDG_STATE_HOME", stateHome);
        const QDateTime at = QDateTime::currentDateTimeUtc();
        const AmbrelCapture capture =
            AmbrelCapture::received(std::nullopt, QStringLiteral("Call the plumber"), TaskSource::macText, at, at);
        note.add(capture);
        QVERIFY(!holdsCapture(dataFile(), capture.id));

        QProcess ambrel;
        QVERIFY(launch(ambrel, environmentIn(m_home)));
        QTRY_VERIFY_WITH_TIMEOUT(holdsCapture(dataFile(), capture.id), 90000);
        QTRY_COMPARE_WITH_TIMEOUT(bytesOf(note.path()), QByteArray(), 30000);
        ::kill(pid_t(ambrel.processId()), SIGTERM);
        QVERIFY(ambrel.waitForFinished(30000));
        QCOMPARE(FileAmbrelRepository(dataFile()).fetchTasks().size(), 3);
    }

    // A title of 10 MiB is under the reader's limit: the window opens and
    // the program still quits on SIGTERM.
    void veryLongTitleReachesAWindow() {
        writeTodos(3, QStringLiteral("LONGTITLE"));
        QByteArray bytes = bytesOf(dataFile());
        bytes.replace("LONGTITLE", QByteArray(10 * 1024 * 1024, 'x'));
        QFile file(dataFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        QProcess ambrel;
        QVERIFY(launch(ambrel, environmentIn(m_home)));
        QTRY_VERIFY_WITH_TIMEOUT(!mainWindowID().isEmpty(), 90000);
        ::kill(pid_t(ambrel.processId()), SIGTERM);
        QVERIFY(ambrel.waitForFinished(30000));
        // Through the quit path once the event loop runs, else at once.
        QCOMPARE(ambrel.exitStatus(), QProcess::NormalExit);
        QVERIFY2(ambrel.exitCode() == 0 || ambrel.exitCode() == 128 + SIGTERM,
                 qPrintable(QString::number(ambrel.exitCode())));
        // The title is still there, whole.
        QVERIFY(bytesOf(dataFile()).contains(QByteArray(10 * 1024 * 1024, 'x')));
    }
};

QTEST_GUILESS_MAIN(AmbrelStartAndSignalsTest)
#include "tst_AmbrelStartAndSignals.moc"
