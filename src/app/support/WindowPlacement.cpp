#include "support/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace WindowPlacement {

Placement fit(QRect frame, QSize minimum, QSize margins, QRect available, bool placed) {
    const QSize room = (available.size() - margins).expandedTo(QSize(1, 1));
    const QSize least = minimum.boundedTo(room);
    const QSize content = (frame.size() - margins).boundedTo(room).expandedTo(least);
    const QSize outer = content + margins;
    const QSize spare = available.size() - outer;
    QPoint at = placed ? frame.topLeft() : available.topLeft() + QPoint(spare.width() / 2, spare.height() / 2);
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    return {QRect(at, outer), least};
}

void fitToScreen(QWidget* window) {
    const bool placed = window->testAttribute(Qt::WA_WState_Created) && window->property("ambrelPlaced").toBool();
    QScreen* screen = placed ? QGuiApplication::screenAt(window->frameGeometry().center()) : nullptr;
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize margins = placed ? window->frameGeometry().size() - window->geometry().size() : QSize(0, 0);
    if (QLayout* layout = window->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize) {
        // The layout sizes such a window after its content: bound the content.
        const QMargins around = layout->contentsMargins();
        const QSize room = screen->availableGeometry().size() - margins -
                           QSize(around.left() + around.right(), around.top() + around.bottom());
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* content = layout->itemAt(i)->widget())
                content->setMaximumSize(room.expandedTo(QSize(1, 1)));
        layout->activate();
    }
    const QRect frame = placed ? window->frameGeometry() : QRect(window->pos(), window->size());
    const Placement placement = fit(frame, window->minimumSize(), margins, screen->availableGeometry(), placed);
    const QSize size = placement.frame.size() - margins;
    if (window->minimumSize() == window->maximumSize()) {
        // A window of one size keeps it where it fits.
        if (size != window->size())
            window->setFixedSize(size);
    } else {
        if (placement.minimum != window->minimumSize())
            window->setMinimumSize(placement.minimum);
        window->resize(size);
    }
    window->move(placement.frame.topLeft());
    window->setProperty("ambrelPlaced", true);
}

} // namespace WindowPlacement
