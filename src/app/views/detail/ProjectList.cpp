#include "views/detail/ProjectList.h"

#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/EmptyStateView.h"
#include "support/Ids.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/components/HealthBadge.h"
#include "views/components/LineClampedLabel.h"
#include "views/detail/PressableRow.h"
#include "views/editors/ProjectCreateButton.h"
#include "views/editors/ProjectManagementControls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// A symbol beside a clamped line, as the outcome and next-step lines show.
class IconLine final : public QWidget {
public:
    IconLine(const QString& symbol, const QFont& font, const QColor& color, QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* icon = new QLabel(this);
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
        setAccessibleName(spokenParts({project.title, HealthBadgePresenter::look(project.health, project.status).label,
                                       ProjectListPresenter::goalLine(project),
                                       ProjectListPresenter::nextStepLine(presentation)}));
    }

    LineClampedLabel* title;
    HealthBadge* badge;
    QHBoxLayout* controls;
    IconLine* goal;
    IconLine* next;
};

QLabel* groupHeader(QWidget* parent) {
    auto* label = PlainText::label(QString(), parent);
    label->setFont(ComponentStyle::font(AmbrelTheme::TextStyle::caption, QFont::DemiBold));
    ComponentStyle::setTextColor(label, ComponentStyle::secondary());
    label->setContentsMargins(10, 10, 10, 2);
    return label;
}

} // namespace

ProjectList::ProjectList(AmbrelStore& store, QWidget* parent)
    : QWidget(parent), m_store(&store), m_selection(store) {
    setFocusPolicy(Qt::StrongFocus);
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
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(10, 0, 10, 12);
    column->setSpacing(0);
    const auto factory = [this](const QString& key) { return makeRow(key); };
    const auto updater = [this](QWidget* row, const QString& key, int) { updateRow(row, key); };
    m_inProgressHeader = groupHeader(holder);
    column->addWidget(m_inProgressHeader);
    m_inProgress = new KeyedRowList(factory, updater, holder);
    column->addWidget(m_inProgress);
    m_archivedHeader = groupHeader(holder);
    column->addWidget(m_archivedHeader);
    m_archived = new KeyedRowList(factory, updater, holder);
    column->addWidget(m_archived);
    column->addStretch(1);
    m_scroll->setWidget(holder);
    m_stack->addWidget(m_scroll);
    layout->addLayout(m_stack, 1);

    connect(&store, &AmbrelStore::selectedProjectIDChanged, this, &ProjectList::showSelection);
    refresh();
}

QWidget* ProjectList::makeRow(const QString& key) {
    auto* row = new ProjectRow(this);
    const auto id = Ids::parse(key);
    // A row lives as long as its key, so the controls hold the one project id.
    if (m_store && id)
        row->controls->addWidget(new ProjectManagementControls(*m_store, *id,
                                                               ProjectManagementControls::LabelStyle::icons, row));
    row->setOnPress([this, id] {
        // A click selects at once; only the list's own selection reports are deferred.
        setFocus(Qt::MouseFocusReason);
        if (m_store && id)
            m_store->selectProject(*id);
    });
    return row;
}

void ProjectList::updateRow(QWidget* row, const QString& key) {
    auto* projectRow = static_cast<ProjectRow*>(row);
    projectRow->set(m_presentations.value(key));
    const auto selected = m_store ? m_store->selectedProjectID() : std::nullopt;
    projectRow->setSelected(selected && Ids::text(*selected) == key);
}

void ProjectList::refresh() {
    if (!m_store)
        return;
    const QList<ProjectPresentation> presentations = m_store->allProjectPresentations();
    const ProjectListPresenter::Groups groups = ProjectListPresenter::groups(presentations);
    m_presentations.clear();
    m_order.clear();
    const auto keysOf = [this](const QList<ProjectPresentation>& group) {
        QStringList keys;
        for (const ProjectPresentation& presentation : group) {
            const QString key = Ids::text(presentation.id());
            m_presentations.insert(key, presentation);
            keys << key;
            m_order << key;
        }
        return keys;
    };
    m_inProgress->setKeys(keysOf(groups.inProgress));
    m_archived->setKeys(keysOf(groups.archived));
    // An empty group shows no section, not even its header.
    PlainText::setText(m_inProgressHeader, ProjectListPresenter::inProgressHeader());
    PlainText::setText(m_archivedHeader, ProjectListPresenter::archivedHeader());
    m_inProgressHeader->setVisible(!groups.inProgress.isEmpty());
    m_inProgress->setVisible(!groups.inProgress.isEmpty());
    m_archivedHeader->setVisible(!groups.archived.isEmpty());
    m_archived->setVisible(!groups.archived.isEmpty());
    m_stack->setCurrentWidget(presentations.isEmpty() ? static_cast<QWidget*>(m_empty) : m_scroll);
}

bool ProjectList::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }

void ProjectList::showSelection() {
    const auto selected = m_store ? m_store->selectedProjectID() : std::nullopt;
    const QString key = selected ? Ids::text(*selected) : QString();
    for (KeyedRowList* rows : {m_inProgress, m_archived})
        for (const QString& rowKey : rows->keys())
            static_cast<ProjectRow*>(rows->rowFor(rowKey))->setSelected(rowKey == key);
    if (QWidget* row = m_inProgress->rowFor(key) ? m_inProgress->rowFor(key) : m_archived->rowFor(key))
        m_scroll->ensureWidgetVisible(row, 0, 8);
}

void ProjectList::keyPressEvent(QKeyEvent* event) {
    // Arrow keys move the list's selection; it reaches the store a turn later.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && !m_order.isEmpty()) {
        const auto selected = m_selection.read();
        int at = selected ? int(m_order.indexOf(Ids::text(*selected))) : -1;
        if (at < 0)
            at = event->key() == Qt::Key_Down ? 0 : int(m_order.size()) - 1;
        else
            at = qBound(0, at + (event->key() == Qt::Key_Down ? 1 : -1), int(m_order.size()) - 1);
        m_selection.write(Ids::parse(m_order.at(at)));
        return;
    }
    QWidget::keyPressEvent(event);
}
