#pragma once

class QInputMethodEvent;
class QKeyEvent;

// Follows whether an input method is composing in a text field. The Return
// that picks a candidate or ends the composition belongs to the input
// method: the field neither submits nor edits with it.
class InputMethodComposition {
public:
    // From the field's inputMethodEvent.
    void follow(const QInputMethodEvent* event);
    bool isComposing() const { return m_composing; }
    // True for a Return while composing; the event is accepted and the
    // field must go no further with it.
    bool takesReturn(QKeyEvent* event) const;

private:
    bool m_composing = false;
};
