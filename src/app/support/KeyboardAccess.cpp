#include "support/KeyboardAccess.h"

#include "language/Localization.h"

#include "support/AccessibleRole.h"
#include "support/FocusRing.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

const char* const quietReturnProperty = "ambrelQuietReturn";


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

bool isPlainScrollArea(const QObject* object) {
    const auto* area = qobject_cast<const QScrollArea*>(object);
    return area && area->metaObject() == &QScrollArea::staticMetaObject;
}

// Home, End, Page Up and Page Down without modifiers.
bool isPageKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                                           key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown);
}

void scrollByPageKey(QAbstractScrollArea* area, int key) {
    QScrollBar* bar = area->verticalScrollBar();
    switch (key) {
    case Qt::Key_Home: bar->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: bar->triggerAction(QAbstractSlider::SliderToMaximum); break;
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    default: break;
    }
}

// The scroll area a press landed in: the innermost one that scrolls.
QAbstractScrollArea* scrollAreaAround(QWidget* widget) {
    for (QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(at);
            area && (isPlainScrollArea(area) || qobject_cast<QAbstractItemView*>(area)))
            return area;
    return nullptr;
}

// The page a key aimed at the sidebar scrolls: the one last clicked, else
// the tallest scrolling page shown beside it, inside the section's own
// column when the sidebar names one ("pageKeysPageRoot"), so a long
// inspector beside a short list is not scrolled in its place.
QAbstractScrollArea* pageFor(QWidget* sidebar, QAbstractScrollArea* lastClicked) {
    QWidget* window = sidebar->window();
    if (lastClicked && lastClicked->isVisible() && lastClicked->window() == window && lastClicked != sidebar)
        return lastClicked;
    auto* root = qobject_cast<QWidget*>(sidebar->property("pageKeysPageRoot").value<QObject*>());
    QAbstractScrollArea* best = nullptr;
    for (QAbstractScrollArea* area : (root ? root : window)->findChildren<QAbstractScrollArea*>()) {
        if (area == sidebar || !area->isVisible() || (!isPlainScrollArea(area) && !qobject_cast<QAbstractItemView*>(area)))
            continue;
        if (area->verticalScrollBar()->maximum() <= 0)
            continue;
        if (!best || area->height() > best->height())
            best = area;
    }
    return best;
}

const char* const endKeysProperty = "ambrelEndKeys";

bool hasNoModifiers(const QKeyEvent* key) { return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

// The keys that move inside a page: Home and End to its first or last
// control, Page Up and Page Down by a page of it, and, between its plain
// controls, Up and Down to the one before or after. Where there is nowhere
// to go the key says so, as in the lists: silence would leave the user
// guessing whether the key was heard.
class EndKeys final : public QObject {
public:
    EndKeys(QWidget* content, QScrollArea* area, std::function<QWidget*(bool)> target,
            std::function<QWidget*(QWidget*, bool)> page)
        : QObject(content), m_content(content), m_area(area), m_target(std::move(target)), m_page(std::move(page)) {
        content->installEventFilter(this);
        content->setProperty(endKeysProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }

    // The page whose keys `widget` is under, if any.
    static EndKeys* around(const QWidget* widget) {
        for (const QWidget* at = widget; at && !at->isWindow(); at = at->parentWidget())
            if (auto* keys = at->property(endKeysProperty).value<QObject*>())
                return static_cast<EndKeys*>(keys);
        return nullptr;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_content || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!hasNoModifiers(key))
            return false;
        QWidget* from = QApplication::focusWidget();
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End: {
            const bool last = key->key() == Qt::Key_End;
            return go(from, m_target ? m_target(last) : tabStop(last), !last);
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const bool down = key->key() == Qt::Key_PageDown;
            if (!from || !m_content->isAncestorOf(from))
                return false;
            return go(from, m_page ? m_page(from, down) : pageStop(from, down), !down);
        }
        case Qt::Key_Up:
        case Qt::Key_Down:
            // A control that ignored the arrow (a pressable frame) has no
            // use for it; rows of a lazy list walk themselves.
            return step(from, key->key() == Qt::Key_Down);
        default:
            return false;
        }
    }

    // Up or Down from `from`: the control before or after it, or its edge.
    bool step(QWidget* from, bool down) {
        if (m_target || !from)
            return false;
        const QList<QWidget*> stops = tabStops();
        const qsizetype at = stops.indexOf(from);
        if (at < 0)
            return false;
        return go(from, stops.value(down ? at + 1 : at - 1, from), !down);
    }

private:
    // Moves the focus to `target`, or says the edge where it is already there.
    bool go(QWidget* from, QWidget* target, bool towardsTop) {
        if (!target)
            return false;
        if (from && (target == from || target->isAncestorOf(from))) {
            KeyboardAccess::sayEdge(from, towardsTop);
            return true;
        }
        if (m_area)
            m_area->ensureWidgetVisible(target, 0, 8);
        target->setFocus(towardsTop ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    QList<QWidget*> tabStops() const {
        QList<QWidget*> stops;
        for (QWidget* at = m_content->nextInFocusChain(); at && at != m_content; at = at->nextInFocusChain())
            if (m_content->isAncestorOf(at) && at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus))
                stops.append(at);
        return stops;
    }

    QWidget* tabStop(bool last) const {
        const QList<QWidget*> stops = tabStops();
        return stops.isEmpty() ? nullptr : last ? stops.last() : stops.first();
    }

    // The first control a page below `from` (`down`) or above it, else the
    // last or first one.
    QWidget* pageStop(QWidget* from, bool down) const {
        const QList<QWidget*> stops = tabStops();
        const qsizetype at = stops.indexOf(from);
        if (at < 0)
            return nullptr;
        const int page = m_area ? m_area->viewport()->height() : m_content->height();
        const auto top = [this](const QWidget* w) { return w->mapTo(m_content, QPoint(0, 0)).y(); };
        const int fromTop = top(from);
        if (down) {
            for (qsizetype i = at + 1; i < stops.size(); ++i)
                if (top(stops.at(i)) >= fromTop + page)
                    return stops.at(i);
            return stops.last();
        }
        for (qsizetype i = at - 1; i >= 0; --i)
            if (top(stops.at(i)) <= fromTop - page)
                return stops.at(i);
        return stops.first();
    }

    QWidget* m_content;
    QPointer<QScrollArea> m_area;
    std::function<QWidget*(bool)> m_target;
    std::function<QWidget*(QWidget*, bool)> m_page;
};

} // namespace

void KeyboardAccess::setEndKeys(QWidget* content, QScrollArea* area, std::function<QWidget*(bool last)> target,
                                std::function<QWidget*(QWidget* from, bool down)> page) {
    new EndKeys(content, area, std::move(target), std::move(page));
}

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
        if (isPlainScrollArea(watched))
            static_cast<QScrollArea*>(watched)->setFocusPolicy(Qt::NoFocus);
        // A line edit's caret has no reported place until it is first set,
        // and the first focus would set it, reporting a caret move ahead of
        // the focus: Orca then takes the field as focused already and says
        // nothing. Set it before it can take the focus (a selection stays).
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->hasSelectedText())
            edit->setCursorPosition(edit->cursorPosition());
        break;
    case QEvent::MouseButtonPress:
        if (auto* widget = qobject_cast<QWidget*>(watched))
            if (QAbstractScrollArea* area = scrollAreaAround(widget))
                m_lastClicked = area;
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift+F10 opens the focused control's context menu, as the Menu key does.
        if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier &&
            watched == QApplication::focusWidget()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QPoint at = widget->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
            QCoreApplication::sendEvent(widget, &menu);
            return true;
        }
        if (isPageKey(key)) {
            // The sidebar's sections are chosen with the arrows; these keys
            // scroll the page beside it, never change the section.
            if (watched == QApplication::focusWidget() && watched->property("pageKeysScrollPage").toBool()) {
                auto* sidebar = static_cast<QWidget*>(watched);
                if (QAbstractScrollArea* page = pageFor(sidebar, m_lastClicked))
                    scrollByPageKey(page, key->key());
                // The focus stays on its row, so nothing else would be heard:
                // the page's end is where the user now reads from.
                if (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)
                    AccessibleRole::announce(sidebar, key->key() == Qt::Key_Home ? L(QStringLiteral("已到页面顶部"))
                                                                                : L(QStringLiteral("已到页面底部")));
                return true;
            }
            // A key no control inside took reaches the page's scroll area,
            // which scrolls by pages but not to its ends.
            if (isPlainScrollArea(watched) && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
                scrollByPageKey(static_cast<QScrollArea*>(watched), key->key());
                return true;
            }
        }
        // A plain button takes Up and Down for Tab and Shift+Tab, which
        // leave the page at its ends for the sidebar: inside a page with
        // end keys, they stay in it and say its edge instead.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && hasNoModifiers(key) &&
            watched == QApplication::focusWidget())
            if (auto* plain = qobject_cast<QAbstractButton*>(watched);
                plain && !plain->autoExclusive() && !plain->group() && !plain->property("ambrelRowLead").toBool())
                if (EndKeys* keys = EndKeys::around(plain); keys && keys->step(plain, key->key() == Qt::Key_Down))
                    return true;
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
        // A dialog that shows hands its focus field a focus of its own, as
        // if tabbed into, before the window is active: a line edit would
        // select its text then, and a screen reader would hear the caret
        // and selection move ahead of the field's focus and read it short.
        // The field takes the focus, unselected, when the window does.
        if (qobject_cast<QLineEdit*>(watched) && widget != QApplication::focusWidget() &&
            static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason && !widget->window()->isActiveWindow())
            return true;
        if (!widget || widget != QApplication::focusWidget())
            break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        announceCurrentItem(widget);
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

void KeyboardAccess::keepQuietOnReturn(QWidget* list) {
    // Cleared a turn later, after the focus's own telling, which the menu's
    // closing queued before the command ran.
    list->setProperty(quietReturnProperty, true);
    QTimer::singleShot(0, list, [list = QPointer<QWidget>(list)] {
        if (list)
            list->setProperty(quietReturnProperty, false);
    });
}

bool KeyboardAccess::quietOnReturn(const QWidget* list) { return list->property(quietReturnProperty).toBool(); }

void KeyboardAccess::sayEdge(QWidget* near, bool first) {
    AccessibleRole::announce(near, first ? L(QStringLiteral("已是第一条")) : L(QStringLiteral("已是最后一条")));
}

void KeyboardAccess::sayEdgeIfStill(QAbstractItemView* view, const QKeyEvent* key, const QModelIndex& before) {
    const int pressed = key->key();
    const bool towardsTop = pressed == Qt::Key_Up || pressed == Qt::Key_Home || pressed == Qt::Key_PageUp;
    const bool towardsEnd = pressed == Qt::Key_Down || pressed == Qt::Key_End || pressed == Qt::Key_PageDown;
    if ((towardsTop || towardsEnd) && before.isValid() && view->currentIndex() == before && !key->isAutoRepeat())
        sayEdge(view, towardsTop);
}

void KeyboardAccess::announceCurrentItem(QWidget* widget) {
    // A list that takes the focus tells which row is current, as moving
    // between rows does: a screen reader then reads that row after the
    // list. After Qt's own report of the list, hence a turn later.
    auto* view = qobject_cast<QListView*>(widget);
    if (!view || !QAccessible::isActive())
        return;
    QTimer::singleShot(0, view, [view] {
        const QModelIndex current = view->currentIndex();
        if (!view->hasFocus() || !current.isValid() || view->property(quietReturnProperty).toBool())
            return;
        AccessibleRole::tellFocusedRow(view, current.row());
    });
}

void KeyboardAccess::focusArrived(QWidget* widget, FocusRing::Cause cause) {
    if (cause == FocusRing::Cause::keyboard)
        ensureVisible(widget);
    m_ring->follow(widget, cause);
}
