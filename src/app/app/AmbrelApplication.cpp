#include "app/AmbrelApplication.h"

#include "app/AmbrelCompactWindow.h"
#include "app/AmbrelMainWindow.h"
#include "app/AmbrelSettingsWindow.h"
#include "app/ErrorAlert.h"
#include "language/AmbrelLanguage.h"
#include "language/Localization.h"
#include "models/AmbrelLaunchMode.h"
#include "platform/FreedesktopNotificationCenter.h"
#include "services/DueReminders.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelSheet.h"
#include "support/Ids.h"
#include "support/AmbrelIcons.h"
#include "support/ApplicationIcon.h"
#include "support/KeyboardAccess.h"
#include "support/QuestionTitle.h"
#include "support/ScrollWheelGuard.h"
#include "support/Settings.h"
#include "support/WindowPlacement.h"
#include "views/AmbrelRootView.h"
#include "views/MenuBarAmbrelView.h"
#include "views/components/ComponentPresenters.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QAccessible>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <utility>

namespace {

// Shows, raises and activates a window. A minimised window is restored
// first: on X11 it is unmapped, so raising or activating it alone does
// nothing. A maximised or full-screen one stays so. A window that is not
// shown yet is first fitted to its screen; one never shown opens on
// `newScreen`.
void bringForward(QWidget* window, QScreen* newScreen = nullptr) {
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!window->isVisible() && !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        WindowPlacement::fitToScreen(window, newScreen);
    window->show();
    window->raise();
    window->activateWindow();
    WindowPlacement::refitOnceFramed(window);
}

// The desktop's quit keys where it names them, and Ctrl+Q anyway.
QList<QKeySequence> quitKeys() {
    QList<QKeySequence> all = QKeySequence::keyBindings(QKeySequence::Quit);
    if (!all.contains(QKeySequence(Qt::CTRL | Qt::Key_Q)))
        all.prepend(QKeySequence(Qt::CTRL | Qt::Key_Q));
    return all;
}

// A sheet or a message box is a window of its own, where the main window's
// Ctrl+Q does not reach: the key quits from there too.
class QuitKeyFilter final : public QObject {
public:
    QuitKeyFilter(std::function<void()> quit, QObject* parent) : QObject(parent), m_quit(std::move(quit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* dialog = qobject_cast<QDialog*>(static_cast<QWidget*>(watched)->window());
        if (!dialog || !(qobject_cast<const AmbrelSheet*>(dialog) || qobject_cast<const QMessageBox*>(dialog)))
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        if (!quitKeys().contains(pressed))
            return false;
        m_quit();
        return true;
    }

private:
    std::function<void()> m_quit;
};

// The sheets on screen, whichever window opened them.
QList<AmbrelSheet*> openSheets() {
    QList<AmbrelSheet*> sheets;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<AmbrelSheet*>(window); sheet && sheet->isVisible())
            sheets.append(sheet);
    return sheets;
}

} // namespace

AmbrelApplication::AmbrelApplication(Options options, QObject* parent)
    : QObject(parent),
      m_preferences(options.settings ? options.settings : std::make_shared<QSettingsStore>()),
      m_notifications(options.notificationCenter ? options.notificationCenter
                                                 : std::make_shared<FreedesktopNotificationCenter>()),
      // Every loop ends, whatever window would refuse to close: a sheet
      // never closes itself, and asking was done before this.
      m_quit([] { QCoreApplication::exit(0); }) {
    KeyboardAccess::install();
    qApp->installEventFilter(new QuitKeyFilter([this] { requestQuit(); }, this));
    AccessibleRole::install();
    connect(m_notifications.get(), &NotificationCenter::activated, this, &AmbrelApplication::openReminder);
    connect(m_notifications.get(), &NotificationCenter::deliveredTogether, this, &AmbrelApplication::speakReminders);
    AmbrelStoreServices services;
    services.settings = m_preferences;
    services.notificationCenter = m_notifications;
    services.arguments = options.arguments;
    services.agentWriteInterval = AgentWriteGroup::defaultInterval;
    services.agentWriteBytesPerSecond = AgentWriteGroup::defaultBytesPerSecond;
    m_store = std::make_unique<AmbrelStore>(nullptr, AmbrelLaunchMode::fromArguments(options.arguments), nullptr, services);

    if (AmbrelLaunchMode::fromArguments(options.arguments).isSynthetic()) {
        if (const auto appearance = qaAppearance(options.arguments))
            AmbrelTheme::apply(*appearance);
    }
    if (!AmbrelLaunchMode::fromArguments(options.arguments).isSynthetic() || !qaAppearance(options.arguments))
        AmbrelTheme::apply(AmbrelTheme::desktopAppearance());

    ScrollWheelGuard::install();
    QuestionTitle::install();
    // Every window and the tray show the icon the desktop entry names.
    QApplication::setWindowIcon(ApplicationIcon::icon());
    m_main = new AmbrelMainWindow(*m_store);
    m_main->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_main, &AmbrelMainWindow::compactRequested, this, [this] {
        openWindow(QStringLiteral("compact"));
        dismissWindow(QStringLiteral("ambrel"));
        m_mainHiddenForCompact = !m_main->isVisible();
    });
    connect(m_main, &AmbrelMainWindow::settingsRequested, this, &AmbrelApplication::showSettings);
    auto* search = new QAction(m_main);
    search->setShortcut(QKeySequence::Find);
    search->setShortcutContext(Qt::WindowShortcut);
    connect(search, &QAction::triggered, this, &AmbrelApplication::focusSearch);
    m_main->addAction(search);

    // A message raised while the store started (the data file) opens once
    // the first window is shown, above it.
    m_alert = new ErrorAlert(*m_store, [this] { return activeWindowForAlert(); }, true, this);
    m_main->installEventFilter(this);
    // Coming back to the program (after a night asleep, say) shows the new
    // day at once rather than within the minute.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_store->checkDayChange();
    });

    m_trayMenu = new MenuBarAmbrelView(*m_store);
    connect(m_trayMenu, &MenuBarAmbrelView::quickCaptureRequested, this,
            [this] { openWindow(QStringLiteral("compact")); });
    connect(m_trayMenu, &MenuBarAmbrelView::openMainRequested, this, [this] { openWindow(QStringLiteral("ambrel")); });
    connect(m_trayMenu, &MenuBarAmbrelView::settingsRequested, this, &AmbrelApplication::showSettings);
    connect(m_trayMenu, &MenuBarAmbrelView::quitRequested, this, &AmbrelApplication::requestQuit);
    addWindowKeys(m_main, [this] { dismissWindow(QStringLiteral("ambrel")); });
    if (options.allowTray && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(ApplicationIcon::icon(), this);
        m_tray->setToolTip(L(QStringLiteral("Ambrel")));
        m_tray->setContextMenu(m_trayMenu);
        // The icon is a menu: a plain click opens it too, not only the context click.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && !m_trayMenu->isVisible())
                m_trayMenu->popup(QCursor::pos());
        });
        m_tray->show();
    }
    // With a tray icon the run continues behind it; without one, closing the
    // last window is the only way to end it short of a signal.
    QApplication::setQuitOnLastWindowClosed(m_tray == nullptr);

    connect(&AmbrelLanguage::shared(), &AmbrelLanguage::revisionChanged, this, &AmbrelApplication::rebuildForLanguage);
}

AmbrelApplication::~AmbrelApplication() {
    delete m_main;
    delete m_compact;
    delete m_settings;
    delete m_trayMenu;
}

std::optional<AmbrelAppearance> AmbrelApplication::qaAppearance(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--qa-light")))
        return AmbrelAppearance::light;
    if (arguments.contains(QStringLiteral("--qa-dark")))
        return AmbrelAppearance::dark;
    return std::nullopt;
}

void AmbrelApplication::openWindow(const QString& id) {
    QWidget* window = nullptr;
    if (id == QLatin1String("ambrel")) {
        window = m_main;
    } else if (id == QLatin1String("compact")) {
        if (!m_compact) {
            m_compact = new AmbrelCompactWindow(*m_store, m_preferences);
            addWindowKeys(m_compact, [this] { dismissWindow(QStringLiteral("compact")); });
            connect(m_compact, &AmbrelCompactWindow::openFullRequested, this, [this] {
                m_mainHiddenForCompact = false;
                openWindow(QStringLiteral("ambrel"));
                dismissWindow(QStringLiteral("compact"));
            });
            m_compact->installEventFilter(this);
        }
        window = m_compact;
    }
    if (window) {
        bringForward(window, screenForNewWindow());
        m_alert->hostReady();
    }
}

void AmbrelApplication::dismissWindow(const QString& id) {
    if (id == QLatin1String("ambrel") && m_main)
        m_main->close();
    else if (id == QLatin1String("compact") && m_compact)
        m_compact->close();
}

void AmbrelApplication::showSettings() {
    if (!m_settings) {
        m_settings = new AmbrelSettingsWindow(*m_store, m_preferences);
        m_settings->installEventFilter(this);
        addWindowKeys(m_settings, [this] { m_settings->close(); });
        // Closed (Escape, Ctrl+W), Settings hands the focus back to its button.
        connect(m_settings, &QDialog::finished, this, [this] {
            if (!m_main || !m_main->isVisible())
                return;
            m_main->rootView()->settingsButton()->setFocus(Qt::OtherFocusReason);
            m_main->activateWindow();
        });
    }
    bringForward(m_settings, screenForNewWindow());
    m_alert->hostReady();
}

void AmbrelApplication::requestQuit() {
    if (!quitQuestionText()) {
        finishQuit();
        return;
    }
    confirmQuit();
}

void AmbrelApplication::quitWithoutAsking() {
    noteOpenEdits();
    m_quitConfirmed = true;
    finishQuit();
}

void AmbrelApplication::noteOpenEdits() {
    QList<InterruptedWorkNote::Entry> edits;
    for (const AmbrelSheet* sheet : openSheets())
        if (const std::optional<AmbrelSheet::UnsavedEdit> edit = sheet->unsavedEdit())
            edits.append({edit->kind, Ids::newId(), edit->subject, edit->typed});
    if (!edits.isEmpty())
        m_store->noteInterruptedEdits(edits);
}

void AmbrelApplication::finishQuit() {
    for (AmbrelSheet* sheet : openSheets())
        sheet->dismissForQuit();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            box->hide();
    m_quit();
}

std::optional<QString> AmbrelApplication::quitQuestionText() const {
    QStringList edited;
    for (const AmbrelSheet* sheet : openSheets())
        if (const std::optional<AmbrelSheet::UnsavedEdit> edit = sheet->unsavedEdit())
            edited.append(QStringLiteral("“") + edit->subject + QStringLiteral("”"));
    const std::optional<QString> store = m_store->quitWarning();
    if (edited.isEmpty())
        return store;
    const QString separator = AmbrelLocalization::isEnglish() ? QStringLiteral(", ") : QStringLiteral("、");
    const QString editors =
        L(QStringLiteral("编辑器中对%@的更改还没有保存，退出后会丢失。仍要退出吗？"), {edited.join(separator)});
    return store ? *store + QLatin1Char('\n') + editors : editors;
}

void AmbrelApplication::confirmQuit() {
    if (m_quitQuestion) {
        bringForward(m_quitQuestion);
        return;
    }
    QWidget* host = activeWindowForAlert();
    if (qobject_cast<QMessageBox*>(host))
        host = host->parentWidget();
    m_quitQuestion = new QMessageBox(host);
    m_quitQuestion->setAttribute(Qt::WA_DeleteOnClose);
    m_quitQuestion->setIcon(QMessageBox::Warning);
    // It names the data folder, whatever characters its path holds.
    m_quitQuestion->setTextFormat(Qt::PlainText);
    m_quitQuestion->setWindowTitle(L(QStringLiteral("退出Ambrel")));
    const QString asked = quitQuestionText().value_or(QString());
    m_quitQuestion->setText(asked);
    QPushButton* discard =
        m_quitQuestion->addButton(L(QStringLiteral("丢弃更改并退出")), QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discardAndQuit"));
    QPushButton* cancel = m_quitQuestion->addButton(L(QStringLiteral("取消")), QMessageBox::RejectRole);
    m_quitQuestion->setDefaultButton(cancel);
    m_quitQuestion->setEscapeButton(cancel);
    connect(m_quitQuestion, &QMessageBox::finished, this, [this, discard, asked] {
        if (!m_quitQuestion || m_quitQuestion->clickedButton() != discard)
            return;
        // Discarding loses only what the question named: should more have
        // come since (a change whose write failed meanwhile), ask again.
        if (const std::optional<QString> now = quitQuestionText(); now && *now != asked) {
            m_quitQuestion = nullptr;
            confirmQuit();
            return;
        }
        m_quitConfirmed = true;
        m_store->discardUnsavedCaptures();
        finishQuit();
    });
    m_quitQuestion->open();
}

// Closing the compact window brings back the main window it was opened in
// place of, so putting the widget away never ends the run. Closing the last
// window ends a run without a tray icon: when that loses work (changes held
// in memory only, capture text that could not be saved), it asks first.
bool AmbrelApplication::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && watched == m_compact && m_mainHiddenForCompact && !m_quitConfirmed &&
        !m_main->isVisible()) {
        m_mainHiddenForCompact = false;
        openWindow(QStringLiteral("ambrel"));
        return QObject::eventFilter(watched, event);
    }
    if (event->type() != QEvent::Close || m_quitConfirmed || !QApplication::quitOnLastWindowClosed() ||
        !m_store->quitWarning())
        return QObject::eventFilter(watched, event);
    for (QWidget* window : {static_cast<QWidget*>(m_main), static_cast<QWidget*>(m_compact),
                            static_cast<QWidget*>(m_settings)})
        if (window && window != watched && window->isVisible())
            return QObject::eventFilter(watched, event);
    event->ignore();
    confirmQuit();
    return true;
}

void AmbrelApplication::addWindowKeys(QWidget* window, std::function<void()> close) {
    // Ctrl+Q ends the run the way the tray's Quit does, from any window.
    // The desktop's keys where it names them, and Ctrl+Q and Ctrl+W anyway.
    const auto keys = [](QKeySequence::StandardKey standard, QKeySequence usual) {
        QList<QKeySequence> all = QKeySequence::keyBindings(standard);
        if (!all.contains(usual))
            all.prepend(usual);
        return all;
    };
    auto* quit = new QAction(window);
    quit->setShortcuts(quitKeys());
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, m_trayMenu, &MenuBarAmbrelView::quitRequested);
    window->addAction(quit);
    auto* closing = new QAction(window);
    closing->setShortcuts(keys(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)));
    closing->setShortcutContext(Qt::WindowShortcut);
    connect(closing, &QAction::triggered, this, std::move(close));
    window->addAction(closing);
}

void AmbrelApplication::raiseMainWindow() { openWindow(QStringLiteral("ambrel")); }

// The desktop's notification may not reach a screen reader (a notification
// daemon it does not read): while the user works in one of the windows, the
// reminders are also spoken there, as the status line's messages are; those
// due together in one line, as they show in one notification.
void AmbrelApplication::speakReminders(const QStringList& identifiers) {
    QWidget* active = QApplication::activeWindow();
    if (!active || !m_store)
        return;
    QHash<QUuid, qsizetype> order;
    for (const QString& identifier : identifiers)
        if (const std::optional<QUuid> id = DueReminders::taskID(identifier))
            order.insert(*id, order.size());
    QList<std::pair<qsizetype, AmbrelTask>> found;
    for (const AmbrelTask& task : m_store->tasks())
        if (const auto at = order.constFind(task.id); at != order.cend())
            found.append({*at, task});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<AmbrelTask> due;
    for (auto& [at, task] : found)
        due.append(std::move(task));
    if (!due.isEmpty())
        AccessibleRole::announce(active, TaskSpokenText::reminders(due, m_store->now()));
}

void AmbrelApplication::openReminder(const QString& identifier) {
    raiseMainWindow();
    if (const std::optional<QUuid> id = DueReminders::taskID(identifier); id && m_main && m_main->rootView())
        m_main->rootView()->openTask(*id);
}

void AmbrelApplication::focusSearch() {
    if (m_main && m_main->isVisible() && m_main->rootView())
        m_main->rootView()->focusSearch();
}

// The monitor the user works on: the main window's, else that of another
// window of ours that is shown, else the pointer's.
QScreen* AmbrelApplication::screenForNewWindow() const {
    for (QWidget* window : {static_cast<QWidget*>(m_main), static_cast<QWidget*>(m_compact),
                            static_cast<QWidget*>(m_settings)})
        if (window && window->isVisible())
            if (QScreen* screen = QGuiApplication::screenAt(WindowPlacement::frameOf(window).center()))
                return screen;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

QWidget* AmbrelApplication::activeWindowForAlert() const {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    if (m_main && m_main->isVisible())
        return m_main;
    if (m_compact && m_compact->isVisible())
        return m_compact;
    return nullptr;
}

void AmbrelApplication::rebuildForLanguage() {
    // Everything a view keeps for itself starts again; the store's state
    // stays. Settings first, where the language was chosen: its new box is
    // what the user hears.
    if (m_settings)
        m_settings->rebuild();
    if (m_tray)
        m_tray->setToolTip(L(QStringLiteral("Ambrel")));
    m_alert->retranslate();
    // The other windows take a while to make again. With a screen reader
    // listening they wait until it has asked after the choice, which it
    // would otherwise hear only once they were done, seconds later.
    if (!QAccessible::isActive()) {
        rebuildOtherWindows();
        return;
    }
    if (std::exchange(m_otherWindowsPending, true))
        return;
    QTimer::singleShot(heardFirstMilliseconds, this, [this] {
        m_otherWindowsPending = false;
        rebuildOtherWindows();
    });
}

void AmbrelApplication::rebuildOtherWindows() {
    if (m_main)
        m_main->rebuild();
    if (m_compact)
        m_compact->rebuild();
    if (m_trayMenu)
        m_trayMenu->rebuild();
}
