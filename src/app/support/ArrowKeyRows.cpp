/*
 * Gives rows built from widgets the keyboard behaviour of a list, through an event filter on each
 * row's lead. Leads and lists are marked with dynamic properties, and nothing about their order is
 * stored: each movement key climbs from the lead to the marked list, gathers the visible leads and
 * sorts them by position. Rows can therefore be added, hidden or reordered without telling this
 * code.
 */
#include "support/ArrowKeyRows.h"

#include "language/Localization.h"
#include "support/AccessibleRole.h"
#include "support/KeyboardAccess.h"

#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace {

constexpr char leadProperty[] = "ambrelRowLead";
constexpr char listProperty[] = "ambrelRowList";

class LeadKeys final : public QObject {
public:
    LeadKeys(QWidget* lead, std::function<void()> press) : QObject(lead), m_lead(lead), m_press(std::move(press)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_lead || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys with Ctrl, Shift or another modifier pass through untouched; the keypad flag is let
        // by so that the keypad's Enter and arrows work too.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // A held key presses once. Its repeats are still consumed, so they don't reach the
            // widget or its parents.
            if (!key->isAutoRepeat() && m_press)
                m_press();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            return move(key->key() == Qt::Key_Down ? 1 : -1);
        case Qt::Key_Home:
        case Qt::Key_End:
            return toEnd(key->key() == Qt::Key_End);
        default:
            return false;
        }
    }

private:
    // The shown leads of the list, top to bottom; empty outside a list.
    QList<QWidget*> leads() const {
        QWidget* list = m_lead->parentWidget();
        while (list && !list->property(listProperty).toBool())
            list = list->parentWidget();
        if (!list)
            return {};
        QList<QWidget*> leads;
        for (QWidget* each : list->findChildren<QWidget*>())
            if (each->property(leadProperty).toBool() && each->isVisible())
                leads.append(each);
        // findChildren returns the order of the object tree, which need not be the order on
        // screen, so the leads are sorted by their top edge in the list's coordinates.
        const auto top = [list](const QWidget* w) { return w->mapTo(list, QPoint(0, 0)).y(); };
        std::sort(leads.begin(), leads.end(), [&](const QWidget* a, const QWidget* b) { return top(a) < top(b); });
        return leads;
    }

    bool move(int step) {
        const QList<QWidget*> shown = leads();
        if (shown.isEmpty())
            return false;
        // With three leads and the focus on the last, Down gives 2 + 1 = 3, which is outside the
        // list, so the edge is announced and the focus stays.
        const qsizetype at = shown.indexOf(m_lead) + step;
        if (at >= 0 && at < shown.size())
            shown.at(at)->setFocus(Qt::TabFocusReason);
        else
            // Otherwise a key past either end would go nowhere in silence.
            KeyboardAccess::sayEdge(m_lead, step < 0);
        return true;
    }

    // Home and End go to the first or last row, as in the other lists, and
    // say the edge when the focus is there already.
    bool toEnd(bool last) {
        const QList<QWidget*> shown = leads();
        if (shown.isEmpty())
            return false;
        QWidget* target = last ? shown.last() : shown.first();
        if (target == m_lead)
            KeyboardAccess::sayEdge(m_lead, !last);
        else
            target->setFocus(last ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

    QWidget* m_lead;
    std::function<void()> m_press;
};

} // namespace

namespace ArrowKeyRows {

void setList(QWidget* list) { list->setProperty(listProperty, true); }

void setLead(QWidget* lead, std::function<void()> press) {
    lead->setProperty(leadProperty, true);
    lead->setFocusPolicy(Qt::StrongFocus);
    // The lead owns the filter, so both go together. A second call for the same lead adds another
    // filter that sees the keys first, while the earlier one stays until the lead is destroyed.
    lead->installEventFilter(new LeadKeys(lead, std::move(press)));
}

} // namespace ArrowKeyRows
