/*
 * Builds the quick capture field in a compact one-line form or a full form with a button, status
 * line and counter. The store owns the text: edits are written to it, its signals lead to
 * refresh(), and refresh() writes back only what differs. Return submits directly, while
 * Ctrl+Return first asks whether the button is enabled. The status is cut to the label's width,
 * and one that arrives while the label is hidden is kept until it can be heard in an active
 * window.
 */
#include "views/composer/CaptureComposerView.h"

#include "language/Localization.h"
#include "platform/DesktopSettings.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/PlaceholderHint.h"
#include "support/PlainText.h"
#include "support/ShortcutText.h"
#include "views/composer/CaptureComposerPresenter.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

bool isReturn(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

// Other modifiers may be held too, so Ctrl+Shift+Return counts as well.
bool isCommandReturn(const QKeyEvent* event) {
    return isReturn(event) && (event->modifiers() & Qt::ControlModifier);
}

// The compact field: Return submits (Qt's returnPressed), Ctrl+Return asks
// the button, and neither does while an input method is composing.
class CompactLine final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Set by the owner; while it is empty, Ctrl+Return goes on to QLineEdit like other keys.
    std::function<void()> commandSubmit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Asked before anything else, since a Return that belongs to the input method must neither
        // submit nor reach the base class.
        if (m_composition.takesReturn(event))
            return;
        if (isCommandReturn(event) && commandSubmit) {
            event->accept();
            commandSubmit();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        m_composition.follow(event);
        QLineEdit::inputMethodEvent(event);
    }

private:
    InputMethodComposition m_composition;
};

} // namespace

CaptureComposerTextEdit::CaptureComposerTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed vertical policy makes sizeHint() decide the height, so the field grows with its
    // text and not with the window.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setBackgroundVisible(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // A layout reads sizeHint() again only when told to. New blocks and a changed document size,
    // as when a line wraps, both alter the height.
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { updateGeometry(); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateGeometry(); });
}

int CaptureComposerTextEdit::heightForLines(int lines) const {
    // What the text lines do not cover: the document margin twice, the frame, the contents margins
    // and 2 pixels. With a document margin of 4 and no frame or contents margins this gives 10.
    const int margins = int(document()->documentMargin() * 2) + 2 * frameWidth() + contentsMargins().top() +
                        contentsMargins().bottom() + 2;
    return fontMetrics().lineSpacing() * lines + margins;
}

QSize CaptureComposerTextEdit::sizeHint() const {
    // Visual lines, wrapped ones included, between one and five.
    int lines = 0;
    // A block counts with its wrapped lines; one that has not been laid out yet counts as a single
    // line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    // Past five lines the field scrolls instead of growing.
    const_cast<CaptureComposerTextEdit*>(this)->setVerticalScrollBarPolicy(lines > 5 ? Qt::ScrollBarAsNeeded
                                                                                    : Qt::ScrollBarAlwaysOff);
    // Three lines ask for the height of three, eight lines for that of five.
    return {QPlainTextEdit::sizeHint().width(), heightForLines(std::clamp(lines, 1, 5))};
}

QSize CaptureComposerTextEdit::minimumSizeHint() const { return {60, heightForLines(1)}; }

// The whole hint is kept in m_placeholder, because the field itself may hold a shortened one and a
// wider field must be able to show more again.
void CaptureComposerTextEdit::setPlaceholder(const QString& text) {
    m_placeholder = text;
    setProperty(PlaceholderHint::wholeHintProperty, text);
    fitPlaceholder();
    PlaceholderHint::describeNow(this);
}

void CaptureComposerTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitPlaceholder();
}

void CaptureComposerTextEdit::fitPlaceholder() {
    // The empty field is one line high: a hint that wrapped would show half
    // of its second line.
    const int width = viewport()->width() - int(document()->documentMargin() * 2) - 2;
    // Before the field has a usable width there is nothing to fit to, so the hint is left whole.
    const QString shown =
        width > 0 ? fontMetrics().elidedText(m_placeholder, Qt::ElideRight, width) : m_placeholder;
    if (placeholderText() != shown)
        setPlaceholderText(shown);
    // Its description is the whole hint already (see PlaceholderHint).
    setToolTip(shown == m_placeholder ? QString() : PlainText::toolTip(m_placeholder));
}

void CaptureComposerTextEdit::keyPressEvent(QKeyEvent* event) {
    if (m_composition.takesReturn(event))
        return;
    if (isReturn(event)) {
        // Ctrl is tested before Shift, so with both held the key submits and adds no line.
        if (event->modifiers() & Qt::ControlModifier) {
            event->accept();
            emit commandSubmitRequested();
            return;
        }
        if (event->modifiers() & Qt::ShiftModifier) {
            event->accept();
            // A newline starts a new block, so blockCountChanged makes the field grow.
            insertPlainText(QStringLiteral("\n"));
            return;
        }
        // A plain Return ends here and never reaches the base class, so it adds no line break to
        // the text.
        event->accept();
        emit submitRequested();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    updateGeometry();
}

void CaptureComposerTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    m_composition.follow(event);
    QPlainTextEdit::inputMethodEvent(event);
}

// Builds one of two forms and then fills it from the store. The compact form sets m_line, the full
// form m_text, m_status and m_counter; both set m_button. The other methods test these pointers or
// m_compact to tell the forms apart.
CaptureComposerView::CaptureComposerView(AmbrelStore& store, bool compact, QWidget* parent)
    : QWidget(parent), m_store(&store), m_compact(compact),
      m_reduceTransparency(DesktopSettings::reduceTransparency()) {
    setObjectName(QStringLiteral("captureComposer"));
    auto* column = new QVBoxLayout(this);
    const int padding = compact ? 12 : 14;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(compact ? 0 : 8);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    column->addLayout(row);
    auto* symbol = new QLabel(this);
    const QColor tint = AmbrelTheme::color(compact ? AmbrelTheme::Color::accent : AmbrelTheme::Color::secondaryText);
    symbol->setPixmap(AmbrelIcons::pixmap(compact ? QStringLiteral("plus") : QStringLiteral("plus.circle.fill"), tint,
                                          compact ? 14 : 18, devicePixelRatioF()));
    // The symbol is decoration, so it gets an empty accessible name.
    AccessibleRole::setName(symbol, QString());
    symbol->setObjectName(compact ? QStringLiteral("composerSymbolPlus") : QStringLiteral("composerSymbolPlusCircle"));
    symbol->setContentsMargins(0, compact ? 0 : 2, 0, 0);
    row->addWidget(symbol, 0, compact ? Qt::AlignVCenter : Qt::AlignTop);

    if (compact) {
        auto* line = new CompactLine(this);
        line->setFrame(false);
        line->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        line->setPlaceholderText(L(QStringLiteral("快速记录一件事…")));
        AccessibleRole::setName(line, L(QStringLiteral("快速记录")));
        line->commandSubmit = [this] { submitIfAllowed(); };
        // Return goes straight to submit(), whereas commandSubmit above passes the button's guard.
        connect(line, &QLineEdit::returnPressed, this, &CaptureComposerView::submit);
        // textEdited reports only the user's edits, not setText(), so the text refresh() writes
        // does not come back to the store.
        connect(line, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_store)
                m_store->setComposerText(text);
        });
        m_line = line;
        row->addWidget(line, 1, Qt::AlignVCenter);
        m_button = new QPushButton(this);
        m_button->setFlat(true);
        m_button->setIcon(AmbrelIcons::icon(QStringLiteral("return"), AmbrelTheme::color(AmbrelTheme::Color::accent)));
        PlainText::setToolTip(m_button, L(QStringLiteral("保存这条记录")));
        AccessibleRole::setName(m_button, L(QStringLiteral("保存这条记录")));
        row->addWidget(m_button, 0, Qt::AlignVCenter);
    } else {
        m_text = new CaptureComposerTextEdit(this);
        m_text->setPlaceholder(L(QStringLiteral("写下待办、想法、决定、项目进展或等待回复…")));
        AccessibleRole::setName(m_text, L(QStringLiteral("快速记录")));
        connect(m_text, &CaptureComposerTextEdit::submitRequested, this, &CaptureComposerView::submit);
        connect(m_text, &CaptureComposerTextEdit::commandSubmitRequested, this, &CaptureComposerView::submitIfAllowed);
        // textChanged also fires for setPlainText(), so the comparison is what stops refresh() and
        // this handler from calling each other.
        connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
            if (m_store && m_store->composerText() != m_text->toPlainText())
                m_store->setComposerText(m_text->toPlainText());
        });
        row->addWidget(m_text, 1, Qt::AlignTop);
        m_button = new QPushButton(L(QStringLiteral("AI整理")), this);
        // Keeps a Return pressed elsewhere in a dialog from clicking this button.
        m_button->setDefault(false);
        m_button->setAutoDefault(false);
        m_button->setProperty("prominent", true);
        ButtonStyle::apply(m_button, ButtonStyle::Kind::prominent);
        row->addWidget(m_button, 0, Qt::AlignTop);

        auto* statusRow = new QHBoxLayout;
        statusRow->setSpacing(10);
        m_status = PlainText::label(QString(), this);
        m_status->setWordWrap(true);
        m_status->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        AccessibleRole::setLiveStatus(m_status);
        // A longer status is cut to its lines; the cut follows the width.
        m_status->installEventFilter(this);
        m_counter = new QLabel(this);
        m_counter->setTextFormat(Qt::PlainText);
        // Tabular digits keep the counter from jittering as it counts.
        QFont digits = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
        // The style hint only helps the font match; the family below names the monospace font
        // directly.
        digits.setStyleHint(QFont::Monospace);
        digits.setFamilies({QStringLiteral("monospace")});
        m_counter->setFont(digits);
        statusRow->addWidget(m_status, 1);
        statusRow->addSpacing(8);
        statusRow->addWidget(m_counter, 0, Qt::AlignVCenter);
        column->addLayout(statusRow);
    }
    m_button->setObjectName(QStringLiteral("composerSubmit"));
    // A disabled button does not react to its shortcut, so Ctrl+Return obeys the same guard as a
    // click.
    m_button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Set once the shortcut is known, as the tool tip names it. The compact button shows only an
    // icon, so its wording is given here and not taken from its text.
    PlainText::setToolTip(
        m_button, ShortcutText::withKey(m_compact ? L(QStringLiteral("保存这条记录")) : m_button->text(), m_button->shortcut()));
    connect(m_button, &QPushButton::clicked, this, &CaptureComposerView::submit);

    // Everything refresh() shows depends on these states of the store; a new input to it needs its
    // signal connected here too.
    connect(&store, &AmbrelStore::composerTextChanged, this, &CaptureComposerView::refresh);
    connect(&store, &AmbrelStore::captureActivityLabelChanged, this, &CaptureComposerView::refresh);
    connect(&store, &AmbrelStore::dataFolderProblemChanged, this, &CaptureComposerView::refresh);
    connect(&store, &AmbrelStore::captureSaveStateChanged, this, &CaptureComposerView::refresh);
    // Nothing has been signalled yet, so the first text, button state and status are fetched by
    // hand.
    refresh();
}

QWidget* CaptureComposerView::field() const {
    return m_compact ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_text);
}

void CaptureComposerView::setReduceTransparency(bool reduce) {
    m_reduceTransparency = reduce;
    // The fill is computed in paintEvent, so a repaint is all the change needs.
    update();
}

// Does not look at the guard itself; callers that need it use submitIfAllowed().
void CaptureComposerView::submit() {
    if (m_store)
        m_store->submitCapture();
}

void CaptureComposerView::submitIfAllowed() {
    // The enabled state was set by refresh() from canSubmit(), so a blank or overlong text stops
    // here.
    if (m_button->isEnabled())
        submit();
}

// Brings the view in line with the store. It is safe to call for any of the signals and
// repeatedly, since it reads the whole state each time and keeps no record of which part changed.
void CaptureComposerView::refresh() {
    if (!m_store)
        return;
    const QString text = m_store->composerText();
    // Only a differing text is written back, so the caret stays where it is.
    if (m_line && m_line->text() != text)
        m_line->setText(text);
    if (m_text && m_text->toPlainText() != text) {
        m_text->setPlainText(text);
        // setPlainText() leaves the caret at the start; moving it to the end lets typing go on
        // after the new text.
        m_text->moveCursor(QTextCursor::End);
    }
    // Judged on the store's text, the one a submit acts on, not on what the field holds.
    m_button->setEnabled(CaptureComposerPresenter::canSubmit(text));
    // The compact form has neither status nor counter and is done here.
    if (m_status) {
        const auto status =
            CaptureComposerPresenter::status(text, m_store->captureActivityLabel(), m_store->runsInMemory(),
                                             m_store->dataFolderProblem().has_value(),
                                             m_store->capturesSaveState() == SaveState::failed);
        // Both members must be set before fitStatus(), which reads them here and again on later
        // resizes.
        m_statusText = status.text;
        m_statusLines = status.maximumLines;
        fitStatus();
        // What a capture came to is spoken, once: not each step of its
        // parse (an engine tried, found missing, the next one tried).
        const bool progress = m_store->captureActivityIsProgress() && m_store->captureActivityLabel() == status.text;
        // Progress silences only its own text. If a warning outranks the activity label, the two
        // texts differ and the warning is still spoken.
        const bool heard = status.spoken && !progress;
        // A hidden label cannot be heard yet, so the text is put aside for sayUnheardStatus().
        const bool early = heard && !m_status->isVisible();
        // Written on each refresh, so a newer status replaces or clears one still waiting and no
        // outdated text is spoken later.
        m_unheardStatus = early ? status.text : QString();
        AccessibleRole::setStatusText(m_status, status.text, heard && !early);
        const QColor secondary = AmbrelTheme::color(AmbrelTheme::Color::secondaryText);
        QPalette palette = m_status->palette();
        palette.setColor(QPalette::WindowText, status.warning ? QColor(Qt::red) : secondary);
        m_status->setPalette(palette);
        // Room for the allowed lines plus 2 pixels: at a line spacing of 16, two lines give 34.
        m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * status.maximumLines + 2);
        // A status limited to one line must not wrap, or its second line would be cut off by the
        // height above.
        m_status->setWordWrap(status.maximumLines > 1);
        m_counter->setText(CaptureComposerPresenter::counterText(text));
        QPalette counter = m_counter->palette();
        counter.setColor(QPalette::WindowText,
                         CaptureComposerPresenter::isOverLimit(text) ? QColor(Qt::red) : secondary);
        m_counter->setPalette(counter);
    }
}

// Watches two objects: the status label, for its size and first showing, and the window whose
// activation a waiting status needs.
bool CaptureComposerView::eventFilter(QObject* watched, QEvent* event) {
    // A window rebuilt for another language lays the label out before it
    // shows: fit again once it does.
    if (watched == m_status && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitStatus();
    // Runs after the fit above, so the label already has its final text when the status is spoken.
    if (watched == m_status && event->type() == QEvent::Show)
        sayUnheardStatus();
    if (watched == m_awaitedWindow && event->type() == QEvent::WindowActivate) {
        // One activation is enough. The filter is removed and the pointer cleared first, so that
        // sayUnheardStatus() can start a new wait if it has to.
        m_awaitedWindow->removeEventFilter(this);
        m_awaitedWindow = nullptr;
        sayUnheardStatus();
    }
    return QWidget::eventFilter(watched, event);
}

// Heard after what the window's activation says (the window, then its focus).
void CaptureComposerView::sayUnheardStatus() {
    // Called on chance from the event filter; it does nothing unless a text waits and the label
    // can be seen.
    if (m_unheardStatus.isEmpty() || !m_status || !m_status->isVisible())
        return;
    QWidget* shown = window();
    if (!shown->isActiveWindow()) {
        // At most one window is watched. If the view now sits in another one, the filter moves
        // there; if the window is already awaited, nothing is added.
        if (m_awaitedWindow != shown) {
            if (m_awaitedWindow)
                m_awaitedWindow->removeEventFilter(this);
            m_awaitedWindow = shown;
            shown->installEventFilter(this);
        }
        // The text stays in m_unheardStatus, and the activation brings control back here.
        return;
    }
    QTimer::singleShot(0, this, [this] {
        // Checked again because a refresh may have come in between. When two of these calls were
        // queued, the first clears the text and the second stops here.
        if (m_unheardStatus.isEmpty() || m_unheardStatus != m_statusText)
            return;
        // Cleared before speaking, so the same status is not announced again at the next showing.
        m_unheardStatus.clear();
        AccessibleRole::setStatusText(m_status, m_statusText, true);
    });
}

// Cuts the current status to the label. It works from m_statusText and not from the label's own
// text, so widening the window brings back what an earlier cut removed.
void CaptureComposerView::fitStatus() {
    if (!m_status)
        return;
    // Shown whole when it fits; otherwise cut with "…", the whole text in the
    // tool tip and the accessible description (the name already holds it).
    // Before it is laid out the label has no width of its own to fit.
    const int width = m_status->isVisible() ? m_status->contentsRect().width() : 0;
    // A width of 0 makes fittedStatus() return the text whole, which is what a label that is not
    // visible gets.
    const QString shown =
        CaptureComposerPresenter::fittedStatus(m_statusText, m_status->font(), width, m_statusLines);
    // An unchanged text is not set again, which spares the label a new layout on each resize.
    if (m_status->text() != shown)
        m_status->setText(shown);
    // Empty when the whole text is shown, which also clears the tool tip and description left by
    // an earlier cut.
    const QString rest = shown == m_statusText ? QString() : m_statusText;
    m_status->setToolTip(rest);
    AccessibleRole::setDescription(m_status, rest);
}

// The view paints its own fill beneath its children, and the fields' transparent backgrounds let
// it show through.
void CaptureComposerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CaptureComposerPresenter::background(m_compact, m_reduceTransparency));
}
