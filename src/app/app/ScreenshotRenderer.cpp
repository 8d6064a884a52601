#include "app/ScreenshotRenderer.h"

#include "app/AmbrelApplication.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/AmbrelRootView.h"
#include "views/home/AmbrelHomeView.h"
#include "views/inspector/AmbrelInspectorView.h"
#include "views/MenuBarAmbrelView.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace {

void waitFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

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

    MenuBarAmbrelView menu(store);
    menu.rebuild();
    menu.adjustSize();
    written += save(&menu, path(QStringLiteral("tray-menu")));
    menu.hide();

    // The overview page on its own, tall enough to show every section.
    {
        AmbrelHomeView home(store);
        home.resize(980, 1500);
        written += save(&home, path(QStringLiteral("home")));
        home.resize(560, 1900);
        written += save(&home, path(QStringLiteral("home-narrow")));
    }
    // The inspector for each kind of selection, then the advice's evidence.
    {
        AmbrelInspectorView inspector(store);
        inspector.resize(AmbrelInspectorView::idealColumnWidth, 1100);
        written += save(&inspector, path(QStringLiteral("inspector-project")));
        if (!store.tasks().isEmpty()) {
            store.selectTask(store.tasks().first().id);
            written += save(&inspector, path(QStringLiteral("inspector-task")));
        }
        if (!store.contextRecords().isEmpty()) {
            store.selectContextRecord(store.contextRecords().first().id);
            written += save(&inspector, path(QStringLiteral("inspector-record")));
        }
        if (store.captures().isEmpty()) {
            // A split capture, as the inbox would show it.
            store.setComposerText(AmbrelLocalization::isEnglish()
                                      ? QStringLiteral("Send the contract to legal by Friday, then wait for Zhang's reply")
                                      : QStringLiteral("周五前把合同发给法务，等张律师回复"));
            store.submitCapture();
            for (int i = 0; i < 200 && (store.captures().isEmpty() || store.captures().first().routeCandidates.isEmpty()); ++i)
                waitFor(10);
        }
        if (!store.captures().isEmpty()) {
            store.selectCapture(store.captures().first().id);
            written += save(&inspector, path(QStringLiteral("inspector-capture")));
        }
        store.selectTask(QUuid());
        written += save(&inspector, path(QStringLiteral("inspector-missing")));
        store.setSelectedEntity(std::nullopt);
        if (!store.advice().isEmpty()) {
            inspector.presentAdvice(store.advice().first());
            if (QWidget* popover = inspector.advicePopover())
                written += save(popover, path(QStringLiteral("inspector-advice")));
        }
    }

    return written;
}
