#include "support/PositionalFocusOrder.h"

#include <QApplication>
#include <QHash>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace PositionalFocusOrder {

namespace {

bool isTabStop(const QWidget* widget, const QWidget* window) {
    return widget->window() == window && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() &&
           widget->isVisible() && widget->isEnabled();
}

struct Placed {
    QRect rect;
    QList<QWidget*> widgets;
};

// Lines first: an item whose middle falls within the first item of a line
// (the one that starts highest) belongs to that line; lines read left to right.
QList<QWidget*> byLines(QList<Placed> placed) {
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
    });
    QList<QWidget*> widgets;
    qsizetype start = 0;
    while (start < placed.size()) {
        const QRect band = placed.at(start).rect;
        qsizetype end = start + 1;
        while (end < placed.size() && placed.at(end).rect.center().y() <= band.bottom())
            ++end;
        std::stable_sort(placed.begin() + start, placed.begin() + end,
                         [](const Placed& a, const Placed& b) { return a.rect.left() < b.rect.left(); });
        for (qsizetype i = start; i < end; ++i)
            widgets += placed.at(i).widgets;
        start = end;
    }
    return widgets;
}

// The outermost scroll area between `frame` and the widget, if any.
QScrollArea* outermostArea(QWidget* widget, QWidget* frame) {
    QScrollArea* found = nullptr;
    for (QWidget* p = widget->parentWidget(); p && p != frame; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(widget))
            found = area;
    return found;
}

// A scroll area reads as one block where it stands, and its content in the
// content's own places, whatever part of it is scrolled into view.
QList<QWidget*> arrange(const QList<QWidget*>& widgets, QWidget* frame) {
    QList<Placed> placed;
    QHash<QScrollArea*, QList<QWidget*>> inArea;
    QList<QScrollArea*> areas;
    for (QWidget* widget : widgets) {
        if (QScrollArea* area = outermostArea(widget, frame)) {
            if (!inArea.contains(area))
                areas << area;
            inArea[area] << widget;
            continue;
        }
        placed.append({QRect(widget->mapTo(frame, QPoint(0, 0)), widget->size()), {widget}});
    }
    for (QScrollArea* area : areas)
        placed.append({QRect(area->mapTo(frame, QPoint(0, 0)), area->size()), arrange(inArea.value(area), area->widget())});
    return byLines(placed);
}

} // namespace

QList<QWidget*> chain(QWidget* window, const QList<QWidget*>& regions) {
    QList<QList<QWidget*>> groups(regions.size() + 1);
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!isTabStop(widget, window))
            continue;
        qsizetype group = regions.size();
        for (qsizetype i = 0; i < regions.size(); ++i)
            if (regions.at(i) && (regions.at(i) == widget || regions.at(i)->isAncestorOf(widget))) {
                group = i;
                break;
            }
        groups[group].append(widget);
    }
    QList<QWidget*> order;
    for (const QList<QWidget*>& group : groups)
        order += arrange(group, window);
    return order;
}

bool move(QWidget* window, const QList<QWidget*>& regions, bool forward) {
    const QList<QWidget*> order = chain(window, regions);
    if (order.isEmpty())
        return false;
    QWidget* focused = QApplication::focusWidget();
    // Inside a compound control (a combo box's field) the control is the stop.
    qsizetype at = -1;
    for (QWidget* w = focused; w && at < 0; w = w->isWindow() ? nullptr : w->parentWidget())
        at = order.indexOf(w);
    if (at < 0 && focused && window->isAncestorOf(focused))
        return false;
    const qsizetype count = order.size();
    const qsizetype next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    order.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace PositionalFocusOrder
