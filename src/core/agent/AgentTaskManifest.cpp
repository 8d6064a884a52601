/*
 * Builds and compares the plain records for an agent's manifest and its tasks. The constructors
 * move their text, date and list arguments into place and check nothing, so limits must be
 * enforced before a record is built.
 */
#include "agent/AgentTaskManifest.h"

#include "domain/RecordEquality.h"

AgentTaskManifestTask::AgentTaskManifestTask(QString taskID, QString title, AgentWorkStatus status,
                                             std::optional<qint64> progress, std::optional<QString> detail,
                                             std::optional<QString> project,
                                             std::optional<QDateTime> updatedAt)
    : taskID(std::move(taskID)), title(std::move(title)), status(status), progress(progress),
      detail(std::move(detail)), project(std::move(project)), updatedAt(std::move(updatedAt)) {}

bool operator==(const AgentTaskManifestTask& a, const AgentTaskManifestTask& b) {
    using RecordEquality::sameText;
    // Text goes through RecordEquality::sameText, while status, progress and time use their own
    // ==.
    return sameText(a.taskID, b.taskID) && sameText(a.title, b.title) && a.status == b.status &&
           a.progress == b.progress && sameText(a.detail, b.detail) && sameText(a.project, b.project) &&
           a.updatedAt == b.updatedAt;
}

AgentTaskManifest::AgentTaskManifest(qint64 manifestVersion, QString agent,
                                     QList<AgentTaskManifestTask> tasks)
    : manifestVersion(manifestVersion), agent(std::move(agent)), tasks(std::move(tasks)) {}

bool operator==(const AgentTaskManifest& a, const AgentTaskManifest& b) {
    // The list comparison calls the task operator above and depends on order: the same tasks in
    // another order make the manifests unequal.
    return a.manifestVersion == b.manifestVersion && RecordEquality::sameText(a.agent, b.agent) &&
           a.tasks == b.tasks;
}
