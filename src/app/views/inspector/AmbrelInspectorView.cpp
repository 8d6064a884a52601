/*
 * Keeps the right column in step with the store. The constructor builds all the summaries at once
 * and hides them; refresh() then reads the selection, fills the matching summary, shows that one
 * alone, and updates the blocks and the advice. Store signals go through m_refresh, which calls
 * refresh() back. The why-button leads to presentAdvice(), which opens a popover with its own copy
 * of the advice, so later refreshes leave it alone; the popover reports its end to
 * advicePopoverClosed().
 */
#include "views/inspector/AmbrelInspectorView.h"
#include "views/components/CoalescedRefresh.h"
#include "support/OutsideText.h"
#include "support/AccessibleRole.h"

#include "views/inspector/InspectorSummaryParts.h"
#include "views/inspector/InspectorAdviceParts.h"

using AmbrelTheme::TextStyle;
using namespace InspectorPresenter;
using namespace InspectorWidgets;

using namespace InspectorParts;

AdviceEvidenceView::AdviceEvidenceView(const AmbrelAdvice& advice, QWidget* parent)
    : QWidget(parent), m_advice(advice) {
    setFixedWidth(320);
    AccessibleRole::setName(this, L(QStringLiteral("为什么这样建议")));
    auto* layout = column(this, 12);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(textLabel(L(QStringLiteral("为什么这样建议")), AmbrelTheme::font(TextStyle::headline), this));
    layout->addWidget(textLabel(advice.text, AmbrelTheme::font(TextStyle::callout), this));
    layout->addWidget(divider(this));
    for (const AdviceEvidence& evidence : advice.evidence) {
        auto* block = new QWidget(this);
        auto* blockLayout = column(block, 3);
        blockLayout->addWidget(secondaryLabel(evidence.label, ComponentStyle::font(TextStyle::caption, QFont::DemiBold), block));
        blockLayout->addWidget(textLabel(evidence.detail, AmbrelTheme::font(TextStyle::callout), block));
        layout->addWidget(block);
    }
}

AmbrelInspectorView::AmbrelInspectorView(AmbrelStore& store, QWidget* parent) : QWidget(parent), m_store(&store) {
    setMinimumWidth(minimumColumnWidth);
    setMaximumWidth(maximumColumnWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(20);
    QFont titleFont = ComponentStyle::font(TextStyle::body, QFont::DemiBold);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    m_title = textLabel(QString(), titleFont, content);
    m_title->setObjectName(QStringLiteral("inspectorTitle"));
    layout->addWidget(m_title);
    m_project = new ProjectSummary(store, content);
    m_noProject = new NoProjectSummary(store, content);
    m_task = new TaskSummary(store, content);
    m_record = new DetailColumn(12, content);
    m_capture = new CaptureSummary(content);
    m_missing = wrapped(new EmptyAmbrelSection(L(QStringLiteral("内容不在当前列表")), L(QStringLiteral("可能已被删除或更新。")),
                                               QStringLiteral("questionmark.circle"), content));
    for (QWidget* summary : {static_cast<QWidget*>(m_project), static_cast<QWidget*>(m_noProject),
                             static_cast<QWidget*>(m_task), static_cast<QWidget*>(m_record),
                             static_cast<QWidget*>(m_capture), m_missing}) {
        summary->hide();
        layout->addWidget(summary);
    }
    m_blocks = new BlocksSection(content);
    layout->addWidget(m_blocks);
    m_advice = new AdviceSection([this](const AmbrelAdvice& advice) { presentAdvice(advice); }, content);
    layout->addWidget(m_advice);
    layout->addStretch(1);
    m_scroll->setWidget(content);

    m_refresh = new CoalescedRefresh(store, this, [this] { refresh(); });
    // The loop compiles only while these signals share one signature; a signal with other
    // parameters needs a connect of its own.
    for (auto signal : {&AmbrelStore::recordsChanged, &AmbrelStore::selectedProjectIDChanged,
                        &AmbrelStore::adviceChanged, &AmbrelStore::agentProgressRecordsChanged})
        connect(&store, signal, m_refresh, &CoalescedRefresh::request);
    // forgetShown() comes ahead of the request, so the project summary has dropped what it
    // remembers before refresh() gives it the project again.
    connect(&store, &AmbrelStore::dayChanged, this, [this] {
        m_project->forgetShown();
        m_refresh->request();
    });
    connect(&store, &AmbrelStore::selectedEntityChanged, this, [this] {
        // Between no selection and a project the column shows the same
        // summary, of the selected project (a switch of section does this):
        // nothing in it changes.
        if (m_store && m_shownSummary == Summary::project &&
            summaryKind(m_store->selectedEntity()) == Summary::project)
            return;
        // A move from one project to another also returns above and is left to
        // selectedProjectIDChanged. Going from a task to a project does get here, since
        // m_shownSummary is still task.
        m_refresh->request();
    });
    refresh();
}

// Deleting the popover here lets its closing callback run while m_popover and m_presentedAdvice
// still exist. As a child window it would otherwise go in the QWidget destructor, after those
// members are gone.
AmbrelInspectorView::~AmbrelInspectorView() {
    // The popover is its own window; it goes with the column.
    if (m_popover)
        delete m_popover.data();
}

QSize AmbrelInspectorView::sizeHint() const { return {idealColumnWidth, QWidget::sizeHint().height()}; }

QString AmbrelInspectorView::titleText() const { return m_title->text(); }

// isHidden() tells whether the widget itself was hidden, so the answer holds even while the whole
// column is not on screen.
bool AmbrelInspectorView::showsMissingSelection() const { return !m_missing->isHidden(); }

bool AmbrelInspectorView::showsBlocks() const { return !m_blocks->isHidden(); }

QPushButton* AmbrelInspectorView::whyButton() const { return m_advice->whyButton(); }

QWidget* AmbrelInspectorView::advicePopover() const { return m_popover; }

void AmbrelInspectorView::refresh() {
    if (!m_store)
        return;
    AmbrelStore& store = *m_store;
    const auto selection = store.selectedEntity();
    PlainText::setText(m_title, OutsideText::line(inspectorTitle(selection)));
    // This is the kind of selection, not the widget in view: it stays task even when the task is
    // not found and the missing notice shows.
    m_shownSummary = summaryKind(selection);

    // Stands unless a case below finds its record, so a selection the store no longer resolves
    // ends in the missing notice. Only the project case has a fallback of its own.
    QWidget* shown = m_missing;
    switch (m_shownSummary) {
    case Summary::project:
        if (const auto project = store.selectedProject()) {
            m_project->showProject(*project);
            shown = m_project;
        } else {
            shown = m_noProject;
        }
        break;
    case Summary::task:
        if (const auto task = store.selectedTask()) {
            m_task->showTask(*task);
            shown = m_task;
        }
        break;
    case Summary::record:
        if (const auto record = store.selectedContextRecord()) {
            m_record->setDetails(recordDetails(*record));
            shown = m_record;
        }
        break;
    case Summary::capture:
        if (const auto capture = store.selectedCapture()) {
            m_capture->showCapture(*capture);
            shown = m_capture;
        }
        break;
    }
    for (QWidget* summary : {static_cast<QWidget*>(m_project), static_cast<QWidget*>(m_noProject),
                             static_cast<QWidget*>(m_task), static_cast<QWidget*>(m_record),
                             static_cast<QWidget*>(m_capture), m_missing})
        summary->setVisible(summary == shown);

    m_blocks->setVisible(InspectorPresenter::showsBlocks(selection));
    // Items are set only while the block shows; a hidden block is filled by the refresh that shows
    // it again.
    if (!m_blocks->isHidden())
        m_blocks->setItems(store.waitingItems());
    m_advice->setAdvice(store.advice());
}

void AmbrelInspectorView::presentAdvice(const AmbrelAdvice& advice) {
    // Must come before the new advice is stored: closing runs the old popover's callback, which
    // resets m_presentedAdvice and m_popover. That callback runs only once, so the old popover's
    // later deletion cannot clear the new values.
    if (m_popover)
        m_popover->close();
    m_presentedAdvice = advice;
    auto* popover = new AdvicePopover(advice, [guard = QPointer<AmbrelInspectorView>(this)] {
        if (guard)
            guard->advicePopoverClosed();
    }, this);
    m_popover = popover;
    // The position below is worked out from the popover's width, which has to be settled before it
    // is shown.
    popover->adjustSize();
    // Beside the column, on its leading side, level with its top.
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    // With the column's corner at (1000, 100) and a popover 322 wide, it lands at (672, 116): 6 to
    // the left of the column and 16 below its top.
    popover->move(corner.x() - popover->width() - 6, corner.y() + 16);
    popover->show();
}

void AmbrelInspectorView::advicePopoverClosed() {
    m_presentedAdvice.reset();
    m_popover.clear();
}
