#pragma once

#include <QWidget>

class AmbrelStore;
class QLabel;
class QPushButton;

// The main window's strip while the run keeps its changes in memory only: it
// stays for the whole run, after the alert is dismissed, and its button shows
// the full explanation again. The same strip, with its own words, stays
// while the data folder does not take saves.
class MemoryModeNotice final : public QWidget {
    Q_OBJECT
public:
    explicit MemoryModeNotice(QWidget* parent = nullptr);
    // The strip for the data folder ("dataFolderNotice"): shown, in the
    // store's words, while the folder does not take saves, and its button
    // shows the store's explanation.
    static MemoryModeNotice* forDataFolder(AmbrelStore& store, QWidget* parent);
    QLabel* textLabel() const { return m_text; }
    QPushButton* detailsButton() const { return m_details; }
    void setText(const QString& text);

signals:
    void detailsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showDataFolderNotice(const AmbrelStore& store);

    QLabel* m_text;
    QPushButton* m_details;
    // The data folder's strip only: deletes a sync tool's copy once merged.
    QPushButton* m_deleteCopy = nullptr;
};
