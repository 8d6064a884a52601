/*
 * Turns a plain widget into a pressable list row: a left click, a bare Return, Enter or Space, and
 * a screen reader's press all end in the one m_onPress callback. Up and Down move the focus among
 * the visible sibling rows, looked up anew under the parent at each key press, so rows need no
 * registration. The owner sets the selected state, which a press leaves alone here and which
 * decides whether the band is painted.
 */
#include "views/detail/PressableRow.h"

#include "support/AccessibleRole.h"
#include "support/AmbrelTheme.h"
#include "support/KeyboardAccess.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

PressableRow::PressableRow(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // A screen reader would see a filler; the row is a row of a list (a
    // project, a record), heard as one, that Return presses.
    AccessibleRole::set(this, QAccessible::ListItem, [this] {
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
    // A press dragged off the row before the release, or the release of another button, is no
    // click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click && m_onPress)
        m_onPress();
}

void PressableRow::keyPressEvent(QKeyEvent* event) {
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // Enter on the number pad carries KeypadModifier, so that one is masked out; the repeats of a
    // held key do not press again.
    if (press && !event->isAutoRepeat() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_onPress) {
        event->accept();
        m_onPress();
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && parentWidget()) {
        // Up and Down walk the rows of the same list, top to bottom.
        QList<PressableRow*> rows;
        for (auto* row : parentWidget()->findChildren<PressableRow*>(Qt::FindDirectChildrenOnly))
            if (row->isVisible())
                rows.append(row);
        // findChildren goes by the order of the children, which need not be their order on screen.
        std::sort(rows.begin(), rows.end(), [](const PressableRow* a, const PressableRow* b) { return a->y() < b->y(); });
        // Of three rows, Down on the last gives 2 + 1 = 3, the size, and Up on the first gives -1:
        // both are edges, spoken while the focus stays.
        const qsizetype at = rows.indexOf(this) + (event->key() == Qt::Key_Down ? 1 : -1);
        if (at >= 0 && at < rows.size()) {
            rows.at(at)->setFocus(Qt::TabFocusReason);
            event->accept();
            return;
        }
        if (!rows.isEmpty() && (at < 0 || at == rows.size())) {
            KeyboardAccess::sayEdge(this, at < 0);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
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
