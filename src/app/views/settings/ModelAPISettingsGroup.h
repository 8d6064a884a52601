#pragma once

#include <QPointer>
#include <QWidget>

class AmbrelStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The model endpoint form. Its fields are drafts of this form alone; the
// store validates, stores, tests and clears, and says how it went in its
// status text. The key field is never filled from storage.
class ModelAPISettingsGroup final : public QWidget {
    Q_OBJECT
public:
    explicit ModelAPISettingsGroup(AmbrelStore& store, QWidget* parent = nullptr);

    // Fills protocol, base URL and model from the stored configuration, if any.
    void loadStoredDraft();
    void save();
    void testConnection();
    void clear();
    // Asks the locked keyring again, then fills the form from what it holds.
    void unlockKeyring();

    bool hasStoredAPIKey() const { return m_hasStoredAPIKey; }

signals:
    void draftLoaded();
    void saveFinished();
    void clearFinished();

private:
    void updateFromStore();
    void updateControls();

    QPointer<AmbrelStore> m_store;
    bool m_hasStoredAPIKey = false;
    QComboBox* m_kind;
    QLineEdit* m_baseURL;
    QLineEdit* m_model;
    QLineEdit* m_apiKey;
    QCheckBox* m_enabled;
    QLabel* m_status;
    // The interface language the status was last worded in.
    qint64 m_wordedIn = 0;
    QPushButton* m_save;
    QPushButton* m_clear;
    // Shown while the keyring is locked.
    QPushButton* m_unlock;
};
