#pragma once

#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelTask.h"

#include <optional>

// A project row with its next action and newest update. Its identity is
// always the project's.
struct ProjectPresentation {
    AmbrelProject project;
    std::optional<AmbrelTask> nextAction;
    std::optional<AmbrelContextRecord> latestUpdate;

    QUuid id() const { return project.id; }
    friend bool operator==(const ProjectPresentation&, const ProjectPresentation&) = default;
};
