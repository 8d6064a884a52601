#include "views/inspector/SymbolLabel.h"

#include "support/AmbrelIcons.h"
#include "support/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& color,
                         QWidget* parent)
    : QWidget(parent), m_symbol(symbol) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    const int size = QFontMetrics(font).height() - 2;
    m_icon = new QLabel(this);
    m_icon->setPixmap(AmbrelIcons::pixmap(symbol, color, size, devicePixelRatioF()));
    m_icon->setAlignment(Qt::AlignTop);
    m_icon->setContentsMargins(0, 1, 0, 0);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = PlainText::label(text, this);
    m_text->setFont(font);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, color);
    m_text->setPalette(palette);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    setAccessibleName(text);
}

void SymbolLabel::setText(const QString& text) {
    PlainText::setText(m_text, text);
    setAccessibleName(text);
}

QString SymbolLabel::text() const { return m_text->text(); }

void SymbolLabel::setMaximumLines(int lines) {
    m_text->setMaximumHeight(lines > 0 ? QFontMetrics(m_text->font()).lineSpacing() * lines + 2 : QWIDGETSIZE_MAX);
}
