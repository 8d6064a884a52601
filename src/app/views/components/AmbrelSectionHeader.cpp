/*
 * Lays out a heading with a title, a count and, if asked for, a link button. The constructor makes
 * the count label even when there is no count, so setCount() only has to fill and show it or empty
 * and hide it. Each setCount() also rebuilds the accessible name, which joins the texts of the
 * visible parts.
 */
#include "views/components/AmbrelSectionHeader.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

AmbrelSectionHeader::AmbrelSectionHeader(const QString& title, std::optional<qint64> count,
                                         std::optional<QString> actionTitle, std::function<void()> action,
                                         QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_title = PlainText::label(title, this);
    m_title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
    layout->addWidget(m_title);
    m_count = PlainText::label(QString(), this);
    m_count->setFont(ComponentStyle::subheadline());
    ComponentStyle::setTextColor(m_count, ComponentStyle::secondary());
    layout->addWidget(m_count);
    layout->addStretch(1);
    // The dereference of actionTitle below relies on this being true only when a title was given.
    if (SectionHeaderPresenter::showsAction(actionTitle, action)) {
        m_button = new QPushButton(this);
        m_button->setFlat(true);
        m_button->setCursor(Qt::PointingHandCursor);
        // A button reads '&' as a mnemonic marker; the caller's text is shown as is.
        m_button->setText(QString(*actionTitle).replace(QLatin1Char('&'), QStringLiteral("&&")));
        ButtonStyle::apply(m_button, ButtonStyle::Kind::link);
        // The lambda keeps its own copy of the action, as the parameter is gone once the
        // constructor returns.
        connect(m_button, &QPushButton::clicked, this, [action] { action(); });
        layout->addWidget(m_button);
    }
    // Comes after the button is made, since the accessible name built in it includes the button's
    // text.
    setCount(count);
}

void AmbrelSectionHeader::setCount(std::optional<qint64> count) {
    PlainText::setText(m_count, count ? SectionHeaderPresenter::countText(*count) : QString());
    // Must precede the refresh below, which leaves out a hidden count.
    m_count->setVisible(count.has_value());
    refreshAccessibleName();
}

QString AmbrelSectionHeader::title() const { return m_title->text(); }

// isVisibleTo(this) holds even while the header itself is not on screen; isVisible() would then be
// false and lose the count.
QString AmbrelSectionHeader::countText() const { return m_count->isVisibleTo(this) ? m_count->text() : QString(); }

void AmbrelSectionHeader::refreshAccessibleName() {
    // One element for assistive tools: title, count and action read together.
    QStringList parts{m_title->text()};
    if (!m_count->text().isEmpty() && m_count->isVisibleTo(this))
        parts << m_count->text();
    // Undoes the doubling made for the button: "Q&&A" there is read out as "Q&A".
    if (m_button)
        parts << m_button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    AccessibleRole::setName(this, parts.join(QLatin1Char(' ')));
}
