/*
 * Builds a synthetic snapshot whose size follows a task count, then turns it into compact JSON and
 * places it on disk for a benchmark to open. makeSnapshot fills the lists in dependency order,
 * because later records take their ids from earlier ones, and calls addHistory last, when the
 * lists are complete. writeFile puts the bytes from fileBytes at a path, and copyIntoDataFolder
 * gives each run its own copy of such a file. madeOnce keeps the costly result per size, so only
 * the first request for a size pays for building it.
 */
#pragma once

// A data set with the full mix of records, in proportion to its tasks, shared
// by the data-file benchmarks and their whole-process program.

#include "repository/PersistenceSnapshot.h"
#include "support/IsoDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

namespace DataFileFixture {

// Offsets count from one fixed instant, so times don't depend on when the benchmark runs:
// at(86400) is 2026-01-06T01:00:00Z.
inline QDateTime at(qint64 seconds) {
    return IsoDate::parse(u"2026-01-05T01:00:00Z").value().addSecs(seconds);
}

// Years of use on three machines: every record but the agents' reports
// has history, and every tenth capture was removed.
inline void addHistory(PersistenceSnapshot& s) {
    const QString machines[] = {QStringLiteral("3f9a0c21d4e7"), QStringLiteral("a81c55e0b902"),
                                QStringLiteral("c07d2e9f6a13")};
    // Two neighbouring machines share each record, and (i + 1) % 3 never equals i % 3, so the two
    // inserts have different keys. For i = 4, machine 1 gets version 6 and machine 2 gets version
    // 1.
    const auto history = [&](int i) {
        RecordHistory h;
        h.versions.insert(machines[i % 3], 2 + i % 5);
        h.versions.insert(machines[(i + 1) % 3], 1);
        // The title's change repeats the machine and version number inserted above, so the two
        // agree. 1767574800 is at(0) in Unix seconds, which makes this stamp the same instant as
        // at(i).
        h.fields.insert(QStringLiteral("title"), RecordChange{machines[i % 3], 2 + i % 5, 1767574800 + i});
        return h;
    };
    // Covers just the records in `list` at the time of the call, so the lists must be filled
    // before this runs.
    const auto fill = [&](PersistenceSnapshot::Slot slot, const auto& list) {
        using Entry = HistoryEntries<RecordHistory>::Entry;
        QList<Entry> entries;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const auto& r = list.at(i);
            // Pending operations are keyed by operationID, the other records by id. The test is
            // made at compile time, so the branch naming a member the type lacks is never
            // instantiated.
            if constexpr (requires { r.operationID; })
                entries.append(Entry::made(r.operationID, history(int(i))));
            else
                entries.append(Entry::made(r.id, history(int(i))));
        }
        s.history.records[slot].assign(std::move(entries));
    };
    using S = PersistenceSnapshot;
    fill(S::stagesSlot, s.stages);
    fill(S::tasksSlot, s.tasks);
    fill(S::capturesSlot, s.captures);
    fill(S::operationsSlot, s.operations);
    fill(S::goalsSlot, s.goals);
    fill(S::projectsSlot, s.projects);
    fill(S::contextRecordsSlot, s.contextRecords);
    fill(S::focusSessionsSlot, s.focusSessions);
    fill(S::reviewsSlot, s.reviews);
    fill(S::relationsSlot, s.relations);
    fill(S::agentTaskLinksSlot, s.agentTaskLinks);
    QList<HistoryEntries<RecordTombstone>::Entry> gone;
    // Tombstones get ids of their own and the captures in the list stay. 1000 tasks give 100
    // captures and 10 tombstones; below 100 tasks there are none.
    for (qsizetype i = 0; i < s.captures.size() / 10; ++i) {
        RecordTombstone t;
        t.versions.insert(machines[i % 3], 3);
        t.at = at(i + 600);
        gone.append(HistoryEntries<RecordTombstone>::Entry::made(Ids::newId(), t));
    }
    s.history.removed[S::capturesSlot].assign(std::move(gone));
}

// `tasks` tasks with every other kind of record in proportion; every
// `deletedEvery`-th task is in the trash (none when 0).
inline PersistenceSnapshot makeSnapshot(int tasks, int deletedEvery = 0) {
    PersistenceSnapshot s;
    s.schemaVersion = 4;
    // One owner and one stage serve the whole snapshot; the store fixtures read them from the
    // first task and first stage and put them in the settings.
    const QUuid owner = Ids::newId();
    AmbrelStage stage(QStringLiteral("当前阶段"), at(0));
    s.stages.append(stage);
    // At least one goal and one project exist at any size, since the loops below take an index
    // modulo these lists' sizes and an empty list would mean dividing by zero.
    for (int i = 0; i < std::max(1, tasks / 1000); ++i)
        s.goals.append(AmbrelGoal(owner, stage.id, QStringLiteral("目标 %1").arg(i), QStringLiteral("达成的结果"),
                                  at(i), at(i)));
    for (int i = 0; i < std::max(1, tasks / 50); ++i) {
        AmbrelProject p(owner, stage.id, s.goals.at(i % s.goals.size()).id, QStringLiteral("项目 %1").arg(i),
                        QStringLiteral("项目要交付的成果，写得稍微长一点"), std::nullopt, std::nullopt, at(i),
                        at(i));
        p.status = ProjectStatus::active;
        s.projects.append(p);
    }
    for (int i = 0; i < tasks / 10; ++i) {
        AmbrelCapture c =
            AmbrelCapture::received(stage.id, QStringLiteral("明天下午三点和房东确认押金的事情 %1").arg(i),
                                    TaskSource::macText, at(i), at(i));
        c.status = CaptureStatus::committed;
        c.routingStatus = CaptureRoutingStatus::committed;
        s.captures.append(c);
    }
    for (int i = 0; i < tasks / 5; ++i)
        s.contextRecords.append(AmbrelContextRecord(
            owner, s.projects.at(i % s.projects.size()).id, std::nullopt, std::nullopt, ContextRecordType::note,
            ContextRecordSource::manual, QStringLiteral("记录 %1").arg(i),
            QStringLiteral("一段说明性的正文，记下当时的想法。\n第二行 \"引号\""), std::nullopt, at(i), std::nullopt,
            std::nullopt, std::nullopt, std::nullopt, at(i), at(i)));
    // Must come before the operations, focus sessions, relations and agent records, which look up
    // tasks by index. Their counts are fractions of `tasks`, so the index stays in range.
    for (int i = 0; i < tasks; ++i) {
        AmbrelTask t;
        t.ownerID = owner;
        t.stageID = stage.id;
        t.projectID = s.projects.at(i % s.projects.size()).id;
        t.title = QStringLiteral("给房东打电话确认押金 %1").arg(i);
        t.note = QStringLiteral("带上合同复印件");
        t.domain = TaskDomain::life;
        t.originalInput = t.title;
        t.parseConfidence = 0.8;
        t.schedule = TaskSchedule(TimePrecision::exact, TimeRelation::at, at(86400 + i), std::nullopt,
                                  std::nullopt, at(86000 + i));
        t.createdAt = at(i);
        t.updatedAt = at(i);
        // The first test also keeps the modulo from dividing by zero. With deletedEvery = 10,
        // tasks 0, 10, 20 and so on are deleted, so the first task is always among them. They stay
        // in the list, and later records may refer to them.
        if (deletedEvery > 0 && i % deletedEvery == 0)
            t.deletedAt = at(i + 10);
        s.tasks.append(t);
    }
    for (int i = 0; i < tasks / 2; ++i)
        s.operations.append(PendingOperation(s.tasks.at(i).id, OperationEntityType::task,
                                             OperationAction::complete, 1, std::nullopt, std::nullopt));
    for (int i = 0; i < tasks / 20; ++i) {
        AmbrelFocusSession f(owner, std::nullopt, std::nullopt, s.tasks.at(i).id, at(i), std::nullopt,
                             std::nullopt, at(i), at(i));
        f.status = FocusSessionStatus::completed;
        f.endedAt = at(i + 1500);
        s.focusSessions.append(f);
    }
    for (int i = 0; i < std::max(1, tasks / 500); ++i) {
        AmbrelReview r(owner, stage.id, ReviewScope::cycle, at(i), at(i + 7 * 86400), std::nullopt, at(i), at(i));
        r.facts = {{QStringLiteral("completed"), JSONValue::number(i)},
                   {QStringLiteral("备注"), JSONValue::string(QStringLiteral("本周完成情况"))}};
        s.reviews.append(r);
    }
    // projectID can be dereferenced because the task loop gives every task a project.
    for (int i = 0; i < tasks / 20; ++i)
        s.relations.append(AmbrelRelation(owner, AmbrelObjectReference(AmbrelObjectType::task, s.tasks.at(i).id),
                                          AmbrelObjectReference(AmbrelObjectType::project, *s.tasks.at(i).projectID),
                                          RelationType::supports, at(i), at(i)));
    for (int i = 0; i < tasks / 20; ++i) {
        s.agentProgressRecords.append(AgentProgressRecord(QStringLiteral("report-%1").arg(i), QStringLiteral("codex"),
                                                          s.tasks.at(i).id, AgentWorkStatus::inProgress, 50,
                                                          QStringLiteral("进行中"), std::nullopt, at(i), at(i)));
        s.agentTaskLinks.append(AgentTaskLink(s.tasks.at(i).id, QStringLiteral("codex"),
                                              QStringLiteral("ext-%1").arg(i), QStringLiteral("导入的任务"),
                                              AgentWorkStatus::inProgress, 50, at(i), at(i)));
    }
    addHistory(s);
    return s;
}

// The bytes the application writes for `s`.
inline QByteArray fileBytes(const PersistenceSnapshot& s) {
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

// One `T` per size, made by `make(T&, tasks)` on first use and kept for the
// whole run (each call site keeps its own).
template <typename T, typename Make> const T& madeOnce(int tasks, Make make) {
    // The map belongs to one instantiation, and each lambda has its own type, hence one map per
    // call site. std::map doesn't move its nodes, so references returned earlier stay valid when
    // another size is added.
    static std::map<int, T> made;
    const auto [it, fresh] = made.try_emplace(tasks);
    if (fresh)
        make(it->second, tasks);
    return it->second;
}

// Writes `s` to `path`, making its folder (private, as the application's).
inline void writeFile(const QString& path, const PersistenceSnapshot& s) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile out(path);
    // WriteOnly truncates, so a shorter snapshot leaves no tail of an earlier file.
    out.open(QIODevice::WriteOnly);
    out.write(fileBytes(s));
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// A fresh private copy of `pristine` as `Ambrel/ambrel-v1.json` in `dir`, where
// a live store looks for its data file.
inline QString copyIntoDataFolder(const QString& pristine, const QTemporaryDir& dir) {
    QDir().mkpath(dir.filePath(QStringLiteral("Ambrel")));
    const QString path = dir.filePath(QStringLiteral("Ambrel/ambrel-v1.json"));
    // QFile::copy doesn't overwrite, so a copy left by an earlier iteration has to go first.
    QFile::remove(path);
    QFile::copy(pristine, path);
    // The copy takes over the permissions of `pristine`; this sets owner read and write whatever
    // those were.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

} // namespace DataFileFixture
