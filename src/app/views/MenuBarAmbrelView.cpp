#include "views/MenuBarAmbrelView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelTheme.h"
#include "views/ShellPresenters.h"

#include <QStyleOptionMenuItem>

namespace {
// Menu texts treat '&' as a mnemonic marker; task titles are data.
QString literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
} // namespace

MenuBarAmbrelView::MenuBarAmbrelView(AmbrelStore& store, QWidget* parent) : QMenu(parent), m_store(&store) {
    connect(this, &QMenu::aboutToShow, this, &MenuBarAmbrelView::rebuild);
    // A tray that exports the menu shows it without asking again.
    connect(&store, &AmbrelStore::dayChanged, this, &MenuBarAmbrelView::rebuild);
    rebuild();
}

void MenuBarAmbrelView::rebuild() {
    clear();
    if (!m_store)
        return;
    for (const QString& line : MenuBarPresenter::taskLines(m_store->todayCommitments()))
        addAction(literal(line))->setEnabled(false);
    if (const auto review = MenuBarPresenter::reviewLine(int(m_store->reviewCaptures().size()))) {
        addSeparator();
        addAction(literal(*review))->setEnabled(false);
    }
    addSeparator();
    connect(addAction(L(QStringLiteral("快速记录…"))), &QAction::triggered, this,
            &MenuBarAmbrelView::quickCaptureRequested);
    connect(addAction(L(QStringLiteral("打开Ambrel"))), &QAction::triggered, this,
            &MenuBarAmbrelView::openMainRequested);
    connect(addAction(L(QStringLiteral("设置…"))), &QAction::triggered, this, &MenuBarAmbrelView::settingsRequested);
    addSeparator();
    connect(addAction(L(QStringLiteral("退出Ambrel"))), &QAction::triggered, this, &MenuBarAmbrelView::quitRequested);
}

void MenuBarAmbrelView::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!action || action->isEnabled())
        return;
    // The style etches disabled text over a copy in the light colour, which
    // on a dark menu is as bright as a command: the etch takes the menu's fill.
    const QColor fill = option->palette.color(QPalette::Base);
    const QColor dim = AmbrelTheme::composited(option->palette.color(QPalette::Disabled, QPalette::Text), fill);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        option->palette.setColor(QPalette::Disabled, role, dim);
    option->palette.setColor(QPalette::Disabled, QPalette::Light, fill);
    option->palette.setColor(QPalette::Active, QPalette::Light, fill);
    option->palette.setColor(QPalette::Inactive, QPalette::Light, fill);
    option->palette.setCurrentColorGroup(QPalette::Disabled);
}
