#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class AmbrelStore;
#include <QMessageBox>

// The one alert for the store's errorMessage, shared by every window, so a
// message is shown once however many windows are open. Closing it in any
// way clears the message.
class ErrorAlert final : public QObject {
    Q_OBJECT
public:
    // `host` names the window to attach the alert to (may return null).
    // With `waitForHost`, a message raised before hostReady() waits for it:
    // an alert opened before any window exists would have no window to stay
    // above and end up behind the main window when that appears.
    ErrorAlert(AmbrelStore& store, std::function<QWidget*()> host, bool waitForHost = false,
               QObject* parent = nullptr);
    QMessageBox* box() const { return m_box; }
    // A window is shown: a waiting message opens above it.
    void hostReady();
    // An open alert takes the new language's title and button.
    void retranslate();
    // A text taller than most of the screen scrolls inside the box, so that
    // its buttons stay on screen however long the text is (every copy beside
    // the data file, say); a short one shows as the box shows it. Called
    // after each change of the box's text.
    static void fitToScreen(QMessageBox& box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void messageChanged();

    QPointer<AmbrelStore> m_store;
    std::function<QWidget*()> m_host;
    QPointer<QMessageBox> m_box;
    bool m_waiting;
};
