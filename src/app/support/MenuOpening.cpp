/*
 * An application-wide event filter remembers whether the last press was a key or a mouse button,
 * and uses that when a menu is shown to decide whether to make an item current.
 */
#include "support/MenuOpening.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace {

class MenuWatch final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: m_fromKeys = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: m_fromKeys = false; break;
        case QEvent::Show:
            // A menu embedded in another widget is not a window and is left alone.
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && m_fromKeys && menu->isWindow())
                // Once it is on screen: an item made current before would not be told.
                QTimer::singleShot(0, menu, [menu = QPointer<QMenu>(menu)] {
                    // By the next turn the menu may be closed, or may already have a current item,
                    // which is kept.
                    if (menu && menu->isVisible() && !menu->activeAction())
                        if (QAction* first = firstItem(*menu))
                            menu->setActiveAction(first);
                });
            break;
        default: break;
        }
        // Events are only observed, so each one still reaches its target.
        return false;
    }

private:
    static QAction* firstItem(const QMenu& menu) {
        for (QAction* action : menu.actions())
            if (action->isVisible() && action->isEnabled() && !action->isSeparator())
                return action;
        return nullptr;
    }

    bool m_fromKeys = false;
};

} // namespace

namespace MenuOpening {

void install() {
    // The pointer clears itself when the application deletes the watch, so a repeated call
    // installs nothing while one exists.
    static QPointer<MenuWatch> watch;
    if (watch || !qApp)
        return;
    watch = new MenuWatch(qApp);
    qApp->installEventFilter(watch);
}

} // namespace MenuOpening
