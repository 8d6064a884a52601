/*
 * The window wraps a compact view and a data-folder notice, both discarded and made again by
 * rebuild. It keeps no transparency value of its own: the percentage is read from the settings
 * whenever it is needed. A request from the view goes through setTransparencyPercent to the shared
 * BackgroundTransparency object, whose changed signal leads to transparencyChanged, and that
 * updates the view and the background together. Painting only fills in the colour that
 * WindowBackgroundBridge reports.
 */
#include "app/AmbrelCompactWindow.h"

#include "app/MemoryModeNotice.h"
#include "language/Localization.h"
#include "platform/DesktopSettings.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/BackgroundTransparency.h"
#include "support/PositionalFocusOrder.h"
#include "support/Settings.h"
#include "support/WindowBackgroundBridge.h"
#include "views/CompactAmbrelView.h"
#include "views/composer/CaptureComposerView.h"

#include <QAction>
#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

AmbrelCompactWindow::AmbrelCompactWindow(AmbrelStore& store, std::shared_ptr<Settings> settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_store(&store), m_settings(std::move(settings)) {
    setObjectName(QStringLiteral("compact"));
    // A plain top-level widget reads as a filler; this is a window with a title.
    AccessibleRole::set(this, QAccessible::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(380, 428);
    // Where the screen has room; WindowPlacement lowers it on a smaller one.
    setMinimumSize(380, 428);
    // Escape puts the widget away, as Ctrl+W does.
    auto* dismiss = new QAction(this);
    dismiss->setShortcut(QKeySequence(Qt::Key_Escape));
    // Window context lets the key work whichever child of this window has the focus.
    dismiss->setShortcutContext(Qt::WindowShortcut);
    connect(dismiss, &QAction::triggered, this, &QWidget::close);
    // Being the action's parent is not enough: its shortcut is active only once the action is
    // added to a widget.
    addAction(dismiss);
    // Needs the layout made above, since rebuild puts its widgets into it.
    rebuild();
    connect(&BackgroundTransparency::shared(), &BackgroundTransparency::changed, this,
            &AmbrelCompactWindow::transparencyChanged);
}

int AmbrelCompactWindow::transparencyPercent() const {
    return m_settings ? BackgroundTransparency::percent(*m_settings) : BackgroundTransparency::defaultPercent;
}

void AmbrelCompactWindow::setTransparencyPercent(int percent) {
    // Without settings there is nowhere to keep the value, so the request is dropped and the view
    // is put back to the default percentage.
    if (m_settings)
        BackgroundTransparency::shared().setPercent(*m_settings, percent);
    else
        transparencyChanged();
}

void AmbrelCompactWindow::transparencyChanged() {
    if (m_view)
        m_view->setTransparencyPercent(transparencyPercent());
    applyBackground();
}

void AmbrelCompactWindow::rebuild() {
    // The store is held through a QPointer; once it is gone, the present widgets stay as they are.
    if (!m_store)
        return;
    setWindowTitle(L(QStringLiteral("今日待办小组件")));
    if (m_view) {
        layout()->removeWidget(m_view);
        // The old view lives on until the event loop deletes it, so it has to leave the layout now
        // to make room for the new one.
        m_view->deleteLater();
    }
    // Null on the first call, which delete accepts. Later, the destroyed notice drops out of the
    // layout by itself.
    delete m_folderNotice;
    // Its composer has no status line: a capture the data folder refuses is
    // said here, in the main window's words.
    m_folderNotice = MemoryModeNotice::forDataFolder(*m_store, this, MemoryModeNotice::Fit::twoLines);
    // Added before the view so that the notice stays on top after each rebuild.
    layout()->addWidget(m_folderNotice);
    m_view = new CompactAmbrelView(*m_store, this);
    layout()->addWidget(m_view);
    connect(m_view, &CompactAmbrelView::openFullRequested, this, &AmbrelCompactWindow::openFullRequested);
    connect(m_view, &CompactAmbrelView::transparencyPercentRequested, this,
            &AmbrelCompactWindow::setTransparencyPercent);
    m_view->setTransparencyPercent(transparencyPercent());
    applyBackground();
}

void AmbrelCompactWindow::applyBackground() {
    WindowBackgroundBridge::apply(this,
                                  {transparencyPercent(), DesktopSettings::reduceTransparency(), false, true},
                                  DesktopSettings::compositorAvailable());
}

// Null when there is no view or the view holds no composer, so callers must check.
QWidget* AmbrelCompactWindow::captureField() const {
    auto* composer = m_view ? m_view->findChild<CaptureComposerView*>() : nullptr;
    return composer ? composer->field() : nullptr;
}

void AmbrelCompactWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The widget is for a quick capture: typing starts at once.
    QTimer::singleShot(0, this, [this] {
        // Runs once control is back in the event loop. The field is looked up only then, because a
        // rebuild may have replaced it, and a window hidden in the meantime is left alone.
        if (QWidget* field = captureField(); field && isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

void AmbrelCompactWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, where the default mode would blend a
    // translucent fill over what was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), WindowBackgroundBridge::fillColor(this));
}

bool AmbrelCompactWindow::focusNextPrevChild(bool next) {
    // Qt's own tab order takes over only when the positional order reports no move.
    return PositionalFocusOrder::move(this, {}, next) || QWidget::focusNextPrevChild(next);
}
