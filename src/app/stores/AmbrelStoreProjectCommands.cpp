// The project commands and the focus toggle.
#include "language/Localization.h"
#include "repository/FileAmbrelRepository.h"
#include "stores/AmbrelStore.h"
#include "stores/ErrorDescription.h"
#include "support/Ids.h"
#include "support/Text.h"

namespace {

// Wraps a project write as the pending operation handed to the repository with it. baseVersion is
// the version the change was made from, so a create passes none. Only create and update carry a
// payload; archive and remove leave it empty.
PendingOperation projectOperation(const QUuid& projectID, OperationAction action,
                                  std::optional<qint64> baseVersion,
                                  const std::optional<ProjectMutationPayload>& payload = std::nullopt) {
    return PendingOperation(projectID, OperationEntityType::project, action, baseVersion, std::nullopt, payload);
}

// Returns a pointer into the list itself, or null when the id isn't there. The pointer holds only
// while that list is unchanged, so callers copy or read what they need from it before reload(),
// which edits m_projects in place.
const AmbrelProject* findProject(const QList<AmbrelProject>& projects, const QUuid& id) {
    for (const AmbrelProject& project : projects)
        if (project.id == id)
            return &project;
    return nullptr;
}

} // namespace

void AmbrelStore::createProject(const ProjectMutationPayload& payload) {
    // Lives until the function returns, so the three selection changes and the reload below fall
    // within one batch; reload() opens its own inside it.
    const ChangeBatch batch(*this);
    const QDateTime now = m_clock->now();
    AmbrelProject project;
    // Made before the write because the record, its pending operation and the selection must all
    // name the same id.
    project.id = Ids::newId();
    project.ownerID = m_ownerID;
    project.cycleID = m_stage.id;
    project.goalID = payload.goalID;
    project.title = Text::trimmed(payload.title);
    project.outcome = Text::trimmed(payload.outcome);
    project.status = payload.status;
    project.health = payload.health;
    project.healthSource = ProjectHealthSource::user;
    // A new project has no tasks yet, so no next action can be its own.
    project.nextActionTaskID.reset();
    project.version = 1;
    project.createdAt = now;
    project.updatedAt = now;
    try {
        m_repository->applyProjectMutation(project,
                                           projectOperation(project.id, OperationAction::create, std::nullopt, payload));
    } catch (...) {
        setErrorMessage(L(QStringLiteral("新建项目失败：%@"), {ErrorDescription::current()}));
        return;
    }
    // Reached only once the write has succeeded: after a failure the selection stays where it was.
    // The new project joins m_projects in the reload() below, so until then the selected id is not
    // in that list.
    setSelectedProjectID(project.id);
    setSelectedEntity(AmbrelEntitySelection::project(project.id));
    setSelectedSection(AmbrelSection::projects);
    reload();
}

void AmbrelStore::editProject(const QUuid& id, const ProjectMutationPayload& payload) {
    const AmbrelProject* found = findProject(m_projects, id);
    if (!found)
        return;
    // A chosen next action must be a live, pending task of this same project. Choosing none skips
    // the check, and the assignment further down then clears the field.
    if (payload.nextActionTaskID) {
        const bool open = std::any_of(m_tasks.cbegin(), m_tasks.cend(), [&](const AmbrelTask& task) {
            return task.id == *payload.nextActionTaskID && task.projectID == id &&
                   task.status == TaskStatus::pending && !task.deletedAt;
        });
        if (!open) {
            setErrorMessage(L(QStringLiteral("下一步只能选择这个项目的未完成待办。")));
            return;
        }
    }
    // Works on a copy, so a failed write leaves m_projects as it was.
    AmbrelProject project = *found;
    // Read before the increment: a project at version 4 is saved as version 5 with an operation
    // based on 4.
    const qint64 baseVersion = project.version;
    project.title = Text::trimmed(payload.title);
    project.outcome = Text::trimmed(payload.outcome);
    project.goalID = payload.goalID;
    project.status = payload.status;
    project.health = payload.health;
    project.healthSource = ProjectHealthSource::user;
    project.nextActionTaskID = payload.nextActionTaskID;
    project.updatedAt = m_clock->now();
    project.version += 1;
    try {
        m_repository->applyProjectMutation(project, projectOperation(id, OperationAction::update, baseVersion, payload));
    } catch (...) {
        setErrorMessage(L(QStringLiteral("保存项目失败：%@"), {ErrorDescription::current()}));
        return;
    }
    // Nothing but the reload follows the write, so the batch that reload() opens is enough here.
    reload();
}

void AmbrelStore::archiveProject(const QUuid& id) {
    const ChangeBatch batch(*this);
    const AmbrelProject* found = findProject(m_projects, id);
    if (!found)
        return;
    AmbrelProject project = *found;
    const qint64 baseVersion = project.version;
    // Archiving leaves deletedAt alone, and reload() filters projects on that field only, so an
    // archived project still passes that filter.
    project.status = ProjectStatus::archived;
    project.updatedAt = m_clock->now();
    project.version += 1;
    try {
        m_repository->applyProjectMutation(project, projectOperation(id, OperationAction::archive, baseVersion));
    } catch (...) {
        setErrorMessage(L(QStringLiteral("归档项目失败：%@"), {ErrorDescription::current()}));
        return;
    }
    fixSelectionAfterRemoving(id);
    reload();
}

void AmbrelStore::deleteProject(const QUuid& id) {
    const ChangeBatch batch(*this);
    const AmbrelProject* found = findProject(m_projects, id);
    if (!found)
        return;
    try {
        // Unlike the other commands, this hands over an id and a time instead of a changed record.
        // The base version is read through the pointer, which is still good because nothing has
        // been reloaded yet.
        m_repository->softDeleteProject(id, m_clock->now(),
                                        projectOperation(id, OperationAction::remove, found->version));
    } catch (...) {
        setErrorMessage(L(QStringLiteral("删除项目失败：%@"), {ErrorDescription::current()}));
        return;
    }
    fixSelectionAfterRemoving(id);
    reload();
}

// Runs before the reload, so the replacement comes from the list as it was.
void AmbrelStore::fixSelectionAfterRemoving(const QUuid& projectID) {
    // Stays empty when the list holds no other project; both selections are then cleared. With A,
    // B, C in the list, removing A selects B, and removing B or C selects A.
    std::optional<QUuid> replacement;
    for (const AmbrelProject& project : std::as_const(m_projects)) {
        if (project.id != projectID) {
            replacement = project.id;
            break;
        }
    }
    setSelectedProjectID(replacement);
    setSelectedEntity(replacement ? std::optional(AmbrelEntitySelection::project(*replacement)) : std::nullopt);
}

// Ends the active session if there is one, else starts a new one. Either branch that gets past its
// checks leaves session filled, which the shared write at the end relies on when it dereferences
// it.
void AmbrelStore::toggleFocus() {
    std::optional<AmbrelFocusSession> session = activeFocusSession();
    if (session) {
        // One clock reading, so the end time and the update time agree exactly.
        const QDateTime now = m_clock->now();
        session->status = FocusSessionStatus::completed;
        session->endedAt = now;
        session->updatedAt = now;
        session->version += 1;
    } else {
        // Without a selected project there is nothing to attach a session to, so the toggle stops
        // with a message before anything is written.
        const std::optional<AmbrelProject> project = selectedProject();
        if (!project) {
            setErrorMessage(L(QStringLiteral("先建立或选择一个项目，再开始处理。")));
            return;
        }
        const QDateTime now = m_clock->now();
        const std::optional<AmbrelTask> next = nextAction(*project);
        session = AmbrelFocusSession();
        session->id = Ids::newId();
        session->ownerID = m_ownerID;
        session->goalID = project->goalID;
        session->projectID = project->id;
        // A project without a next action can still be started: the session then names the project
        // but no task.
        session->taskID = next ? std::optional(next->id) : std::nullopt;
        session->status = FocusSessionStatus::active;
        session->plannedMinutes = 50;
        session->startedAt = now;
        session->createdAt = now;
        session->updatedAt = now;
        session->version = 1;
    }
    try {
        // As a batch, so a failed write also takes the change back out of memory.
        m_repository->performBatch([&] { m_repository->upsert(*session); });
    } catch (...) {
        setErrorMessage(L(QStringLiteral("当前任务状态更新失败：%@"), {ErrorDescription::current()}));
        return;
    }
    // The session above is a local copy; m_focusSessions takes up the change here, after a
    // successful write.
    reload();
}
