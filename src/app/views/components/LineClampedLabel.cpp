/*
 * Paints text in a limited number of lines, with TextClamp breaking it for measuring and painting
 * alike, so the height asked for fits the lines drawn. A new text updates the accessible name and
 * tooltip, then the layout, then the picture. A left click is reported on release.
 */
#include "views/components/LineClampedLabel.h"
#include "support/OutsideText.h"
#include "support/AccessibleRole.h"

#include "support/PlainText.h"
#include "views/components/TextClamp.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

LineClampedLabel::LineClampedLabel(int maxLines, QWidget* parent) : QWidget(parent), m_maxLines(maxLines) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag layouts wouldn't ask heightForWidth(), and the height wouldn't follow the
    // wrapping.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampedLabel::setText(const QString& text) {
    // Setting the same text again costs no new layout or repaint.
    if (text == m_text)
        return;
    m_text = text;
    AccessibleRole::setName(this, text);
    refreshToolTip();
    updateGeometry();
    update();
}

void LineClampedLabel::setWholeTextToolTip(bool enabled) {
    m_wholeTextToolTip = enabled;
    refreshToolTip();
}

// Once set, this colour wins over the palette's. It can't change the size, so a repaint is enough.
void LineClampedLabel::setTextColor(const QColor& color) {
    m_color = color;
    update();
}

void LineClampedLabel::refreshToolTip() { PlainText::setToolTip(this, m_wholeTextToolTip ? m_text : QString()); }

QStringList LineClampedLabel::shownLines() const {
    return TextClamp::lines(m_text, font(), contentsRect().width(), m_maxLines).lines;
}

// Asks for the widest line, up to 420, plus 2: 100.3 gives 103, and 900 gives 422. The height is
// then worked out for that width.
QSize LineClampedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& line : OutsideText::lines(m_text, m_maxLines * OutsideText::lineCharacters).split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    const int width = qCeil(qMin<qreal>(widest, 420)) + 2;
    return {width, heightForWidth(width)};
}

QSize LineClampedLabel::minimumSizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("MM…")), QFontMetrics(font()).height()};
}

int LineClampedLabel::heightForWidth(int width) const {
    const QFontMetricsF metrics(font());
    // At least one line is counted, so an empty label keeps its height and the row doesn't jump.
    const int lines = qMax<int>(1, int(TextClamp::lines(m_text, font(), width, m_maxLines).lines.size()));
    return qCeil(lines * metrics.lineSpacing());
}

void LineClampedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.value_or(palette().color(QPalette::WindowText)));
    const QFontMetricsF metrics(font());
    // drawText() places the baseline at the point, so the first line starts one ascent down.
    qreal y = metrics.ascent();
    for (const QString& line : shownLines()) {
        painter.drawText(QPointF(0, y), line);
        y += metrics.lineSpacing();
    }
}

void LineClampedLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the label before letting go cancels the click. The base handler runs after the
    // signal, so the label must outlive its slots.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void LineClampedLabel::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Back from a row's menu (the widget's): Qt gives the focus back without
    // telling a screen reader, which would stay on the menu's last item.
    if (event->reason() == Qt::PopupFocusReason) {
        QAccessibleEvent back(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&back);
    }
}

void LineClampedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A new font changes both line breaks and line height, so the layout has to measure again.
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}
