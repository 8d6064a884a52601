/*
 * Shows goals as read-only rows on a `KeyedListPage`. `setGoals` stores the goals in `m_goals`,
 * which hands back their keys and the set of changed ones, and the page takes both. The page then
 * calls back: one lambda makes a blank `GoalRow`, the other looks up the goal by key and fills the
 * row in.
 */
#include "views/detail/GoalList.h"
#include "support/OutsideText.h"

#include "support/AccessibleRole.h"
#include "support/Ids.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/detail/KeyedListPage.h"
#include "views/detail/PressableRow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// A row the arrow keys walk and a screen reader hears whole; pressing it
// does nothing, as the list has no selection.
class GoalRow final : public PressableRow {
public:
    explicit GoalRow(QWidget* parent) : PressableRow(parent) {
        setObjectName(QStringLiteral("goalRow"));
        AccessibleRole::set(this, QAccessible::ListItem);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 4 + 4, 8, 4 + 4);
        layout->setSpacing(4);
        m_title = PlainText::label(QString(), this);
        m_title->setObjectName(QStringLiteral("goalTitle"));
        m_title->setFont(ComponentStyle::font(AmbrelTheme::TextStyle::body, QFont::DemiBold));
        m_title->setWordWrap(true);
        layout->addWidget(m_title);
        m_outcome = PlainText::label(QString(), this);
        m_outcome->setObjectName(QStringLiteral("goalOutcome"));
        m_outcome->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        m_outcome->setWordWrap(true);
        ComponentStyle::setTextColor(m_outcome, ComponentStyle::secondary());
        layout->addWidget(m_outcome);
    }
    // May run many times on one row, so it replaces everything the row shows. The accessible name
    // is read back from the labels, after both are set, so that it matches the text on screen.
    void set(const AmbrelGoal& goal) {
        PlainText::setText(m_title, OutsideText::line(goal.title));
        PlainText::setText(m_outcome, OutsideText::lines(goal.outcome, 4 * OutsideText::lineCharacters));
        AccessibleRole::setName(this, spokenParts({m_title->text(), m_outcome->text()}));
    }

private:
    QLabel* m_title;
    QLabel* m_outcome;
};

} // namespace

GoalList::GoalList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The cast holds because the factory beside it makes nothing but `GoalRow`. The updater
    // ignores the position, as a goal's text does not depend on it.
    m_page = new KeyedListPage(
        GoalPresenter::emptyState(), [this](const QString&) { return new GoalRow(this); },
        [this](QWidget* row, const QString& key, int) { static_cast<GoalRow*>(row)->set(m_goals.at(key)); }, this);
    layout->addWidget(m_page);
}

void GoalList::setGoals(const QList<AmbrelGoal>& goals) {
    QSet<QString> changed;
    // Must come before `setKeys`: the page may update rows during that call, and the updater reads
    // from `m_goals`.
    const QStringList keys = m_goals.take(goals, changed);
    m_page->setKeys(keys, changed);
    m_page->setEmptyState(GoalPresenter::emptyState());
}
