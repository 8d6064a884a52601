#pragma once

#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelTask.h"
#include "domain/PlanningEnumerations.h"
#include "models/AmbrelSection.h"
#include "models/ProjectPresentation.h"
#include "views/components/SystemColor.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>

class AmbrelStore;

// What the content column and its lists show, worked out without a display.

// The "nothing here" text of a list that fills the column.
struct ListEmptyState {
    QString title;
    QString symbol;
    QString description;
};

namespace DetailPresenter {

// The seven sections that share the one task list.
bool isTaskSection(AmbrelSection section);
// The explanation of a task section; the empty text for every other section.
QString taskSubtitle(AmbrelSection section);

struct Frame {
    QString title;
    qint64 count;
    QString subtitle;
};
// The heading of a framed section; absent for the overview, which has none.
QString inboxSubtitle(const AmbrelStore& store);
std::optional<Frame> frame(const AmbrelStore& store, AmbrelSection section);

} // namespace DetailPresenter

namespace TaskListPresenter {

enum class Command { restore, undoCancel, undoComplete, complete, cancel };

struct Lifecycle {
    QString image;
    SystemColor color;
    QString help;
    Command command;
};
// Decided by the section first (the trash), then by the task's status.
Lifecycle lifecycle(AmbrelSection section, const AmbrelTask& task);
// The task's time as of `now` (TaskTimeText) and its domain, or the domain alone.
QString metadata(const AmbrelTask& task, const QDateTime& now);
// A note line shows for a present, non-empty note; blanks count as text.
bool showsNote(const AmbrelTask& task);
bool showsAgentBadge(const AmbrelTask& task);
bool showsEditButton(AmbrelSection section);

enum class MenuItemKind { command, edit, divider, handToAgent, copyID, remove };
struct MenuItem {
    MenuItemKind kind;
    QString text;
    std::optional<Command> command;
};
QList<MenuItem> menuItems(AmbrelSection section, const AmbrelTask& task, bool hasAgentTools,
                          const std::optional<QString>& preferredAgentName);
// Runs one lifecycle command on the store.
void run(AmbrelStore& store, Command command, const QUuid& taskID);
// The identifier as agents name a task in their reports.
QString copyText(const QUuid& taskID);
// Said (and shown beside the row) once the ID is on the clipboard.
QString copiedText(const QUuid& taskID);

ListEmptyState emptyState(AmbrelSection section);
QString deleteTitle();
QString deleteButton(const QString& taskTitle);
QString keepButton();
QString deleteMessage();
QString highPriorityLabel();

} // namespace TaskListPresenter

namespace ProjectListPresenter {

struct Groups {
    QList<ProjectPresentation> inProgress;
    QList<ProjectPresentation> archived;
};
// Only archived projects leave the first group; the store's order is kept.
Groups groups(const QList<ProjectPresentation>& presentations);
QString goalLine(const AmbrelProject& project);
QString nextStepLine(const ProjectPresentation& presentation);
ListEmptyState emptyState();
QString inProgressHeader();
QString archivedHeader();

} // namespace ProjectListPresenter

// The project list's selection as the list itself reports it. A report never
// reaches the store while the list is still updating: the store call is
// queued to the event loop, holding the store weakly.
class ProjectSelectionBinding {
public:
    explicit ProjectSelectionBinding(AmbrelStore& store);
    std::optional<QUuid> read() const;
    // No identifier, or the one already selected, calls nothing.
    void write(const std::optional<QUuid>& id);

private:
    QPointer<AmbrelStore> m_store;
};

namespace ContextRecordPresenter {

QString icon(ContextRecordType type);
QString label(ContextRecordType type);
// The first of body, reason and waitingFor that is present, taken as is;
// absent when that text is empty, whatever the others hold.
std::optional<QString> detail(const AmbrelContextRecord& record);
// What a screen reader says for a row: the texts it shows, in order.
QString accessibleName(const AmbrelContextRecord& record, const QDateTime& now);
// Latest occurredAt first; ties keep the order they came in.
QList<AmbrelContextRecord> sorted(const QList<AmbrelContextRecord>& records);
ListEmptyState emptyState();

} // namespace ContextRecordPresenter

namespace ReviewPresenter {

struct Look {
    QString symbol;
    SystemColor color;
    QString label;
};
Look look(ReviewStatus status);
ListEmptyState emptyState();

} // namespace ReviewPresenter

namespace GoalPresenter {
ListEmptyState emptyState();
} // namespace GoalPresenter
