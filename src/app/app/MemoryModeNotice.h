#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <optional>

class AmbrelStore;
class QLabel;
class QPushButton;
class QTimer;

// The main window's strip while the run keeps its changes in memory only: it
// stays for the whole run, after the alert is dismissed, and its button shows
// the full explanation again. The same strip, with its own words, stays
// while the data folder does not take saves.
class MemoryModeNotice final : public QWidget {
    Q_OBJECT
public:
    // How the text fits: wrapped over as many lines as it needs, or cut to
    // two lines with "…" where the window is small (the whole text stays in
    // the tool tip and what a screen reader reads).
    enum class Fit { wrap, twoLines };

    explicit MemoryModeNotice(QWidget* parent = nullptr, Fit fit = Fit::wrap);
    // The strip for the data folder ("dataFolderNotice"): shown, in the
    // store's words, while the folder does not take saves, and its button
    // shows the store's explanation.
    static MemoryModeNotice* forDataFolder(AmbrelStore& store, QWidget* parent, Fit fit = Fit::wrap);
    QLabel* textLabel() const { return m_text; }
    QPushButton* detailsButton() const { return m_details; }
    // The whole text, however much of it shows.
    QString text() const { return m_wholeText; }
    void setText(const QString& text);

    // Shows the strip with `text`, or hides it without one. A strip that
    // appears, goes or changes height moves everything below it: while the
    // pointer is pressed or still moving over the window that waits, so a
    // click lands on what the user saw. Each new text is spoken once it shows.
    void present(const std::optional<QString>& text);
    // Whether a change waits for the pointer.
    bool isWaiting() const;

signals:
    void detailsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showDataFolderNotice(const AmbrelStore& store);
    void showButtons(const AmbrelStore& store);
    void apply();
    void fitText();
    void speakWhenHeard();
    bool heightChangesWith(const QString& text) const;

    QLabel* m_text;
    QPushButton* m_details;
    // The data folder's strip only: deletes a sync tool's copy once merged.
    QPushButton* m_deleteCopy = nullptr;
    QPushButton* m_takeBack = nullptr;
    QPushButton* m_keepOlder = nullptr;
    Fit m_fit;
    QString m_wholeText;
    // What waits for the pointer: the text to show, or none to hide.
    std::optional<std::optional<QString>> m_pending;
    QTimer* m_wait = nullptr;
    QElapsedTimer m_waitingSince;
    // The last text a screen reader was given, so a repeat is not spoken.
    QString m_spoken;
    QPointer<QWidget> m_awaitedWindow;
    // Spoken only when shown by present(): the data folder's notice.
    bool m_speaks = false;
};
