/*
 * Redirects wheel events from unfocused combo and spin boxes to the scroll area around them. One
 * event filter on the application does two jobs: at Polish it takes wheel focus from such boxes,
 * and at each Wheel event it decides whether the box or the page gets the turn.
 */
#include "support/ScrollWheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace {

bool isGuarded(const QObject* object) {
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

// Gives the nearest scroll area, so within nested ones the innermost scrolls.
QAbstractScrollArea* enclosingScrollArea(const QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
            return area;
    return nullptr;
}

} // namespace

void ScrollWheelGuard::install() {
    static ScrollWheelGuard* guard = nullptr;
    if (guard || !qApp)
        return;
    guard = new ScrollWheelGuard(qApp);
    qApp->installEventFilter(guard);
}

bool ScrollWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Polish && isGuarded(watched)) {
        auto* widget = static_cast<QWidget*>(watched);
        // Only the wheel part is dropped: Tab and click still give the focus, and a box with
        // another policy keeps it.
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() != QEvent::Wheel || !isGuarded(watched))
        return false;
    auto* box = static_cast<QWidget*>(watched);
    if (box->hasFocus())
        return false;
    // Outside a scroll area there is no page to move, so the box takes the wheel as usual.
    QAbstractScrollArea* area = enclosingScrollArea(box);
    if (!area)
        return false;
    // Handed to the page itself: a synthetic wheel event does not travel
    // up to the parents by itself.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWheelEvent forwarded(area->viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                          wheel->phase(), wheel->inverted(), wheel->source());
    QCoreApplication::sendEvent(area->viewport(), &forwarded);
    // Consumed here, or the box would change its value as well.
    return true;
}
