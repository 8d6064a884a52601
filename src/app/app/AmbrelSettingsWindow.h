#pragma once

#include <QDialog>

// The settings window. Its panels arrive with the settings view; until then
// it holds a placeholder so the menu and toolbar entries lead somewhere.
class AmbrelSettingsWindow final : public QDialog {
    Q_OBJECT
public:
    explicit AmbrelSettingsWindow(QWidget* parent = nullptr);
    void rebuild();
};
