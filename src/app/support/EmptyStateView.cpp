/*
 * Builds a column of icon, title and description, and fills it through one method that both the
 * constructor and later callers use. The labels are created empty and styled once; setContent()
 * then changes the text, the symbol and what assistive technology is told, so the two stay in
 * step. The getters read the labels back, as no other copy of the text is kept.
 */
#include "support/EmptyStateView.h"

#include "support/AccessibleRole.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/PlainText.h"

#include <QVBoxLayout>

EmptyStateView::EmptyStateView(const QString& title, const QString& symbolName, const QString& description,
                               QWidget* parent)
    : QWidget(parent) {
    // What a page says in place of its list is a stop of its own: Tab into
    // an empty page reads why it is empty, where the list would be read.
    setFocusPolicy(Qt::TabFocus);
    AccessibleRole::set(this, QAccessible::StaticText);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    // This stretch and the equal one at the end share the spare height, which keeps the column
    // centred.
    layout->addStretch(1);
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    m_title = PlainText::label(QString(), this);
    m_title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    m_description = PlainText::label(QString(), this);
    m_description->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    QPalette palette = m_description->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    m_description->setPalette(palette);
    layout->addWidget(m_description);
    layout->addStretch(1);
    // Has to come last, because it uses all three labels.
    setContent(title, symbolName, description);
}

void EmptyStateView::setContent(const QString& title, const QString& symbolName, const QString& description) {
    AccessibleRole::setName(this, title);
    AccessibleRole::setDescription(this, description);
    // The tint and pixel ratio are those at the time of this call; another call draws the symbol
    // anew.
    m_icon->setPixmap(AmbrelIcons::pixmap(symbolName, AmbrelTheme::color(AmbrelTheme::Color::secondaryText), 36,
                                          devicePixelRatioF()));
    PlainText::setText(m_title, title);
    PlainText::setText(m_description, description);
    // A hidden label takes no room in the layout, so a title alone stays centred.
    m_description->setVisible(!description.isEmpty());
}

QString EmptyStateView::title() const { return m_title->text(); }
QString EmptyStateView::description() const { return m_description->text(); }
