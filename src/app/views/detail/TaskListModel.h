#pragma once

#include "domain/AmbrelTask.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <functional>

// The tasks of the shown section, one row each, keyed by task identifier.
// setTasks() removes, inserts, moves and changes only what differs, so the
// view keeps its scroll position, current row and open editors.
class TaskListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TaskIDRole = Qt::UserRole + 1 };

    explicit TaskListModel(QObject* parent = nullptr);

    // Returns the tasks that stayed in the list but changed.
    QList<QUuid> setTasks(QList<AmbrelTask> tasks);
    // The clock the rows' spoken day and time are read against.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    const QList<AmbrelTask>& tasks() const { return m_tasks; }
    const AmbrelTask& task(int row) const { return m_tasks.at(row); }
    // -1 when the task is not listed.
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    void reindex();
    // Tells the views which rows changed; returns their tasks.
    QList<QUuid> tellChanged(const QList<int>& rows);

    QList<AmbrelTask> m_tasks;
    QHash<QUuid, int> m_rows;
    std::function<QDateTime()> m_now;
};
