#include "app/ScreenshotRenderer.h"

#include "app/AmbrelApplication.h"
#include "stores/AmbrelStore.h"
#include "views/AmbrelRootView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/editors/ProjectEditSheet.h"
#include "views/editors/ProjectManagementControls.h"
#include "views/editors/TaskEditButton.h"
#include "views/editors/TaskEditSheet.h"

#include <QApplication>
#include <QDir>

namespace {

bool save(QWidget* widget, const QString& path) {
    widget->show();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return widget->grab().save(path);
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

    // The editors, opened on demo records the way their controls open them.
    if (!store.projects().isEmpty()) {
        ProjectManagementControls controls(store, store.projects().first().id);
        controls.editButton()->click();
        if (ProjectEditSheet* sheet = controls.editSheet())
            written += save(sheet, path(QStringLiteral("project-editor")));
    }
    if (!store.tasks().isEmpty()) {
        // Prefer a task with an exact time, so the conditional rows show.
        QUuid taskID = store.tasks().first().id;
        for (const AmbrelTask& task : store.tasks())
            if (task.schedule.precision == TimePrecision::exact) {
                taskID = task.id;
                break;
            }
        TaskEditButton button(store, taskID);
        button.click();
        if (TaskEditSheet* sheet = button.sheet())
            written += save(sheet, path(QStringLiteral("task-editor")));
    }

    MenuBarAmbrelView menu(store);
    menu.rebuild();
    menu.adjustSize();
    written += save(&menu, path(QStringLiteral("tray-menu")));
    menu.hide();
    return written;
}
