#pragma once

#include "domain/AmbrelProject.h"
#include "oplog/ProjectMutationPayload.h"
#include "support/EnumText.h"

#include <QString>
#include <QUuid>
#include <optional>

// The editable copy of a project's six user-set fields. It never touches the
// store: the controls seed it, ask whether it may be saved and turn it into
// the payload the project commands take.
struct ProjectEditDraft {
    static constexpr int titleLimit = 120;
    static constexpr int outcomeLimit = 1000;

    QString title;
    QString outcome;
    std::optional<QUuid> goalID;
    ProjectStatus status = ProjectStatus::active;
    ProjectHealth health = ProjectHealth::unknown;
    // Absent: the project's next action is chosen automatically.
    std::optional<QUuid> nextActionTaskID;

    ProjectEditDraft(QString title, QString outcome, std::optional<QUuid> goalID, ProjectStatus status,
                     ProjectHealth health, std::optional<QUuid> nextActionTaskID);
    explicit ProjectEditDraft(const AmbrelProject& project);

    // The new-project form's starting point: empty, active, health unknown
    // (not the record's own default status).
    static const ProjectEditDraft& newProject();

    // Trimmed title of 1-120 and trimmed outcome of 1-1000 characters.
    bool isValid() const;
    // Trimmed texts, the other fields as they stand; does not validate.
    ProjectMutationPayload payload() const;

    friend bool operator==(const ProjectEditDraft&, const ProjectEditDraft&) = default;
};

// Which destructive project action waits for confirmation.
enum class ProjectDestructiveAction { archive, remove };

template <> struct EnumTable<ProjectDestructiveAction> {
    static constexpr std::array<std::pair<ProjectDestructiveAction, const char16_t*>, 2> cases{{
        {ProjectDestructiveAction::archive, u"archive"},
        {ProjectDestructiveAction::remove, u"delete"},
    }};
};
