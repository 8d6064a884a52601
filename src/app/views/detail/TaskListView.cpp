#include "views/detail/TaskListView.h"

#include "support/AccessibleRole.h"
#include "support/KeyboardAccess.h"
#include "support/PlainText.h"
#include "views/detail/TaskListModel.h"

#include <QAccessible>
#include <algorithm>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolTip>
#include <utility>

namespace {

// Rows measured per turn of the event loop out of view: a turn stays
// short, so input is not held up while a long list is measured.
constexpr int unknownRowsPerSlice = 50;

} // namespace

TaskListView::TaskListView(TaskListModel& rows, TaskRowDelegate& delegate, QWidget* parent)
    : QListView(parent), m_rows(rows), m_delegate(delegate) {
    setMouseTracking(true);
    m_measureTimer = new QTimer(this);
    m_measureTimer->setInterval(0);
    connect(m_measureTimer, &QTimer::timeout, this, &TaskListView::measureSlice);
    followRows();
    setModel(&rows);
    setItemDelegate(&delegate);
}

void TaskListView::followRows() {
    connect(&m_rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_places.insert(first, last - first + 1); });
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { m_places.remove(first, last - first + 1); });
    connect(&m_rows, &QAbstractItemModel::modelReset, this, [this] { m_places.reset(m_rows.rowCount()); });
    // A ticked, deleted or moved-out row hands the focus on as an editor's
    // close does: to the row that took its place, the one above only at the end.
    connect(&m_rows, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                const int current = currentIndex().row();
                if (currentIndex().isValid() && current >= first && current <= last)
                    m_currentGoingAt = first;
            });
    connect(&m_rows, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (m_currentGoingAt < 0)
            return;
        // Told by the owner once the removal is over (see TaskList), so
        // currentChanged stays quiet until then.
        if (selectionModel() && m_rows.rowCount() > 0)
            selectionModel()->setCurrentIndex(m_rows.index(std::min(m_currentGoingAt, m_rows.rowCount() - 1), 0),
                                              QItemSelectionModel::NoUpdate);
        m_currentGoingAt = -1;
    });
    connect(&m_rows, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                m_places.move(first, last, to);
            });
    // Rows put in another order: each takes the height it is known by.
    connect(&m_rows, &QAbstractItemModel::layoutChanged, this, [this] {
        m_places.reset(m_rows.rowCount());
        learnKnownHeights();
    });
}

void TaskListView::showRows(const QList<QUuid>& changed) {
    for (const QUuid& id : changed) {
        m_delegate.forget(id);
        const int row = m_rows.rowOf(id);
        if (row >= 0 && row < m_places.size())
            m_places.forget(row);
    }
    scheduleDelayedItemsLayout();
    measureInSlices();
}

void TaskListView::relayout() {
    forgetHeights();
    scheduleDelayedItemsLayout();
    measureInSlices();
}

void TaskListView::measureInSlices() {
    // Heights measured before and not laid out yet still call for the
    // layout at the end.
    m_measuredUpTo = 0;
    m_measureTimer->stop();
    m_measureWanted = true;
    viewport()->update();
}

void TaskListView::measureAfterPaint() {
    if (std::exchange(m_measureWanted, false))
        m_measureTimer->start();
}

void TaskListView::measureSlice() {
    // A hidden list waits: it may come back at another width.
    if (!isVisible()) {
        m_measureTimer->stop();
        return;
    }
    const int rows = m_rows.rowCount();
    int measured = 0;
    for (; m_measuredUpTo < rows && measured < unknownRowsPerSlice; ++m_measuredUpTo) {
        if (!m_places.known(m_measuredUpTo) && !m_delegate.knowsHeight(m_rows.idAt(m_measuredUpTo))) {
            m_delegate.height(m_rows.task(m_measuredUpTo));
            ++measured;
        }
    }
    if (m_measuredUpTo < rows)
        return;
    m_measureTimer->stop();
    // Every row has its height now: one layout with them all.
    relayoutKeepingPlace();
}

void TaskListView::relayoutKeepingPlace() {
    QScrollBar* bar = verticalScrollBar();
    const int topRow = bar->value() > 0 ? m_places.rowAt(bar->value()) : -1;
    const int shown = topRow >= 0 ? m_places.top(topRow) - bar->value() : 0;
    if (!learnKnownHeights())
        return;
    updateGeometries();
    if (topRow >= 0) {
        // The content under the bar moved with it: nothing to scroll.
        const QSignalBlocker still(bar);
        bar->setValue(m_places.top(topRow) - shown);
    }
    viewport()->update();
}

void TaskListView::doItemsLayout() {
    if (m_places.size() != m_rows.rowCount())
        m_places.reset(m_rows.rowCount());
    m_places.setMinimum(m_delegate.minimumHeight());
    // Rows in view are painted at their measured height.
    measureRowsInView();
    QAbstractItemView::doItemsLayout();
}

QRect TaskListView::visualRect(const QModelIndex& index) const {
    laidOut();
    if (!index.isValid() || index.model() != model() || index.row() >= m_places.size())
        return {};
    return {0, m_places.top(index.row()) - verticalOffset(), rowWidth(), m_places.height(index.row())};
}

QModelIndex TaskListView::indexAt(const QPoint& point) const {
    laidOut();
    if (point.x() < 0 || point.x() >= rowWidth())
        return {};
    const int row = m_places.rowAt(point.y() + verticalOffset());
    return row < 0 ? QModelIndex() : m_rows.index(row, 0);
}

void TaskListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model())
        return;
    executeDelayedItemsLayout();
    const int row = index.row();
    if (row >= m_places.size())
        return;
    // The row and those that may come into view above it at their own
    // heights, so that all of it stays in view once they are painted.
    const int page = viewport()->height();
    bool moved = false;
    for (int above = row, covered = 0; above >= 0 && covered < page; --above) {
        moved = m_places.set(above, m_delegate.height(m_rows.task(above))) || moved;
        covered += m_places.height(above);
    }
    if (moved)
        updateGeometries();
    const int top = m_places.top(row);
    const int height = m_places.height(row);
    QScrollBar* bar = verticalScrollBar();
    int value = bar->value();
    switch (hint) {
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + height > value + page)
            value = qMin(top, top + height - page);
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + height - page;
        break;
    case PositionAtCenter:
        value = top - (page - height) / 2;
        break;
    }
    bar->setValue(value);
}

int TaskListView::verticalOffset() const { return verticalScrollBar()->value(); }

QModelIndex TaskListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    laidOut();
    const int rows = m_rows.rowCount();
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_rows.index(0, 0);
    int row = current.row();
    const int page = viewport()->height();
    switch (action) {
    case MoveUp:
    case MovePrevious:
        row = qMax(0, row - 1);
        break;
    case MoveDown:
    case MoveNext:
        row = qMin(rows - 1, row + 1);
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = rows - 1;
        break;
    case MovePageUp:
        row = qMax(0, m_places.rowAt(qMax(0, m_places.top(row) - page)));
        break;
    case MovePageDown:
        row = m_places.rowAt(qMin(m_places.total() - 1, m_places.top(row) + page));
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return m_rows.index(row, 0);
}

void TaskListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    laidOut();
    QItemSelection selection;
    const QRect area = rect.normalized();
    const int rows = m_places.size();
    if (rows > 0 && area.right() >= 0 && area.left() < rowWidth()) {
        const int top = area.top() + verticalOffset();
        const int bottom = area.bottom() + verticalOffset();
        const int first = top < 0 ? 0 : m_places.rowAt(top);
        const int last = bottom >= m_places.total() ? rows - 1 : m_places.rowAt(bottom);
        if (first >= 0 && last >= first)
            selection.select(m_rows.index(first, 0), m_rows.index(last, 0));
    }
    selectionModel()->select(selection, command);
}

QRegion TaskListView::visualRegionForSelection(const QItemSelection& selection) const {
    laidOut();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex() || range.bottom() >= m_places.size())
            continue;
        const int top = m_places.top(range.top());
        const int bottom = m_places.top(range.bottom()) + m_places.height(range.bottom());
        region += QRect(0, top - verticalOffset(), rowWidth(), bottom - top) & viewport()->rect();
    }
    return region;
}

void TaskListView::updateGeometries() {
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qMax(0, m_places.total() - viewport()->height()));
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

QSize TaskListView::viewportSizeHint() const { return {rowWidth(), m_places.total()}; }

void TaskListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QListView names the new row to a screen reader by its place in its own
    // layout, which this view does not run: it names none, and the list
    // itself is heard as focused again. The row's number is its place here.
    if (QAccessible::isActive() && current.isValid() && hasFocus() && m_currentGoingAt < 0 && !m_currentOnFocus)
        AccessibleRole::tellFocusedRow(this, current.row());
    QAbstractItemView::currentChanged(current, previous);
}

void TaskListView::focusInEvent(QFocusEvent* event) {
    // Qt makes the first row current when a list takes the focus only until
    // a row was once made current. A section that shares no todo with the
    // last takes the current row away with its rows; Tab into the list then
    // reached no row, and a screen reader heard the list alone. The row is
    // told with the focus a turn later (KeyboardAccess::announceCurrentItem).
    if (!currentIndex().isValid() && m_rows.rowCount() > 0 && selectionModel() &&
        event->reason() != Qt::MouseFocusReason) {
        const QScopedValueRollback quiet(m_currentOnFocus, true);
        selectionModel()->setCurrentIndex(m_rows.index(0, 0), QItemSelectionModel::NoUpdate);
    }
    QListView::focusInEvent(event);
}

// Past QListView's own, which works on the layout this view does not use.
void TaskListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TaskListView::paintEvent(QPaintEvent* event) {
    const int rows = m_places.size();
    if (rows == 0)
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.palette.setCurrentColorGroup(isEnabled() ? QPalette::Normal : QPalette::Disabled);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QRect area = event->rect();
    const int first = m_places.rowAt(qMax(0, area.top()) + verticalOffset());
    for (int row = first; row >= 0 && row < rows; ++row) {
        const QModelIndex index = m_rows.index(row, 0);
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom())
            break;
        option.state = state;
        if (focus && current.row() == row)
            option.state |= QStyle::State_HasFocus;
        m_delegate.paint(&painter, option, index);
    }
}

void TaskListView::scrollContentsBy(int dx, int dy) {
    // The rows above stay as they were, so the ones in view stay put.
    if (measureRowsInView())
        doItemsLayout();
    else
        viewport()->scroll(dx, dy);
}

void TaskListView::resizeEvent(QResizeEvent* event) {
    const int width = viewport()->width();
    if (width != m_delegate.rowWidth()) {
        m_delegate.setRowWidth(width);
        relayout();
    }
    QListView::resizeEvent(event);
}

void TaskListView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    measureInSlices();
}

void TaskListView::mousePressEvent(QMouseEvent* event) {
    m_pressed = partAt(event->position().toPoint());
    QListView::mousePressEvent(event);
}

void TaskListView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const auto released = partAt(event->position().toPoint());
    const auto pressed = std::exchange(m_pressed, {});
    if (released.first >= 0 && released == pressed && m_actions.press)
        m_actions.press(released.first, released.second);
}

void TaskListView::mouseMoveEvent(QMouseEvent* event) {
    const auto part = partAt(event->position().toPoint()).second;
    const bool pressable = part == TaskRowDelegate::Part::lifecycle || part == TaskRowDelegate::Part::title ||
                           part == TaskRowDelegate::Part::note || part == TaskRowDelegate::Part::metadata ||
                           part == TaskRowDelegate::Part::edit;
    viewport()->setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void TaskListView::contextMenuEvent(QContextMenuEvent* event) {
    int row = indexAt(event->pos()).row();
    if (event->reason() == QContextMenuEvent::Keyboard)
        row = currentIndex().row();
    if (row < 0 || !m_actions.menu)
        return;
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? viewport()->mapToGlobal(visualRect(m_rows.index(row, 0)).center())
                          : event->globalPos();
    m_actions.menu(row, at);
}

void TaskListView::keyPressEvent(QKeyEvent* event) {
    // Space opens the row as Return does, as on every list of rows here;
    // QListView would take it for a search by the rows' text.
    const int key = event->key();
    const bool open = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (open && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && currentIndex().isValid()) {
        event->accept();
        if (!event->isAutoRepeat() && m_actions.open)
            m_actions.open(currentIndex().row());
        return;
    }
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    KeyboardAccess::sayEdgeIfStill(this, event, before);
}

bool TaskListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // A taller viewport can show rows no layout or scroll measured;
        // the rows below them move, so the whole viewport is painted.
        executeDelayedItemsLayout();
        if (measureRowsInView()) {
            updateGeometries();
            viewport()->update();
        }
        const bool handled = QListView::viewportEvent(event);
        // The rows out of view are measured after the frame, not before.
        measureAfterPaint();
        return handled;
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto [row, part] = partAt(help->pos());
        const QString text = row < 0 ? QString() : m_delegate.toolTip(m_rows.task(row), part);
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), PlainText::toolTip(text), viewport(),
                               visualRect(m_rows.index(row, 0)));
        return true;
    }
    return QListView::viewportEvent(event);
}

int TaskListView::rowWidth() const { return qMax(viewport()->width(), m_delegate.rowWidth()); }

void TaskListView::laidOut() const { const_cast<TaskListView*>(this)->executeDelayedItemsLayout(); }

// Measures the rows in view; true when one was laid out at another height
// than its own (not measured then, or measured since). The rows above keep
// their places.
bool TaskListView::measureRowsInView() {
    const int rows = m_places.size();
    const int offset = verticalOffset();
    int row = m_places.rowAt(offset);
    if (row < 0)
        row = offset > 0 && rows > 0 ? rows - 1 : 0;
    bool stale = false;
    for (int y = rows > 0 ? m_places.top(row) - offset : 0; row < rows && y < viewport()->height(); ++row) {
        const int height = m_delegate.height(m_rows.task(row));
        stale = m_places.set(row, height) || stale;
        y += height;
    }
    return stale;
}

// Takes every height the delegate has measured for a row laid out without
// one; true when a row moved.
bool TaskListView::learnKnownHeights() {
    bool moved = false;
    for (int row = 0; row < m_places.size(); ++row)
        if (!m_places.known(row))
            if (const int height = m_delegate.knownHeight(m_rows.idAt(row)); height > 0)
                moved = m_places.set(row, height) || moved;
    return moved;
}

std::pair<int, TaskRowDelegate::Part> TaskListView::partAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {-1, TaskRowDelegate::Part::none};
    return {index.row(), m_delegate.partAt(m_rows.task(index.row()), visualRect(index), point)};
}
