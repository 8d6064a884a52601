#pragma once

#include "domain/AmbrelTask.h"
#include "language/TaskQuery.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

// The tasks of the shown section, one row each, keyed by task identifier.
// A change removes, inserts, moves and changes only what differs, so the
// view keeps its scroll position, current row and open editors.
//
// Rows read their tasks in place from a list: the store's own (setOrder(),
// no task copied) or a copy the model keeps (setTasks()). Each row keeps
// what it shows of its task, so that a change tells exactly the rows that
// changed without a copy of every task.
class TaskListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TaskIDRole = Qt::UserRole + 1 };

    explicit TaskListModel(QObject* parent = nullptr);

    // Rows for these tasks, in this order (a repeated task keeps its first
    // place). Returns the tasks that stayed in the list but changed.
    QList<QUuid> setTasks(QList<AmbrelTask> tasks);
    // Rows for the tasks at the places `order` gives in `source` (each
    // key's `index`), read from it in place: `source` must live as long as
    // the model and be handed in again after each change to it. The order
    // is kept as it is shared, not copied. Returns the tasks that stayed but
    // changed. `edited`, when known, holds (sorted) every place in `source`
    // whose task may have changed since the last order on it: the rows of
    // other places are not read to find what changed.
    QList<QUuid> setOrder(const QList<AmbrelTask>& source, QList<TaskQuery::SortKey> order,
                          std::optional<std::vector<qsizetype>> edited = std::nullopt);
    // The clock the rows' spoken day and time are read against.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    const AmbrelTask& task(int row) const;
    // -1 when the task is not listed.
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row's task identifier, without reading its task.
    const QUuid& idAt(int row) const { return m_rows.at(row).id; }

private:
    // What a row showed of its task: a digest of its version, its scalars
    // and which texts it shows; 0 until read.
    // A text is known by its buffer, not read: the store leaves a task it
    // did not change as it was, texts included, and a changed text is a new
    // buffer made while the old one is still held. Both are taken when the
    // row's task is first read (painted, measured, spoken): a row nobody
    // read has shown nothing that could be out of date, so a long list is
    // built from its order alone, without reading its tasks.
    using Shown = std::size_t;
    // Never 0.
    static Shown digest(const AmbrelTask& task);
    const AmbrelTask& findTask(const TaskQuery::SortKey& row) const;
    Shown shownAt(int row) const { return row < int(m_shown.size()) ? m_shown[std::size_t(row)] : 0; }
    // Whether the row `before` (of the rows shown) shows the same as the
    // key `after` (of the list being applied, its task in the source);
    // notes what it will show in `shown`.
    bool showsSameAs(int before, const TaskQuery::SortKey& after, Shown& shown) const;

    QList<QUuid> apply(QList<TaskQuery::SortKey> wanted);
    // Whether the differing rows first..end-1 are one row moved from one
    // end of them to the other.
    bool movedOne(int first, int end, const QList<TaskQuery::SortKey>& wanted) const;
    // The general case: any removals, moves and insertions together.
    QList<int> applyAnyChange(const QList<TaskQuery::SortKey>& wanted);
    // Tells the views which rows changed; returns their tasks.
    QList<QUuid> tellChanged(const QList<int>& rows);

    QList<AmbrelTask> m_own;
    const QList<AmbrelTask>* m_source = &m_own;
    // While a change is applied: the places whose task may have changed
    // (none known: any).
    std::optional<std::vector<qsizetype>> m_edited;
    // The rows: each task's identifier and its place in the source. A long
    // list's is the store's order itself, shared.
    QList<TaskQuery::SortKey> m_rows;
    // What each row showed, by row; empty while no row was read. Kept
    // apart from the rows, which are shared and not written.
    mutable std::vector<Shown> m_shown;
    std::function<QDateTime()> m_now;
};
