#include "views/home/AmbrelHomeView.h"

#include "support/KeyboardAccess.h"
#include "views/components/CoalescedRefresh.h"
#include "views/home/HomeFocusParts.h"
#include "views/home/HomeProjectParts.h"
#include "views/home/HomeListParts.h"

using AmbrelTheme::TextStyle;
using namespace HomeWidgets;

using namespace HomeParts;

AmbrelHomeView::AmbrelHomeView(AmbrelStore& store, ScrollStateCallback onScrollStateChange, QWidget* parent)
    : QWidget(parent), m_store(&store), m_onScrollStateChange(std::move(onScrollStateChange)) {
    setWindowTitle(L(QStringLiteral("Ambrel")));
    auto* outer = column(this, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = column(content, sectionSpacing);
    layout->setContentsMargins(24, 16, 24, 18);
    m_header = new Header(store, content);
    m_focus = new FocusCard(content);
    m_projects = new ProjectsSection(store, content);
    m_today = new TodaySection(store, [this] { toggleToday(); }, nullptr);
    m_waiting = new WaitingSection(store, nullptr);
    m_pair = new FirstFitPair(m_today, m_waiting, 20, sectionSpacing, content);
    m_inbox = new InboxSection(store, content);
    for (QWidget* part : {static_cast<QWidget*>(m_header), static_cast<QWidget*>(m_focus),
                          static_cast<QWidget*>(m_projects), static_cast<QWidget*>(m_pair),
                          static_cast<QWidget*>(m_inbox)})
        layout->addWidget(part);
    layout->addStretch(1);
    m_scroll->setWidget(content);
    KeyboardAccess::setEndKeys(content, m_scroll);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &AmbrelHomeView::scrollOffsetChanged);
    auto* refreshing = new CoalescedRefresh(store, this, [this] { refresh(); });
    for (auto signal : {&AmbrelStore::recordsChanged, &AmbrelStore::selectedProjectIDChanged,
                        &AmbrelStore::selectedEntityChanged, &AmbrelStore::dayChanged})
        connect(&store, signal, refreshing, &CoalescedRefresh::request);
    refresh();
}

void AmbrelHomeView::refresh() {
    if (!m_store)
        return;
    // Hidden behind another page (its own or one of its pages' stacks, as
    // behind search results), every change would otherwise redo the
    // overview's lists for nothing. (A view never shown yet is not hidden
    // on purpose: it is filled, ready for its first paint.)
    if (hiddenOnPurpose()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    m_header->set(*m_store);
    m_focus->set(m_store->focusCandidate());
    m_projects->set();
    m_today->set(m_isTodayExpanded);
    m_waiting->set();
    m_inbox->set(m_store->unresolvedCaptureCount());
}

bool AmbrelHomeView::hiddenOnPurpose() const {
    const auto hidden = [](const QWidget* widget) {
        return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    };
    if (hidden(this))
        return true;
    // Pages around it, not the window: a hidden window still keeps its
    // overview ready.
    for (const QWidget* page = isWindow() ? nullptr : parentWidget(); page && !page->isWindow();
         page = page->parentWidget())
        if (hidden(page))
            return true;
    return false;
}

bool AmbrelHomeView::event(QEvent* event) {
    // Shown itself, or with a page around it that was hidden.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::Show) && m_stale)
        refresh();
    return QWidget::event(event);
}

void AmbrelHomeView::scrollOffsetChanged(int offset) {
    const auto report = m_scrollState.offsetChanged(offset);
    if (report && m_onScrollStateChange)
        m_onScrollStateChange(*report);
}

void AmbrelHomeView::toggleToday() {
    m_isTodayExpanded = !m_isTodayExpanded;
    m_today->set(m_isTodayExpanded);
}
