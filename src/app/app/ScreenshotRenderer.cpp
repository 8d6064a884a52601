#include "app/ScreenshotRenderer.h"

#include "app/AmbrelApplication.h"
#include "stores/AmbrelStore.h"
#include "views/AmbrelRootView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/settings/AgentTaskImportSheet.h"
#include "views/settings/AmbrelSettingsView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScrollArea>
#include <functional>

namespace {

bool save(QWidget* widget, const QString& path) {
    widget->show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return widget->grab().save(path);
}

// Every group of the settings form at full length, and the agent task
// import sheet once its scan has published.
int renderSettingsDetails(AmbrelApplication& shell, const std::function<QString(const QString&)>& path) {
    AmbrelSettingsView* view = shell.settingsWindow()->view();
    if (!view)
        return 0;
    int written = 0;
    if (auto* scroll = view->findChild<QScrollArea*>(); scroll && scroll->widget()) {
        QWidget* form = scroll->widget();
        QCoreApplication::processEvents();
        written += form->grab().save(path(QStringLiteral("settings-form")));
    }
    view->showAgentTaskSheet();
    AgentTaskImportSheet* sheet = view->agentTaskSheet();
    QDeadlineTimer deadline(10000);
    QCoreApplication::processEvents();
    while (shell.store().isRefreshingAgentTasks() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sheet->selectAll();
    written += save(sheet, path(QStringLiteral("agent-import")));
    sheet->dismiss();
    return written;
}

} // namespace

int ScreenshotRenderer::renderAll(AmbrelApplication& shell, const QString& folder, const QString& prefix) {
    QDir().mkpath(folder);
    const auto path = [&](const QString& name) { return QDir(folder).filePath(prefix + '-' + name + ".png"); };
    int written = 0;
    AmbrelStore& store = shell.store();

    shell.openWindow(QStringLiteral("ambrel"));
    written += save(shell.mainWindow(), path(QStringLiteral("main")));
    store.setSelectedSection(AmbrelSection::today);
    written += save(shell.mainWindow(), path(QStringLiteral("main-today")));
    store.setSelectedSection(AmbrelSection::ambrel);
    if (!store.projects().isEmpty())
        store.setSearchText(store.projects().first().title.left(2));
    written += save(shell.mainWindow(), path(QStringLiteral("main-search")));
    store.setSearchText(QStringLiteral("zzzz"));
    written += save(shell.mainWindow(), path(QStringLiteral("main-search-empty")));
    store.setSearchText(QString());

    shell.openWindow(QStringLiteral("compact"));
    written += save(shell.compactWindow(), path(QStringLiteral("compact")));
    shell.compactWindow()->setTransparencyPercent(80);
    written += save(shell.compactWindow(), path(QStringLiteral("compact-notice")));
    shell.compactWindow()->setTransparencyPercent(30);

    shell.showSettings();
    written += save(shell.settingsWindow(), path(QStringLiteral("settings")));
    written += renderSettingsDetails(shell, path);

    MenuBarAmbrelView menu(store);
    menu.rebuild();
    menu.adjustSize();
    written += save(&menu, path(QStringLiteral("tray-menu")));
    menu.hide();
    return written;
}
