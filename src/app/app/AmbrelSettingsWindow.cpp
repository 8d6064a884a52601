#include "app/AmbrelSettingsWindow.h"

#include "language/Localization.h"
#include "support/EmptyStateView.h"

#include <QVBoxLayout>

AmbrelSettingsWindow::AmbrelSettingsWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("settings"));
    new QVBoxLayout(this);
    resize(560, 420);
    rebuild();
}

void AmbrelSettingsWindow::rebuild() {
    setWindowTitle(L(QStringLiteral("设置")));
    while (QLayoutItem* item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    layout()->addWidget(new EmptyStateView(L(QStringLiteral("设置")), QStringLiteral("gearshape"), QString(), this));
}
