#pragma once

#include "domain/AmbrelTask.h"
#include "language/TaskQuery.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <functional>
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
    // Rows for the tasks at the places `order` gives in `source`, read from it in place:
    // `source` must live as long as the model and be handed in again after
    // each change to it. Returns the tasks that stayed but changed.
    QList<QUuid> setOrder(const QList<AmbrelTask>& source, std::span<const TaskQuery::SortKey> order);
    // The clock the rows' spoken day and time are read against.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    const AmbrelTask& task(int row) const;
    // -1 when the task is not listed.
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

public:
    // The row's task identifier, without reading its task.
    const QUuid& idAt(int row) const { return m_rows.at(std::size_t(row)).id; }

private:
    // Where a row's task is in the source, and what the row showed of it: a
    // digest of its version, its scalars and which texts it shows (0 until
    // read; a row is kept small, as a long list has one per task).
    // A text is known by its buffer, not read: the store leaves a task it
    // did not change as it was, texts included, and a changed text is a new
    // buffer made while the old one is still held. Both are taken when the
    // row's task is first read (painted, measured, spoken): a row nobody
    // read has shown nothing that could be out of date, so a long list is
    // built from its order alone, without reading its tasks.
    struct Row {
        QUuid id;
        qsizetype place = 0;
        mutable std::size_t shown = 0;

        bool read() const { return shown != 0; }
        void take(const AmbrelTask& task) const { shown = digest(task); }
    };
    // Never 0.
    static std::size_t digest(const AmbrelTask& task);
    const AmbrelTask& findTask(const Row& row) const;
    // `after` is a row of the list being applied: its task is in the source.
    bool showsSameAs(const Row& before, const Row& after) const;

    QList<QUuid> apply(std::vector<Row> wanted);
    // Whether the differing rows first..end-1 are one row moved from one
    // end of them to the other.
    bool movedOne(int first, int end, const std::vector<Row>& wanted) const;
    // The general case: any removals, moves and insertions together.
    QList<int> applyAnyChange(std::vector<Row>& wanted);
    // Tells the views which rows changed; returns their tasks.
    QList<QUuid> tellChanged(const QList<int>& rows);

    QList<AmbrelTask> m_own;
    const QList<AmbrelTask>* m_source = &m_own;
    std::vector<Row> m_rows;
    std::function<QDateTime()> m_now;
};
