/*
 * Builds linked sample records and pending operations for the repository tests, and gives them
 * file helpers, a writer that fails on demand and a JSON dump of a repository's state. The
 * builders take the stage they belong to, or the ids they refer to, and default to one owner, so
 * their results fit together without further setup. Their times are offsets from one fixed
 * instant, growing from the stage at second 0 to the capture at second 6. A test can take a dump
 * before and after a step and compare the two.
 */
#pragma once

#include "repository/AtomicDataFileWriter.h"
#include "repository/DataFileError.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PersistenceError.h"
#include "support/IsoDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// Records that pass their own validation and, stored in the order they are
// made here, every check between records.
namespace Fixture {

// Counts from a fixed instant instead of the clock, so runs are repeatable: at(60) is 01:01:00 UTC
// on that day.
inline QDateTime at(int seconds) {
    return IsoDate::parse(u"2026-09-15T01:00:00Z").value().addSecs(seconds);
}

// Fixed ids, so that records built by separate calls share an owner unless a test passes the other
// one.
inline const QUuid owner = Ids::parse(u"0E000000-0000-4000-8000-000000000001").value();
inline const QUuid otherOwner = Ids::parse(u"0E000000-0000-4000-8000-000000000002").value();

inline AmbrelStage stage(QString name = QStringLiteral("当前阶段")) {
    return AmbrelStage(std::move(name), at(0));
}

inline AmbrelGoal goal(const AmbrelStage& s, GoalStatus status = GoalStatus::active, QUuid ownerID = owner) {
    AmbrelGoal g(ownerID, s.id, QStringLiteral("Ship it"), QStringLiteral("Released"), at(1), at(1));
    // The constructor is given no status, so it is set afterwards.
    g.status = status;
    return g;
}

inline AmbrelProject project(const AmbrelStage& s, std::optional<QUuid> goalID = std::nullopt,
                             QUuid ownerID = owner) {
    return AmbrelProject(ownerID, s.id, goalID, QStringLiteral("Move house"), QStringLiteral("Moved in"),
                         std::nullopt, std::nullopt, at(2), at(2));
}

inline AmbrelTask task(const AmbrelStage& s, QString title = QStringLiteral("Call the bank"),
                       QUuid ownerID = owner) {
    // Fields not set here keep the defaults of a new task.
    AmbrelTask t;
    t.ownerID = ownerID;
    t.stageID = s.id;
    t.title = std::move(title);
    t.createdAt = at(3);
    t.updatedAt = at(3);
    return t;
}

inline AmbrelContextRecord record(ContextRecordType type = ContextRecordType::note, QUuid ownerID = owner) {
    // Only a waiting record gets the text "the deposit"; for the other types that argument stays
    // empty.
    const bool waiting = type == ContextRecordType::waiting;
    return AmbrelContextRecord(ownerID, std::nullopt, std::nullopt, std::nullopt, type,
                               ContextRecordSource::manual, QStringLiteral("Landlord"), std::nullopt,
                               std::nullopt, at(4),
                               waiting ? std::optional<QString>(QStringLiteral("the deposit")) : std::nullopt,
                               std::nullopt, std::nullopt, std::nullopt, at(4), at(4));
}

inline AmbrelFocusSession focus(std::optional<QUuid> taskID, QUuid ownerID = owner) {
    return AmbrelFocusSession(ownerID, std::nullopt, std::nullopt, taskID, at(5), std::nullopt, std::nullopt,
                              at(5), at(5));
}

// Both times come from the same second, so a larger createdSeconds gives a capture that is later
// in both.
inline AmbrelCapture capture(int createdSeconds = 6, QString text = QStringLiteral("买牛奶")) {
    return AmbrelCapture::received(std::nullopt, std::move(text), TaskSource::macText, at(createdSeconds),
                                   at(createdSeconds));
}

inline PendingOperation taskOp(const QUuid& taskID, OperationAction action = OperationAction::complete,
                               qint64 base = 1) {
    return PendingOperation(taskID, OperationEntityType::task, action, base, std::nullopt, std::nullopt);
}

// Unlike in taskOp, the base may be left empty here by passing std::nullopt.
inline PendingOperation projectOp(const QUuid& projectID, OperationAction action = OperationAction::update,
                                  std::optional<qint64> base = 1) {
    return PendingOperation(projectID, OperationEntityType::project, action, base, std::nullopt,
                            std::nullopt);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty. A test that must tell a missing file from an
    // empty one has to check for existence itself.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    // Opening a file for writing does not create its directories, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Overwrites in place, without the atomic writer. A failed open is silent and shows only when
    // the test reads the file back.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

// Counts writes and fails them on demand; otherwise writes for real.
class ControlledWriter final : public DataFileWriter {
public:
    // Counts the writes passed on to the real writer, not the refused ones, which go to failures.
    int writes = 0;
    int failures = 0;
    // Stays in force until the test clears it, so repeated attempts fail too.
    bool failing = false;

    void write(const QString& path, const QByteArray& bytes) override {
        // Throws before the disk is touched, so a file already at the path keeps its former bytes.
        if (failing) {
            ++failures;
            throw DataFileError(DataFileError::write, path, QStringLiteral("No space left on device"));
        }
        // Counted before the real write, so one that throws there is included.
        ++writes;
        AtomicDataFileWriter().write(path, bytes);
    }
};

} // namespace Fixture

namespace Fixture {

// Everything the repository answers, as one comparable value.
inline QJsonObject dump(const FileAmbrelRepository& repo) {
    // Works for each kind of record through its toJson. The order the repository returns is kept,
    // so two dumps with the same records in another order differ.
    const auto array = [](const auto& list) {
        QJsonArray a;
        for (const auto& v : list)
            a.append(v.toJson());
        return a;
    };
    // A kind of record missing from this list could change without a comparison of dumps noticing.
    return QJsonObject{{QStringLiteral("stages"), array(repo.fetchStages())},
                       {QStringLiteral("tasks"), array(repo.fetchTasks(true))},
                       {QStringLiteral("captures"), array(repo.fetchCaptures())},
                       {QStringLiteral("operations"), array(repo.fetchOperations())},
                       {QStringLiteral("goals"), array(repo.fetchGoals(true))},
                       {QStringLiteral("projects"), array(repo.fetchProjects(true))},
                       {QStringLiteral("contextRecords"), array(repo.fetchContextRecords(true))},
                       {QStringLiteral("focusSessions"), array(repo.fetchFocusSessions())},
                       {QStringLiteral("reviews"), array(repo.fetchReviews())},
                       {QStringLiteral("relations"), array(repo.fetchRelations())},
                       {QStringLiteral("agentProgressRecords"), array(repo.fetchAgentProgressRecords())},
                       {QStringLiteral("agentTaskLinks"), array(repo.fetchAgentTaskLinks())}};
}

} // namespace Fixture
