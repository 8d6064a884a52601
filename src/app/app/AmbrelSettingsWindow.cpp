#include "app/AmbrelSettingsWindow.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "views/settings/AmbrelSettingsView.h"

#include <QVBoxLayout>

AmbrelSettingsWindow::AmbrelSettingsWindow(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent)
    : QDialog(parent), m_store(&store), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    rebuild();
}

void AmbrelSettingsWindow::rebuild() {
    setWindowTitle(L(QStringLiteral("设置")));
    if (!m_store)
        return;
    // The old form may be the sender of the language change: let it finish first.
    if (m_view) {
        layout()->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = new AmbrelSettingsView(*m_store, m_settings, this);
    layout()->addWidget(m_view);
}
