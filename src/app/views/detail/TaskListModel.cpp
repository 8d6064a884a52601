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
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].id == id)
            return int(row);
    return -1;
}

const AmbrelTask& TaskListModel::task(int row) const {
    const TaskQuery::SortKey& key = m_rows.at(row);
    const AmbrelTask& found = findTask(key);
    if (found.id == key.id && shownAt(row) == 0) {
        if (m_shown.empty())
            m_shown.assign(std::size_t(m_rows.size()), 0);
        m_shown[std::size_t(row)] = digest(found);
    }
    return found;
}

const AmbrelTask& TaskListModel::findTask(const TaskQuery::SortKey& key) const {
    const QList<AmbrelTask>& source = *m_source;
    const qsizetype place = key.index;
    if (place < source.size() && source.at(place).id == key.id)
        return source.at(place);
    // The list changed and the model has not been handed it again yet: a
    // task gone or come before this one moved it by a place or two.
    for (qsizetype near = std::max<qsizetype>(0, place - 2); near < std::min(source.size(), place + 3);
         ++near)
        if (source.at(near).id == key.id)
            return source.at(near);
    for (const AmbrelTask& task : source)
        if (task.id == key.id)
            return task;
    static const AmbrelTask gone{Ids::unset};
    return gone;
}

bool TaskListModel::showsSameAs(int before, const TaskQuery::SortKey& after, Shown& shown) const {
    const Shown was = shownAt(before);
    if (was == 0 || (m_edited && !std::binary_search(m_edited->cbegin(), m_edited->cend(), after.index))) {
        shown = was;
        return true;
    }
    shown = digest(m_source->at(after.index));
    return shown == was;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const AmbrelTask& task = this->task(index.row());
    switch (role) {
    case Qt::DisplayRole: return task.title;
    case Qt::AccessibleTextRole:
        return TaskSpokenText::name(task, m_now ? m_now() : QDateTime::currentDateTimeUtc());
    case TaskIDRole: return Ids::text(m_rows.at(index.row()).id);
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

TaskListModel::Shown TaskListModel::digest(const AmbrelTask& task) {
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
    QList<TaskQuery::SortKey> wanted;
    wanted.reserve(tasks.size());
    QSet<QUuid> seen;
    seen.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const AmbrelTask& task = std::as_const(tasks).at(i);
        // A list never shows one task twice; the first place wins.
        if (seen.contains(task.id))
            continue;
        seen.insert(task.id);
        wanted.append(TaskQuery::SortKey{0, task.id, qint32(i), 0, 0});
    }
    m_own = std::move(tasks);
    m_source = &m_own;
    return apply(std::move(wanted));
}

QList<QUuid> TaskListModel::setOrder(const QList<AmbrelTask>& source, QList<TaskQuery::SortKey> order,
                                     std::optional<std::vector<qsizetype>> edited) {
    // The places are of the list the rows read before.
    if (&source == m_source)
        m_edited = std::move(edited);
    m_source = &source;
    m_own.clear();
    QList<QUuid> changed = apply(std::move(order));
    m_edited.reset();
    return changed;
}

// Rows are read through const references throughout: both lists may be
// shared (with the store's order), and a write would copy them.
// A view may read rows while it is told of a change (a screen reader reads
// the row that becomes current), so what the rows showed is kept in step
// with them as it is at each step, not as it was when the change began.
QList<QUuid> TaskListModel::apply(QList<TaskQuery::SortKey> wanted) {
    const QList<TaskQuery::SortKey>& rows = m_rows;
    const QList<TaskQuery::SortKey>& next = wanted;
    const int oldSize = int(rows.size());
    const int newSize = int(next.size());
    const bool anyRead = !m_shown.empty();
    // The rows both lists start and end with.
    int prefix = 0;
    while (prefix < oldSize && prefix < newSize && rows[prefix].id == next[prefix].id)
        ++prefix;
    int suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           rows[oldSize - 1 - suffix].id == next[newSize - 1 - suffix].id)
        ++suffix;
    const int end = oldSize - suffix;

    QList<int> changedRows;
    // Row `before` of the rows shown is row `after` of those wanted.
    const auto compare = [&](int before, int after, Shown& shown) {
        if (!showsSameAs(before, next[after], shown))
            changedRows.append(after);
    };
    const auto compareInPlace = [&](int before, int after) {
        Shown shown = 0;
        compare(before, after, shown);
        if (anyRead)
            m_shown[std::size_t(before)] = shown;
    };
    if (prefix + suffix == oldSize && prefix + suffix == newSize) {
        // The common refresh: the same rows in the same order.
        for (int row = 0; anyRead && row < newSize; ++row)
            compareInPlace(row, row);
        m_rows = std::move(wanted);
    } else if (prefix + suffix == newSize || prefix + suffix == oldSize) {
        // Rows went from one place (a task done, cancelled or deleted), or
        // came in at one place; the rows around them are the same, and none
        // that came in was listed elsewhere, as a task is listed only once.
        for (int row = 0; anyRead && row < prefix; ++row)
            compareInPlace(row, row);
        for (int k = 1; anyRead && k <= suffix; ++k)
            compareInPlace(oldSize - k, newSize - k);
        if (newSize < oldSize) {
            beginRemoveRows({}, prefix, end - 1);
            m_rows = std::move(wanted);
            if (!m_shown.empty())
                m_shown.erase(m_shown.begin() + prefix, m_shown.begin() + end);
            endRemoveRows();
        } else {
            beginInsertRows({}, prefix, newSize - suffix - 1);
            m_rows = std::move(wanted);
            if (!m_shown.empty())
                m_shown.insert(m_shown.begin() + prefix, std::size_t(newSize - oldSize), 0);
            endInsertRows();
        }
    } else if (oldSize == newSize && movedOne(prefix, end, next)) {
        // One row moved and those between shifted by a place: an edit moved
        // its task within the order. A move, found without a lookup per row.
        const bool down = rows[prefix].id == next[end - 1].id;
        for (int row = 0; anyRead && row < prefix; ++row)
            compareInPlace(row, row);
        for (int row = end; anyRead && row < newSize; ++row)
            compareInPlace(row, row);
        std::vector<Shown> moved(anyRead ? std::size_t(end - prefix) : 0);
        for (int row = prefix; anyRead && row < end; ++row) {
            const int before =
                down ? (row == end - 1 ? prefix : row + 1) : (row == prefix ? end - 1 : row - 1);
            compare(before, row, moved[std::size_t(row - prefix)]);
        }
        const int from = down ? prefix : end - 1;
        beginMoveRows({}, from, from, {}, down ? end : prefix);
        m_rows = std::move(wanted);
        if (!m_shown.empty()) {
            const auto first = m_shown.begin() + prefix;
            if (anyRead)
                std::copy(moved.cbegin(), moved.cend(), first);
            else // read only just now, by the old rows
                std::rotate(first, down ? first + 1 : first + (end - prefix - 1), first + (end - prefix));
        }
        endMoveRows();
    } else {
        changedRows = applyAnyChange(next);
        m_rows = std::move(wanted);
    }
    // The same tasks in the same order now; their places may have moved.
    return tellChanged(changedRows);
}

bool TaskListModel::movedOne(int first, int end, const QList<TaskQuery::SortKey>& wanted) const {
    // Rows first..end-1 differ: the old ones are the new ones turned by one.
    const auto same = [&](int oldRow, int newRow) { return m_rows[oldRow].id == wanted[newRow].id; };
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

QList<int> TaskListModel::applyAnyChange(const QList<TaskQuery::SortKey>& wanted) {
    const QList<TaskQuery::SortKey>& rows = m_rows;
    QHash<QUuid, int> incoming;
    incoming.reserve(wanted.size());
    for (qsizetype i = 0; i < wanted.size(); ++i)
        incoming.insert(wanted[i].id, int(i));

    // 1. Rows whose task went, in runs from the bottom.
    for (int row = int(rows.size()) - 1; row >= 0;) {
        if (incoming.contains(rows[row].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !incoming.contains(rows[first - 1].id))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.remove(first, row - first + 1);
        if (!m_shown.empty())
            m_shown.erase(m_shown.begin() + first, m_shown.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    QHash<QUuid, int> current;
    current.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row)
        current.insert(rows[row].id, int(row));

    // 2. Rows that stay but changed their order: one layout change that
    // carries persistent indexes (current row, open editors) along.
    QList<int> stayingFrom;
    stayingFrom.reserve(rows.size());
    for (const TaskQuery::SortKey& row : wanted)
        if (const auto found = current.constFind(row.id); found != current.cend())
            stayingFrom.append(found.value());
    bool reordered = false;
    for (int row = 0; row < stayingFrom.size() && !reordered; ++row)
        reordered = stayingFrom.at(row) != row;
    if (reordered) {
        emit layoutAboutToBeChanged();
        QList<int> placeOf(rows.size());
        for (int to = 0; to < stayingFrom.size(); ++to)
            placeOf[stayingFrom.at(to)] = to;
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before)
            after.append(this->index(placeOf.at(index.row()), index.column()));
        QList<TaskQuery::SortKey> staying;
        staying.reserve(stayingFrom.size());
        std::vector<Shown> stayingShown;
        const bool anyRead = !m_shown.empty();
        stayingShown.reserve(anyRead ? std::size_t(stayingFrom.size()) : 0);
        for (const int from : std::as_const(stayingFrom)) {
            staying.append(rows[from]);
            if (anyRead)
                stayingShown.push_back(m_shown[std::size_t(from)]);
        }
        m_rows = std::move(staying);
        m_shown = std::move(stayingShown);
        changePersistentIndexList(before, after);
        emit layoutChanged();
    }

    // 3. Tasks that stay but changed, found before the new ones come in.
    QSet<QUuid> changedIDs;
    for (int row = 0; !m_shown.empty() && row < rows.size(); ++row) {
        Shown& shown = m_shown[std::size_t(row)];
        if (!showsSameAs(row, wanted[incoming.value(rows[row].id)], shown))
            changedIDs.insert(rows[row].id);
    }

    // 4. New tasks, in runs at their places.
    QSet<QUuid> listed;
    listed.reserve(rows.size());
    for (const TaskQuery::SortKey& row : rows)
        listed.insert(row.id);
    for (qsizetype row = 0; row < wanted.size();) {
        if (listed.contains(wanted[row].id)) {
            ++row;
            continue;
        }
        qsizetype last = row;
        while (last + 1 < wanted.size() && !listed.contains(wanted[last + 1].id))
            ++last;
        beginInsertRows({}, int(row), int(last));
        m_rows.insert(row, last - row + 1, TaskQuery::SortKey{});
        std::copy(wanted.cbegin() + row, wanted.cbegin() + last + 1, m_rows.begin() + row);
        if (!m_shown.empty())
            m_shown.insert(m_shown.begin() + row, std::size_t(last - row + 1), 0);
        endInsertRows();
        row = last + 1;
    }

    // 5. Tasks that stayed but changed.
    QList<int> changedRows;
    for (qsizetype row = 0; row < wanted.size() && changedRows.size() < changedIDs.size(); ++row)
        if (changedIDs.contains(wanted[row].id))
            changedRows.append(int(row));
    return changedRows;
}

QList<QUuid> TaskListModel::tellChanged(const QList<int>& rows) {
    QList<QUuid> changed;
    changed.reserve(rows.size());
    for (const int row : rows) {
        changed.append(std::as_const(m_rows)[row].id);
        emit dataChanged(index(row), index(row));
    }
    return changed;
}
