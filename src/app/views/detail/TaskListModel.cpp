#include "views/detail/TaskListModel.h"

#include "support/Ids.h"
#include "views/components/ComponentPresenters.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

int TaskListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int TaskListModel::rowOf(const QUuid& id) const {
    // Asked for now and then (a press, a focus): a scan costs less than
    // keeping an index up to date on every change.
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].id == id)
            return int(row);
    return -1;
}

const AmbrelTask& TaskListModel::task(int row) const {
    const Row& r = m_rows.at(std::size_t(row));
    const AmbrelTask& found = findTask(r);
    if (!r.read() && found.id == r.id)
        r.take(found);
    return found;
}

const AmbrelTask& TaskListModel::findTask(const Row& r) const {
    const QList<AmbrelTask>& source = *m_source;
    if (r.place < source.size() && source.at(r.place).id == r.id)
        return source.at(r.place);
    // The list changed and the model has not been handed it again yet: a
    // task gone or come before this one moved it by a place or two.
    for (qsizetype near = std::max<qsizetype>(0, r.place - 2); near < std::min(source.size(), r.place + 3); ++near)
        if (source.at(near).id == r.id)
            return source.at(near);
    for (const AmbrelTask& task : source)
        if (task.id == r.id)
            return task;
    static const AmbrelTask gone{Ids::unset};
    return gone;
}

bool TaskListModel::showsSameAs(const Row& before, const Row& after) const {
    if (!before.read())
        return true;
    if (!after.read())
        after.take(m_source->at(after.place));
    return before.shown == after.shown;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AmbrelTask& task = this->task(index.row());
    switch (role) {
    case Qt::DisplayRole: return task.title;
    case Qt::AccessibleTextRole:
        return TaskSpokenText::name(task, m_now ? m_now() : QDateTime::currentDateTimeUtc());
    case TaskIDRole: return Ids::text(m_rows.at(std::size_t(index.row())).id);
    default: return {};
    }
}

namespace {

qint64 msecs(const std::optional<QDateTime>& instant) {
    return instant && instant->isValid() ? instant->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

} // namespace

namespace {

// A text by its buffer and length; an absent one apart from an empty one.
std::size_t identity(const QString* text, std::size_t seed) {
    return text ? qHashMulti(seed, quintptr(text->constData()), text->size()) : qHash(-1, seed);
}

std::size_t identity(const std::optional<QString>& text, std::size_t seed) {
    return identity(text ? &*text : nullptr, seed);
}

} // namespace

std::size_t TaskListModel::digest(const AmbrelTask& task) {
    std::size_t shown =
        qHashMulti(0, task.version, int(task.domain), int(task.status), int(task.priority),
                   msecs(task.updatedAt), int(task.schedule.precision), int(task.schedule.relation),
                   msecs(task.schedule.dueAt), msecs(task.schedule.dueOn), msecs(task.schedule.remindAt));
    shown = identity(&task.title, shown);
    for (const std::optional<QString>* field :
         {&task.note, &task.schedule.timeLabel, &task.recurrenceRule, &task.recurrenceTime})
        shown = identity(*field, shown);
    return shown != 0 ? shown : 1;
}

QList<QUuid> TaskListModel::setTasks(QList<AmbrelTask> tasks) {
    std::vector<Row> wanted;
    wanted.reserve(std::size_t(tasks.size()));
    QSet<QUuid> seen;
    seen.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const AmbrelTask& task = std::as_const(tasks).at(i);
        // A list never shows one task twice; the first place wins.
        if (seen.contains(task.id))
            continue;
        seen.insert(task.id);
        wanted.push_back(Row{task.id, i});
    }
    m_own = std::move(tasks);
    m_source = &m_own;
    return apply(std::move(wanted));
}

QList<QUuid> TaskListModel::setOrder(const QList<AmbrelTask>& source,
                                     std::span<const TaskQuery::SortKey> order) {
    std::vector<Row> wanted;
    wanted.reserve(order.size());
    for (const TaskQuery::SortKey& key : order)
        wanted.push_back(Row{key.id, key.index});
    m_source = &source;
    m_own.clear();
    return apply(std::move(wanted));
}

QList<QUuid> TaskListModel::apply(std::vector<Row> wanted) {
    const std::size_t oldSize = m_rows.size();
    const std::size_t newSize = wanted.size();
    // The rows both lists start and end with.
    std::size_t prefix = 0;
    while (prefix < oldSize && prefix < newSize && m_rows[prefix].id == wanted[prefix].id)
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           m_rows[oldSize - 1 - suffix].id == wanted[newSize - 1 - suffix].id)
        ++suffix;

    QList<int> changedRows;
    if (prefix + suffix == oldSize && prefix + suffix == newSize) {
        // The common refresh: the same rows in the same order.
        for (std::size_t row = 0; row < newSize; ++row)
            if (!showsSameAs(m_rows[row], wanted[row]))
                changedRows.append(int(row));
        m_rows = std::move(wanted);
    } else if (prefix + suffix == newSize || prefix + suffix == oldSize) {
        // Rows went from one place (a task done, cancelled or deleted), or
        // came in at one place; the rows around them are the same, and none
        // that came in was listed elsewhere, as a task is listed only once.
        for (std::size_t row = 0; row < prefix; ++row)
            if (!showsSameAs(m_rows[row], wanted[row]))
                changedRows.append(int(row));
        for (std::size_t k = 1; k <= suffix; ++k)
            if (!showsSameAs(m_rows[oldSize - k], wanted[newSize - k]))
                changedRows.append(int(newSize - k));
        if (newSize < oldSize) {
            beginRemoveRows({}, int(prefix), int(oldSize - suffix - 1));
            m_rows = std::move(wanted);
            endRemoveRows();
        } else {
            beginInsertRows({}, int(prefix), int(newSize - suffix - 1));
            m_rows = std::move(wanted);
            endInsertRows();
        }
    } else if (const int end = int(oldSize - suffix);
               oldSize == newSize && movedOne(int(prefix), end, wanted)) {
        // One row moved and those between shifted by a place: an edit moved
        // its task within the order. A move, found without a lookup per row.
        const bool down = m_rows[prefix].id == wanted[std::size_t(end) - 1].id;
        const auto before = [&](int row) {
            if (row < int(prefix) || row >= end)
                return row;
            if (down)
                return row == end - 1 ? int(prefix) : row + 1;
            return row == int(prefix) ? end - 1 : row - 1;
        };
        for (int row = 0; row < int(newSize); ++row)
            if (!showsSameAs(m_rows[std::size_t(before(row))], wanted[std::size_t(row)]))
                changedRows.append(row);
        const int from = down ? int(prefix) : end - 1;
        beginMoveRows({}, from, from, {}, down ? end : int(prefix));
        m_rows = std::move(wanted);
        endMoveRows();
    } else {
        changedRows = applyAnyChange(wanted);
        m_rows = std::move(wanted);
    }
    // The same tasks in the same order now; their places may have moved.
    return tellChanged(changedRows);
}

bool TaskListModel::movedOne(int first, int end, const std::vector<Row>& wanted) const {
    // Rows first..end-1 differ: the old ones are the new ones turned by one.
    const auto same = [&](int oldRow, int newRow) {
        return m_rows[std::size_t(oldRow)].id == wanted[std::size_t(newRow)].id;
    };
    const auto shifted = [&](int from, int to, int by) {
        for (int row = from; row < to; ++row)
            if (!same(row, row + by))
                return false;
        return true;
    };
    if (end - first < 2)
        return false;
    if (same(first, end - 1) && shifted(first + 1, end, -1))
        return true;
    return same(end - 1, first) && shifted(first, end - 1, 1);
}

QList<int> TaskListModel::applyAnyChange(std::vector<Row>& wanted) {
    QHash<QUuid, int> incoming;
    incoming.reserve(qsizetype(wanted.size()));
    for (std::size_t i = 0; i < wanted.size(); ++i)
        incoming.insert(wanted[i].id, int(i));

    // 1. Rows whose task went, in runs from the bottom.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (incoming.contains(m_rows[std::size_t(row)].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !incoming.contains(m_rows[std::size_t(first - 1)].id))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    QHash<QUuid, int> current;
    current.reserve(qsizetype(m_rows.size()));
    for (std::size_t row = 0; row < m_rows.size(); ++row)
        current.insert(m_rows[row].id, int(row));

    // 2. Rows that stay but changed their order: one layout change that
    // carries persistent indexes (current row, open editors) along.
    QList<int> stayingFrom;
    stayingFrom.reserve(qsizetype(m_rows.size()));
    for (const Row& row : wanted)
        if (const auto found = current.constFind(row.id); found != current.cend())
            stayingFrom.append(found.value());
    bool reordered = false;
    for (int row = 0; row < stayingFrom.size() && !reordered; ++row)
        reordered = stayingFrom.at(row) != row;
    if (reordered) {
        emit layoutAboutToBeChanged();
        QList<int> placeOf(qsizetype(m_rows.size()));
        for (int to = 0; to < stayingFrom.size(); ++to)
            placeOf[stayingFrom.at(to)] = to;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(this->index(placeOf.at(index.row()), index.column()));
        std::vector<Row> staying;
        staying.reserve(std::size_t(stayingFrom.size()));
        for (const int from : std::as_const(stayingFrom))
            staying.push_back(std::move(m_rows[std::size_t(from)]));
        m_rows = std::move(staying);
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

    // 3. Tasks that stay but changed, found before the new ones come in.
    QSet<QUuid> changedIDs;
    for (const Row& row : m_rows)
        if (!showsSameAs(row, wanted[std::size_t(incoming.value(row.id))]))
            changedIDs.insert(row.id);

    // 4. New tasks, in runs at their places.
    QSet<QUuid> listed;
    listed.reserve(qsizetype(m_rows.size()));
    for (const Row& row : m_rows)
        listed.insert(row.id);
    for (std::size_t row = 0; row < wanted.size();) {
        if (listed.contains(wanted[row].id)) {
            ++row;
            continue;
        }
        std::size_t last = row;
        while (last + 1 < wanted.size() && !listed.contains(wanted[last + 1].id))
            ++last;
        beginInsertRows({}, int(row), int(last));
        m_rows.insert(m_rows.begin() + std::ptrdiff_t(row), wanted.begin() + std::ptrdiff_t(row),
                      wanted.begin() + std::ptrdiff_t(last + 1));
        endInsertRows();
        row = last + 1;
    }

    // 5. Tasks that stayed but changed.
    QList<int> changedRows;
    for (std::size_t row = 0; row < wanted.size() && changedRows.size() < changedIDs.size(); ++row)
        if (changedIDs.contains(wanted[row].id))
            changedRows.append(int(row));
    return changedRows;
}

QList<QUuid> TaskListModel::tellChanged(const QList<int>& rows) {
    QList<QUuid> changed;
    changed.reserve(rows.size());
    for (const int row : rows) {
        changed.append(m_rows[std::size_t(row)].id);
        emit dataChanged(index(row), index(row));
    }
    return changed;
}
