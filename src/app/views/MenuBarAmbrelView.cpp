#include "views/MenuBarAmbrelView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/ShellPresenters.h"

namespace {
// Menu texts treat '&' as a mnemonic marker; task titles are data.
QString literal(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }
} // namespace

MenuBarAmbrelView::MenuBarAmbrelView(AmbrelStore& store, QWidget* parent) : QMenu(parent), m_store(&store) {
    connect(this, &QMenu::aboutToShow, this, &MenuBarAmbrelView::rebuild);
    rebuild();
}

void MenuBarAmbrelView::rebuild() {
    clear();
    if (!m_store)
        return;
    for (const QString& line : MenuBarPresenter::taskLines(m_store->tasks(AmbrelSection::today)))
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
