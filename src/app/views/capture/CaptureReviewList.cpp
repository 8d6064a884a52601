#include "views/capture/CaptureReviewList.h"
#include "views/components/CoalescedRefresh.h"
#include "views/components/TaskOutcome.h"
#include "support/AccessibleRole.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/ArrowKeyRows.h"
#include "support/EmptyStateView.h"
#include "support/KeyedRowList.h"
#include "views/capture/CaptureReviewPresenter.h"
#include "views/capture/CaptureReviewRow.h"
#include "views/capture/CaptureReviewStateCache.h"

#include <QPointer>
#include <QApplication>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QCursor>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

CaptureReviewList::CaptureReviewList(AmbrelStore& store, CaptureReviewStateCache* cache, QWidget* parent)
    : QWidget(parent), m_store(&store), m_cache(cache ? cache : new CaptureReviewStateCache(&store, this)) {
    setObjectName(QStringLiteral("captureReviewList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    AccessibleRole::set(m_stack, QAccessible::Pane);
    layout->addWidget(m_stack);
    m_empty = new EmptyStateView(L(QStringLiteral("没有待整理记录")), QStringLiteral("tray"),
                                 store.runsInMemory()
                                     ? L(QStringLiteral("记录会先保留在本次运行的内存中，再在后台整理。"))
                                     : L(QStringLiteral("记录会先安全保存，再在后台整理。")),
                                 m_stack);
    m_stack->addWidget(m_empty);
    // It takes the focus when the last row goes: it says the inbox is empty.
    AccessibleRole::setName(m_empty, L(QStringLiteral("没有待整理记录")));

    auto* scroll = m_scroll = new QScrollArea(m_stack);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column's background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(20, 8, 20, 12);
    m_rows = new KeyedRowList(
        [this](const QString& key) -> QWidget* {
            const AmbrelCapture capture = *m_byKey.constFind(key);
            const auto kept = m_cache->state(key);
            const CaptureReviewRowState state = kept ? *kept : CaptureReviewRowState::initial(capture);
            if (!kept)
                m_cache->remember(key, state);
            // Made inside the column: a row that began as a window of its
            // own would first be told to a screen reader as one.
            auto* row = new CaptureReviewRow(*m_store, capture, state, m_rows);
            connect(row, &CaptureReviewRow::stateChanged, this,
                    [this, key](const CaptureReviewRowState& changed) { m_cache->remember(key, changed); });
            connect(row, &CaptureReviewRow::deleteRequested, this, &CaptureReviewList::requestDeletion);
            return row;
        },
        [this](QWidget* row, const QString& key, int) {
            auto* reviewRow = static_cast<CaptureReviewRow*>(row);
            const AmbrelCapture& capture = *m_byKey.constFind(key);
            if (!(reviewRow->capture() == capture) || (m_projectsChanged && namesAProject(*reviewRow)))
                reviewRow->setCapture(capture);
        },
        content);
    m_rows->setSpacing(6);
    ArrowKeyRows::setList(m_rows);
    contentLayout->addWidget(m_rows);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    m_stack->addWidget(scroll);

    connect(&store, &AmbrelStore::recordsChanged, new CoalescedRefresh(store, this, [this] { refresh(); }),
            &CoalescedRefresh::request);
    refresh();
}

CaptureReviewList::~CaptureReviewList() { delete m_dialog; }

void CaptureReviewList::refresh() {
    if (!m_store)
        return;
    const QList<AmbrelCapture> captures = m_store->reviewCaptures();
    // A row that goes (confirmed, left for later) while it holds the focus
    // hands it to the row now in its place, so the user goes on from there.
    int focusedIndex = -1;
    QWidget* focused = QApplication::focusWidget();
    for (int index = 0; focused && index < m_rows->keys().size(); ++index)
        if (QWidget* row = m_rows->rowFor(m_rows->keys().at(index)); row && row->isAncestorOf(focused))
            focusedIndex = index;
    const QString focusedKey = focusedIndex >= 0 ? m_rows->keys().at(focusedIndex) : QString();
    // A row says which project each item goes to and whether it can be
    // confirmed: when the projects change (one deleted, renamed), the rows
    // that name one are built again. The store's list stays shared with the
    // copy kept here until it changes.
    const QList<AmbrelProject> projects = m_store->projects();
    m_projectsChanged = !projects.isSharedWith(m_projects);
    m_projects = projects;
    QSet<QUuid> listed;
    for (const AmbrelCapture& capture : std::as_const(m_byKey))
        listed.insert(capture.id);
    m_byKey.clear();
    QStringList keys;
    for (const AmbrelCapture& capture : captures) {
        const QString key = CaptureReviewPresenter::rowKey(capture);
        m_byKey.insert(key, capture);
        keys.append(key);
    }
    // The row under the pointer stays under it while rows come or go
    // above it (another machine's captures merged in): a click aimed at it
    // lands on it.
    const std::optional<std::pair<QString, int>> pointed = rowUnderPointer();
    m_rows->setKeys(keys);
    m_stack->setCurrentIndex(captures.isEmpty() ? 0 : 1);
    if (pointed)
        keepInPlace(pointed->first, pointed->second);
    if (focusedIndex >= 0 && !keys.contains(focusedKey))
        focusRowAt(focusedIndex);
    // A capture that arrives while the list is scrolled down would land
    // above what is shown (the newest come first): the open inbox shows it.
    // Not while the user works in a row, or points at one: its place is kept.
    if (listed.isEmpty() || focusedIndex >= 0 || pointed)
        return;
    const auto arrived = std::find_if(captures.cbegin(), captures.cend(),
                                      [&](const AmbrelCapture& capture) { return !listed.contains(capture.id); });
    if (arrived != captures.cend())
        reveal(arrived->id);
}

std::optional<std::pair<QString, int>> CaptureReviewList::rowUnderPointer() const {
    QWidget* viewport = m_scroll->viewport();
    if (!m_scroll->isVisible() || !window()->isActiveWindow())
        return std::nullopt;
    const QPoint at = viewport->mapFromGlobal(QCursor::pos());
    if (!viewport->rect().contains(at))
        return std::nullopt;
    for (const QString& key : m_rows->keys())
        if (QWidget* row = m_rows->rowFor(key); row && row->isVisible()) {
            const QRect place(row->mapTo(viewport, QPoint(0, 0)), row->size());
            if (place.contains(at))
                return std::make_pair(key, place.top());
        }
    return std::nullopt;
}

void CaptureReviewList::keepInPlace(const QString& key, int top) {
    QWidget* row = m_rows->rowFor(key);
    if (!row)
        return;
    // The rows' new places, now rather than at the next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int moved = row->mapTo(m_scroll->viewport(), QPoint(0, 0)).y() - top;
    if (moved != 0)
        m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->value() + moved);
}

void CaptureReviewList::reveal(const QUuid& captureID, int turn) {
    QTimer::singleShot(0, this, [this, captureID, turn] {
        QWidget* row = rowFor(captureID);
        if (!row || !m_scroll->isVisible() || turn > 100)
            return;
        QWidget* viewport = m_scroll->viewport();
        const QRect place(row->mapTo(viewport, QPoint(0, 0)), row->size());
        if (row->isVisible() && !place.isEmpty() && viewport->rect().contains(place.topLeft()))
            return;
        m_scroll->ensureWidgetVisible(row, 0, 8);
        reveal(captureID, turn + 1);
    });
}

bool CaptureReviewList::namesAProject(const CaptureReviewRow& row) {
    const auto named = [](const QList<CaptureRouteCandidate>& candidates) {
        return std::any_of(candidates.cbegin(), candidates.cend(),
                           [](const CaptureRouteCandidate& c) { return c.projectID.has_value(); });
    };
    return named(row.state().editedCandidates) || named(row.capture().routeCandidates);
}

void CaptureReviewList::focusFirstRow() { focusRowAt(0); }

void CaptureReviewList::focusFirstRowLater(QWidget* window) {
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
        if (!window)
            return;
        for (CaptureReviewList* list : window->findChildren<CaptureReviewList*>())
            if (list->isVisible())
                list->focusFirstRow();
    });
}

void CaptureReviewList::focusRowAt(int index) {
    const QStringList keys = m_rows->keys();
    if (keys.isEmpty()) {
        m_empty->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* row = m_rows->rowFor(keys.at(std::clamp(index, 0, int(keys.size()) - 1)));
    for (QWidget* control : row->findChildren<QWidget*>())
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && control->isVisibleTo(row)) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
}

bool CaptureReviewList::showsEmptyState() const { return m_stack->currentIndex() == 0; }

CaptureReviewRow* CaptureReviewList::rowFor(const QUuid& captureID) const {
    for (auto it = m_byKey.cbegin(); it != m_byKey.cend(); ++it)
        if (it->id == captureID)
            return static_cast<CaptureReviewRow*>(m_rows->rowFor(it.key()));
    return nullptr;
}

void CaptureReviewList::requestDeletion(const AmbrelCapture& capture) {
    closeDialog();
    m_pendingDeletion = capture;
    auto* dialog = new QMessageBox(QMessageBox::NoIcon, L(QStringLiteral("删除这条本机记录？")),
                                   L(QStringLiteral("删除这条本机记录？")), QMessageBox::NoButton, this);
    m_dialog = dialog;
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(CaptureReviewPresenter::deleteMessage(capture.remoteVersion));
    QPushButton* remove = dialog->addButton(L(QStringLiteral("删除")), QMessageBox::DestructiveRole);
    QPushButton* keep = dialog->addButton(L(QStringLiteral("保留")), QMessageBox::RejectRole);
    dialog->setDefaultButton(keep);
    dialog->setEscapeButton(keep);
    // The box closes itself (and says finished) before a button's own
    // clicked handlers run, so the answer is read from the button it
    // reports. The capture is the one the dialog was opened for.
    const QUuid id = capture.id;
    connect(dialog, &QMessageBox::finished, this, [this, dialog, remove, id] {
        const bool confirmed = dialog->clickedButton() == remove;
        if (m_dialog == dialog) {
            m_dialog = nullptr;
            m_pendingDeletion.reset();
        }
        dialog->deleteLater();
        // After the pending value is cleared: the store's reload redraws this list at once.
        if (!confirmed || !m_store)
            return;
        const QPointer<AmbrelStore> store = m_store;
        TaskOutcome::runAndSpeak(this, [&] { store->deleteLocalCapture(id); },
                                 [store, id]() -> std::optional<QString> {
                                     if (!store)
                                         return std::nullopt;
                                     const QList<AmbrelCapture> left = store->captures();
                                     if (std::any_of(left.cbegin(), left.cend(),
                                                     [&](const AmbrelCapture& c) { return c.id == id; }))
                                         return std::nullopt;
                                     return L(QStringLiteral("已删除本机记录"));
                                 });
    });
    dialog->open();
}

void CaptureReviewList::closeDialog() {
    if (!m_dialog)
        return;
    QMessageBox* dialog = m_dialog;
    m_dialog = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}
