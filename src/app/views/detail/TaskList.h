#pragma once

#include "domain/AmbrelTask.h"
#include "language/TaskQuery.h"
#include "models/AmbrelSection.h"
#include "views/detail/TaskRowDelegate.h"

#include <QListView>
#include <QPointer>
#include <optional>
#include <vector>

class AmbrelStore;
class EmptyStateView;
class QMenu;
#include <QMessageBox>
class QStackedLayout;
class QVariantAnimation;
class TaskEditButton;
class TaskListModel;
class TaskListView;

// The list of the seven task sections. One instance serves them all, so a
// pending deletion and its dialog outlive a switch of section. Rows are
// painted by a delegate over a keyed model (TaskListView places and measures
// them): no widget per task. Every action is one store command; the store's
// reload brings the change back.
class TaskList final : public QWidget {
    Q_OBJECT
public:
    explicit TaskList(AmbrelStore& store, QWidget* parent = nullptr);

    // Takes the section's tasks as the store gives them; keeps scroll
    // position, current row and any open dialog.
    void setTasks(const QList<AmbrelTask>& tasks, AmbrelSection section);
    // The same from the store's own list, read in place: the tasks at
    // the places `order` gives in `source`, which is handed in again after
    // each change.
    void setOrder(const QList<AmbrelTask>& source, QList<TaskQuery::SortKey> order, AmbrelSection section);
    AmbrelSection section() const { return m_section; }
    bool showsEmptyState() const;

    QListView* listView() const;
    // Makes the task's row current, scrolls to it and focuses the list; false
    // when the list does not hold it.
    bool focusTask(const QUuid& taskID);
    TaskListModel* model() const { return m_model; }
    TaskRowDelegate* delegate() const { return m_delegate; }
    EmptyStateView* emptyState() const { return m_empty; }
    // The row's rectangle in the list's viewport.
    QRect rowRect(int row) const;

    // The row's context menu, built but not shown; the caller owns it.
    QMenu* contextMenu(int row);
    // The delete confirmation for this task (what the menu's delete item does).
    void requestDeletion(const AmbrelTask& task);
    // Opens the task form for the row (what the row's pencil does).
    void editRow(int row);
    // The control behind the open task form, or null.
    TaskEditButton* taskEditor() const;
    const std::optional<AmbrelTask>& pendingDeletion() const { return m_pendingDeletion; }
    QMessageBox* deleteDialog() const { return m_deleteDialog; }

    // Starts from the desktop's setting.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool isAnimating() const;

private:
    void enterSection(AmbrelSection section);
    void showRows(const QList<QUuid>& changed);
    // What a press on a part of a row does.
    void pressRow(int row, TaskRowDelegate::Part part);
    void runLifecycle(int row);
    void selectRow(int row);
    // What Return, Enter and Space on a row do: the todo shown, as its title
    // shows it, and its form opened (a deleted todo's menu).
    void openRow(int row);
    void showContextMenu(int row, const QPoint& globalPosition);
    void clearPendingDeletion();
    void updateEditButtonContext();

    QPointer<AmbrelStore> m_store;
    // The store's count of task edits at the last order taken from it.
    std::optional<quint64> m_taskEditsSeen;
    AmbrelSection m_section = AmbrelSection::today;
    QStackedLayout* m_stack;
    EmptyStateView* m_empty;
    TaskListView* m_view;
    TaskListModel* m_model;
    TaskRowDelegate* m_delegate;
    std::optional<AmbrelTask> m_pendingDeletion;
    QPointer<QMessageBox> m_deleteDialog;
    bool m_reduceMotion;
    QPointer<QVariantAnimation> m_fade;
    QPointer<TaskEditButton> m_editor;
};
