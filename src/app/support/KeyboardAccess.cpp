#include "support/KeyboardAccess.h"

#include "support/FocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

namespace {

QPointer<KeyboardAccess> installed;

bool isReturn(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// Scrolls every scroll area around the widget so that it shows whole, with
// a little room for its focus ring.
void ensureVisible(QWidget* widget) {
    for (QWidget* parent = widget->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 8, 8);
    }
}

} // namespace

KeyboardAccess::KeyboardAccess(QObject* parent) : QObject(parent), m_ring(new FocusRing(this)) {}

void KeyboardAccess::install() {
    if (installed || !qApp)
        return;
    installed = new KeyboardAccess(qApp);
    qApp->installEventFilter(installed);
}

FocusRing* KeyboardAccess::ring() { return installed ? installed->m_ring : nullptr; }

bool KeyboardAccess::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Polish:
        // A plain scroll area only frames its content; its controls are the
        // tab stops. Item views and text fields are not plain scroll areas.
        if (auto* area = qobject_cast<QScrollArea*>(watched);
            area && area->metaObject() == &QScrollArea::staticMetaObject)
            area->setFocusPolicy(Qt::NoFocus);
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !isReturn(key) || !button->isEnabled() || !button->hasFocus())
            break;
        // Check boxes and radio buttons keep Return for the dialog's default button.
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
            break;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
    case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget != QApplication::focusWidget())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason)
            focusArrived(widget, FocusRing::Cause::mouse);
        else if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            focusArrived(widget, FocusRing::Cause::window);
        else
            focusArrived(widget, FocusRing::Cause::keyboard);
        break;
    }
    default:
        break;
    }
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget())
        m_ring->keyboardUsed();
    return false;
}

void KeyboardAccess::focusArrived(QWidget* widget, FocusRing::Cause cause) {
    if (cause == FocusRing::Cause::keyboard)
        ensureVisible(widget);
    m_ring->follow(widget, cause);
}
