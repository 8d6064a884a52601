#include "views/detail/TaskListModel.h"

#include "support/Ids.h"
#include "views/components/ComponentPresenters.h"

#include <QSet>

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

int TaskListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_tasks.size()); }

int TaskListModel::rowOf(const QUuid& id) const { return m_rows.value(id, -1); }

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    const AmbrelTask& task = m_tasks.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return task.title;
    case Qt::AccessibleTextRole:
        return TaskSpokenText::name(task, m_now ? m_now() : QDateTime::currentDateTimeUtc());
    case TaskIDRole: return Ids::text(task.id);
    default: return {};
    }
}

void TaskListModel::reindex() {
    m_rows.clear();
    m_rows.reserve(m_tasks.size());
    for (int row = 0; row < m_tasks.size(); ++row)
        m_rows.insert(m_tasks.at(row).id, row);
}

void TaskListModel::setTasks(const QList<AmbrelTask>& tasks) {
    QHash<QUuid, int> incoming;
    incoming.reserve(tasks.size());
    QList<AmbrelTask> wanted;
    wanted.reserve(tasks.size());
    for (const AmbrelTask& task : tasks) {
        // A list never shows one task twice; the first place wins.
        if (incoming.contains(task.id))
            continue;
        incoming.insert(task.id, int(wanted.size()));
        wanted.append(task);
    }

    // 1. Rows whose task went, in runs from the bottom.
    for (int row = int(m_tasks.size()) - 1; row >= 0;) {
        if (incoming.contains(m_tasks.at(row).id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !incoming.contains(m_tasks.at(first - 1).id))
            --first;
        beginRemoveRows({}, first, row);
        m_tasks.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    reindex();

    // 2. Rows that stay but changed their order: one layout change that
    // carries persistent indexes (current row, open editors) along.
    QList<AmbrelTask> staying;
    for (const AmbrelTask& task : wanted)
        if (m_rows.contains(task.id))
            staying.append(m_tasks.at(m_rows.value(task.id)));
    bool reordered = false;
    for (int row = 0; row < staying.size() && !reordered; ++row)
        reordered = staying.at(row).id != m_tasks.at(row).id;
    if (reordered) {
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        for (const QModelIndex& index : before) {
            const QUuid id = m_tasks.at(index.row()).id;
            int to = 0;
            while (staying.at(to).id != id)
                ++to;
            after.append(this->index(to, index.column()));
        }
        m_tasks = staying;
        changePersistentIndexList(before, after);
        reindex();
        emit layoutChanged();
    }

    // 3. New tasks, in runs at their places.
    for (int row = 0; row < wanted.size();) {
        if (m_rows.contains(wanted.at(row).id)) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < wanted.size() && !m_rows.contains(wanted.at(last + 1).id))
            ++last;
        beginInsertRows({}, row, last);
        for (int i = row; i <= last; ++i) {
            m_tasks.insert(i, wanted.at(i));
            m_rows.insert(wanted.at(i).id, -1);
        }
        endInsertRows();
        row = last + 1;
    }
    reindex();

    // 4. Tasks that stay in place but changed.
    for (int row = 0; row < wanted.size(); ++row) {
        if (m_tasks.at(row) == wanted.at(row))
            continue;
        m_tasks[row] = wanted.at(row);
        emit dataChanged(index(row), index(row));
    }
}
