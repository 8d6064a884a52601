/*
 * Shows a project's state in a capsule, with HealthBadgePresenter choosing the words, symbol and
 * colour and set() applying them for the constructor and later updates alike.
 */
#include "views/components/HealthBadge.h"
#include "support/AccessibleRole.h"

#include "support/PlainText.h"
#include "views/components/BadgeCapsule.h"
#include "views/components/ComponentStyle.h"

#include <QHBoxLayout>

HealthBadge::HealthBadge(ProjectHealth health, ProjectStatus status, QWidget* parent)
    : QWidget(parent), m_look(HealthBadgePresenter::look(health, status)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Has to exist before set() runs at the end of the constructor, as set() writes into it.
    m_capsule = new BadgeCapsule(this);
    layout->addWidget(m_capsule);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set(health, status);
}

void HealthBadge::set(ProjectHealth health, ProjectStatus status) {
    m_look = HealthBadgePresenter::look(health, status);
    const QColor color = SystemColors::color(m_look.color);
    QColor fill = color;
    // The background is the text's own colour at a tenth of its opacity, so both change together.
    fill.setAlphaF(0.1);
    m_capsule->setContent(m_look.label, m_look.icon,
                          {ComponentStyle::font(AmbrelTheme::TextStyle::caption, QFont::Medium), color, fill, 8, 4});
    PlainText::setToolTip(this, HealthBadgePresenter::help());
    AccessibleRole::setName(this, m_look.label);
}
