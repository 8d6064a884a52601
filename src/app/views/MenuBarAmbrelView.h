#pragma once

#include <QMenu>
#include <QPointer>

class AmbrelStore;

// The tray icon's menu: a glance at today's first tasks and the inbox, and
// the ways into the application. Rebuilt each time it is about to show.
class MenuBarAmbrelView final : public QMenu {
    Q_OBJECT
public:
    explicit MenuBarAmbrelView(AmbrelStore& store, QWidget* parent = nullptr);
    void rebuild();

signals:
    void quickCaptureRequested();
    void openMainRequested();
    void settingsRequested();
    void quitRequested();

private:
    QPointer<AmbrelStore> m_store;
};
