#pragma once

#include "support/FocusRing.h"

#include <QObject>
#include <QPointer>

class QWidget;

// What every window does for a keyboard user, installed once on the
// application: Return and Enter press the focused push or tool button (as
// Space does), a scroll area that is only a container is no tab stop, the
// focused control is scrolled into view when the keyboard moves focus, and
// the focused control carries a visible ring.
class KeyboardAccess final : public QObject {
    Q_OBJECT
public:
    // Idempotent; the filter lives as long as the application.
    static void install();
    // The ring shown around the focused control (null before install()).
    static FocusRing* ring();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyboardAccess(QObject* parent);
    void focusArrived(QWidget* widget, FocusRing::Cause cause);

    FocusRing* m_ring;
};
