#include "views/detail/TaskListModel.h"

#include "support/Ids.h"
#include "views/components/ComponentPresenters.h"

#include <QSet>
#include <algorithm>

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

QList<QUuid> TaskListModel::setTasks(QList<AmbrelTask> tasks) {
    // The list usually comes straight from the store and is adopted whole
    // (it is shared, not copied); only tasks new to the list are copied in.
    const bool sameRows = tasks.size() == m_tasks.size() &&
                          std::equal(tasks.cbegin(), tasks.cend(), m_tasks.cbegin(),
                                     [](const AmbrelTask& a, const AmbrelTask& b) { return a.id == b.id; });
    if (sameRows) {
        // The common refresh: the same rows in the same order.
        QList<int> changedRows;
        for (int row = 0; row < tasks.size(); ++row)
            if (!(m_tasks.at(row) == tasks.at(row)))
                changedRows.append(row);
        m_tasks = std::move(tasks);
        return tellChanged(changedRows);
    }

    QHash<QUuid, int> incoming;
    incoming.reserve(tasks.size());
    bool repeated = false;
    for (int i = 0; i < tasks.size() && !repeated; ++i) {
        const qsizetype before = incoming.size();
        incoming.insert(tasks.at(i).id, i);
        repeated = incoming.size() == before;
    }
    if (repeated) {
        // A list never shows one task twice; the first place wins.
        QList<AmbrelTask> unique;
        incoming.clear();
        for (const AmbrelTask& task : std::as_const(tasks)) {
            if (incoming.contains(task.id))
                continue;
            incoming.insert(task.id, int(unique.size()));
            unique.append(task);
        }
        tasks = std::move(unique);
    }
    const QList<AmbrelTask>& wanted = tasks;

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
    QList<int> stayingFrom;
    stayingFrom.reserve(m_tasks.size());
    for (const AmbrelTask& task : wanted)
        if (const auto found = m_rows.constFind(task.id); found != m_rows.cend())
            stayingFrom.append(found.value());
    bool reordered = false;
    for (int row = 0; row < stayingFrom.size() && !reordered; ++row)
        reordered = stayingFrom.at(row) != row;
    if (reordered) {
        emit layoutAboutToBeChanged();
        QList<int> placeOf(m_tasks.size());
        for (int to = 0; to < stayingFrom.size(); ++to)
            placeOf[stayingFrom.at(to)] = to;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(this->index(placeOf.at(index.row()), index.column()));
        QList<AmbrelTask> staying;
        staying.reserve(stayingFrom.size());
        for (const int from : std::as_const(stayingFrom))
            staying.append(std::move(m_tasks[from]));
        m_tasks = std::move(staying);
        changePersistentIndexList(before, after);
        reindex();
        emit layoutChanged();
    }

    // 3. Tasks that stay but changed, found before the new ones come in.
    QSet<QUuid> changedIDs;
    for (const AmbrelTask& task : std::as_const(m_tasks))
        if (!(task == wanted.at(incoming.value(task.id))))
            changedIDs.insert(task.id);

    // 4. New tasks, in runs at their places. The last run can take the
    // incoming list over whole (it is shared, not copied): the rows then hold
    // the same tasks in the same order, so no task is copied or moved for it.
    QList<std::pair<int, int>> runs;
    for (int row = 0; row < wanted.size();) {
        if (m_rows.contains(wanted.at(row).id)) {
            ++row;
            continue;
        }
        int last = row;
        while (last + 1 < wanted.size() && !m_rows.contains(wanted.at(last + 1).id))
            ++last;
        runs.append({row, last});
        row = last + 1;
    }
    if (runs.size() > 1)
        m_tasks.reserve(wanted.size());
    for (int run = 0; run < runs.size(); ++run) {
        const auto [first, last] = runs.at(run);
        beginInsertRows({}, first, last);
        // Only when no other row changes: its data must not change unannounced.
        if (run + 1 == runs.size() && changedIDs.isEmpty()) {
            m_tasks = tasks;
        } else {
            for (int i = first; i <= last; ++i)
                m_tasks.insert(i, wanted.at(i));
        }
        endInsertRows();
    }
    m_tasks = std::move(tasks);
    reindex();

    // 5. Tasks that stayed but changed.
    QList<int> changedRows;
    for (int row = 0; row < m_tasks.size() && changedRows.size() < changedIDs.size(); ++row)
        if (changedIDs.contains(m_tasks.at(row).id))
            changedRows.append(row);
    return tellChanged(changedRows);
}

QList<QUuid> TaskListModel::tellChanged(const QList<int>& rows) {
    QList<QUuid> changed;
    changed.reserve(rows.size());
    for (const int row : rows) {
        changed.append(m_tasks.at(row).id);
        emit dataChanged(index(row), index(row));
    }
    return changed;
}
