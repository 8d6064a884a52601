#include "views/detail/PressableRow.h"

#include "support/AccessibleRole.h"
#include "support/AmbrelTheme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

PressableRow::PressableRow(QWidget* parent) : QWidget(parent) {
    // A screen reader would see a filler; the row acts as a button.
    AccessibleRole::set(this, QAccessible::Button, [this] {
        if (m_onPress)
            m_onPress();
    });
}

void PressableRow::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void PressableRow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PressableRow::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click && m_onPress)
        m_onPress();
}

void PressableRow::paintEvent(QPaintEvent*) {
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = AmbrelTheme::color(AmbrelTheme::Color::accent);
    fill.setAlphaF(0.16);
    QPainterPath band;
    band.addRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 7, 7);
    painter.fillPath(band, fill);
}
