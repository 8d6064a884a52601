/*
 * Shows a task's recurrence label in a purple capsule, or hides itself when the presenter gives no
 * label. The constructor ends in setTask, which sets visibility, capsule, tool tip and accessible
 * name together, so one badge can be reused for another task.
 */
#include "views/components/RecurrenceBadge.h"
#include "support/AccessibleRole.h"

#include "support/PlainText.h"
#include "views/components/BadgeCapsule.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"

#include <QHBoxLayout>

RecurrenceBadge::RecurrenceBadge(const AmbrelTask& task, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_capsule = new BadgeCapsule(this);
    layout->addWidget(m_capsule);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTask(task);
}

void RecurrenceBadge::setTask(const AmbrelTask& task) {
    const std::optional<QString> label = RecurrenceBadgePresenter::label(task);
    setVisible(label.has_value());
    // The old text is cleared as well as hidden, because label() reads it back from the capsule
    // and must be empty here.
    if (!label) {
        m_capsule->setContent(QString(), QString(), m_capsule->style());
        setToolTip(QString());
        AccessibleRole::setName(this, QString());
        return;
    }
    m_capsule->setContent(*label, QStringLiteral("repeat"), capsuleStyle());
    PlainText::setToolTip(this, RecurrenceBadgePresenter::help(*label));
    AccessibleRole::setName(this, RecurrenceBadgePresenter::accessibilityLabel(*label));
}

BadgeCapsule::Style RecurrenceBadge::capsuleStyle() {
    QColor fill = SystemColors::color(SystemColor::purple);
    // Only the fill is made faint; the text colour is fetched separately and keeps its full
    // strength.
    fill.setAlphaF(0.11);
    return {ComponentStyle::caption2(QFont::Medium), SystemColors::color(SystemColor::purple), fill, 6, 2};
}

QString RecurrenceBadge::label() const { return m_capsule->text(); }
