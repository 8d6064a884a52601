#include "views/detail/TaskList.h"

#include "platform/DesktopSettings.h"
#include "stores/AmbrelStore.h"
#include "support/EmptyStateView.h"
#include "support/KeyboardAccess.h"
#include "support/PlainText.h"
#include "views/components/TaskOutcome.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/RowPlaces.h"
#include "views/detail/TaskListModel.h"
#include "views/detail/TaskRowDelegate.h"
#include "views/editors/TaskEditButton.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <memory>
#include <utility>

namespace {

// Buttons and menus read '&' as a shortcut marker; record texts show it.
QString literalAmpersands(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

constexpr int fadeMilliseconds = 200;
// Rows measured per turn of the event loop out of view: a turn stays
// short, so input is not held up while a long list is measured.
constexpr int unknownRowsPerSlice = 50;

// Each task's latest progress record, found in one pass over the store's
// records instead of a pass per row asked. Built again when the records are
// another list or another length; the store's signal drops it too.
struct LatestProgress {
    const AgentProgressRecord* of = nullptr;
    qsizetype size = -1;
    QHash<QUuid, qsizetype> places;

    std::optional<AgentProgressRecord> find(const QList<AgentProgressRecord>& records, const QUuid& taskID) {
        if (of != records.constData() || size != records.size()) {
            places.clear();
            for (qsizetype i = 0; i < records.size(); ++i)
                if (const std::optional<QUuid>& task = records.at(i).taskID)
                    places.insert(*task, i);
            of = records.constData();
            size = records.size();
        }
        const auto found = places.constFind(taskID);
        return found == places.constEnd() ? std::nullopt : std::optional(records.at(*found));
    }
};

} // namespace

// The list view: hands presses, hovers and the context menu to the rows' parts.
// It places the rows itself instead of by QListView's layout, which asks
// every row its size: a long list is laid out by a sum over the heights it
// knows, and only the rows in view are measured before a frame.
class TaskListView final : public QListView {
public:
    TaskListView(TaskList& owner, QWidget* parent) : QListView(parent), m_owner(owner) {
        setMouseTracking(true);
    }

    // Keeps the rows' places in step with the model's rows. Connected before
    // the view's own handlers, so the places match the rows whenever the
    // view looks at them.
    void followRows(QAbstractItemModel* rows) {
        connect(
            rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_places.insert(first, last - first + 1); });
        connect(
            rows, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { m_places.remove(first, last - first + 1); });
        connect(rows, &QAbstractItemModel::modelReset, this,
                [this, rows] { m_places.reset(rows->rowCount()); });
        connect(rows, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                    m_places.move(first, last, to);
                });
        // Rows put in another order: each takes the height it is known by.
        connect(rows, &QAbstractItemModel::layoutChanged, this, [this, rows] {
            m_places.reset(rows->rowCount());
            learnKnownHeights();
        });
    }

    // A new layout, and the rows' heights measured afresh from the top.
    void relayout() {
        forgetHeights();
        scheduleDelayedItemsLayout();
        m_owner.measureInSlices();
    }
    void forgetHeights() { m_places.forgetAll(); }
    void layoutSoon() { scheduleDelayedItemsLayout(); }
    void forgetRow(int row) {
        if (row >= 0 && row < m_places.size())
            m_places.forget(row);
    }
    bool knowsRow(int row) const { return m_places.known(row); }

    // Takes the heights measured out of view, keeping the top row where it
    // is on the screen (the rows above it may have changed their heights).
    void relayoutKeepingPlace() {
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

    void doItemsLayout() override {
        if (m_places.size() != model()->rowCount())
            m_places.reset(model()->rowCount());
        m_places.setMinimum(m_owner.m_delegate->minimumHeight());
        // Rows in view are painted at their measured height.
        measureRowsInView();
        QAbstractItemView::doItemsLayout();
    }

    QRect visualRect(const QModelIndex& index) const override {
        laidOut();
        if (!index.isValid() || index.model() != model() || index.row() >= m_places.size())
            return {};
        return {0, m_places.top(index.row()) - verticalOffset(), rowWidth(), m_places.height(index.row())};
    }

    QModelIndex indexAt(const QPoint& point) const override {
        laidOut();
        if (point.x() < 0 || point.x() >= rowWidth() || !model())
            return {};
        const int row = m_places.rowAt(point.y() + verticalOffset());
        return row < 0 ? QModelIndex() : model()->index(row, 0);
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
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
            moved = m_places.set(above, m_owner.m_delegate->height(m_owner.m_model->task(above))) || moved;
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

protected:
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return verticalScrollBar()->value(); }

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers) override {
        laidOut();
        const int rows = model() ? model()->rowCount() : 0;
        if (rows == 0)
            return {};
        const QModelIndex current = currentIndex();
        if (!current.isValid())
            return model()->index(0, 0);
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
        return model()->index(row, 0);
    }

    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override {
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
                selection.select(model()->index(first, 0), model()->index(last, 0));
        }
        selectionModel()->select(selection, command);
    }

    QRegion visualRegionForSelection(const QItemSelection& selection) const override {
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

    void updateGeometries() override {
        QScrollBar* bar = verticalScrollBar();
        bar->setPageStep(viewport()->height());
        bar->setRange(0, qMax(0, m_places.total() - viewport()->height()));
        horizontalScrollBar()->setRange(0, 0);
        QAbstractItemView::updateGeometries();
    }

    QSize viewportSizeHint() const override { return {rowWidth(), m_places.total()}; }

    // Past QListView's own, which works on the layout this view does not use.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override {
        QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    }

    void paintEvent(QPaintEvent* event) override {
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
            const QModelIndex index = model()->index(row, 0);
            option.rect = visualRect(index);
            if (option.rect.top() > area.bottom())
                break;
            option.state = state;
            if (focus && current.row() == row)
                option.state |= QStyle::State_HasFocus;
            m_owner.m_delegate->paint(&painter, option, index);
        }
    }

    void scrollContentsBy(int dx, int dy) override {
        // The rows above stay as they were, so the ones in view stay put.
        if (measureRowsInView())
            doItemsLayout();
        else
            viewport()->scroll(dx, dy);
    }

    void resizeEvent(QResizeEvent* event) override {
        const int width = viewport()->width();
        if (width != m_owner.m_delegate->rowWidth()) {
            m_owner.m_delegate->setRowWidth(width);
            relayout();
        }
        QListView::resizeEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        m_pressed = partAt(event->position().toPoint());
        QListView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton)
            return;
        const auto released = partAt(event->position().toPoint());
        const auto pressed = std::exchange(m_pressed, {});
        if (released.first < 0 || released != pressed)
            return;
        switch (released.second) {
        case TaskRowDelegate::Part::lifecycle: m_owner.runLifecycle(released.first); break;
        case TaskRowDelegate::Part::title:
        case TaskRowDelegate::Part::note:
        case TaskRowDelegate::Part::metadata: m_owner.selectRow(released.first); break;
        case TaskRowDelegate::Part::edit: m_owner.editRow(released.first); break;
        default: break;
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const auto part = partAt(event->position().toPoint()).second;
        const bool pressable = part == TaskRowDelegate::Part::lifecycle || part == TaskRowDelegate::Part::title ||
                               part == TaskRowDelegate::Part::note || part == TaskRowDelegate::Part::metadata ||
                               part == TaskRowDelegate::Part::edit;
        viewport()->setCursor(pressable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        QListView::mouseMoveEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        int row = indexAt(event->pos()).row();
        if (event->reason() == QContextMenuEvent::Keyboard)
            row = currentIndex().row();
        if (row < 0)
            return;
        const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                              ? viewport()->mapToGlobal(visualRect(model()->index(row, 0)).center())
                              : event->globalPos();
        m_owner.showContextMenu(row, at);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            m_owner.selectRow(currentIndex().row());
            return;
        }
        QListView::keyPressEvent(event);
    }

    bool viewportEvent(QEvent* event) override {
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
            m_owner.measureAfterPaint();
            return handled;
        }
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const auto [row, part] = partAt(help->pos());
            const QString text = row < 0 ? QString()
                                         : m_owner.m_delegate->toolTip(m_owner.m_model->task(row), part);
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), PlainText::toolTip(text), viewport(),
                                   visualRect(model()->index(row, 0)));
            return true;
        }
        return QListView::viewportEvent(event);
    }

private:
    // A list not shown yet has rows as wide as the width they are measured at.
    int rowWidth() const { return qMax(viewport()->width(), m_owner.m_delegate->rowWidth()); }

    // Places asked for are the ones the next frame shows: a layout asked for
    // is done first.
    void laidOut() const { const_cast<TaskListView*>(this)->executeDelayedItemsLayout(); }

    // Measures the rows in view; true when one was laid out at another
    // height than its own (not measured then, or measured since). The rows
    // above keep their places.
    bool measureRowsInView() {
        const int rows = m_places.size();
        const int offset = verticalOffset();
        int row = m_places.rowAt(offset);
        if (row < 0)
            row = offset > 0 && rows > 0 ? rows - 1 : 0;
        bool stale = false;
        for (int y = rows > 0 ? m_places.top(row) - offset : 0; row < rows && y < viewport()->height();
             ++row) {
            const int height = m_owner.m_delegate->height(m_owner.m_model->task(row));
            stale = m_places.set(row, height) || stale;
            y += height;
        }
        return stale;
    }

    // Takes every height the delegate has measured for a row laid out
    // without one; true when a row moved.
    bool learnKnownHeights() {
        bool moved = false;
        for (int row = 0; row < m_places.size(); ++row)
            if (!m_places.known(row))
                if (const int height = m_owner.m_delegate->knownHeight(m_owner.m_model->idAt(row));
                    height > 0)
                    moved = m_places.set(row, height) || moved;
        return moved;
    }

    std::pair<int, TaskRowDelegate::Part> partAt(const QPoint& point) const {
        const QModelIndex index = indexAt(point);
        if (!index.isValid())
            return {-1, TaskRowDelegate::Part::none};
        return {index.row(), m_owner.m_delegate->partAt(m_owner.m_model->task(index.row()), visualRect(index), point)};
    }

    TaskList& m_owner;
    RowPlaces m_places;
    std::pair<int, TaskRowDelegate::Part> m_pressed{-1, TaskRowDelegate::Part::none};
};

TaskList::TaskList(AmbrelStore& store, QWidget* parent)
    : QWidget(parent), m_store(&store), m_reduceMotion(DesktopSettings::reduceMotion()) {
    m_stack = new QStackedLayout(this);
    const ListEmptyState empty = TaskListPresenter::emptyState();
    m_empty = new EmptyStateView(empty.title, empty.symbol, empty.description, this);
    m_stack->addWidget(m_empty);

    m_model = new TaskListModel(this);
    m_delegate = new TaskRowDelegate(this);
    m_view = new TaskListView(*this, this);
    m_view->setObjectName(QStringLiteral("taskList"));
    static_cast<TaskListView*>(m_view)->followRows(m_model);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(20);
    m_measureTimer = new QTimer(this);
    m_measureTimer->setInterval(0);
    connect(m_measureTimer, &QTimer::timeout, this, &TaskList::measureSlice);
    // The list draws on the column's own background.
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setAutoFillBackground(false);
    m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_stack->addWidget(m_view);

    // When the current row goes, the selection model moves the current row
    // while the old one is still there, so a screen reader is told of a row
    // by a number that then names another. Tell it again once rows are gone.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { KeyboardAccess::announceCurrentItem(m_view); });
    // Only rows that stay are told when their task changes: a task that
    // leaves the list may change before it comes back.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; m_delegate->knowsAnyHeight() && row <= last; ++row)
                    m_delegate->forget(m_model->idAt(row));
            });

    const auto refreshContext = [this] { updateEditButtonContext(); };
    connect(&store, &AmbrelStore::agentProgressRecordsChanged, this, [this, refreshContext] {
        refreshContext();
        m_delegate->forgetAll();
        static_cast<TaskListView*>(m_view)->relayout();
        m_view->viewport()->update();
    });
    updateEditButtonContext();
    m_stack->setCurrentWidget(m_empty);
}

void TaskList::updateEditButtonContext() {
    TaskRowDelegate::Context context;
    context.section = m_section;
    QPointer<AmbrelStore> store = m_store;
    context.progress = [store, latest = std::make_shared<LatestProgress>()](
                           const QUuid& id) -> std::optional<AgentProgressRecord> {
        return store ? latest->find(store->agentProgressRecords(), id) : std::nullopt;
    };
    context.now = [store] { return store ? store->now() : QDateTime::currentDateTimeUtc(); };
    m_model->setClock(context.now);
    context.editButton = true;
    m_delegate->setContext(std::move(context));
}

TaskEditButton* TaskList::taskEditor() const { return m_editor; }

bool TaskList::focusTask(const QUuid& taskID) {
    const int row = m_model->rowOf(taskID);
    if (row < 0)
        return false;
    const QModelIndex index = m_model->index(row, 0);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    m_view->setFocus(Qt::OtherFocusReason);
    return true;
}

void TaskList::editRow(int row) {
    if (!m_store || row < 0 || row >= m_model->rowCount() || !TaskListPresenter::showsEditButton(m_section))
        return;
    // One form at a time; a press while one is open leaves it alone.
    if (m_editor && m_editor->sheet())
        return;
    delete m_editor;
    // Rows are painted, so the pencil is served by one hidden control that
    // holds the row's task id and reads the task afresh when it opens.
    m_editor = new TaskEditButton(*m_store, m_model->task(row).id, TaskEditButton::LabelStyle::icon, this);
    m_editor->hide();
    m_editor->click();
}

void TaskList::setTasks(const QList<AmbrelTask>& tasks, AmbrelSection section) {
    enterSection(section);
    m_taskEditsSeen.reset();
    showRows(m_model->setTasks(tasks));
}

void TaskList::setOrder(const QList<AmbrelTask>& source, QList<TaskQuery::SortKey> order,
                        AmbrelSection section) {
    enterSection(section);
    // The store says which of its tasks it changed since the last order:
    // a change to one todo then reads one row's task, not every one.
    std::optional<std::vector<qsizetype>> edited;
    if (m_store && m_taskEditsSeen)
        edited = m_store->taskPlacesEditedSince(*m_taskEditsSeen, source);
    m_taskEditsSeen = m_store ? std::optional(m_store->taskEdits()) : std::nullopt;
    showRows(m_model->setOrder(source, std::move(order), std::move(edited)));
}

// Always followed by showRows(), which lays out and measures again.
void TaskList::enterSection(AmbrelSection section) {
    if (section == m_section)
        return;
    m_section = section;
    updateEditButtonContext();
    static_cast<TaskListView*>(m_view)->forgetHeights();
}

void TaskList::showRows(const QList<QUuid>& changed) {
    // Heights of tasks that changed are worked out again. The rows in view
    // are measured before the next frame; the rest wait for their turn
    // (measureSlice()) at the minimum height, so a frame costs what the rows
    // in view cost.
    auto* view = static_cast<TaskListView*>(m_view);
    for (const QUuid& id : changed) {
        m_delegate->forget(id);
        view->forgetRow(m_model->rowOf(id));
    }
    view->layoutSoon();
    measureInSlices();
    const int rows = m_model->rowCount();
    m_stack->setCurrentWidget(rows == 0 ? static_cast<QWidget*>(m_empty) : m_view);
    m_view->viewport()->update();
}

void TaskList::measureInSlices() {
    // Heights measured before and not laid out yet still call for the
    // layout at the end.
    m_measuredUpTo = 0;
    m_measureTimer->stop();
    m_measureWanted = true;
    m_view->viewport()->update();
}

void TaskList::measureAfterPaint() {
    if (std::exchange(m_measureWanted, false))
        m_measureTimer->start();
}

void TaskList::measureSlice() {
    // A hidden list waits: it may come back at another width.
    if (!m_view->isVisible()) {
        m_measureTimer->stop();
        return;
    }
    auto* view = static_cast<TaskListView*>(m_view);
    const int rows = m_model->rowCount();
    int measured = 0;
    for (; m_measuredUpTo < rows && measured < unknownRowsPerSlice; ++m_measuredUpTo) {
        if (!view->knowsRow(m_measuredUpTo) && !m_delegate->knowsHeight(m_model->idAt(m_measuredUpTo))) {
            m_delegate->height(m_model->task(m_measuredUpTo));
            ++measured;
        }
    }
    if (m_measuredUpTo < rows)
        return;
    m_measureTimer->stop();
    // Every row has its height now: one layout with them all.
    view->relayoutKeepingPlace();
}

void TaskList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    measureInSlices();
}

bool TaskList::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

QRect TaskList::rowRect(int row) const { return m_view->visualRect(m_model->index(row, 0)); }

bool TaskList::isAnimating() const { return m_fade && m_fade->state() == QAbstractAnimation::Running; }

void TaskList::runLifecycle(int row) {
    if (!m_store || row < 0 || row >= m_model->rowCount())
        return;
    const AmbrelTask task = m_model->task(row);
    const auto command = TaskListPresenter::lifecycle(m_section, task).command;
    TaskOutcome::runAndSpeakState(this, *m_store, task.id, [&] { TaskListPresenter::run(*m_store, command, task.id); });
    // The pressed row, when it stays, fades its new symbol in.
    if (m_reduceMotion || m_model->rowOf(task.id) < 0)
        return;
    if (m_fade)
        m_fade->stop();
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.2);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(fadeMilliseconds);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    const QUuid id = task.id;
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this, id](const QVariant& value) {
        m_delegate->setFade(id, value.toReal());
        m_view->viewport()->update();
    });
    connect(m_fade, &QVariantAnimation::finished, this, [this] {
        m_delegate->setFade({}, 1.0);
        m_view->viewport()->update();
    });
    m_fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TaskList::selectRow(int row) {
    if (m_store && row >= 0 && row < m_model->rowCount())
        m_store->selectTask(m_model->task(row).id);
}

QMenu* TaskList::contextMenu(int row) {
    if (!m_store || row < 0 || row >= m_model->rowCount())
        return nullptr;
    const AmbrelTask task = m_model->task(row);
    auto* menu = new QMenu(this);
    QPointer<AmbrelStore> store = m_store;
    const auto items = TaskListPresenter::menuItems(m_section, task, !m_store->discoveredAgentTools().isEmpty(),
                                                    m_store->preferredAgentName());
    for (const TaskListPresenter::MenuItem& item : items) {
        if (item.kind == TaskListPresenter::MenuItemKind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(literalAmpersands(item.text));
        const QUuid id = task.id;
        switch (item.kind) {
        case TaskListPresenter::MenuItemKind::command: {
            const auto command = *item.command;
            connect(action, &QAction::triggered, this, [this, store, command, id] {
                if (store)
                    TaskOutcome::runAndSpeakState(this, *store, id, [&] { TaskListPresenter::run(*store, command, id); });
            });
            break;
        }
        case TaskListPresenter::MenuItemKind::handToAgent:
            connect(action, &QAction::triggered, this, [store, id] {
                if (store)
                    store->launchAgentForTask(id);
            });
            break;
        case TaskListPresenter::MenuItemKind::edit:
            connect(action, &QAction::triggered, this, [this, id] { editRow(m_model->rowOf(id)); });
            break;
        case TaskListPresenter::MenuItemKind::copyID:
            connect(action, &QAction::triggered, this,
                    [id] { QGuiApplication::clipboard()->setText(TaskListPresenter::copyText(id)); });
            break;
        case TaskListPresenter::MenuItemKind::remove:
            connect(action, &QAction::triggered, this, [this, task] { requestDeletion(task); });
            break;
        case TaskListPresenter::MenuItemKind::divider: break;
        }
    }
    return menu;
}

void TaskList::showContextMenu(int row, const QPoint& globalPosition) {
    QMenu* menu = contextMenu(row);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

void TaskList::requestDeletion(const AmbrelTask& task) {
    if (m_deleteDialog)
        m_deleteDialog->deleteLater();
    m_pendingDeletion = task;
    auto* dialog = new QMessageBox(this);
    m_deleteDialog = dialog;
    dialog->setIcon(QMessageBox::Warning);
    dialog->setTextFormat(Qt::PlainText);
    dialog->setWindowTitle(TaskListPresenter::deleteTitle());
    dialog->setText(TaskListPresenter::deleteTitle());
    dialog->setInformativeText(TaskListPresenter::deleteMessage());
    QPushButton* remove =
        dialog->addButton(literalAmpersands(TaskListPresenter::deleteButton(task.title)), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("deleteButton"));
    QPushButton* keep = dialog->addButton(literalAmpersands(TaskListPresenter::keepButton()), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("keepButton"));
    dialog->setDefaultButton(keep);
    dialog->setEscapeButton(keep);
    // The dialog acts on the task it was opened for, whatever the list shows meanwhile.
    const QUuid id = task.id;
    connect(remove, &QPushButton::clicked, this, [this, dialog, id] {
        // Clear first: the store's reload may redraw this list at once.
        if (m_deleteDialog == dialog)
            clearPendingDeletion();
        if (m_store)
            TaskOutcome::runAndSpeakState(this, *m_store, id, [&] { m_store->softDeleteTask(id); });
    });
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
        // Keep, Escape and closing the window all only clear the pending value.
        if (m_deleteDialog == dialog)
            clearPendingDeletion();
        dialog->deleteLater();
    });
    dialog->open();
}

void TaskList::clearPendingDeletion() { m_pendingDeletion.reset(); }
