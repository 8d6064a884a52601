/*
 * Turns lists of capture candidates into projects, tasks and context records in a real temporary
 * data file, then checks the references returned and what a second repository reads back. Each
 * test builds its own Fixture, so no records pass between tests. Where a commit must change
 * nothing, the file's bytes are compared before and after, which also catches a rewrite that the
 * record fields alone would not show.
 */
#include "services/LocalCaptureCommitter.h"

#include "repository/FileAmbrelRepository.h"
#include "support/IsoDate.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Two fixed moments keep the origins of records apart: the fixture's own carry the first, and
// commits are given the second, so a timestamp in the file shows which step set it.
const QDateTime earlier = *IsoDate::parse(u"2026-05-01T00:30:00Z");
const QDateTime now = *IsoDate::parse(u"2026-05-02T08:00:00Z");

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The title is passed a second time as the last argument. Links, body and the fields of each kind
// start out unset; a test fills in what its case needs, and a candidate left as it is shows the
// defaults.
CaptureRouteCandidate candidate(CaptureCandidateType type, const QString& title) {
    return CaptureRouteCandidate(type, title, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.8,
                                 title);
}

// Returns a copy, so changing it does not touch the list. Callers dereference the result
// unchecked, so the identifier has to be among the records.
template <typename Record> std::optional<Record> byID(const QList<Record>& records, const QUuid& id) {
    for (const Record& record : records)
        if (record.id == id)
            return record;
    return std::nullopt;
}

// A data file with a stage and a capture in it, and a committer for an owner.
struct Fixture {
    // Members are built in the order they are declared, and later ones use earlier ones: the path
    // needs the folder, the repository the path, the capture the stage, and the committer the
    // repository, owner and stage. Reordering them would read members not yet constructed.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ambrel-v1.json"_s);
    const QUuid owner = Ids::newId();
    const AmbrelStage stage{Ids::newId(), u"当前阶段"_s, earlier};
    FileAmbrelRepository repository{path};
    const AmbrelCapture capture =
        AmbrelCapture::received(stage.id, u"给客户发报价"_s, TaskSource::macText, earlier, earlier);
    const LocalCaptureCommitter committer{repository, owner, stage.id};

    Fixture() {
        repository.upsert(stage);
        repository.upsert(capture);
    }
};

} // namespace

class TestLocalCaptureCommitter : public QObject {
    Q_OBJECT

private slots:
    // One mixed list: what is written, what is skipped, how the objects link
    // up, and the order of the references; read back from the file.
    void commitsAMixedList() {
        Fixture f;
        const AmbrelGoal goal(f.owner, f.stage.id, u"增长"_s, u"翻一番"_s, earlier, earlier);
        AmbrelGoal gone(f.owner, f.stage.id, u"旧目标"_s, u"不再追"_s, earlier, earlier);
        // Deletion is a mark on the record: the goal is still stored, and a lookup by identifier
        // alone could find it.
        gone.deletedAt = earlier;
        f.repository.upsert(goal);
        f.repository.upsert(gone);

        const QByteArray before = bytesOf(f.path);
        // An empty list returns no references and leaves the file untouched, byte for byte.
        QVERIFY(f.committer.commit(f.capture, {}, now).isEmpty());
        QCOMPARE(bytesOf(f.path), before);

        // The blanks and line break around the title, and those around the outcome below, must be
        // gone from the stored project.
        CaptureRouteCandidate project = candidate(CaptureCandidateType::project, u" 客户报价\n"_s);
        project.projectFields = CaptureProjectFields(u" 按时交付 "_s);
        // Without project fields there is no outcome, and such a project is skipped: it has
        // neither a reference nor a record afterwards.
        const CaptureRouteCandidate bare = candidate(CaptureCandidateType::project, u"没有成果的项目"_s);
        // Stands before its project in the list.
        CaptureRouteCandidate send = candidate(CaptureCandidateType::task, u"  发报价"_s);
        send.projectID = project.id;
        send.goalID = goal.id;
        // Unlike a title, the body keeps its outer blanks when it becomes the task's note.
        send.body = u" 带上合同 "_s;
        send.taskFields = CaptureTaskFields(TaskDomain::work, TaskPriority::high, TaskSchedule());
        CaptureRouteCandidate plain = candidate(CaptureCandidateType::task, u"回电话"_s);
        CaptureRouteCandidate waiting = candidate(CaptureCandidateType::waiting, u"等回复"_s);
        waiting.waitingFields = CaptureWaitingFields(u" 王总 "_s, now.addDays(2));
        waiting.projectID = project.id;
        CaptureRouteCandidate decision = candidate(CaptureCandidateType::decision, u"报价按成本加两成"_s);
        decision.reason = u"成本上涨"_s;
        // A deleted goal and a project that does not exist link to nothing.
        CaptureRouteCandidate note = candidate(CaptureCandidateType::note, u"客户偏好"_s);
        note.goalID = gone.id;
        note.projectID = Ids::newId();
        const CaptureRouteCandidate unknown = candidate(CaptureCandidateType::unknown, u"说不清"_s);

        const QList<AmbrelObjectReference> refs =
            f.committer.commit(f.capture, {send, unknown, bare, project, plain, waiting, decision, note}, now);
        // Eight candidates give six references, as the unknown one and the project without an
        // outcome drop out. The project moves ahead of the task that links to it; the others keep
        // their order in the list.
        QCOMPARE(refs, (QList{AmbrelObjectReference(AmbrelObjectType::project, project.id),
                              AmbrelObjectReference(AmbrelObjectType::task, send.id),
                              AmbrelObjectReference(AmbrelObjectType::task, plain.id),
                              AmbrelObjectReference(AmbrelObjectType::contextRecord, waiting.id),
                              AmbrelObjectReference(AmbrelObjectType::contextRecord, decision.id),
                              AmbrelObjectReference(AmbrelObjectType::contextRecord, note.id)}));

        // A fresh repository on the same path sees what reached the disk, not what the committing
        // one holds in memory.
        const FileAmbrelRepository reread(f.path);
        const QList<AmbrelProject> projects = reread.fetchProjects();
        // A failed QCOMPARE returns from the test, so the size check also guards the indexing
        // below.
        QCOMPARE(projects.size(), 1);
        QCOMPARE(projects[0].id, project.id);
        QCOMPARE(projects[0].title, u"客户报价"_s);
        QCOMPARE(projects[0].outcome, u"按时交付"_s);
        QCOMPARE(projects[0].ownerID, f.owner);
        QCOMPARE(projects[0].cycleID, f.stage.id);

        const QList<AmbrelTask> tasks = reread.fetchTasks();
        QCOMPARE(tasks.size(), 2);
        const AmbrelTask written = *byID(tasks, send.id);
        QCOMPARE(written.title, u"发报价"_s);
        QCOMPARE(written.note, std::optional(u" 带上合同 "_s));
        QCOMPARE(written.projectID, std::optional(project.id));
        QCOMPARE(written.goalID, std::optional(goal.id));
        QCOMPARE(written.priority, TaskPriority::high);
        // The task keeps the raw text of the whole capture, not the title of its own candidate.
        QCOMPARE(written.originalInput, f.capture.rawText);
        const AmbrelTask defaults = *byID(tasks, plain.id);
        // This candidate had no task fields, so the task falls back to an unclassified domain,
        // normal priority and an empty schedule.
        QCOMPARE(defaults.domain, TaskDomain::unclassified);
        QCOMPARE(defaults.priority, TaskPriority::normal);
        QCOMPARE(defaults.schedule, TaskSchedule());

        const QList<AmbrelContextRecord> records = reread.fetchContextRecords();
        QCOMPARE(records.size(), 3);
        const AmbrelContextRecord wait = *byID(records, waiting.id);
        QCOMPARE(wait.type, ContextRecordType::waiting);
        QCOMPARE(wait.waitingFor, std::optional(u" 王总 "_s));
        QCOMPARE(wait.followUpAt, std::optional(now.addDays(2)));
        QCOMPARE(wait.projectID, std::optional(project.id));
        QCOMPARE(byID(records, decision.id)->reason, std::optional(u"成本上涨"_s));
        const AmbrelContextRecord unlinked = *byID(records, note.id);
        QCOMPARE(unlinked.goalID, std::nullopt);
        QCOMPARE(unlinked.projectID, std::nullopt);
        // Whatever the candidate's kind, its context record points back to the capture and takes
        // all three times from the moment passed to commit.
        for (const AmbrelContextRecord& r : records) {
            QCOMPARE(r.captureID, std::optional(f.capture.id));
            QCOMPARE(r.source, ContextRecordSource::capture);
            QCOMPARE(r.occurredAt, now);
            QCOMPARE(r.createdAt, now);
            QCOMPARE(r.updatedAt, now);
        }
        for (const AmbrelTask& t : tasks) {
            QCOMPARE(t.createdAt, now);
            QCOMPARE(t.updatedAt, now);
        }
        QCOMPARE(projects[0].createdAt, now);
    }

    // A capture confirmed again (a retry after a failed write) adds nothing
    // and overwrites nothing stored under a candidate's identifier since,
    // whichever kind of record it is.
    void aSecondCommitKeepsWhatIsStored() {
        Fixture f;
        CaptureRouteCandidate project = candidate(CaptureCandidateType::project, u"客户报价"_s);
        project.projectFields = CaptureProjectFields(u"按时交付"_s);
        CaptureRouteCandidate send = candidate(CaptureCandidateType::task, u"发报价"_s);
        send.projectID = project.id;
        const CaptureRouteCandidate idea = candidate(CaptureCandidateType::idea, u"做个模板"_s);
        // The same list serves both commits, so the candidates' identifiers, under which the
        // records are stored, are the same the second time.
        const QList<CaptureRouteCandidate> candidates{project, send, idea};
        const QList<AmbrelObjectReference> first = f.committer.commit(f.capture, candidates, now);

        // Each stored record is fetched, retitled and put back under its own identifier, as if the
        // user had edited it between the two commits. The idea is stored as a context record.
        AmbrelTask task = *byID(f.repository.fetchTasks(), send.id);
        task.title = u"发报价（改过）"_s;
        f.repository.upsert(task);
        AmbrelProject stored = f.repository.fetchProjects().first();
        stored.title = u"报价（改过）"_s;
        f.repository.upsert(stored);
        AmbrelContextRecord record = f.repository.fetchContextRecords().first();
        record.title = u"模板（改过）"_s;
        f.repository.upsert(record);
        const QByteArray before = bytesOf(f.path);

        // The retry returns the same references as the first commit although it writes nothing.
        // Its clock is a minute later, so a record stamped again would change the bytes compared
        // next.
        QCOMPARE(f.committer.commit(f.capture, candidates, now.addSecs(60)), first);
        QCOMPARE(bytesOf(f.path), before);
        const FileAmbrelRepository reread(f.path);
        QCOMPARE(reread.fetchTasks().size(), 1);
        QCOMPARE(reread.fetchTasks().first().title, u"发报价（改过）"_s);
        QCOMPARE(reread.fetchProjects().first().title, u"报价（改过）"_s);
        QCOMPARE(reread.fetchContextRecords().first().title, u"模板（改过）"_s);
    }
};

QTEST_GUILESS_MAIN(TestLocalCaptureCommitter)
#include "tst_LocalCaptureCommitter.moc"
