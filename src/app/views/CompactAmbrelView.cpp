/*
 * Builds the compact window's column of widgets once, then keeps it current by reading the store
 * again on each refresh. The constructor lays out the header, transparency notice, scrolling list
 * and composer, and connects the store's signals to refresh(). refresh() copies the shown tasks
 * into m_tasks and then hands their keys to the row list, which calls back into makeTaskRow() and
 * updateTaskRow(). Those two look the task up by key, so m_tasks and m_shownRows have to be set
 * before the keys are. A single-shot timer, armed again by each refresh, covers due times that
 * pass without a store change.
 */
#include "views/CompactAmbrelView.h"
#include "views/components/CoalescedRefresh.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/ArrowKeyRows.h"
#include "support/ButtonStyle.h"
#include "support/EmptyStateView.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "support/TransparencyReadabilityNotice.h"
#include "views/ShellPresenters.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/components/LineClampedLabel.h"
#include "views/components/RecurrenceBadge.h"
#include "views/components/TaskCompletionButton.h"
#include "views/components/TaskOutcome.h"
#include "views/composer/CaptureComposerView.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A Plain frame is drawn in the palette's WindowText colour, so that role carries the separator
// colour. The colour is read once, when the line is made.
QFrame* divider(QWidget* parent, int indent = 0) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setContentsMargins(indent, 0, 0, 0);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::separator));
    line->setPalette(palette);
    return line;
}

// Changes one role in a copy of the widget's own palette, so its other colours stay. Labels draw
// their text in WindowText.
void setSecondary(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    widget->setPalette(palette);
}

} // namespace

// Widgets are added from top to bottom, and the signals are connected once the widgets exist. The
// two calls at the end need all of it: setTransparencyPercent() uses the notice, its box and the
// divider, and refresh() writes to the list, the status block and the overdue timer.
CompactAmbrelView::CompactAmbrelView(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    // Its height gives way on a small screen: the list scrolls, the capture
    // field stays in view.
    setMinimumWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(AmbrelIcons::pixmap(QStringLiteral("checklist"), AmbrelTheme::color(AmbrelTheme::Color::accent),
                                        18, devicePixelRatioF()));
    header->addWidget(icon);
    QLabel* title = PlainText::label(L(QStringLiteral("今日待办")), this);
    title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
    header->addWidget(title);
    m_count = PlainText::label(QString(), this);
    QFont countFont = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
    countFont.setWeight(QFont::DemiBold);
    m_count->setFont(countFont);
    setSecondary(m_count);
    header->addWidget(m_count);
    header->addStretch(1);
    auto* openFull = new QToolButton(this);
    openFull->setObjectName(QStringLiteral("openFull"));
    openFull->setAutoRaise(true);
    openFull->setIcon(AmbrelIcons::icon(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                        AmbrelTheme::color(AmbrelTheme::Color::secondaryText)));
    PlainText::setToolTip(openFull, L(QStringLiteral("打开完整版")));
    AccessibleRole::setName(openFull, L(QStringLiteral("打开完整版")));
    connect(openFull, &QToolButton::clicked, this, &CompactAmbrelView::openFullRequested);
    header->addWidget(openFull);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_notice = new TransparencyReadabilityNotice(true, this);
    auto* noticeBox = new QWidget(this);
    auto* noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->setContentsMargins(10, 7, 10, 7);
    noticeLayout->addWidget(m_notice);
    column->addWidget(noticeBox);
    m_noticeDivider = divider(this);
    column->addWidget(m_noticeDivider);
    connect(m_notice, &TransparencyReadabilityNotice::transparencyPercentRequested, this,
            &CompactAmbrelView::transparencyPercentRequested);
    // Slots run in the order they were connected, so the request is passed on first, and the box
    // then follows the visibility the notice is left with. Without this, hiding the notice would
    // leave its padding behind as an empty strip.
    connect(m_notice, &TransparencyReadabilityNotice::transparencyPercentRequested, this, [noticeBox, this] {
        noticeBox->setVisible(m_notice->isVisible());
    });
    // The box has no member of its own: setTransparencyPercent() finds it through this property,
    // so the name must stay the same in both places.
    m_notice->setProperty("box", QVariant::fromValue<QObject*>(noticeBox));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(14, 14, 14, 14);
    contentLayout->setSpacing(14);
    m_empty = new EmptyStateView(L(QStringLiteral("今天没有待办")), QStringLiteral("checkmark.circle"),
                                 L(QStringLiteral("在下方直接记录一件事。")), content);
    contentLayout->addWidget(m_empty);
    // The first callback makes the widget for a key, the second fills it in for its place in the
    // list. Both read m_tasks, so a key may be handed to the list only after its task is stored
    // there.
    m_taskRows = new KeyedRowList([this](const QString& key) { return makeTaskRow(key); },
                                  [this](QWidget* row, const QString& key, int index) { updateTaskRow(row, key, index); },
                                  content);
    ArrowKeyRows::setList(m_taskRows);
    contentLayout->addWidget(m_taskRows);
    m_moreLink = new QPushButton(content);
    m_moreLink->setFlat(true);
    m_moreLink->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    m_moreLink->setCursor(Qt::PointingHandCursor);
    ButtonStyle::apply(m_moreLink, ButtonStyle::Kind::link);
    // The section is selected before the signal goes out, so whoever answers it finds today
    // already chosen. If the store is gone, the QPointer is null and the main window is still
    // asked for.
    connect(m_moreLink, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->selectSection(AmbrelSection::today);
        emit openFullRequested();
    });
    contentLayout->addWidget(m_moreLink, 0, Qt::AlignLeft);

    auto* status = new QFrame(content);
    status->setObjectName(QStringLiteral("statusBlock"));
    // The selector names this one frame, so the labels and the button inside it don't get the fill
    // and rounded corners too. HexArgb keeps the colour's alpha, which the plain name would drop.
    status->setStyleSheet(QStringLiteral("#statusBlock { background: %1; border-radius: 10px; }")
                              .arg(AmbrelTheme::color(AmbrelTheme::Color::quaternaryFill).name(QColor::HexArgb)));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(10, 10, 10, 10);
    statusLayout->setSpacing(12);
    m_statusIcon = new QLabel(status);
    statusLayout->addWidget(m_statusIcon);
    m_status = PlainText::label(QString(), status);
    m_status->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    setSecondary(m_status);
    // A long status («Stored only on this computer for now») wraps beside
    // the inbox button rather than widen the list past the window.
    m_status->setWordWrap(true);
    // Ignored takes the text's own width out of the layout's reckoning, and the stretch of 1 gives
    // the label whatever the icon and the inbox button leave over.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusLayout->addWidget(m_status, 1);
    m_inboxButton = new QPushButton(status);
    m_inboxButton->setFlat(true);
    m_inboxButton->setCursor(Qt::PointingHandCursor);
    connect(m_inboxButton, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->selectSection(AmbrelSection::inbox);
        emit openFullRequested();
    });
    statusLayout->addWidget(m_inboxButton);
    contentLayout->addWidget(status);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    column->addWidget(divider(this));

    column->addWidget(new CaptureComposerView(store, true, this));

    // Changed records and a new day share one request path. The constructor and the overdue timer
    // call refresh() directly instead.
    auto* refreshing = new CoalescedRefresh(store, this, [this] { refresh(); });
    connect(&store, &AmbrelStore::recordsChanged, refreshing, &CoalescedRefresh::request);
    connect(&store, &AmbrelStore::dayChanged, refreshing, &CoalescedRefresh::request);
    m_overdueTimer = new QTimer(this);
    // Fires once per arming: refresh() works out the next wait from the tasks then shown, or stops
    // the timer if none has a time ahead.
    m_overdueTimer->setSingleShot(true);
    connect(m_overdueTimer, &QTimer::timeout, this, &CompactAmbrelView::refresh);
    setTransparencyPercent(0);
    refresh();
}

// The notice gets the percentage itself, while its padded box and the divider under it are shown
// from the threshold up, the threshold included. They are switched together so that neither stands
// alone.
void CompactAmbrelView::setTransparencyPercent(int percent) {
    m_notice->setTransparencyPercent(percent);
    const bool shown = percent >= TransparencyReadabilityNotice::threshold;
    if (auto* box = qobject_cast<QWidget*>(m_notice->property("box").value<QObject*>()))
        box->setVisible(shown);
    m_noticeDivider->setVisible(shown);
}

// Can be called at any time and as often as needed; it does nothing once the store is gone. The
// order matters in the middle: new tasks stored, focus let go, keys set, focus given to the row
// that moved up.
void CompactAmbrelView::refresh() {
    if (!m_store)
        return;
    // The full count and the shown tasks are read separately because the list may hold fewer than
    // today has. With 5 today and 3 shown, the header says 5 and the link below offers the other
    // 2.
    const int todayCount = m_store->todayTaskCount();
    const QList<AmbrelTask> shown = m_store->todayCommitments();
    PlainText::setText(m_count, AmbrelLocalization::displayLocale().toString(todayCount));
    m_empty->setVisible(shown.isEmpty());
    m_taskRows->setVisible(!shown.isEmpty());
    QStringList keys;
    for (const AmbrelTask& task : shown) {
        const QString key = task.id.toString(QUuid::WithoutBraces);
        keys.append(key);
    }
    // Both are replaced before setKeys(), since rows made or updated for the new keys read them:
    // the map for the task, the number for whether a divider follows.
    m_shownRows = int(shown.size());
    m_tasks.clear();
    for (const AmbrelTask& task : shown)
        m_tasks.insert(task.id.toString(QUuid::WithoutBraces), task);
    // A row that goes while it holds the focus (ticked from its menu) hands
    // it to the row that took its place, the one above only at the end, as
    // in the main lists. The focus is let go first: Qt would hand it to the
    // next control in the window (past the list from its last row), and a
    // screen reader would hear that control before the row.
    int goingAt = -1;
    // Looks for the old row that holds the focus and whose key is missing from the new ones; its
    // index has to be taken before setKeys() changes the rows. When no task is left there is no
    // row to take the focus, so it is not touched here.
    if (QWidget* focus = QApplication::focusWidget(); focus && m_taskRows->isAncestorOf(focus) && !keys.isEmpty())
        for (const QString& key : m_taskRows->keys())
            if (QWidget* row = m_taskRows->rowFor(key); row && row->isAncestorOf(focus) && !keys.contains(key))
                goingAt = int(m_taskRows->keys().indexOf(key));
    if (goingAt >= 0)
        QApplication::focusWidget()->clearFocus();
    // From here on rowFor() answers for the new keys. If the last of three rows goes and two
    // remain, goingAt is 2 and min(2, 1) picks the row above; if the first goes, goingAt is 0 and
    // picks the row that moved up.
    m_taskRows->setKeys(keys);
    if (goingAt >= 0)
        if (QWidget* next = m_taskRows->rowFor(keys.at(std::min(goingAt, int(keys.size()) - 1))))
            if (auto* title = next->findChild<LineClampedLabel*>(QStringLiteral("title")))
                title->setFocus(Qt::OtherFocusReason);
    // A day's end is the day timer's; a time within the day is this one's.
    const QDateTime now = m_store->now();
    // Ends up as the shortest wait among pending tasks with an exact time still ahead, or stays
    // empty. Tasks already past their time are left out, as they would arm the timer again at
    // once.
    std::optional<qint64> untilOverdue;
    for (const AmbrelTask& task : shown)
        if (task.status == TaskStatus::pending && task.schedule.precision == TimePrecision::exact &&
            task.schedule.dueAt && *task.schedule.dueAt >= now) {
            // One millisecond is added so the clock is past the due time, not level with it, when
            // the row is drawn again. A task due in five minutes gives 300001.
            const qint64 wait = now.msecsTo(*task.schedule.dueAt) + 1;
            untilOverdue = std::min(untilOverdue.value_or(wait), wait);
        }
    // The wait is capped at an hour, which also keeps it within int, where a due date some 25 days
    // off would overflow. A task due in three hours is reached in steps: each firing refreshes and
    // measures again. A timer that fires a little early is put right in the same way.
    if (untilOverdue)
        m_overdueTimer->start(int(std::min<qint64>(*untilOverdue, 60 * 60 * 1000)));
    else
        m_overdueTimer->stop();
    const auto more = CompactPresenter::moreLink(todayCount, int(shown.size()));
    m_moreLink->setVisible(more.has_value());
    m_moreLink->setText(more.value_or(QString()));
    PlainText::setText(m_status, m_store->compactStatusLabel());
    m_statusIcon->setPixmap(AmbrelIcons::pixmap(m_store->compactStatusSystemImage(),
                                                AmbrelTheme::color(AmbrelTheme::Color::secondaryText), 13));
    const auto inbox = CompactPresenter::inboxButton(m_store->unresolvedCaptureCount());
    m_inboxButton->setVisible(inbox.has_value());
    m_inboxButton->setText(inbox.value_or(QString()));
}

// Makes the widgets of one row and connects them; the task's title and time come later from
// updateTaskRow(), which finds the children by the object names set here. The handlers keep the
// key, not the task, and look it up when used, so a row that outlives a refresh acts on the
// current task.
QWidget* CompactAmbrelView::makeTaskRow(const QString& key) {
    auto* row = new QWidget;
    auto* outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 5, 0, 5);
    line->setSpacing(8);
    const auto tick = [this, key] {
        if (!m_store || !m_tasks.contains(key))
            return;
        // The id is copied out first, because completing the task can lead to a refresh that
        // clears m_tasks.
        const QUuid id = m_tasks.value(key).id;
        // The row leaves the list; refresh() hands its focus on.
        TaskOutcome::runAndSpeakState(this, *m_store, id, [&] { m_store->completeTask(id); });
    };
    auto* complete = new TaskCompletionButton(m_tasks.value(key), tick, row);
    complete->setObjectName(QStringLiteral("complete"));
    // One stop per row, its title: the done button is reached from the
    // title's menu (Shift+F10), as a row of the main lists is ticked.
    complete->setFocusPolicy(Qt::NoFocus);
    line->addWidget(complete);
    // Two lines at most and never wider than the window: long titles wrap.
    auto* title = new LineClampedLabel(2, row);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::callout));
    title->setWholeTextToolTip(true);
    title->setCursor(Qt::PointingHandCursor);
    // Unlike tick, this still asks for the main window when the task has left the list; only the
    // selection is skipped.
    const auto open = [this, key] {
        if (m_store && m_tasks.contains(key))
            m_store->selectTask(m_tasks.value(key).id);
        emit openFullRequested();
    };
    connect(title, &LineClampedLabel::clicked, this, open);
    // The title opens the task: the row's one item to a screen reader,
    // named with all the row shows (whether it is done included), and the
    // stop Up and Down move between.
    AccessibleRole::set(title, QAccessible::ListItem, open);
    ArrowKeyRows::setLead(title, open);
    title->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(title, &QWidget::customContextMenuRequested, this, [this, key, title, tick](const QPoint& at) {
        if (!m_tasks.contains(key) || m_tasks.value(key).status != TaskStatus::pending)
            return;
        // popup() returns at once, so the menu has to outlive this handler: it lives on the heap
        // and deletes itself when closed.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        connect(menu->addAction(L(QStringLiteral("标记为完成"))), &QAction::triggered, this, tick);
        menu->popup(title->mapToGlobal(at));
    });
    line->addWidget(title, 1);
    auto* recurrence = new RecurrenceBadge(m_tasks.value(key), row);
    recurrence->setObjectName(QStringLiteral("recurrence"));
    line->addWidget(recurrence);
    QLabel* time = PlainText::label(QString(), row);
    time->setObjectName(QStringLiteral("time"));
    // The title gives way, never the time.
    time->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    time->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    setSecondary(time);
    line->addWidget(time);
    outer->addLayout(line);
    QFrame* rule = divider(row);
    rule->setObjectName(QStringLiteral("divider"));
    // The indent belongs to this layout, so hiding the line in the last row leaves the rest of the
    // row as it is.
    auto* ruleBox = new QHBoxLayout;
    ruleBox->setContentsMargins(24, 0, 0, 0);
    ruleBox->addWidget(rule);
    outer->addLayout(ruleBox);
    return row;
}

// Writes all that can change in a row, so a kept row shows an edited task without being made
// again. The children are used without a null check: their names must match those set in
// makeTaskRow().
void CompactAmbrelView::updateTaskRow(QWidget* row, const QString& key, int index) {
    const AmbrelTask task = m_tasks.value(key);
    auto* title = row->findChild<LineClampedLabel*>(QStringLiteral("title"));
    title->setText(task.title);
    // One moment serves the spoken name, the time text and the overdue mark, so they can't
    // disagree within a row. The system clock stands in only when the store is gone.
    const QDateTime now = m_store ? m_store->now() : QDateTime::currentDateTimeUtc();
    AccessibleRole::setName(title, TaskSpokenText::name(task, now));
    row->findChild<TaskCompletionButton*>(QStringLiteral("complete"))->setTask(task);
    row->findChild<RecurrenceBadge*>(QStringLiteral("recurrence"))->setTask(task);
    auto* time = row->findChild<QLabel*>(QStringLiteral("time"));
    // A task without a time text gets its label hidden, not just emptied, so the title can use the
    // room.
    const std::optional<QString> timeText = TaskTimeText::rowText(task, now);
    PlainText::setText(time, timeText.value_or(QString()));
    ComponentStyle::markOverdue(time, TaskTimeText::isOverdue(task, now));
    time->setVisible(timeText.has_value());
    // Dividers stand between rows only: with three rows, indexes 0 and 1 show one and index 2 does
    // not.
    row->findChild<QFrame*>(QStringLiteral("divider"))->setVisible(index < m_shownRows - 1);
}
