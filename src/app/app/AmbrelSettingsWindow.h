#pragma once

#include "views/settings/AmbrelSettingsView.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class AmbrelStore;
class Settings;

// The settings window. Its form is built anew at every change of language,
// so drafts typed in it start over with the new texts.
class AmbrelSettingsWindow final : public QDialog {
    Q_OBJECT
public:
    AmbrelSettingsWindow(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent = nullptr);
    void rebuild();
    AmbrelSettingsView* view() const { return m_view; }

protected:
    bool focusNextPrevChild(bool next) override;

private:
    QPointer<AmbrelStore> m_store;
    std::shared_ptr<Settings> m_settings;
    QPointer<AmbrelSettingsView> m_view;
};
