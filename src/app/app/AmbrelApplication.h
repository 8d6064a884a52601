#pragma once

#include "app/AmbrelCompactWindow.h"
#include "app/AmbrelMainWindow.h"
#include "app/AmbrelSettingsWindow.h"
#include "support/AmbrelTheme.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AmbrelStore;
class ErrorAlert;
class MenuBarAmbrelView;
class NotificationCenter;
class QScreen;
class QSystemTrayIcon;
class Settings;

// The application's top-level object: the store, the windows by id, the tray
// icon with its menu, the focus-search command and the alert. Needs a
// QApplication.
class AmbrelApplication final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList arguments;
        // Empty: QSettings ("kavrin", "Ambrel").
        std::shared_ptr<Settings> settings;
        // Tests turn the tray off to get a deterministic shell.
        bool allowTray = true;
        // Empty: the desktop's notification service on the session bus.
        std::shared_ptr<NotificationCenter> notificationCenter;
    };

    explicit AmbrelApplication(Options options, QObject* parent = nullptr);
    ~AmbrelApplication() override;

    // The demo-only "--qa-light"/"--qa-dark" switch; light wins when both are given.
    static std::optional<AmbrelAppearance> qaAppearance(const QStringList& arguments);

    AmbrelStore& store() const { return *m_store; }
    AmbrelMainWindow* mainWindow() const { return m_main; }
    AmbrelCompactWindow* compactWindow() const { return m_compact; }
    AmbrelSettingsWindow* settingsWindow() const { return m_settings; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // The tray icon's menu; built even where no tray shows it.
    MenuBarAmbrelView* trayMenu() const { return m_trayMenu; }
    ErrorAlert* errorAlert() const { return m_alert; }
    // How the run ends once the user chose to quit (QCoreApplication::quit
    // unless replaced).
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

public slots:
    // Opens (or brings forward) a window by its id: "ambrel" or "compact".
    void openWindow(const QString& id);
    void dismissWindow(const QString& id);
    void showSettings();
    // Brings the main window to the front (second launch, reminder click).
    void raiseMainWindow();
    // Ctrl+F: unfold and focus the main window's search field.
    void focusSearch();
    // The tray's quit and Ctrl+Q from any window, sheet or message box: asks
    // first when it would lose something (changes held in memory only, an
    // editor's unsaved edit), then ends the run through the normal quit.
    void requestQuit();
    // A signal: no question. Open editors' unsaved edits are noted for the
    // next start, every sheet and message box closes, and the run quits.
    void quitWithoutAsking();

public:
    // Notes what the open editors hold and no save has kept (a lost display
    // ends the run without the event loop).
    void noteOpenEdits();

public:
    // The open question before changes held only in memory are lost.
    QMessageBox* quitQuestion() const { return m_quitQuestion; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildForLanguage();
    // The main window, the widget and the tray menu in the new language.
    void rebuildOtherWindows();
    // How long those wait for a screen reader's questions about the choice.
    static constexpr int heardFirstMilliseconds = 150;
    bool m_otherWindowsPending = false;
    // Ctrl+Q and Ctrl+W in one of the application's windows.
    void addWindowKeys(QWidget* window, std::function<void()> close);
    QWidget* activeWindowForAlert() const;
    void speakReminders(const QStringList& identifiers);
    // A click on a reminder: the main window, with its todo opened there.
    void openReminder(const QString& identifier);
    QScreen* screenForNewWindow() const;
    void confirmQuit();
    // The quit question's text; empty when quitting loses nothing.
    std::optional<QString> quitQuestionText() const;
    // Sheets and message boxes close without acting, then the run ends.
    void finishQuit();

    std::shared_ptr<Settings> m_preferences;
    std::shared_ptr<NotificationCenter> m_notifications;
    std::unique_ptr<AmbrelStore> m_store;
    QPointer<AmbrelMainWindow> m_main;
    QPointer<AmbrelCompactWindow> m_compact;
    QPointer<AmbrelSettingsWindow> m_settings;
    QSystemTrayIcon* m_tray = nullptr;
    MenuBarAmbrelView* m_trayMenu = nullptr;
    ErrorAlert* m_alert = nullptr;
    QPointer<QMessageBox> m_quitQuestion;
    bool m_quitConfirmed = false;
    // The main window was put away for the compact window; closing that brings it back.
    bool m_mainHiddenForCompact = false;
    std::function<void()> m_quit;
};
