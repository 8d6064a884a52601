#include "views/detail/TaskList.h"

#include "platform/DesktopSettings.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/EmptyStateView.h"
#include "support/KeyboardAccess.h"
#include "views/components/TaskOutcome.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/TaskListModel.h"
#include "views/detail/TaskListView.h"
#include "views/detail/TaskRowDelegate.h"
#include "views/editors/TaskEditButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolTip>
#include <QVariantAnimation>
#include <memory>
#include <utility>

namespace {

// Buttons and menus read '&' as a shortcut marker; record texts show it.
QString literalAmpersands(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

constexpr int fadeMilliseconds = 200;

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

TaskList::TaskList(AmbrelStore& store, QWidget* parent)
    : QWidget(parent), m_store(&store), m_reduceMotion(DesktopSettings::reduceMotion()) {
    m_stack = new QStackedLayout(this);
    const ListEmptyState empty = TaskListPresenter::emptyState(m_section);
    m_empty = new EmptyStateView(empty.title, empty.symbol, empty.description, this);
    m_stack->addWidget(m_empty);

    m_model = new TaskListModel(this);
    m_delegate = new TaskRowDelegate(this);
    m_view = new TaskListView(*m_model, *m_delegate, this);
    m_view->setObjectName(QStringLiteral("taskList"));
    AccessibleRole::setHeadedList(m_view);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalScrollBar()->setSingleStep(20);
    m_view->setActions({[this](int row, TaskRowDelegate::Part part) { pressRow(row, part); },
                        [this](int row, const QPoint& at) { showContextMenu(row, at); },
                        [this](int row) { openRow(row); }});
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
        m_view->relayout();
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
    const ListEmptyState empty = TaskListPresenter::emptyState(section);
    if (m_empty->title() != empty.title || m_empty->description() != empty.description)
        m_empty->setContent(empty.title, empty.symbol, empty.description);
    updateEditButtonContext();
    m_view->forgetHeights();
}

void TaskList::showRows(const QList<QUuid>& changed) {
    m_view->showRows(changed);
    m_stack->setCurrentWidget(m_model->rowCount() == 0 ? static_cast<QWidget*>(m_empty) : m_view);
}

void TaskList::pressRow(int row, TaskRowDelegate::Part part) {
    switch (part) {
    case TaskRowDelegate::Part::lifecycle: runLifecycle(row); break;
    case TaskRowDelegate::Part::title:
    case TaskRowDelegate::Part::note:
    case TaskRowDelegate::Part::metadata: selectRow(row); break;
    case TaskRowDelegate::Part::edit: editRow(row); break;
    default: break;
    }
}

bool TaskList::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

QListView* TaskList::listView() const { return m_view; }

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

void TaskList::openRow(int row) {
    if (!m_store || row < 0 || row >= m_model->rowCount())
        return;
    selectRow(row);
    // The form is what the keys lead to, heard as its window and its field;
    // a deleted todo has no form, and its menu holds what it offers.
    if (TaskListPresenter::showsEditButton(m_section))
        editRow(row);
    else
        showContextMenu(row, m_view->viewport()->mapToGlobal(rowRect(row).center()));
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
                KeyboardAccess::keepQuietOnReturn(m_view);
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
            connect(action, &QAction::triggered, this, [this, id] {
                QGuiApplication::clipboard()->setText(TaskListPresenter::copyText(id));
                // Confirmed where the eye is and to a screen reader.
                const QString copied = TaskListPresenter::copiedText(id);
                const int at = m_model->rowOf(id);
                if (at >= 0)
                    QToolTip::showText(m_view->viewport()->mapToGlobal(rowRect(at).center()), copied, m_view);
                TaskOutcome::speakOnceActive(window(), copied);
            });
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
