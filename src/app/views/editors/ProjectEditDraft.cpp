/*
 * Copies a project's editable fields into a draft, checks the draft and turns it into a payload,
 * trimming the texts only in the last two steps so that the draft keeps them as typed.
 */
#include "views/editors/ProjectEditDraft.h"

#include "support/Text.h"

ProjectEditDraft::ProjectEditDraft(QString title, QString outcome, std::optional<QUuid> goalID, ProjectStatus status,
                                   ProjectHealth health, std::optional<QUuid> nextActionTaskID)
    : title(std::move(title)), outcome(std::move(outcome)), goalID(std::move(goalID)), status(status), health(health),
      nextActionTaskID(std::move(nextActionTaskID)) {}

ProjectEditDraft::ProjectEditDraft(const AmbrelProject& project)
    : ProjectEditDraft(project.title, project.outcome, project.goalID, project.status, project.health,
                       project.nextActionTaskID) {}

const ProjectEditDraft& ProjectEditDraft::newProject() {
    // One shared constant, built on first use; callers copy it to get a draft they can edit.
    static const ProjectEditDraft draft(QString(), QString(), std::nullopt, ProjectStatus::active,
                                        ProjectHealth::unknown, std::nullopt);
    return draft;
}

bool ProjectEditDraft::isValid() const {
    const QString trimmedTitle = Text::trimmed(title);
    const QString trimmedOutcome = Text::trimmed(outcome);
    const qsizetype titleLength = Text::graphemeCount(trimmedTitle);
    const qsizetype outcomeLength = Text::graphemeCount(trimmedOutcome);
    // Lengths are taken after trimming: a title of spaces counts 0 and fails, while 120 characters
    // plus a trailing space count 120 and pass.
    return titleLength >= 1 && titleLength <= titleLimit && outcomeLength >= 1 && outcomeLength <= outcomeLimit;
}

ProjectMutationPayload ProjectEditDraft::payload() const {
    return ProjectMutationPayload(Text::trimmed(title), Text::trimmed(outcome), goalID, status, health,
                                  nextActionTaskID);
}
