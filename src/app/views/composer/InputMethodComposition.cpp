/*
 * Keeps a composing flag from each event's preedit text, empty meaning not composing, and uses it
 * to claim Return or Enter.
 */
#include "views/composer/InputMethodComposition.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

void InputMethodComposition::follow(const QInputMethodEvent* event) { m_composing = !event->preeditString().isEmpty(); }

bool InputMethodComposition::takesReturn(QKeyEvent* event) const {
    if (!m_composing || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter))
        return false;
    event->accept();
    return true;
}
