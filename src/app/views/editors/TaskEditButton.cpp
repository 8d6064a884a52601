#include "views/editors/TaskEditButton.h"
#include "views/components/CoalescedRefresh.h"
#include "support/AccessibleRole.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/components/TaskOutcome.h"
#include "views/editors/EditedElsewhere.h"
#include "views/editors/EditorControlLabel.h"
#include "views/editors/EditorSaveOutcome.h"
#include "views/editors/TaskEditSheet.h"

#include <QPointer>

namespace {

// One handler for every pencil of a store, so that a change costs the tasks
// it touched, not a search of every task by each button on screen.
class TaskEditButtons final : public QObject {
public:
    static TaskEditButtons& of(AmbrelStore& store) {
        for (QObject* child : store.children())
            if (auto* found = dynamic_cast<TaskEditButtons*>(child))
                return *found;
        return *new TaskEditButtons(store);
    }

    void add(TaskEditButton* button) { m_buttons.insert(button->taskID(), button); }
    void remove(TaskEditButton* button) { m_buttons.remove(button->taskID(), button); }

private:
    explicit TaskEditButtons(AmbrelStore& store) : QObject(&store), m_store(store) {
        m_seenEdits = store.taskEdits();
        connect(&store, &AmbrelStore::recordsChanged, new CoalescedRefresh(store, this, [this] { follow(); }),
                &CoalescedRefresh::request);
    }

    void follow() {
        const QList<AmbrelTask>& tasks = m_store.tasks();
        const std::optional<std::vector<qsizetype>> edited = m_store.taskPlacesEditedSince(m_seenEdits, tasks);
        m_seenEdits = m_store.taskEdits();
        if (m_buttons.isEmpty())
            return;
        // Telling a form may close it or rebuild the view that holds buttons.
        QList<QPointer<TaskEditButton>> buttons;
        buttons.reserve(m_buttons.size());
        for (TaskEditButton* button : std::as_const(m_buttons))
            buttons.append(button);
        if (edited) {
            for (const qsizetype place : *edited)
                if (place < tasks.size())
                    name(tasks.at(place));
        } else {
            for (const AmbrelTask& task : tasks)
                name(task);
        }
        for (const QPointer<TaskEditButton>& button : std::as_const(buttons))
            if (button)
                button->noticeChangeElsewhere();
    }

    void name(const AmbrelTask& task) const {
        for (auto it = m_buttons.constFind(task.id); it != m_buttons.cend() && it.key() == task.id; ++it)
            it.value()->nameFor(task);
    }

    AmbrelStore& m_store;
    QMultiHash<QUuid, TaskEditButton*> m_buttons;
    quint64 m_seenEdits = 0;
};

} // namespace

TaskEditButton::TaskEditButton(AmbrelStore& store, const QUuid& taskID, LabelStyle labelStyle, QWidget* parent)
    : QToolButton(parent), m_store(store), m_taskID(taskID) {
    setAutoRaise(true);
    const bool showsTitle = labelStyle == LabelStyle::text;
    EditorControlLabel::apply(this, QStringLiteral("pencil"),
                              showsTitle ? L(QStringLiteral("编辑…")) : L(QStringLiteral("编辑待办")), showsTitle);
    setToolTip(L(QStringLiteral("编辑待办")));
    connect(this, &QToolButton::clicked, this, &TaskEditButton::openSheet);
    const auto& tasks = m_store.tasks();
    const auto found = std::find_if(tasks.cbegin(), tasks.cend(),
                                    [&](const AmbrelTask& task) { return task.id == m_taskID; });
    if (found != tasks.cend())
        nameFor(*found);
    TaskEditButtons& buttons = TaskEditButtons::of(store);
    buttons.add(this);
    m_buttons = &buttons;
}

TaskEditButton::~TaskEditButton() {
    // Gone with the store when that goes first.
    if (m_buttons)
        static_cast<TaskEditButtons*>(m_buttons.data())->remove(this);
}

// Several of these can be on screen: the name says which task each edits.
void TaskEditButton::nameFor(const AmbrelTask& task) {
    AccessibleRole::setName(this, L(QStringLiteral("编辑“%@”"), {task.title}));
}

QList<AmbrelProject> TaskEditButton::offeredProjects(const QList<AmbrelProject>& projects) {
    QList<AmbrelProject> result;
    for (const AmbrelProject& project : projects)
        if (!project.deletedAt && project.status != ProjectStatus::archived)
            result.append(project);
    return result;
}

void TaskEditButton::openSheet() {
    if (m_sheet)
        return;
    const auto& tasks = m_store.tasks();
    const auto found = std::find_if(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& task) {
        return task.id == m_taskID && !task.deletedAt;
    });
    if (found == tasks.cend())
        return;
    m_opened = *found;
    m_sheet = new TaskEditSheet(TaskEditDraft(*found, m_store.now()), offeredProjects(m_store.projects()),
                                this);
    connect(m_sheet, &TaskEditSheet::saveRequested, this, &TaskEditButton::save);
    connect(m_sheet, &AmbrelSheet::cancelRequested, this, &TaskEditButton::closeSheet);
    m_sheet->open();
}

void TaskEditButton::save() {
    if (!m_sheet)
        return;
    const TaskUpdatePatch patch = m_sheet->draft().patch();
    const QPointer<TaskEditButton> self(this);
    AmbrelStore& store = m_store;
    const QUuid id = m_taskID;
    // The form closes only once the store has the edit: one the data folder
    // refuses stays in it, with the reason, for the user to save again.
    m_saving = true;
    const bool saved = TaskOutcome::runAndSpeakSaved(this, store, id, [&] { store.editTask(id, patch); });
    // The store's reload may have rebuilt the view that holds this button.
    if (!self)
        return;
    m_saving = false;
    EditorSaveOutcome::finish(m_sheet, saved, store);
}

void TaskEditButton::closeSheet() {
    AmbrelSheet::dismissOwned(m_sheet);
}

// The agent may complete the task, or another program's version bring other
// fields, while the form is open: the form says so before the user saves.
void TaskEditButton::noticeChangeElsewhere() {
    if (!m_sheet || !m_opened || m_saving)
        return;
    const auto& tasks = m_store.tasks();
    const auto found = std::find_if(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& task) { return task.id == m_taskID; });
    const std::optional<QString> line = EditedElsewhere::taskLine(*m_opened, found == tasks.cend() ? nullptr : &*found);
    m_sheet->showChangedElsewhere(line.value_or(QString()));
}
