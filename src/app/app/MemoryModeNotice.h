#pragma once

#include <QWidget>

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
    QLabel* textLabel() const { return m_text; }
    QPushButton* detailsButton() const { return m_details; }
    void setText(const QString& text);

signals:
    void detailsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_details;
};
