#include "app/AmbrelSettingsWindow.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/PositionalFocusOrder.h"
#include "support/WindowPlacement.h"
#include "views/settings/AmbrelSettingsView.h"

#include <QScreen>
#include <QVBoxLayout>

AmbrelSettingsWindow::AmbrelSettingsWindow(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent)
    : QDialog(parent), m_store(&store), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("settings"));
    // A window of its own, not a dialog: a screen reader reads a dialog's
    // every text before its first control, and Settings has many.
    AccessibleRole::set(this, QAccessible::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The form's own size where the screen has room; WindowPlacement makes
    // it smaller on a smaller screen, and the form scrolls.
    resize(sizeHint());
}

void AmbrelSettingsWindow::rebuild() {
    setWindowTitle(L(QStringLiteral("设置")));
    if (!m_store)
        return;
    // The control that had focus (the language box, after a change of
    // language) keeps it in the new form.
    QWidget* focused = m_view ? m_view->focusWidget() : nullptr;
    const QString focusedName = focused && focused->hasFocus() ? focused->objectName() : QString();
    // The old form may be the sender of the language change: let it finish first.
    if (m_view) {
        layout()->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
    }
    m_view = new AmbrelSettingsView(*m_store, m_settings, this);
    layout()->addWidget(m_view);
    // A longer form (another language) may no longer fit the screen.
    if (isVisible())
        m_view->show();
    layout()->activate();
    if (isVisible() && screen() && !screen()->availableGeometry().contains(WindowPlacement::frameOf(this)))
        WindowPlacement::fitToScreen(this);
    if (!focusedName.isEmpty()) {
        const auto matches = m_view->findChildren<QWidget*>(focusedName);
        if (matches.size() == 1 && isVisible())
            matches.first()->setFocus(Qt::OtherFocusReason);
    }
}

bool AmbrelSettingsWindow::focusNextPrevChild(bool next) {
    return PositionalFocusOrder::move(this, {}, next) || QDialog::focusNextPrevChild(next);
}
