/*
 * Draws a rounded badge, as a widget or straight into another view's painter. setContent() stores
 * what to show; sizeHint() and paintEvent() pass it to the static sizeFor() and paint(), so both
 * uses share one geometry.
 */
#include "views/components/BadgeCapsule.h"

#include "support/AmbrelIcons.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

BadgeCapsule::BadgeCapsule(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void BadgeCapsule::setContent(const QString& text, const QString& symbol, const Style& style) {
    m_text = text;
    m_symbol = symbol;
    m_style = style;
    setFont(style.font);
    // The layout has to ask for the new size hint, and the repaint is needed even when the size
    // stays the same.
    updateGeometry();
    update();
}

namespace {
int iconSize(const QFont& font) { return QFontMetrics(font).ascent(); }
} // namespace

QSize BadgeCapsule::sizeFor(const QString& text, const QString& symbol, const Style& style) {
    const QFontMetrics metrics(style.font);
    // With a text 30 wide, padding 6 and an icon of 10, the width is 30 + 12 + 10 + 4 = 56. An
    // icon without text needs no gap: 12 + 10 = 22.
    int width = metrics.horizontalAdvance(text) + 2 * style.horizontalPadding;
    if (!symbol.isEmpty())
        width += iconSize(style.font) + (text.isEmpty() ? 0 : 4);
    return {width, metrics.height() + 2 * style.verticalPadding};
}

void BadgeCapsule::paint(QPainter& painter, const QRect& rect, const QString& text, const QString& symbol,
                         const Style& style, qreal devicePixelRatio) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the smoothed edge inside the rect. A height of 18 leaves a box of
    // 17 and a radius of 8.5, which makes the ends half circles.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, style.fill);
    int x = rect.x() + style.horizontalPadding;
    if (!symbol.isEmpty()) {
        const int size = iconSize(style.font);
        painter.drawPixmap(x, rect.y() + (rect.height() - size) / 2,
                           AmbrelIcons::pixmap(symbol, style.foreground, size, devicePixelRatio));
        x += size + 4;
    }
    painter.setFont(style.font);
    painter.setPen(style.foreground);
    painter.drawText(QRect(x, rect.y(), rect.right() - x + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    painter.restore();
}

QSize BadgeCapsule::sizeHint() const { return sizeFor(m_text, m_symbol, m_style); }

void BadgeCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), m_text, m_symbol, m_style, devicePixelRatioF());
}
