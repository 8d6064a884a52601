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

protected:
    // Inactive lines are painted in the disabled text colour, so they read
    // as information, not commands.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    QPointer<AmbrelStore> m_store;
};
