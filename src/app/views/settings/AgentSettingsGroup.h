#pragma once

#include "views/settings/SettingsPresenter.h"

#include <QPointer>
#include <QWidget>

class AmbrelStore;
class QComboBox;
class QLabel;

// The agent collaboration group: found tools and the preferred one, the sync
// folder and its monitor, counts, and the way into the import sheet. Every
// value is the store's, redrawn on its changes.
class AgentSettingsGroup final : public QWidget {
    Q_OBJECT
public:
    explicit AgentSettingsGroup(AmbrelStore& store, QWidget* parent = nullptr);

signals:
    void browseRequested();

private:
    void refresh();
    void openSyncFolder();

    QPointer<AmbrelStore> m_store;
    QLabel* m_tools;
    QLabel* m_activity;
    QWidget* m_pickerRow;
    QComboBox* m_picker;
    QList<SettingsPresenter::AgentOption> m_options;
    QLabel* m_codexCaption;
    QLabel* m_folder;
    QLabel* m_watcher;
    qint64 m_wordedIn = -1;
    QLabel* m_rescanResult;
    // The last rescan's tool count and scan, while its line shows: the count
    // of files that could not be read is the live one, fixed files leave it.
    std::optional<std::pair<qsizetype, AgentSyncFolderMonitor::ScanSummary>> m_rescan;
    void showRescanResult(bool announce);
    QLabel* m_reports;
    QLabel* m_imported;
    // One label per bad file, each its own paragraph, and the count line.
    QWidget* m_badReports;
    QList<QLabel*> m_badReportLines;
};
