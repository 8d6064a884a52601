#pragma once

#include <QPointer>
#include <QWidget>

class AmbrelStore;
class QLabel;
class QPushButton;

// The system reminders group: permission and count as the store reports
// them, and its enable, settings and refresh commands.
class ReminderSettingsGroup final : public QWidget {
    Q_OBJECT
public:
    explicit ReminderSettingsGroup(AmbrelStore& store, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AmbrelStore> m_store;
    QLabel* m_permission;
    QLabel* m_count;
    QPushButton* m_openSettings;
};
