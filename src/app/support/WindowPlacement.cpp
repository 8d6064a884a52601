#include "support/WindowPlacement.h"

#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// What the window manager adds around the content; never negative (at a
// fractional scale the two rectangles round apart by a pixel). At such a
// scale Qt rounds each margin and the content to whole logical pixels on
// their own, so in the screen's pixels the frame could end past the area's
// edge: two more logical pixels are counted to keep it inside.
QSize decorations(const QWidget* window) {
    QSize margins = (WindowPlacement::frameOf(window).size() - window->geometry().size()).expandedTo(QSize(0, 0));
    const qreal ratio = window->devicePixelRatioF();
    if (!margins.isNull() && !qFuzzyCompare(ratio, std::round(ratio)))
        margins += QSize(2, 2);
    return margins;
}

// Watches a shown window until its frame is known, then fits it once more.
// The frame comes with the window manager's reparenting, which Qt reports
// as a move; a timer looks again in case no event says so. A manager can
// frame late (a loaded machine, one started after Ambrel), so the events are
// followed until the window is framed or hidden: only the timer gives up.
class FrameWatcher final : public QObject {
public:
    static constexpr const char* name = "ambrelFrameWatcher";

    FrameWatcher(QWidget* window, void (*fit)(QWidget*)) : QObject(window), m_window(window), m_fit(fit) {
        setObjectName(QLatin1String(name));
        window->installEventFilter(this);
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, &FrameWatcher::check);
        m_timer.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Expose)
            QTimer::singleShot(0, this, &FrameWatcher::check);
        return false;
    }

private:
    void check() {
        if (!m_window || !m_window->isVisible()) {
            deleteLater();
            return;
        }
        if (decorations(m_window).isNull()) {
            if (m_deadline.hasExpired())
                m_timer.stop();
            return;
        }
        m_timer.stop();
        m_window->removeEventFilter(this);
        m_fit(m_window);
        deleteLater();
    }

    QPointer<QWidget> m_window;
    void (*m_fit)(QWidget*);
    QTimer m_timer;
    QDeadlineTimer m_deadline{5000};
};

} // namespace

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

QRect frameOf(const QWidget* window) {
    const QWindow* native = window->windowHandle();
    if (window->isVisible() && native && native->handle() && !native->frameMargins().isNull())
        return native->frameGeometry();
    return window->frameGeometry();
}

void fitToScreen(QWidget* window, QScreen* newScreen) {
    // A window closed since keeps its place: Qt may have let its native
    // window go, but it still knows the frame it had.
    const bool placed = window->property("ambrelPlaced").toBool();
    QScreen* screen = placed ? QGuiApplication::screenAt(frameOf(window).center()) : nullptr;
    if (!screen && !placed)
        screen = newScreen;
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize margins = placed ? decorations(window) : QSize(0, 0);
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
    const QRect frame = placed ? frameOf(window) : QRect(window->pos(), window->size());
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

namespace {

void onceFramed(QWidget* window, void (*fit)(QWidget*)) {
    if (!window->isVisible() || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // Framed at once (or framed before): fitted again right away.
    if (!decorations(window).isNull()) {
        fit(window);
        return;
    }
    if (window->findChild<QObject*>(QLatin1String(FrameWatcher::name), Qt::FindDirectChildrenOnly))
        return;
    new FrameWatcher(window, fit);
}

} // namespace

void refitOnceFramed(QWidget* window) {
    onceFramed(window, [](QWidget* framed) { fitToScreen(framed); });
}

void boundOnceFramed(QWidget* dialog) { onceFramed(dialog, &boundToScreen); }

void boundToScreen(QWidget* dialog) {
    QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QScreen* screen = parent && parent->isVisible() ? QGuiApplication::screenAt(frameOf(parent).center())
                                                    : nullptr;
    if (!screen)
        screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The dialog's own frame once it has been shown; before that its
    // parent's, the nearest guess of what the window manager adds.
    QSize margins =
        dialog->isVisible() || dialog->testAttribute(Qt::WA_WState_Created) ? decorations(dialog) : QSize(0, 0);
    if (margins.isNull() && parent)
        margins = decorations(parent);
    const QSize room = (screen->availableGeometry().size() - margins).expandedTo(QSize(1, 1));
    if (QLayout* layout = dialog->layout())
        layout->activate();
    // A shown dialog also comes back within the area.
    const auto keepWithin = [&] {
        if (!dialog->isVisible())
            return;
        const QRect available = screen->availableGeometry();
        const QRect frame = frameOf(dialog);
        const QPoint at(std::clamp(frame.x(), available.left(),
                                   std::max(available.left(), available.right() + 1 - frame.width())),
                        std::clamp(frame.y(), available.top(),
                                   std::max(available.top(), available.bottom() + 1 - frame.height())));
        if (at != frame.topLeft())
            dialog->move(at);
    };
    if (dialog->minimumSize() == dialog->maximumSize()) {
        if (const QSize size = dialog->size().boundedTo(room); size != dialog->size())
            dialog->setFixedSize(size);
        keepWithin();
        return;
    }
    // Qt sizes a dialog it was not told the size of after its content.
    const QSize wanted = dialog->testAttribute(Qt::WA_Resized)
                             ? dialog->size()
                             : dialog->sizeHint().expandedTo(dialog->minimumSize());
    dialog->setMinimumSize(dialog->minimumSize().boundedTo(room));
    dialog->setMaximumSize(dialog->maximumSize().boundedTo(room));
    if (wanted.boundedTo(room) != wanted)
        dialog->resize(wanted.boundedTo(room));
    keepWithin();
}

} // namespace WindowPlacement
