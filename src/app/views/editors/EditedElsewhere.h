#pragma once

#include "domain/AmbrelProject.h"
#include "domain/AmbrelTask.h"

#include <QString>
#include <optional>

// What an open editor says once its record was changed outside it (an
// agent's report, another program's version taken in, another window): what
// changed, and what a save will do with it. Nothing while it is unchanged.
namespace EditedElsewhere {

// `now` is the task as the store holds it, or null once it is gone.
std::optional<QString> taskLine(const AmbrelTask& opened, const AmbrelTask* now);
// The same for a project, whose editable fields are all in its form.
std::optional<QString> projectLine(const AmbrelProject& opened, const AmbrelProject* now);

} // namespace EditedElsewhere
