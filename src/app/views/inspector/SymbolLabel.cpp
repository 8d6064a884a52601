/*
 * Shows an icon beside a text that is either clamped to a number of lines or wraps freely. The
 * constructor creates one of the two labels, and setText() and text() pick it by testing
 * m_clamped.
 */
#include "views/inspector/SymbolLabel.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelIcons.h"
#include "support/PlainText.h"
#include "views/components/ComponentStyle.h"
#include "views/components/LineClampedLabel.h"

#include <QHBoxLayout>
#include <QLabel>

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                         QWidget* parent, int maxLines)
    : QWidget(parent), m_symbol(symbol) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // The icon is slightly smaller than the text line: a font height of 16 gives an icon of 14.
    const int size = QFontMetrics(font).height() - 2;
    m_icon = new QLabel(this);
    m_icon->setPixmap(AmbrelIcons::pixmap(symbol, color, size, devicePixelRatioF()));
    m_icon->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    // Zero or a negative maxLines means no limit.
    if (maxLines > 0) {
        m_clamped = new LineClampedLabel(maxLines, this);
        m_clamped->setFont(font);
        m_clamped->setTextColor(color);
        layout->addWidget(m_clamped, 1);
    } else {
        m_text = PlainText::label(QString(), this);
        m_text->setFont(font);
        m_text->setWordWrap(true);
        ComponentStyle::setTextColor(m_text, color);
        layout->addWidget(m_text, 1);
    }
    // Must follow the creation of the label it writes to; it also sets the first accessible name.
    setText(text);
}

void SymbolLabel::setText(const QString& text) {
    if (m_clamped)
        m_clamped->setText(text);
    else
        PlainText::setText(m_text, text);
    AccessibleRole::setName(this, text);
}

QString SymbolLabel::text() const { return m_clamped ? m_clamped->text() : m_text->text(); }
