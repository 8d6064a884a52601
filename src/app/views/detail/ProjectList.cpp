/*
 * Shows the store's projects in two keyed columns, in progress above archived, and keeps focus,
 * tab stop and selection in step. refresh() brings the data in: it rebuilds m_presentations and
 * m_order, then hands keys to the columns, whose callbacks makeRow and updateRow read those
 * members. m_order runs through both groups, so a key move crosses from one to the other and can
 * reach a row not built yet. Such a move writes the selection, and the store's change signal leads
 * to showSelection, which renews the highlight and scrolls.
 */
#include "views/detail/ProjectList.h"
#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/KeyboardAccess.h"

#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/EmptyStateView.h"
#include "support/Ids.h"
#include "support/LazyRowColumn.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/components/HealthBadge.h"
#include "views/components/LineClampedLabel.h"
#include "views/detail/PressableRow.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectManagementControls.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

// A symbol beside a clamped line, as the outcome and next-step lines show.
class IconLine final : public QWidget {
public:
    IconLine(const QString& symbol, const QFont& font, const QColor& color, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* icon = new QLabel(this);
        // The ascent is the height of the letters above the baseline, so the symbol scales with
        // the font beside it.
        const int size = QFontMetrics(font).ascent();
        icon->setPixmap(AmbrelIcons::pixmap(symbol, color, size, devicePixelRatioF()));
        layout->addWidget(icon, 0, Qt::AlignTop);
        text = new LineClampedLabel(2, this);
        text->setFont(font);
        text->setTextColor(color);
        layout->addWidget(text, 1);
    }
    LineClampedLabel* text;
};

// Starts without text: makeRow adds the controls and hooks, and updateRow fills the row through
// set(). A later set() reuses the same child widgets, so an edited project does not cost the row
// its focus.
class ProjectRow final : public PressableRow {
public:
    explicit ProjectRow(QWidget* parent) : PressableRow(parent) {
        setObjectName(QStringLiteral("projectRow"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 5 + 4, 10, 5 + 4);
        layout->setSpacing(5);
        auto* top = new QHBoxLayout;
        title = new LineClampedLabel(2, this);
        title->setObjectName(QStringLiteral("projectTitle"));
        title->setFont(ComponentStyle::font(AmbrelTheme::TextStyle::body, QFont::DemiBold));
        title->setWholeTextToolTip(true);
        top->addWidget(title, 1);
        // A placeholder look until set() gives the project's own.
        badge = new HealthBadge(ProjectHealth::unknown, ProjectStatus::active, this);
        top->addWidget(badge, 0, Qt::AlignTop);
        controls = new QHBoxLayout;
        controls->setContentsMargins(0, 0, 0, 0);
        top->addLayout(controls);
        layout->addLayout(top);
        goal = new IconLine(QStringLiteral("flag"), AmbrelTheme::font(AmbrelTheme::TextStyle::caption),
                            ComponentStyle::secondary(), this);
        goal->setObjectName(QStringLiteral("projectGoal"));
        layout->addWidget(goal);
        next = new IconLine(QStringLiteral("checklist"), AmbrelTheme::font(AmbrelTheme::TextStyle::callout),
                            AmbrelTheme::color(AmbrelTheme::Color::primaryText), this);
        next->setObjectName(QStringLiteral("projectNext"));
        layout->addWidget(next);
    }
    void set(const ProjectPresentation& presentation) {
        const AmbrelProject& project = presentation.project;
        title->setText(project.title);
        badge->set(project.health, project.status);
        goal->text->setText(ProjectListPresenter::goalLine(project));
        // The tool tip is the outcome as stored, without the "Goal:" prefix.
        PlainText::setToolTip(goal->text, project.outcome);
        next->text->setText(ProjectListPresenter::nextStepLine(presentation));
        // The focus is on the row, not on its labels, so the row's name has to carry what they
        // show: title, health, goal line and next step.
        AccessibleRole::setName(this, spokenParts({project.title, HealthBadgePresenter::look(project.health, project.status).label,
                                       ProjectListPresenter::goalLine(project),
                                       ProjectListPresenter::nextStepLine(presentation)}));
    }

    // Keys that move between the list's rows go to the list, which knows the
    // rows not built yet; true when it took the key.
    std::function<bool(int key)> onMove;
    // The row took the focus, however it came.
    std::function<void()> onFocus;

    LineClampedLabel* title;
    HealthBadge* badge;
    QHBoxLayout* controls;
    IconLine* goal;
    IconLine* next;

protected:
    void focusInEvent(QFocusEvent* event) override {
        PressableRow::focusInEvent(event);
        // Back from the row's menu: Qt gives the focus back without telling
        // a screen reader, which would stay on the menu's last item.
        if (event->reason() == Qt::PopupFocusReason) {
            QAccessibleEvent back(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&back);
        }
        if (onFocus)
            onFocus();
    }
    void keyPressEvent(QKeyEvent* event) override {
        // The list is asked first: the base class walks only rows that exist as widgets and would
        // stop at the last one built. moveFocus declines Return, Enter and Space, which then press
        // the row through the base class.
        if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && onMove && onMove(event->key())) {
            event->accept();
            return;
        }
        PressableRow::keyPressEvent(event);
    }
};

QLabel* groupHeader(QWidget* parent) {
    auto* label = PlainText::label(QString(), parent);
    label->setFont(ComponentStyle::font(AmbrelTheme::TextStyle::caption, QFont::DemiBold));
    ComponentStyle::setTextColor(label, ComponentStyle::secondary());
    // The side margins equal those inside a ProjectRow, so the header's text starts in line with
    // the titles.
    label->setContentsMargins(10, 10, 10, 2);
    return label;
}

} // namespace

ProjectList::ProjectList(AmbrelStore& store, QWidget* parent)
    : QWidget(parent), m_store(&store), m_selection(store) {
    // The rows take the focus, each spoken by its name; the list itself is
    // no tab stop.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 0);
    header->addStretch(1);
    auto* create = new ProjectCreateButton(store, ProjectCreateButton::LabelStyle::text, this);
    create->setObjectName(QStringLiteral("projectCreateButton"));
    header->addWidget(create);
    layout->addLayout(header);

    m_stack = new QStackedLayout;
    const ListEmptyState empty = ProjectListPresenter::emptyState();
    m_empty = new EmptyStateView(empty.title, empty.symbol, empty.description, this);
    m_stack->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The holder takes the viewport's width, which lets the labels wrap instead of needing the
    // horizontal scroll bar turned off below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, as setWidget() below hands it to the scroll area, which then owns it.
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(10, 0, 10, 12);
    column->setSpacing(0);
    // Both columns share these two callbacks, so a row is built and filled the same way in either
    // group; what differs is the column that holds its key.
    const auto factory = [this](const QString& key) { return makeRow(key); };
    const auto updater = [this](QWidget* row, const QString& key, int) { updateRow(row, key); };
    m_inProgressHeader = groupHeader(holder);
    column->addWidget(m_inProgressHeader);
    // Rows are built only while on screen: the list grows with the years.
    m_inProgress = new LazyRowColumn(factory, updater, holder);
    column->addWidget(m_inProgress);
    m_archivedHeader = groupHeader(holder);
    column->addWidget(m_archivedHeader);
    m_archived = new LazyRowColumn(factory, updater, holder);
    column->addWidget(m_archived);
    // Takes the height left over, so a short list stays at the top instead of spreading out.
    column->addStretch(1);
    m_scroll->setWidget(holder);
    m_stack->addWidget(m_scroll);
    layout->addLayout(m_stack, 1);

    // This covers the selection alone; edited, added or removed projects show at the next
    // refresh().
    connect(&store, &AmbrelStore::selectedProjectIDChanged, this, &ProjectList::showSelection);
    refresh();
}

// Builds the row and its hooks but sets no text, which is updateRow's part. A key that does not
// parse as an id still gets a row, though one without controls or menu, and pressing it selects
// nothing.
QWidget* ProjectList::makeRow(const QString& key) {
    auto* row = new ProjectRow(this);
    const auto id = Ids::parse(key);
    // A row lives as long as its key, so the controls hold the one project id.
    if (m_store && id) {
        auto* controls = new ProjectManagementControls(*m_store, *id, ProjectManagementControls::LabelStyle::icons, row);
        row->controls->addWidget(controls);
        // The list is one tab stop: the row's buttons are for the mouse, and
        // the keyboard finds the same actions in the row's menu (Shift+F10,
        // the menu key), as on a todo or a record.
        controls->editButton()->setFocusPolicy(Qt::NoFocus);
        controls->moreButton()->setFocusPolicy(Qt::NoFocus);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        // The row is the connection's context and the parent of the controls, so the handler goes
        // when they do and its captured pointers stay valid.
        connect(row, &QWidget::customContextMenuRequested, row, [row, controls](const QPoint& at) {
            auto* menu = new QMenu(row);
            // popup() returns at once, so the menu must outlive this handler; it deletes itself on
            // closing, and each request builds a new one.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(menu->addAction(L(QStringLiteral("编辑…"))), &QAction::triggered, controls->editButton(),
                             &QToolButton::click);
            // addActions() does not take ownership: the actions still belong to the button's side
            // and outlast this short-lived menu. The button must have a menu by now.
            menu->addActions(controls->moreButton()->menu()->actions());
            menu->popup(row->mapToGlobal(at));
        });
    }
    row->setOnPress([this, row, id, key] {
        // A click or Return selects at once; the focus stays on the row.
        if (!row->hasFocus())
            row->setFocus(Qt::MouseFocusReason);
        if (m_store && id) {
            // Selects through the store directly, while focusRow goes through m_selection.
            m_store->selectProject(*id);
            // The details column changes out of the focus's way: say so.
            if (const auto shown = m_presentations.constFind(key); shown != m_presentations.cend())
                AccessibleRole::announce(row, L(QStringLiteral("详情已显示“%@”"), {shown->project.title}));
        }
    });
    row->onMove = [this, key](int pressed) { return moveFocus(key, pressed); };
    row->onFocus = [this, key] {
        if (m_tabKey == key)
            return;
        // Stored before the call, because placeTabStop finds the row through tabKey(), which reads
        // m_tabKey.
        m_tabKey = key;
        placeTabStop();
    };
    return row;
}

bool ProjectList::moveFocus(const QString& from, int key) {
    // The index counts through both groups: with 3 projects in progress, Down from index 2 goes to
    // 3, the first archived one.
    const int at = int(m_order.indexOf(from));
    if (at < 0 || m_order.isEmpty())
        return false;
    const int last = int(m_order.size()) - 1;
    // A page is as many rows as the list shows of the row that has focus.
    const QWidget* current = m_inProgress->rowFor(from) ? m_inProgress->rowFor(from) : m_archived->rowFor(from);
    // One row less than fits, so a row stays in common between pages: a viewport of 400 over rows
    // of 80 gives 400 / 80 - 1 = 4. The inner max prevents a division by zero, the outer one keeps
    // a page at one row at least when the row is taller than the view.
    const int page = std::max(1, m_scroll->viewport()->height() / std::max(1, current ? current->height() : 1) - 1);
    int target = at;
    switch (key) {
    case Qt::Key_Up: target = at - 1; break;
    case Qt::Key_Down: target = at + 1; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = last; break;
    case Qt::Key_PageUp: target = at - page; break;
    case Qt::Key_PageDown: target = at + page; break;
    default: return false;
    }
    // Page Up from index 2 with a page of 4 asks for -2 and lands on 0.
    const int clamped = std::clamp(target, 0, last);
    // Already at the end: the edge is spoken and the key still counts as taken, or it would pass
    // on and could scroll the area. If the row is not built, focusRow below builds it instead.
    if (clamped == at && current) {
        KeyboardAccess::sayEdge(const_cast<QWidget*>(current),
                                key == Qt::Key_Up || key == Qt::Key_Home || key == Qt::Key_PageUp);
        return true;
    }
    focusRow(clamped);
    return true;
}

// Selects the project as well, since focusRow writes the selection.
bool ProjectList::focusProject(const QUuid& projectID) {
    const int at = int(m_order.indexOf(Ids::text(projectID)));
    if (at < 0)
        return false;
    focusRow(at);
    return true;
}

// Needs an index within m_order; moveFocus clamps it, and the other callers pass a found index or
// 0 on a list that is not empty.
void ProjectList::focusRow(int index) {
    const QString key = m_order.at(index);
    // m_order is made of the two groups' keys, so one that is not in progress is archived.
    LazyRowColumn* rows = m_inProgress->keys().contains(key) ? m_inProgress : m_archived;
    // The target may be far off screen and not built, and both scrolling and focus need a widget.
    // Without one, neither the focus nor the selection changes.
    QWidget* row = rows->ensureRow(key);
    if (!row)
        return;
    m_scroll->ensureWidgetVisible(row, 0, 8);
    // Taking the focus runs the row's onFocus, which moves the tab stop here too.
    row->setFocus(Qt::TabFocusReason);
    // The selection follows the focus, and the inspector with it (a turn later).
    m_selection.write(Ids::parse(key));
}

// The cast relies on makeRow being the factory of both columns. The row's data comes from
// m_presentations, which must therefore be filled before the columns get their keys.
void ProjectList::updateRow(QWidget* row, const QString& key) {
    auto* projectRow = static_cast<ProjectRow*>(row);
    projectRow->set(m_presentations.value(key));
    const auto selected = m_store ? m_store->selectedProjectID() : std::nullopt;
    projectRow->setSelected(selected && Ids::text(*selected) == key);
    // A row built while scrolling misses the last placeTabStop, so it gets its policy here.
    // ClickFocus keeps it out of the Tab order but lets the mouse, and setFocus(), reach it.
    const Qt::FocusPolicy policy = key == tabKey() ? Qt::StrongFocus : Qt::ClickFocus;
    if (row->focusPolicy() != policy)
        row->setFocusPolicy(policy);
}

// A remembered key whose project has left the list gives way to the first row; an empty list gives
// an empty key.
QString ProjectList::tabKey() const { return m_order.contains(m_tabKey) ? m_tabKey : m_order.value(0); }

void ProjectList::placeTabStop() {
    // Tab enters the list on the row last on; scrolled far from it, the top
    // row built stands in.
    const QString key = tabKey();
    QWidget* stop = m_inProgress->rowFor(key) ? m_inProgress->rowFor(key) : m_archived->rowFor(key);
    if (!stop)
        for (LazyRowColumn* rows : {m_inProgress, m_archived})
            for (const QString& built : rows->keys())
                if (!stop && rows->rowFor(built))
                    stop = rows->rowFor(built);
    for (LazyRowColumn* rows : {m_inProgress, m_archived})
        for (QWidget* row : rows->builtRows()) {
            const Qt::FocusPolicy policy = row == stop ? Qt::StrongFocus : Qt::ClickFocus;
            if (row->focusPolicy() != policy)
                row->setFocusPolicy(policy);
        }
}

// Rebuilds the data behind the rows, then gives each column its keys and the set of changed ones.
// Does nothing once the store is gone, as m_store is then null.
void ProjectList::refresh() {
    if (!m_store)
        return;
    const QList<ProjectPresentation> presentations = m_store->allProjectPresentations();
    const ProjectListPresenter::Groups groups = ProjectListPresenter::groups(presentations);
    QHash<QString, ProjectPresentation> before;
    // Leaves m_presentations empty for the new data and keeps the old at hand to compare with.
    before.swap(m_presentations);
    m_order.clear();
    // Rows whose project or next step is unchanged are left alone.
    QSet<QString> changed;
    // Does more than list keys: it also fills m_presentations and m_order and adds to `changed`.
    // Calling it for the group in progress first is what makes m_order follow the screen from top
    // to bottom.
    const auto keysOf = [&](const QList<ProjectPresentation>& group) {
        QStringList keys;
        for (const ProjectPresentation& presentation : group) {
            const QString key = Ids::text(presentation.id());
            const auto old = before.constFind(key);
            // Optional, so that having no next action differs from having one with an empty title.
            // A change to another part of the action does not mark the row.
            const auto nextTitle = [](const ProjectPresentation& p) {
                return p.nextAction ? std::optional(p.nextAction->title) : std::nullopt;
            };
            if (old == before.cend() || old->project != presentation.project ||
                nextTitle(*old) != nextTitle(presentation))
                changed.insert(key);
            m_presentations.insert(key, presentation);
            keys << key;
            m_order << key;
        }
        return keys;
    };
    m_inProgress->setKeys(keysOf(groups.inProgress), changed);
    m_archived->setKeys(keysOf(groups.archived), changed);
    // An empty group shows no section, not even its header.
    PlainText::setText(m_inProgressHeader, ProjectListPresenter::inProgressHeader());
    PlainText::setText(m_archivedHeader, ProjectListPresenter::archivedHeader());
    m_inProgressHeader->setVisible(!groups.inProgress.isEmpty());
    m_inProgress->setVisible(!groups.inProgress.isEmpty());
    m_archivedHeader->setVisible(!groups.archived.isEmpty());
    m_archived->setVisible(!groups.archived.isEmpty());
    // The two pages are of different classes, and the conditional needs the cast to find a common
    // pointer type.
    m_stack->setCurrentWidget(presentations.isEmpty() ? static_cast<QWidget*>(m_empty) : m_scroll);
    // Comes last, as m_order is complete only now: while the first column takes its keys, a
    // remembered archived row is not in it yet, and updateRow would take the first row for the tab
    // stop.
    placeTabStop();
}

bool ProjectList::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

// Runs when the store's selection changes, and again after a show if the scrolling was put off. It
// moves no focus, so a selection made elsewhere does not pull the keyboard here.
void ProjectList::showSelection() {
    const auto selected = m_store ? m_store->selectedProjectID() : std::nullopt;
    const QString key = selected ? Ids::text(*selected) : QString();
    // Built rows are enough: a row built later gets its highlight in updateRow.
    for (LazyRowColumn* rows : {m_inProgress, m_archived})
        for (QWidget* row : rows->builtRows())
            static_cast<ProjectRow*>(row)->setSelected(row == rows->rowFor(key));
    placeTabStop();
    // A hidden list brings the row into view when it is shown.
    m_revealSelection = !m_scroll->isVisible();
    // The scroll area also counts as hidden while the stack shows the empty page, so the wish to
    // reveal is kept then too.
    if (key.isEmpty() || m_revealSelection)
        return;
    // The selected row may lie off screen and unbuilt; it has to exist before it can be scrolled
    // to.
    if (QWidget* row = m_inProgress->keys().contains(key) ? m_inProgress->ensureRow(key) : m_archived->ensureRow(key))
        m_scroll->ensureWidgetVisible(row, 0, 8);
}

void ProjectList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Queued, so it runs from the event loop after this show has been handled. showSelection
    // clears the flag itself once the scroll area is visible, and the call is dropped if the list
    // is destroyed first.
    if (m_revealSelection)
        QMetaObject::invokeMethod(this, &ProjectList::showSelection, Qt::QueuedConnection);
}

void ProjectList::keyPressEvent(QKeyEvent* event) {
    // A key that reaches the list from outside its rows (the create button)
    // goes on from the selected row, or lands on the first.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !m_order.isEmpty()) {
        const auto selected = m_selection.read();
        // -1 both without a selection and when the selected project is not listed.
        const int at = selected ? int(m_order.indexOf(Ids::text(*selected))) : -1;
        // Without this, Down would start from index 0 and land on the second row.
        if (at < 0 && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
            focusRow(0);
            return;
        }
        // With no selected row the other keys count from the first, and max keeps -1 out of at().
        // Keys that moveFocus declines go on to the base class.
        if (moveFocus(m_order.at(std::max(at, 0)), event->key()))
            return;
    }
    QWidget::keyPressEvent(event);
}
