/*
 * Keeps one ring overlay per window and moves it to the control that callers name through
 * follow(). The target and its ancestors are watched with an event filter, and every change of
 * target, mode or geometry ends in place(), which works out afresh whether and where the ring
 * shows. The keyboard mode outlasts a change of target: only a keyboard or mouse cause alters it,
 * while a window cause leaves it as it was.
 */
#include "support/FocusRing.h"

#include "support/AmbrelTheme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace {

// Paints the ring; the rectangle it is given may reach past the overlay
// where a scroll area clips it.
class RingOverlay final : public QWidget {
public:
    explicit RingOverlay(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }
    QRect ring;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(FocusRing::color(), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The ring is in window coordinates and is shifted into the overlay's own. A pen 2 wide
        // straddles its path, so the inset of 1 keeps the whole stroke inside the rectangle.
        painter.drawRoundedRect(QRectF(ring.translated(-pos())).adjusted(1, 1, -1, -1), 6, 6);
    }
};

bool takesText(const QWidget* widget) { return widget->testAttribute(Qt::WA_InputMethodEnabled); }

} // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now)
            follow(nullptr, Cause::window);
    });
}

QColor FocusRing::color() { return AmbrelTheme::color(AmbrelTheme::Color::accentText); }

bool FocusRing::isShown() const { return m_overlay && m_overlay->isVisible(); }

void FocusRing::watch(QWidget* widget, bool on) {
    // Ancestors up to and including the window are watched too, since scrolling or moving one of
    // them shifts the control without sending it a Move event.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (on)
            w->installEventFilter(this);
        else
            w->removeEventFilter(this);
    }
}

void FocusRing::follow(QWidget* widget, Cause cause) {
    // The mode is set even when the target stays the same, because a click on the focused control
    // can still hide its ring.
    if (cause == Cause::keyboard)
        m_keyboardMode = true;
    else if (cause == Cause::mouse)
        m_keyboardMode = false;
    if (widget != m_target) {
        if (m_target)
            watch(m_target, false);
        m_target = widget;
        // Popups and menus mark their own current item.
        if (m_target && (m_target->window()->windowType() == Qt::Popup || m_target->isWindow()))
            m_target = nullptr;
        if (m_target)
            watch(m_target, true);
    }
    place();
}

void FocusRing::keyboardUsed() {
    if (m_keyboardMode)
        return;
    m_keyboardMode = true;
    place();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        if (watched != m_overlay)
            place();
        break;
    default:
        break;
    }
    // False lets the event carry on to the widget; the filter only observes.
    return false;
}

void FocusRing::place() {
    QWidget* target = m_target;
    QWidget* window = target ? target->window() : nullptr;
    if (m_overlay && m_overlay->parentWidget() != window)
        m_overlay->hide();
    const bool wanted = target && target->isVisible() && (m_keyboardMode || takesText(target));
    if (!wanted) {
        m_ringRect = QRect();
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    // At the window's edge the ring comes inside, so it shows whole.
    m_ringRect = QRect(target->mapTo(window, QPoint(0, 0)), target->size()).adjusted(-gap, -gap, gap, gap) &
                 window->rect();
    // A control scrolled partly out of view shows the part of the ring that is in view.
    QRect visible = m_ringRect;
    // Each enclosing viewport narrows the visible part, so nested scroll areas all clip.
    // m_ringRect keeps the unclipped ring, which lets the overlay cut it off instead of drawing
    // corners at the clip edge.
    for (QWidget* w = target->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (area && area->viewport() == w)
            visible &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    if (visible.isEmpty()) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    // RingOverlay has no Q_OBJECT, so the object name is what tells it apart; no other direct
    // child widget of the window may use that name.
    auto* overlay = window->findChild<RingOverlay*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
    if (!overlay)
        overlay = new RingOverlay(window);
    if (m_overlay && m_overlay != overlay)
        m_overlay->hide();
    m_overlay = overlay;
    overlay->ring = m_ringRect;
    overlay->setGeometry(visible);
    overlay->raise();
    overlay->show();
    // When the visible part is unchanged, setGeometry() repaints nothing, though the ring inside
    // it may have moved.
    overlay->update();
}
