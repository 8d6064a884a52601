/*
 * Shows one capture as a row whose whole body is rebuilt from three sources: the capture, the
 * row's own state and the store. Clicks either send a command to the store or change the state,
 * which is then reported through stateChanged and, where the view depends on it, followed by a
 * rebuild. The editor and clarification sheets work directly on members of that state, so they
 * have to be gone before the row's members are. The text label cuts its text to a line limit by
 * laying it out once per width and keeping the result, which has to be dropped whenever the text,
 * limit or font changes.
 */
#include "views/capture/CaptureReviewRow.h"
#include "support/OutsideText.h"

#include "capture/CaptureProjectOptionResolver.h"
#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/ButtonStyle.h"
#include "support/AccessibleRole.h"
#include "support/ArrowKeyRows.h"
#include "support/FlowLayout.h"
#include "support/PlainText.h"
#include "support/Text.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/TaskOutcome.h"
#include "views/capture/CaptureCandidateEditorSheet.h"
#include "views/capture/CaptureClarificationSheet.h"
#include "views/capture/CaptureReviewPresenter.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Widths whose laid-out text a label keeps.
constexpr qsizetype keptWidths = 8;

QColor secondary() { return AmbrelTheme::color(AmbrelTheme::Color::secondaryText); }

// Works on a copy of the widget's palette and sets both roles, because labels draw their text with
// WindowText and buttons with ButtonText; the other roles stay as they were.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel* caption(const QString& text, QWidget* parent) {
    QLabel* label = PlainText::label(text, parent);
    label->setWordWrap(true);
    label->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    setTextColour(label, secondary());
    return label;
}

QPushButton* button(const QString& title, QWidget* parent) {
    auto* result = new QPushButton(title, parent);
    // Inside a dialog, Qt may otherwise let the Enter key press the button.
    result->setAutoDefault(false);
    return result;
}

void makeProminent(QPushButton* button) { ButtonStyle::apply(button, ButtonStyle::Kind::prominent); }

void makeDestructive(QPushButton* button) { ButtonStyle::apply(button, ButtonStyle::Kind::destructive); }

void makePlainLink(QPushButton* button) {
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    ButtonStyle::apply(button, ButtonStyle::Kind::link);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
}

// A label with a symbol in front of it.
QWidget* symbolLabel(const QString& symbol, const QString& text, const QFont& font, const QColor& colour,
                     QWidget* parent, QLabel** textLabel = nullptr) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* icon = new QLabel(box);
    // The symbol follows the font: a font 18 pixels high gives a symbol of 16.
    const int size = QFontMetrics(font).height() - 2;
    icon->setPixmap(AmbrelIcons::pixmap(symbol, colour, size, box->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = PlainText::label(text, box);
    label->setFont(font);
    label->setWordWrap(true);
    setTextColour(label, colour);
    layout->addWidget(label, 1);
    // Only callers that change or read the text later ask for the inner label; the box returned is
    // what goes into a layout.
    if (textLabel)
        *textLabel = label;
    return box;
}

} // namespace

LineLimitedLabel::LineLimitedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The text goes through OutsideText::lines before it is stored, so fullText() and the tool tip
// give that result, not the argument.
void LineLimitedLabel::setFullText(const QString& text) {
    // A model's text: what a few lines can show, with no control character.
    m_text = OutsideText::lines(text, 4 * OutsideText::lineCharacters);
    // Has to happen before shownText(), which would otherwise return the previous text from the
    // entry kept for this width.
    m_laidOutAt.clear();
    PlainText::setToolTip(this, m_text);
    setText(shownText(width()));
    updateGeometry();
}

// Zero or less lifts the limit. The kept entries were cut for the old limit, so they are dropped
// before the text is asked for again.
void LineLimitedLabel::setMaximumLines(int lines) {
    m_lines = lines;
    m_laidOutAt.clear();
    setText(shownText(width()));
    updateGeometry();
}

// The one way to the kept layouts, for both text and height. The reference points into the hash
// and holds only until the next insertion or clearing, so use it at once and do not keep it across
// another call. With eight widths kept, a ninth empties the table and is then its only entry.
LineLimitedLabel::Laid& LineLimitedLabel::laidOutAt(int width) const {
    auto kept = m_laidOutAt.find(width);
    if (kept == m_laidOutAt.end()) {
        // A few widths are asked again and again; a resize by drag asks many once.
        if (m_laidOutAt.size() >= keptWidths)
            m_laidOutAt.clear();
        // With no limit, or before the label has a width, there is nothing to cut against and the
        // text is kept whole. The height starts at -1 and is measured only when heightForWidth()
        // asks.
        kept = m_laidOutAt.insert(width, {m_lines <= 0 || width <= 0 ? m_text : cutText(width)});
    }
    return *kept;
}

// Lays out lines until the last allowed one and remembers where it starts. Everything before that
// point is kept as it is, and the rest is squeezed into one line with an ellipsis. Expects a
// positive width and line limit, which laidOutAt() checks first.
QString LineLimitedLabel::cutText(int width) const {
    QTextLayout layout(m_text, font());
    QTextOption option;
    // Breaks between words where it can and inside a word where it must, so a long address without
    // spaces still fits the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    int cut = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // If the text runs out before the limit is reached, cut stays -1 and the text is returned
        // uncut.
        if (++lines == m_lines) {
            cut = line.textStart();
            break;
        }
    }
    layout.endLayout();
    // The text is whole when the last allowed line reaches its end. With a limit of 2 and a second
    // line starting at 40 and holding 40 characters, a text of 90 is cut, since 80 is less than
    // 90; a text of 75, whose second line holds 35, is not. The test of cut comes first, so the
    // last line is looked up only when the limit was reached.
    if (cut < 0 || layout.lineAt(layout.lineCount() - 1).textStart() + layout.lineAt(layout.lineCount() - 1).textLength() >= m_text.size())
        return m_text;
    // The last allowed line ends in an ellipsis; line breaks inside it become spaces.
    QString rest = m_text.mid(cut);
    // The remainder has to be a single line, since it is elided against one line's width.
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return m_text.left(cut) + fontMetrics().elidedText(rest, Qt::ElideRight, width);
}

// Measures the text as shown at this width, not the full text, so a layout reserves only the lines
// that will be seen. The rectangle is far taller than needed so that its height does not bound the
// result. The margins are added on each call and are not part of the kept height.
int LineLimitedLabel::heightForWidth(int width) const {
    Laid& laid = laidOutAt(width);
    if (laid.height < 0)
        laid.height =
            fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, laid.text).height();
    return laid.height + contentsMargins().top() + contentsMargins().bottom();
}

void LineLimitedLabel::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    // Back from the row's menu: Qt gives the focus back without telling a
    // screen reader, which would stay on the menu's last item.
    if (event->reason() == Qt::PopupFocusReason) {
        QAccessibleEvent back(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&back);
    }
}

void LineLimitedLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The kept cuts and heights were measured with the old font, and the widths alone would
        // not reveal that they are out of date.
        m_laidOutAt.clear();
        setText(shownText(width()));
    }
    QLabel::changeEvent(event);
}

void LineLimitedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // A new width can move the cut. When the cut text stays the same the label is left alone, so a
    // resize does not by itself ask for another layout pass.
    const QString shown = shownText(width());
    if (shown != text())
        setText(shown);
}

void LineLimitedLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first so that the selection is settled: a drag that selected text is
    // then not taken for a click.
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && selectedText().isEmpty())
        emit clicked();
}

// The row is built before any sheet is reopened. The state is the row's own copy from here on;
// whoever keeps it follows the changes through stateChanged.
CaptureReviewRow::CaptureReviewRow(AmbrelStore& store, const AmbrelCapture& capture, CaptureReviewRowState state,
                                   QWidget* parent)
    : QWidget(parent), m_store(&store), m_capture(capture), m_state(std::move(state)) {
    setObjectName(QStringLiteral("captureReviewRow"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    // "Saved" follows the write of the capture, which ends after the row is built.
    connect(&store, &AmbrelStore::captureSaveStateChanged, this, [this] {
        if (m_status)
            PlainText::setText(m_status, statusText());
    });
    rebuild();
    // A row rebuilt from kept state brings its open sheet back.
    if (m_state.showsEditor) {
        if (m_store)
            m_store->beginEditingCapture(m_capture.id);
        showEditorSheet();
    }
    if (m_state.showsClarification)
        showClarificationSheet();
}

// Leaves showsEditor and showsClarification as they are and emits nothing, so state kept elsewhere
// still says which sheet to reopen in the next row.
CaptureReviewRow::~CaptureReviewRow() {
    // The sheets go with the row; the store's editing mark must not outlive them.
    if (m_editor && m_store)
        m_store->endEditingCapture(m_capture.id);
    // Both sheets were given pointers into m_state. Left to QWidget's destructor, which deletes
    // children after this class's members are destroyed, they would outlive the data they point
    // to.
    delete m_editor;
    delete m_clarification;
}

void CaptureReviewRow::setCapture(const AmbrelCapture& capture) {
    // From captured to being split only the status line changes: building
    // the row again would cost a frame as each capture arrives.
    using CaptureReviewPresenter::waitsForSplit;
    // Compares the new capture with the old one, so it has to come before the assignment below.
    // The text and the two router values are checked because the body shows them; a difference in
    // one of them needs a rebuild.
    const bool statusOnly = m_status && waitsForSplit(m_capture.status) && waitsForSplit(capture.status) &&
                            capture.rawText == m_capture.rawText && capture.routerMode == m_capture.routerMode &&
                            capture.routerVersion == m_capture.routerVersion;
    m_capture = capture;
    if (statusOnly)
        PlainText::setText(m_status, statusText());
    else
        rebuild();
}

QStringList CaptureReviewRow::listedTitles() const { return m_titles; }

// With a store, the label also takes into account whether the store runs in memory and how far
// this capture's save has got. Once the store is gone, the status alone decides.
QString CaptureReviewRow::statusText() const {
    if (!m_store)
        return CaptureReviewPresenter::statusLabel(m_capture.status);
    return CaptureReviewPresenter::statusLabel(m_capture.status, m_store->runsInMemory(),
                                               m_store->captureSaveState(m_capture.id));
}

// Sends the whole state, not the difference, so call it after m_state has been altered.
void CaptureReviewRow::changed() { emit stateChanged(m_state); }

// Replaces everything under m_body. Pointers taken earlier from accessors such as confirmButton()
// belong to the old body and must not be kept across this call.
void CaptureReviewRow::rebuild() {
    // The control the user was on, by what it does: the new body gets the
    // focus back on its own copy of it. The window's focus child counts
    // while a sheet above it holds the focus (Save in the editor rebuilds
    // the row under it); hiding the old body would otherwise move the focus
    // to another row, or out of the list.
    const std::function<void()> refocus = focusedControl();
    // The old controls may be in the middle of their own click: let them go later.
    if (m_body) {
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // Each status builds only some of the controls. A pointer left over from the old body would be
    // taken for a present control by controls(), by the test of m_delete below and by
    // setCapture().
    m_toggle = nullptr;
    m_routing = m_round = nullptr;
    m_status = nullptr;
    m_answer = m_notNow = m_confirm = m_restore = m_retry = m_delete = nullptr;
    // candidateRow() and buildReviewBlock() append to these lists, so a rebuild has to start with
    // empty ones or the entries would double.
    m_editButtons.clear();
    m_titles.clear();
    m_details.clear();
    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setAlignment(Qt::AlignTop);
    m_rawText = new LineLimitedLabel(m_body);
    m_rawText->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::body));
    m_rawText->setFullText(m_capture.rawText);
    // Collapsed, the text takes at most two lines; 0 lifts the limit.
    m_rawText->setMaximumLines(m_state.rawTextExpanded ? 0 : 2);
    m_rawText->setCursor(Qt::PointingHandCursor);
    const auto select = [this] {
        if (m_store)
            m_store->selectCapture(m_capture.id);
    };
    connect(m_rawText, &LineLimitedLabel::clicked, this, select);
    // The text selects its capture: to a screen reader the row's one item,
    // named once the split is known below, and the stop Up and Down move
    // between in the list. A key press says where the capture now shows.
    const auto selectAndSay = [this, select] {
        select();
        AccessibleRole::announce(m_rawText, L(QStringLiteral("详情已显示“%@”"), {shortText()}));
    };
    AccessibleRole::set(m_rawText, QAccessible::ListItem, selectAndSay);
    ArrowKeyRows::setLead(m_rawText, selectAndSay);
    header->addWidget(m_rawText, 1, Qt::AlignTop);
    m_status = caption(statusText(), m_body);
    // caption() turns wrapping on. Here the status stays on one line and the capture's text takes
    // the stretch.
    m_status->setWordWrap(false);
    header->addWidget(m_status, 0, Qt::AlignTop);
    column->addLayout(header);

    if (CaptureReviewPresenter::showsExpandToggle(m_capture.rawText)) {
        m_toggle = button(m_state.rawTextExpanded ? L(QStringLiteral("收起原文")) : L(QStringLiteral("查看完整记录")),
                          m_body);
        makePlainLink(m_toggle);
        connect(m_toggle, &QPushButton::clicked, this, [this] {
            // The flag is changed in the state and not on the label, because rebuild() makes a new
            // label and a new toggle that both read it.
            m_state.rawTextExpanded = !m_state.rawTextExpanded;
            const QUuid id = m_capture.id;
            changed();
            rebuild();
            if (m_store)
                m_store->selectCapture(id);
        });
        column->addWidget(m_toggle, 0, Qt::AlignLeft);
    }

    if (auto routing = CaptureReviewPresenter::routingLabel(m_capture.routerMode, m_capture.routerVersion)) {
        // When the rules took over, the row says which engine failed and why.
        if (const auto notice = m_store ? m_store->captureEngineNotice(m_capture.id) : std::nullopt)
            *routing += QStringLiteral(" \u00B7 ") + *notice;
        column->addWidget(symbolLabel(QStringLiteral("wand.and.sparkles"), *routing,
                                      AmbrelTheme::font(AmbrelTheme::TextStyle::caption), secondary(), m_body,
                                      &m_routing));
    }

    // The review block creates its own m_delete, the clarification block creates none, and the
    // other cases create theirs here. There is no default case, so a compiler can warn when a new
    // status is not listed.
    switch (m_capture.status) {
    case CaptureStatus::needsClarification:
        buildClarificationBlock(column);
        break;
    case CaptureStatus::needsReview:
        buildReviewBlock(column);
        break;
    case CaptureStatus::failed: {
        auto* bar = new FlowLayout;
        m_retry = button(L(QStringLiteral("重新整理")), m_body);
        connect(m_retry, &QPushButton::clicked, this, [this] {
            if (m_store)
                m_store->retry(m_capture.id);
        });
        bar->addWidget(m_retry);
        m_delete = button(L(QStringLiteral("删除本机记录…")), m_body);
        bar->addTrailingWidget(m_delete);
        column->addLayout(bar);
        break;
    }
    case CaptureStatus::received:
    case CaptureStatus::parsing:
    case CaptureStatus::committed:
        m_delete = button(L(QStringLiteral("删除本机记录…")), m_body);
        column->addWidget(m_delete, 0, Qt::AlignLeft);
        break;
    }
    // One place styles and connects the delete button, whichever branch built it. The row only
    // asks: it emits the capture as it is at the moment of the click and removes nothing itself.
    if (m_delete) {
        makeDestructive(m_delete);
        connect(m_delete, &QPushButton::clicked, this, [this] { emit deleteRequested(m_capture); });
    }
    // Has to follow the switch, since building the review block is what fills m_titles.
    AccessibleRole::setName(m_rawText, CaptureReviewPresenter::spokenRow(m_capture.rawText, m_titles));
    // Every row shows the same buttons: to a screen reader each names the
    // capture it acts on (an edit button, its item), as it is seen beside it.
    const QString subject = shortText();
    for (QPushButton* control : m_body->findChildren<QPushButton*>())
        if (control->accessibleName().isEmpty())
            AccessibleRole::setName(control, spokenParts({control->text(), subject}));
    // The row's one stop is its text: its buttons are for the mouse, and its
    // menu (Shift+F10, the menu key) offers them to the keyboard. Tab goes
    // from row to row, not through four buttons a row.
    for (QWidget* control : controls())
        if (auto* pushButton = qobject_cast<QPushButton*>(control))
            pushButton->setFocusPolicy(Qt::ClickFocus);
    m_rawText->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_rawText, &QWidget::customContextMenuRequested, this, &CaptureReviewRow::openRowMenu);
    // Comes last, when the new controls exist and are enabled or greyed out. The function is empty
    // when the focus was not in the old body, and then the focus is left where it is.
    if (refocus)
        refocus();
}

// Builds the menu anew on each request from the buttons that can be pressed at that moment, so it
// needs no upkeep when the status changes.
void CaptureReviewRow::openRowMenu(const QPoint& at) {
    auto* menu = new QMenu(m_rawText);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QWidget* control : controls()) {
        // The cast drops both the absent controls, which are null, and the text label, which is
        // first in the list but is no button.
        auto* pushButton = qobject_cast<QPushButton*>(control);
        if (!pushButton || !pushButton->isVisibleTo(this) || !pushButton->isEnabled())
            continue;
        // Each edit button names its candidate; the others act on the row.
        const QString text = m_editButtons.contains(pushButton) ? pushButton->accessibleName() : pushButton->text();
        // A rebuild can delete the button before the action fires; the entry then does nothing.
        // Going through click() runs the button's own handler, so the menu and the mouse take the
        // same path.
        QPointer<QPushButton> guarded(pushButton);
        connect(menu->addAction(text), &QAction::triggered, this, [guarded] {
            if (guarded)
                guarded->click();
        });
    }
    // A menu that is never shown is never closed, so WA_DeleteOnClose would not remove it.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    // popup() returns at once, so the menu lives on after this function. The position arrives in
    // the label's own coordinates.
    menu->popup(m_rawText->mapToGlobal(at));
}

QString CaptureReviewRow::shortText() const {
    // Runs of white space, line breaks included, become single spaces. The length counts
    // graphemes, so a character made of several code points is not split: 40 are kept whole, while
    // 41 become the first 40 and an ellipsis.
    const QString text = m_capture.rawText.simplified();
    return Text::graphemeCount(text) > 40 ? Text::graphemePrefix(text, 40) + QStringLiteral("…") : text;
}

QList<QWidget*> CaptureReviewRow::controls() const {
    // focusedControl() finds a control again by its index, so the nulls have to stay in the list:
    // confirm is at 4 whether or not the toggle at 1 exists. The edit buttons vary in number and
    // therefore come last, from 8 on. A new fixed control belongs before them.
    QList<QWidget*> all{m_rawText, m_toggle, m_answer, m_notNow, m_confirm, m_restore, m_retry, m_delete};
    for (QPushButton* edit : m_editButtons)
        all.append(edit);
    return all;
}

std::function<void()> CaptureReviewRow::focusedControl() const {
    QWidget* focused = window()->focusWidget();
    // An empty function tells rebuild() that there is no focus to give back.
    if (!m_body || !focused || !m_body->isAncestorOf(focused))
        return {};
    // Gives -1 for a focused widget that is in the body but not in the list; the row's text then
    // gets the focus.
    const qsizetype place = controls().indexOf(focused);
    // Keeps the place and not the widget, which is about to be deleted. The list is read again
    // when the function runs and so holds the new controls. After a click on restore, place 5 is
    // null in the new body if no unsaved edits remain, and the focus goes to the text.
    return [self = QPointer<const CaptureReviewRow>(this), place] {
        if (!self)
            return;
        const QList<QWidget*> now = self->controls();
        QWidget* same = place >= 0 && place < now.size() ? now.at(place) : nullptr;
        // Gone or greyed out in the new body: the row's text, its first stop.
        if (!same || !same->isEnabled())
            same = self->m_rawText;
        if (same)
            same->setFocus(Qt::OtherFocusReason);
    };
}

// The questions and the reasons for them can be read in the row; the answers are given in the
// sheet that m_answer opens. m_delete stays null for this status.
void CaptureReviewRow::buildClarificationBlock(QVBoxLayout* layout) {
    auto* block = new QVBoxLayout;
    block->setSpacing(7);
    m_round = PlainText::label(
        L(QStringLiteral("需要补充信息（第 %@ / 2 轮）"), {QString::number(m_capture.clarificationRound)}), m_body);
    QFont roundFont = AmbrelTheme::font(AmbrelTheme::TextStyle::callout);
    roundFont.setWeight(QFont::DemiBold);
    m_round->setFont(roundFont);
    block->addWidget(m_round);
    for (const CaptureClarificationQuestion& question : m_capture.clarificationQuestions) {
        auto* one = new QVBoxLayout;
        one->setSpacing(2);
        QLabel* asked = PlainText::label(question.question, m_body);
        asked->setWordWrap(true);
        one->addWidget(asked);
        one->addWidget(caption(question.whyNeeded, m_body));
        block->addLayout(one);
    }
    auto* bar = new FlowLayout;
    m_answer = button(L(QStringLiteral("回答问题…")), m_body);
    makeProminent(m_answer);
    connect(m_answer, &QPushButton::clicked, this, &CaptureReviewRow::openClarification);
    m_notNow = button(L(QStringLiteral("暂不处理")), m_body);
    bar->addWidget(m_answer);
    bar->addWidget(m_notNow);
    block->addLayout(bar);
    layout->addLayout(block);
    connect(m_notNow, &QPushButton::clicked, this, &CaptureReviewRow::leaveForLater);
}

// The page changes under the focus: the user hears where it went.
void CaptureReviewRow::leaveForLater() {
    if (!m_store)
        return;
    // The second function holds its own guarded copy of the store and uses nothing of the row, so
    // it does not depend on the row still being there. The first captures by reference and is
    // valid only while this call runs. When the store is gone or another section is selected, no
    // sentence is handed back.
    const QPointer<AmbrelStore> store = m_store;
    TaskOutcome::runAndSpeak(this, [&] { store->leaveCaptureForLater(m_capture.id); },
                             [store]() -> std::optional<QString> {
                                 if (!store || store->selectedSection() != AmbrelSection::ambrel)
                                     return std::nullopt;
                                 return L(QStringLiteral("已留待稍后处理，已回到%@"),
                                          {AmbrelSection(AmbrelSection::ambrel).title()});
                             });
}

void CaptureReviewRow::buildReviewBlock(QVBoxLayout* layout) {
    // What confirming saves, as the row shows it: read after the button's
    // name, so a screen reader user knows what is being confirmed.
    QStringList saves;
    // The row's edited candidates take precedence. Without them the capture's drafts are listed by
    // title only, with no edit button. The confirm handler makes the same choice, so what is saved
    // matches what is listed.
    if (m_state.editedCandidates.isEmpty()) {
        for (const TaskDraft& draft : m_capture.drafts) {
            layout->addWidget(symbolLabel(QStringLiteral("sparkles"), draft.title,
                                          AmbrelTheme::font(AmbrelTheme::TextStyle::callout),
                                          AmbrelTheme::color(AmbrelTheme::Color::primaryText), m_body));
            m_titles.append(draft.title);
            saves.append(draft.title);
        }
    } else {
        for (const CaptureRouteCandidate& candidate : m_state.editedCandidates) {
            // candidateRow() appends exactly one title and one detail, which the next statement
            // reads with last(); the two must stay in this order.
            layout->addWidget(candidateRow(candidate));
            saves.append(spokenParts({CaptureReviewPresenter::candidateTypeLabel(candidate.type), m_titles.last(),
                                      m_details.last()}));
        }
    }
    // The buttons wrap onto another line rather than shrink on a narrow column.
    auto* bar = new FlowLayout;
    m_confirm = button(L(QStringLiteral("确认保存")), m_body);
    makeProminent(m_confirm);
    AccessibleRole::setDescription(m_confirm, spokenParts(saves));
    // Worked out once for this body: a later change that affects it shows only after the next
    // rebuild.
    const bool confirmable =
        m_store && (m_state.editedCandidates.isEmpty()
                        ? m_store->canConfirmCapture(m_capture)
                        : m_store->canConfirmCapture(m_capture, m_state.editedCandidates));
    m_confirm->setEnabled(confirmable);
    // Reads the state at the time of the click, not a copy from when the button was built.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (!m_store)
            return;
        if (m_state.editedCandidates.isEmpty())
            m_store->confirm(m_capture.id);
        else
            m_store->confirm(m_capture.id, m_state.editedCandidates);
    });
    bar->addWidget(m_confirm);
    m_notNow = button(L(QStringLiteral("暂不处理")), m_body);
    connect(m_notNow, &QPushButton::clicked, this, &CaptureReviewRow::leaveForLater);
    bar->addWidget(m_notNow);
    // Offered only while the row's candidates differ from the capture's own, as the presenter
    // judges it.
    if (CaptureReviewPresenter::hasUnsavedEdits(m_state.editedCandidates, m_capture)) {
        m_restore = button(L(QStringLiteral("恢复已保存内容")), m_body);
        connect(m_restore, &QPushButton::clicked, this, [this] {
            // The capture's own candidates replace the edited ones, and the store's dirty mark set
            // by saveCandidateDraft() is cleared. The rebuild comes last, because the list, the
            // confirm button and this button are all decided from the state while building.
            m_state.editedCandidates = m_capture.routeCandidates;
            changed();
            if (m_store)
                m_store->clearCaptureDraftDirty(m_capture.id);
            rebuild();
        });
        bar->addWidget(m_restore);
    }
    m_delete = button(L(QStringLiteral("删除本机记录…")), m_body);
    bar->addTrailingWidget(m_delete);
    layout->addLayout(bar);
}

// Besides the widget it returns, each call adds one entry to m_titles, m_details and
// m_editButtons, so the three stay in the order of the candidates.
QWidget* CaptureReviewRow::candidateRow(const CaptureRouteCandidate& candidate) {
    auto* row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("captureCandidateRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QFont typeFont = AmbrelTheme::font(AmbrelTheme::TextStyle::callout);
    typeFont.setWeight(QFont::Medium);
    texts->addWidget(symbolLabel(QStringLiteral("sparkles"),
                                 CaptureReviewPresenter::candidateTypeLabel(candidate.type), typeFont,
                                 AmbrelTheme::color(AmbrelTheme::Color::primaryText), row));
    auto* title = new LineLimitedLabel(row);
    // The label's constructor makes its text selectable; a candidate's title is not.
    title->setTextInteractionFlags(Qt::NoTextInteraction);
    title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    title->setFullText(candidate.title);
    title->setMaximumLines(2);
    texts->addWidget(title);
    m_titles.append(candidate.title);
    const QList<AmbrelProject> projects = m_store ? m_store->projects() : QList<AmbrelProject>();
    if (const auto detail =
            CaptureReviewPresenter::candidateDetail(candidate, m_state.editedCandidates, projects, m_capture.rawText,
                                                    m_store ? m_store->now() : QDateTime::currentDateTimeUtc(),
                                                    CaptureReviewPresenter::timeNotes(candidate, m_capture))) {
        texts->addWidget(caption(*detail, row));
        m_details.append(*detail);
    } else {
        // Keeps the details in step with the titles: if the second of three candidates has no
        // detail, the list is first, empty, third. Without the empty entry, buildReviewBlock()
        // would read the previous candidate's detail through last().
        m_details.append(QString());
    }
    line->addLayout(texts, 1);
    QPushButton* edit = button(L(QStringLiteral("编辑内容…")), row);
    // Set here with the candidate's title, so that rebuild(), which names only buttons without a
    // name, does not put the capture's text in its place.
    AccessibleRole::setName(edit, spokenParts({edit->text(), candidate.title}));
    // The handler carries the id and not the candidate, whose reference need not outlive this
    // call; beginEditing() looks it up again. The property lets saveCandidateDraft() find this
    // candidate's button in a new body.
    const QUuid id = candidate.id;
    edit->setProperty("candidateID", id);
    connect(edit, &QPushButton::clicked, this, [this, id] { beginEditing(id); });
    line->addWidget(edit, 0, Qt::AlignTop);
    m_editButtons.append(edit);
    return row;
}

// An id that is not among the edited candidates changes nothing and opens nothing.
void CaptureReviewRow::beginEditing(const QUuid& candidateID) {
    const auto found = std::find_if(m_state.editedCandidates.cbegin(), m_state.editedCandidates.cend(),
                                    [&](const CaptureRouteCandidate& c) { return c.id == candidateID; });
    if (found == m_state.editedCandidates.cend())
        return;
    // The sheet works on this copy, so the listed candidate stays untouched until
    // saveCandidateDraft() writes it back. It has to be filled before the sheet opens, since the
    // sheet receives a pointer to it.
    m_state.candidateDraft = CaptureCandidateDraft(*found);
    m_state.editingCandidateID = candidateID;
    if (m_store)
        m_store->beginEditingCapture(m_capture.id);
    m_state.showsEditor = true;
    changed();
    showEditorSheet();
}

void CaptureReviewRow::showEditorSheet() {
    // One editor at a time. The guarded pointer turns null when the sheet is deleted, and a new
    // one can then be opened.
    if (m_editor)
        return;
    const QList<AmbrelProject> projects = m_store ? m_store->projects() : QList<AmbrelProject>();
    // The sheet gets the address of the draft inside m_state, so the row has to outlive it.
    // Because the draft is part of the state, each draftEdited passes it on through changed(), and
    // a row rebuilt from kept state continues with it.
    m_editor = new CaptureCandidateEditorSheet(
        &m_state.candidateDraft, CaptureProjectOptionResolver::merged(projects, m_state.editedCandidates), this);
    connect(m_editor, &CaptureCandidateEditorSheet::saveRequested, this, &CaptureReviewRow::saveCandidateDraft);
    connect(m_editor, &AmbrelSheet::cancelRequested, this, &CaptureReviewRow::cancelCandidateDraft);
    connect(m_editor, &CaptureCandidateEditorSheet::draftEdited, this, &CaptureReviewRow::changed);
    m_editor->open();
}

void CaptureReviewRow::closeEditorSheet() {
    if (!m_editor)
        return;
    AmbrelSheet::dismissOwned(m_editor);
    editorDismissed();
}

// Runs however the editor closes.
void CaptureReviewRow::editorDismissed() {
    // Save and cancel have already ended the mark and reset the id when they arrive here.
    // showsEditor is cleared only in this function; left set, it would make a row rebuilt from
    // kept state open the editor again.
    if (m_store)
        m_store->endEditingCapture(m_capture.id);
    m_state.editingCandidateID.reset();
    m_state.showsEditor = false;
    changed();
}

// Writes the draft over its candidate in the row's state. The capture itself is not changed, and
// the edits reach the store only when the user confirms.
void CaptureReviewRow::saveCandidateDraft() {
    const auto target = m_state.editingCandidateID
                            ? std::find_if(m_state.editedCandidates.begin(), m_state.editedCandidates.end(),
                                           [&](const CaptureRouteCandidate& c) {
                                               return c.id == *m_state.editingCandidateID;
                                           })
                            : m_state.editedCandidates.end();
    // With no candidate being edited, or one that has left the list, there is nowhere to write the
    // draft, and the save ends as a cancel.
    if (target == m_state.editedCandidates.end()) {
        cancelCandidateDraft();
        return;
    }
    *target = m_state.candidateDraft.candidate();
    // The title and the window are kept in locals for the sentence spoken at the end, after the
    // sheet has closed and the body has been replaced.
    const QString title = target->title;
    const QPointer<QWidget> window = this->window();
    if (m_store) {
        m_store->markCaptureDraftDirty(m_capture.id);
        m_store->endEditingCapture(m_capture.id);
    }
    m_state.editingCandidateID.reset();
    changed();
    const QUuid edited = target->id;
    closeEditorSheet();
    // Follows the write to the candidate, because the listed title, the state of the confirm
    // button and the presence of the restore button are decided only while building.
    rebuild();
    // Back on this candidate's "Edit content…" once the window has its
    // focus again: the sheet's closing and the row's rebuilding leave the
    // window's focus elsewhere (the sidebar) when it is activated.
    QTimer::singleShot(0, this, [this, edited] {
        // The list is read when the timer fires, so it holds the buttons of the new body; the one
        // that was clicked belonged to the old one. The id stored on each button leads back to the
        // same candidate.
        for (QPushButton* edit : std::as_const(m_editButtons))
            if (edit->property("candidateID").toUuid() == edited && edit->isVisible())
                edit->setFocus(Qt::OtherFocusReason);
    });
    TaskOutcome::speakOnceActive(window, L(QStringLiteral("已更新“%@”"), {title}));
}

// The draft is simply not written back. It stays in the state until the next beginEditing()
// overwrites it.
void CaptureReviewRow::cancelCandidateDraft() {
    if (m_store)
        m_store->endEditingCapture(m_capture.id);
    m_state.editingCandidateID.reset();
    changed();
    closeEditorSheet();
}

void CaptureReviewRow::openClarification() {
    // Each opening by the user starts from the answers stored with the capture, so answers typed
    // and then cancelled are dropped. The constructor skips this step when it restores an open
    // sheet, which keeps what was typed.
    m_state.clarificationAnswers = m_capture.clarificationAnswers;
    if (m_store)
        m_store->selectCapture(m_capture.id);
    m_state.showsClarification = true;
    changed();
    showClarificationSheet();
}

void CaptureReviewRow::showClarificationSheet() {
    if (m_clarification)
        return;
    // As with the editor, the sheet works on a map inside m_state, and the row has to outlive it.
    m_clarification = new CaptureClarificationSheet(m_capture.clarificationQuestions, &m_state.clarificationAnswers,
                                                    m_capture.clarificationRound, this);
    connect(m_clarification, &CaptureClarificationSheet::continueRequested, this,
            &CaptureReviewRow::continueClarification);
    connect(m_clarification, &AmbrelSheet::cancelRequested, this, &CaptureReviewRow::cancelClarification);
    connect(m_clarification, &CaptureClarificationSheet::answersEdited, this, &CaptureReviewRow::changed);
    m_clarification->open();
}

void CaptureReviewRow::closeClarificationSheet() {
    // The flag is cleared and reported before the sheet goes, so a row rebuilt from the kept state
    // does not open it again.
    m_state.showsClarification = false;
    changed();
    AmbrelSheet::dismissOwned(m_clarification);
}

void CaptureReviewRow::continueClarification() {
    // Taken by value: the store's call then reads answers that live in this function and not in
    // m_state, which would go with the row.
    const QMap<QString, QString> answers = m_state.clarificationAnswers;
    const QUuid id = m_capture.id;
    QPointer<AmbrelStore> store = m_store;
    closeClarificationSheet();
    // The store's reload may re-key and so delete this row: nothing of it is used after the call.
    if (store)
        store->continueClarification(id, answers);
}

void CaptureReviewRow::cancelClarification() { closeClarificationSheet(); }
