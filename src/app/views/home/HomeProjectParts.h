/*
 * Shows the projects in progress as pressable rows and redraws only the rows whose content
 * differs. ProjectsSection::set() reads the presentations and the selection from the store,
 * compares them with the copies kept from its last call, and hands the row keys and the changed
 * keys to the LazyRowColumn. The column has a ProjectRow made for a key and filled by index from
 * the kept list, so keys and list must have the same order. A press goes the other way, straight
 * to the store. The section connects to no store signal: its owner calls set() after a change.
 */
#pragma once

// The overview's projects in progress.
#include "views/home/HomeWidgets.h"
#include "support/AccessibleRole.h"

namespace HomeParts {

using namespace HomeWidgets;

// One project in progress; the row selects it, its controls edit, archive or delete it.
class ProjectRow final : public QWidget {
public:
    // Builds the widgets once with blank content for set() to fill. The press action and the
    // management controls stay tied to projectID for the row's whole life, so set() must be given
    // presentations of that same project.
    ProjectRow(AmbrelStore& store, const QUuid& projectID, QWidget* parent) : QWidget(parent) {
        auto* outer = column(this, 0);
        m_body = new QWidget(this);
        auto* layout = row(m_body, 8);
        layout->setContentsMargins(8, 8, 8, 8);
        m_button = new PressableFrame(m_body);
        auto* label = row(m_button, 12);
        m_mark = new ProjectIdentityMark(AmbrelProject(), false, m_button);
        label->addWidget(m_mark, 0, Qt::AlignTop);
        auto* texts = new QWidget(m_button);
        auto* textLayout = column(texts, 5);
        auto* titleLine = new QWidget(texts);
        auto* titleLayout = row(titleLine, 8);
        m_title = clampedLabel(2, ComponentStyle::font(TextStyle::body, QFont::DemiBold), titleLine);
        m_title->setWholeTextToolTip(true);
        titleLayout->addWidget(m_title, 1, Qt::AlignTop);
        titleLayout->addSpacing(8);
        m_health = new HealthBadge(ProjectHealth::unknown, ProjectStatus::active, titleLine);
        titleLayout->addWidget(m_health, 0, Qt::AlignTop);
        textLayout->addWidget(titleLine);
        m_outcome = clampedLabel(2, AmbrelTheme::font(TextStyle::caption), texts, secondary());
        m_outcome->setWholeTextToolTip(true);
        textLayout->addWidget(m_outcome);
        auto* facts = new QWidget(texts);
        auto* factsLayout = row(facts, 7);
        m_update = new SymbolLabel(QStringLiteral("clock.arrow.circlepath"), QString(), AmbrelTheme::font(TextStyle::caption),
                                   secondary(), facts, 2);
        m_next = new SymbolLabel(QStringLiteral("arrow.right.circle"), QString(), AmbrelTheme::font(TextStyle::caption),
                                 secondary(), facts, 2);
        factsLayout->addWidget(m_update, 1, Qt::AlignTop);
        factsLayout->addWidget(m_next, 1, Qt::AlignTop);
        textLayout->addWidget(facts);
        label->addWidget(texts, 1);
        auto* link = new SymbolLabel(QStringLiteral("chevron.right"), L(QStringLiteral("查看目标")),
                                     AmbrelTheme::font(TextStyle::caption), linkText(), m_button);
        // The link keeps its whole words: the texts beside it give way.
        link->setMinimumWidth(link->sizeHint().width());
        label->addWidget(link, 0, Qt::AlignTop);
        // A press may come after the store is gone; the QPointer is null by then and the press
        // does nothing.
        QPointer<AmbrelStore> guarded(&store);
        m_button->onPress = [guarded, projectID] {
            if (guarded)
                guarded->selectProject(projectID);
        };
        layout->addWidget(m_button, 1);
        // Sits beside the pressable frame, not inside it, so a click on edit, archive or delete
        // does not also select the project.
        layout->addWidget(new ProjectManagementControls(store, projectID, ProjectManagementControls::LabelStyle::icons, m_body),
                          0, Qt::AlignTop);
        outer->addWidget(m_body);
        // Every row but the last ends in a divider indented past the mark.
        m_dividerBox = new QWidget(this);
        auto* dividerLayout = row(m_dividerBox, 0);
        dividerLayout->setContentsMargins(44, 0, 0, 0);
        dividerLayout->addWidget(divider(m_dividerBox));
        outer->addWidget(m_dividerBox);
    }

    // Refills the existing widgets in place. isLast depends on the position in the list, so a row
    // that becomes or stops being the last must be set again even when its project is unchanged.
    void set(const ProjectPresentation& item, bool isSelected, bool isLast) {
        const AmbrelProject& project = item.project;
        m_mark->setProject(project);
        m_title->setText(project.title);
        m_health->set(project.health, project.status);
        m_outcome->setText(project.outcome);
        m_update->setText(item.latestUpdate ? item.latestUpdate->title : L(QStringLiteral("还没有进展记录")));
        m_next->setText(item.nextAction ? item.nextAction->title : L(QStringLiteral("还没有写下一步")));
        AccessibleRole::setName(m_button, spokenParts({project.title, project.outcome}));
        // The row's press is its "View goal" link: heard with the row.
        AccessibleRole::setDescription(m_button, L(QStringLiteral("查看目标")));
        m_dividerBox->setVisible(!isLast);
        if (m_selected != isSelected) {
            // The highlight changes at once: there is no animation to reduce.
            m_selected = isSelected;
            update();
        }
    }
    bool isSelected() const { return m_selected; }

protected:
    // The row paints the highlight itself, beneath its children. m_body is a direct child, so its
    // geometry is already in the row's coordinates, and the divider below it stays outside the
    // tint.
    void paintEvent(QPaintEvent*) override {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = tint();
        fill.setAlphaF(0.055);
        QPainterPath path;
        path.addRoundedRect(QRectF(m_body->geometry()), 9, 9);
        painter.fillPath(path, fill);
    }

private:
    QWidget* m_body;
    PressableFrame* m_button;
    ProjectIdentityMark* m_mark;
    LineClampedLabel* m_title;
    HealthBadge* m_health;
    LineClampedLabel* m_outcome;
    SymbolLabel* m_update;
    SymbolLabel* m_next;
    QWidget* m_dividerBox;
    bool m_selected = false;
};

class ProjectsSection final : public QWidget {
public:
    // Lays out the parts but loads no projects; the count and the choice between hint and rows
    // come with the first set().
    ProjectsSection(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
        auto* layout = column(this, 8);
        QPointer<AmbrelStore> guarded(&store);
        m_header = new AmbrelSectionHeader(L(QStringLiteral("正在推进的项目")), 0, L(QStringLiteral("查看全部")),
                                           [guarded] {
                                               if (guarded)
                                                   guarded->selectSection(AmbrelSection::projects);
                                           },
                                           this);
        layout->addWidget(m_header);
        auto* createLine = new QWidget(this);
        auto* createLayout = row(createLine, 0);
        createLayout->addStretch(1);
        createLayout->addWidget(new ProjectCreateButton(store, ProjectCreateButton::LabelStyle::text, createLine));
        layout->addWidget(createLine);
        layout->addWidget(divider(this));
        m_empty = new EmptyAmbrelSection(L(QStringLiteral("还没有进行中的项目")),
                                         L(QStringLiteral("建立一个持续推进的项目；生活小事仍可保持为轻量行动。")),
                                         QStringLiteral("folder"), this);
        layout->addWidget(m_empty);
        // A row is built only while it is on screen: the overview of a few
        // hundred projects would otherwise hold thousands of widgets.
        m_rows = new LazyRowColumn(
            [this](const QString& rowKey) { return new ProjectRow(m_store, QUuid::fromString(rowKey), this); },
            [this](QWidget* rowWidget, const QString&, int index) {
                // The index counts along the keys given to setKeys(), which set() builds in the
                // order of m_items.
                const ProjectPresentation& item = m_items.at(index);
                // An empty m_selected equals no id, so without a selection no row is highlighted.
                // With four projects the row at index 3 is the last and gets no divider.
                static_cast<ProjectRow*>(rowWidget)->set(item, m_selected == item.id(), index == m_items.size() - 1);
            },
            this);
        layout->addWidget(m_rows);
    }

    void set() {
        // One read of the presentations serves the count, the empty test and the rows.
        QList<ProjectPresentation> items = m_store.projectPresentations();
        const std::optional<QUuid> selected = m_store.selectedProjectID();
        // Finds the old presentation of a project by id without scanning the list. The pointers
        // lead into m_items and hold only until that list is replaced below.
        QHash<QUuid, const ProjectPresentation*> before;
        before.reserve(m_items.size());
        for (const ProjectPresentation& item : std::as_const(m_items))
            before.insert(item.id(), &item);
        // Only rows whose project, texts or highlight differ are drawn again.
        QStringList keys;
        // The last-row test below adds keys whose content is equal. Going from A, B to A, B, C,
        // row B now needs a divider and C has none, so both go in; going back, B has to lose its
        // divider again.
        QSet<QString> changed;
        keys.reserve(items.size());
        for (const ProjectPresentation& item : std::as_const(items)) {
            const QString rowKey = key(item.id());
            keys.append(rowKey);
            // Null for a project that was not in the last list, which counts as changed. When the
            // selection moves from A to B, the highlight test holds for those two and for no other
            // row.
            const ProjectPresentation* old = before.value(item.id());
            if (!old || !sameRow(*old, item) || (m_selected == item.id()) != (selected == item.id()))
                changed.insert(rowKey);
        }
        // Only the last row goes without a divider.
        if (!m_items.isEmpty() && !keys.isEmpty() && key(m_items.last().id()) != keys.last())
            changed << key(m_items.last().id()) << keys.last();
        // The comparison must be finished here, as the pointers in before no longer hold. Both
        // members are set ahead of setKeys(), because filling a row reads them.
        m_items = std::move(items);
        m_selected = selected;
        m_header->setCount(m_items.size());
        m_empty->setVisible(m_items.isEmpty());
        m_rows->setKeys(keys, changed);
        m_rows->setVisible(!m_items.isEmpty());
    }
    LazyRowColumn* rows() const { return m_rows; }

private:
    // What a row shows of its presentation.
    static bool sameRow(const ProjectPresentation& a, const ProjectPresentation& b) {
        // A missing record gives nullopt, not an empty string, so going from no next action to one
        // with an empty title still counts as a difference: it replaces the placeholder.
        const auto title = [](const auto& record) { return record ? std::optional(record->title) : std::nullopt; };
        return a.project == b.project && title(a.nextAction) == title(b.nextAction) &&
               title(a.latestUpdate) == title(b.latestUpdate);
    }

    AmbrelStore& m_store;
    AmbrelSectionHeader* m_header;
    EmptyAmbrelSection* m_empty;
    LazyRowColumn* m_rows;
    QList<ProjectPresentation> m_items;
    std::optional<QUuid> m_selected;
};

} // namespace HomeParts
