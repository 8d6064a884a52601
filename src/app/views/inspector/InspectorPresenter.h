#pragma once

#include "agent/AgentProgressRecord.h"
#include "capture/AmbrelCapture.h"
#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelTask.h"
#include "models/AmbrelEntitySelection.h"
#include "models/ProjectPresentation.h"
#include "models/WaitingPresentation.h"

#include <QList>
#include <QString>
#include <optional>

// What the inspector column shows for the store's selection, as plain values.
namespace InspectorPresenter {

// One caption over one selectable value.
struct Detail {
    QString caption;
    QString value;
    friend bool operator==(const Detail&, const Detail&) = default;
};

enum class Summary { project, task, record, capture };

QString inspectorTitle(const std::optional<AmbrelEntitySelection>& selection);
// Nothing selected counts as the project summary.
Summary summaryKind(const std::optional<AmbrelEntitySelection>& selection);
// The stuck-or-waiting block belongs to the project summary only.
bool showsBlocks(const std::optional<AmbrelEntitySelection>& selection);

// Project summary.
QString nextStepText(const std::optional<ProjectPresentation>& presentation);
QString latestUpdateText(const std::optional<ProjectPresentation>& presentation);

// Task summary.
QString taskStatusText(TaskStatus status);
// Only for the "daily" rule.
std::optional<QString> repeatLine(const AmbrelTask& task);
// A timed task has a time row (TaskTimeText as of `now`).
QList<Detail> taskDetails(const AmbrelTask& task, const QDateTime& now);
// The todo's latest agent progress: who reported what, its summary and its
// evidence, as detail rows (read and selected like the others).
QList<Detail> agentProgressDetails(const std::optional<AgentProgressRecord>& latest);
// A task in the trash cannot be edited: the store would refuse the save.
bool showsTaskEditButton(const AmbrelTask& task);

// Record summary.
QList<Detail> recordDetails(const AmbrelContextRecord& record);

// Capture summary: the text, the engine and the questions, then one block
// per candidate.
QList<Detail> captureDetails(const AmbrelCapture& capture);
QList<QList<Detail>> candidateBlocks(const AmbrelCapture& capture);

// The stuck-or-waiting block lists the first two items only.
QList<WaitingPresentation> visibleBlocks(const QList<WaitingPresentation>& items);

} // namespace InspectorPresenter
