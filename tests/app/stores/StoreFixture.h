#pragma once

#include "StoreTestSupport.h"
#include "platform/FakeNotificationCenter.h"
#include "reminders/AmbrelReminderPlanner.h"
#include "services/AmbrelNotificationScheduler.h"
#include "support/Ids.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

// How a command asked for a reminder reconciliation.
enum class Reconcile { none, plain, withPermission };
Q_DECLARE_METATYPE(Reconcile)

// A live store on a data file in a temporary folder, with a fixed clock and
// an in-memory notification centre. Writes can be made to fail on demand.
class StoreFixture {
public:
    explicit StoreFixture(const QDateTime& now, QStringList arguments = {QStringLiteral("ambrel")},
                          AmbrelLaunchMode mode = AmbrelLaunchMode::live)
        : clock(std::make_shared<FixedClock>(now)), center(std::make_shared<FakeNotificationCenter>()) {
        AmbrelStoreServices services;
        // Never the system keyring: a live store reads it at start, and a test
        // without a session bus could wait on it.
        services.secrets = std::make_shared<MemorySecretStore>();
        services.settings = std::make_shared<MemorySettings>();
        services.clock = clock;
        services.dataFileLocation = dataFile();
        services.arguments = std::move(arguments);
        services.notificationCenter = center;
        store = std::make_unique<AmbrelStore>(nullptr, mode, nullptr, services);
        takeReconciliation();
    }

    QString dataFile() const { return dir.path() + QStringLiteral("/Ambrel/ambrel-v1.json"); }
    FileAmbrelRepository& repository() { return AmbrelStoreTestAccess::repository(*store); }
    QUuid ownerID() const { return AmbrelStoreTestAccess::ownerID(*store); }
    QUuid stageID() const { return AmbrelStoreTestAccess::stage(*store).id; }

    // Lets every posted reconciliation and centre answer run.
    // Also lets the pool's work (the reminders to come) hand its result back.
    static void settle() {
        for (int i = 0; i < 40; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }

    // Another program's write of the data file: `edit` changes a copy of
    // it, which then takes the file's place in one rename.
    template <typename Edit> void writeAsAnotherProgram(Edit edit) {
        QVERIFY(writesEnded(*store));
        const QString other = dataFile() + QStringLiteral(".other");
        QVERIFY(QFile::copy(dataFile(), other));
        {
            FileAmbrelRepository repository(other);
            edit(repository);
        }
        QVERIFY(std::rename(QFile::encodeName(other).constData(),
                            QFile::encodeName(dataFile()).constData()) == 0);
    }

    // Every later write fails: the data file's place is taken by a folder,
    // which the atomic rename cannot replace (root included).
    void failWrites() {
        QFile::remove(dataFile());
        QVERIFY(QDir().mkpath(dataFile()));
    }
    void restoreWrites() { QVERIFY(QDir(dataFile()).removeRecursively()); }

    // The folder known not to take saves: a write has failed on its thread
    // (the stage's, written again unchanged) and the store has said so.
    void refuseWrites() {
        failWrites();
        repository().upsert(AmbrelStoreTestAccess::stage(*store));
        QTRY_VERIFY(store->dataFolderProblem());
    }

    // What the file holds once the store has quit, its last write waited for.
    FileAmbrelRepository fileAfterQuit() {
        store.reset();
        return FileAmbrelRepository(dataFile());
    }

    AmbrelTask task(const QString& title, TaskStatus status = TaskStatus::pending) const {
        AmbrelTask t;
        t.ownerID = ownerID();
        t.stageID = stageID();
        t.title = title;
        t.status = status;
        if (status == TaskStatus::completed)
            t.completedAt = clock->now().addSecs(-60);
        t.createdAt = t.updatedAt = clock->now().addSecs(-3600);
        return t;
    }

    AmbrelProject project(const QString& title, ProjectStatus status = ProjectStatus::active) const {
        AmbrelProject p;
        p.ownerID = ownerID();
        p.cycleID = stageID();
        p.title = title;
        p.outcome = title + QStringLiteral(" outcome");
        p.status = status;
        p.createdAt = p.updatedAt = clock->now().addSecs(-3600);
        return p;
    }

    // Stores the records directly and reloads the store.
    template <typename... Records> void put(const Records&... records) {
        (repository().upsert(records), ...);
        store->reload();
    }

    // Which reconciliation ran since the last call.
    Reconcile takeReconciliation() {
        settle();
        const int reads = center->statusReads - m_reads;
        const qsizetype asks = center->authorizationRequests.size() - m_asks;
        m_reads = center->statusReads;
        m_asks = center->authorizationRequests.size();
        if (asks > 0)
            return Reconcile::withPermission;
        return reads > 0 ? Reconcile::plain : Reconcile::none;
    }

    QList<PendingOperation> operations() { return repository().fetchOperations(); }

    // The reminders the center holds and those the planner asks for at `now`,
    // each as "identifier fire-date", sorted: equal when every one is filed.
    std::pair<QStringList, QStringList> heldAndPlanned(const QDateTime& now) const {
        QStringList held, planned;
        for (const NotificationRequest& request : std::as_const(center->pending))
            held << request.identifier + u' ' + request.trigger.fireDate().toString(Qt::ISODate);
        for (const AmbrelReminderDescriptor& d : AmbrelReminderPlanner::descriptors(store->tasks(), now))
            planned << d.identifier + u' ' + d.fireDate.toString(Qt::ISODate);
        held.sort();
        planned.sort();
        return {held, planned};
    }

    QTemporaryDir dir;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<FakeNotificationCenter> center;
    std::unique_ptr<AmbrelStore> store;

private:
    int m_reads = 0;
    qsizetype m_asks = 0;
};

inline QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Runs `script` in a shell of its own, as another program would.
inline void runElsewhere(const QString& script) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
}

// The tasks' titles in order, for comparing lists whatever their order.
inline QStringList sortedTitles(const QList<AmbrelTask>& tasks) {
    QStringList out;
    for (const AmbrelTask& task : tasks)
        out.append(task.title);
    out.sort();
    return out;
}

// A data folder of its own in a temporary home, for live stores that other
// programs' writes, removals and copies meet.
class DataFolderFixture {
public:
    DataFolderFixture() {
        QVERIFY(dir.isValid());
        QVERIFY(QDir().mkpath(folder));
    }

    QString dataFile() const { return folder + QStringLiteral("/ambrel-v1.json"); }
    // Where another program's version is made, outside the folder.
    QString otherVersion() const { return dir.filePath(QStringLiteral("other.json")); }

    std::unique_ptr<AmbrelStore> liveStore() const {
        AmbrelStoreServices services = recordingServices(std::make_shared<RecordingSettings>(), folder);
        services.clock = std::make_shared<FixedClock>(startInstant);
        services.secrets = std::make_shared<MemorySecretStore>();
        return std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::live, nullptr, services);
    }

    // The data file as the store left it plus one todo, at otherVersion():
    // what another program puts in its place.
    QString otherVersionWithOneMoreTodo(const QString& title) const {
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

    QStringList conflictCopies() const {
        return QDir(folder).entryList({QStringLiteral("ambrel-v1.conflict-*.json")}, QDir::Files);
    }

    const QDateTime startInstant = QDateTime::fromString(QStringLiteral("2026-12-14T01:30:00Z"), Qt::ISODate);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Ambrel"));
};
