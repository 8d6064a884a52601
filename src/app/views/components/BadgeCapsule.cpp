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
    updateGeometry();
    update();
}

int BadgeCapsule::iconSize() const { return QFontMetrics(m_style.font).ascent(); }

QSize BadgeCapsule::sizeHint() const {
    const QFontMetrics metrics(m_style.font);
    int width = metrics.horizontalAdvance(m_text) + 2 * m_style.horizontalPadding;
    if (!m_symbol.isEmpty())
        width += iconSize() + (m_text.isEmpty() ? 0 : 4);
    return {width, metrics.height() + 2 * m_style.verticalPadding};
}

void BadgeCapsule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, m_style.fill);
    int x = m_style.horizontalPadding;
    if (!m_symbol.isEmpty()) {
        const int size = iconSize();
        painter.drawPixmap(x, (height() - size) / 2,
                           AmbrelIcons::pixmap(m_symbol, m_style.foreground, size, devicePixelRatioF()));
        x += size + 4;
    }
    painter.setFont(m_style.font);
    painter.setPen(m_style.foreground);
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}
