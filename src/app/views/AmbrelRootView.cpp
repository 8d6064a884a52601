#include "views/AmbrelRootView.h"
#include "support/AccessibleRole.h"

#include "language/Localization.h"
#include "platform/DesktopSettings.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/FocusableSearchField.h"
#include "support/PlainText.h"
#include "support/ShortcutText.h"
#include "views/AmbrelSearchResultsView.h"
#include "views/AmbrelSidebarView.h"
#include "views/inspector/AmbrelInspectorView.h"
#include "views/detail/AmbrelDetailView.h"
#include "views/ShellPresenters.h"
#include "views/composer/CaptureComposerView.h"

#include <QAction>
#include <algorithm>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// A diagnostic channel: silent unless QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(ambrelScrolling, "com.kavrin.ambrel.Scrolling", QtWarningMsg)

namespace {

// Room for the whole placeholder in the language shown, beside the
// magnifier in front and the clear button behind (each an icon and its
// margins, as the line edit lays them out), and the frame.
int searchSlotWidth(const QLineEdit& field) {
    const int icon = field.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &field);
    const int sideWidgets = 2 * (icon + 6 + icon / 4);
    const int frame = 2 * (field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &field) + 4);
    const int text = QFontMetrics(field.font()).horizontalAdvance(field.placeholderText());
    return std::max(230, text + sideWidgets + frame + 8);
}

QToolButton* toolButton(const QString& title, const QString& symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(AmbrelIcons::icon(symbol, AmbrelTheme::color(AmbrelTheme::Color::secondaryText)));
    button->setIconSize(QSize(18, 18));
    PlainText::setToolTip(button, title);
    AccessibleRole::setName(button, title);
    return button;
}

} // namespace

AmbrelRootView::AmbrelRootView(AmbrelStore& store, QWidget* parent, CaptureReviewStateCache* captureReviewCache)
    : QWidget(parent), m_store(&store), m_captureReviewCache(captureReviewCache) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    m_split = split;
    split->setChildrenCollapsible(false);
    layout->addWidget(split);

    m_sidebar = new AmbrelSidebarView(store, split);
    split->addWidget(m_sidebar);

    auto* detailColumn = new QWidget(split);
    m_detailColumn = detailColumn;
    auto* detailLayout = new QVBoxLayout(detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    m_detail = new QStackedWidget(detailColumn);
    // A page holder, not a place of its own: unnamed, a screen reader would
    // say "layered pane" before every first control of a page.
    AccessibleRole::set(m_detail, QAccessible::Pane);
    m_section = new AmbrelDetailView(
        store, store.selectedSection(), [this](bool scrolledDown) { homeScrollStateChanged(scrolledDown); },
        m_captureReviewCache, m_detail);
    m_section->setObjectName(QStringLiteral("sectionContent"));
    m_detail->addWidget(m_section);
    m_results = new AmbrelSearchResultsView(store, m_detail);
    m_detail->addWidget(m_results);
    // The list of hits goes away with the search: the focus goes to the
    // opened item in its own list, once that list has taken its rows.
    connect(m_results, &AmbrelSearchResultsView::opened, this, &AmbrelRootView::focusOpenedLater);
    detailLayout->addWidget(m_detail, 1);
    // Page keys on the sidebar scroll the section shown, never the inspector.
    m_sidebar->setProperty("pageKeysPageRoot", QVariant::fromValue<QObject*>(m_detail));
    auto* rule = new QFrame(detailColumn);
    rule->setFrameShape(QFrame::HLine);
    detailLayout->addWidget(rule);
    detailLayout->addWidget(new CaptureComposerView(store, false, detailColumn));
    split->addWidget(detailColumn);

    m_inspector = new AmbrelInspectorView(store, split);
    m_inspector->setObjectName(QStringLiteral("inspector"));
    split->addWidget(m_inspector);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({196, 700, AmbrelInspectorView::idealColumnWidth});

    // On a narrow window the inspector lies over the centre column's right
    // side while its toolbar button is down; Escape puts it away.
    m_inspectorOverlay = new QFrame(this);
    m_inspectorOverlay->setObjectName(QStringLiteral("inspectorOverlay"));
    m_inspectorOverlay->setFrameShape(QFrame::StyledPanel);
    m_inspectorOverlay->setAutoFillBackground(true);
    auto* overlayLayout = new QVBoxLayout(m_inspectorOverlay);
    overlayLayout->setContentsMargins(1, 0, 0, 0);
    m_inspectorOverlay->hide();
    m_inspectorButton = toolButton(L(QStringLiteral("显示详情")), QStringLiteral("doc.text"), this);
    m_inspectorButton->setObjectName(QStringLiteral("inspectorButton"));
    m_inspectorButton->setCheckable(true);
    connect(m_inspectorButton, &QToolButton::toggled, this, [this](bool shown) {
        m_inspectorOverlay->setVisible(shown && m_inspectorFolded);
        if (m_inspectorOverlay->isVisible()) {
            placeInspectorOverlay();
            m_inspectorOverlay->raise();
            // The reader goes where it opened, and Escape reaches it there.
            m_inspector->scrollArea()->setFocus(Qt::OtherFocusReason);
        }
    });
    auto* putAway = new QShortcut(QKeySequence(Qt::Key_Escape), m_inspectorOverlay);
    putAway->setContext(Qt::WidgetWithChildrenShortcut);
    connect(putAway, &QShortcut::activated, this, [this] {
        m_inspectorButton->setChecked(false);
        m_inspectorButton->setFocus(Qt::ShortcutFocusReason);
    });

    // Toolbar controls.
    m_searchSlot = new QWidget(this);
    auto* slotLayout = new QHBoxLayout(m_searchSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_searchStack = new QStackedWidget(m_searchSlot);
    AccessibleRole::set(m_searchStack, QAccessible::Pane);
    slotLayout->addWidget(m_searchStack);
    m_searchField = new FocusableSearchField(0, m_searchStack);
    m_searchField->setPlaceholderText(L(QStringLiteral("搜索待办、项目和记录")));
    AccessibleRole::setName(m_searchField, L(QStringLiteral("搜索")));
    QAction* magnifier = m_searchField->addAction(
        AmbrelIcons::icon(QStringLiteral("magnifyingglass"), AmbrelTheme::color(AmbrelTheme::Color::tertiaryText)),
        QLineEdit::LeadingPosition);
    // The magnifier is a button to a screen reader: name it, and let it do what it says.
    magnifier->setText(L(QStringLiteral("搜索")));
    connect(magnifier, &QAction::triggered, m_searchField, [field = m_searchField] { field->setFocus(Qt::OtherFocusReason); });
    m_searchStack->addWidget(m_searchField);
    m_searchSlot->setFixedWidth(searchSlotWidth(*m_searchField));
    m_unfoldButton = toolButton(L(QStringLiteral("展开搜索")), QStringLiteral("magnifyingglass"), m_searchStack);
    AccessibleRole::setName(m_unfoldButton, L(QStringLiteral("搜索")));
    PlainText::setToolTip(
        m_unfoldButton, ShortcutText::withKey(L(QStringLiteral("展开搜索")), QKeySequence(QKeySequence::Find)));
    m_searchStack->addWidget(m_unfoldButton);
    m_compactButton = toolButton(L(QStringLiteral("打开小组件")), QStringLiteral("rectangle.compress.vertical"), this);
    m_compactButton->setObjectName(QStringLiteral("compactButton"));
    m_settingsButton = toolButton(L(QStringLiteral("设置")), QStringLiteral("gearshape"), this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    connect(m_compactButton, &QToolButton::clicked, this, &AmbrelRootView::compactRequested);
    connect(m_settingsButton, &QToolButton::clicked, this, &AmbrelRootView::settingsRequested);
    connect(m_unfoldButton, &QToolButton::clicked, this, [this] {
        // Qt's stacked swap has no animation, so reduce-motion changes nothing here.
        m_searchCollapsed = false;
        showSearchChrome();
        requestFocusLater();
    });
    connect(m_searchField, &FocusableSearchField::moveIntoResultsRequested, this, [this] {
        if (showsSearchResults())
            m_results->focusFirstHit();
    });
    connect(m_searchField, &FocusableSearchField::searchTextEdited, this, [this](const QString& text) {
        if (m_store)
            m_store->setSearchText(text);
    });

    connect(&store, &AmbrelStore::searchTextChanged, this, [this] {
        m_searchField->setSearchText(m_store->searchText());
        showSectionOrSearch();
        showSearchChrome();
    });
    connect(&store, &AmbrelStore::selectedSectionChanged, this, [this] {
        if (m_store->selectedSection() != AmbrelSection::ambrel) {
            m_searchCollapsed = false;
            showSearchChrome();
        }
        showSectionOrSearch();
    });
    m_searchField->setSearchText(store.searchText());
    showSectionOrSearch();
    showSearchChrome();
}

void AmbrelRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The splitter has taken its new width already (the layout goes first).
    fitInspector();
}

void AmbrelRootView::fitInspector() {
    const int handles = 2 * m_split->handleWidth();
    // What the centre column and the inspector share.
    const int room = m_split->width() - m_sidebar->width() - handles;
    const int ideal = AmbrelInspectorView::idealColumnWidth;
    if (m_inspectorFolded) {
        // Back beside the centre once both fit at their ease: the gap to the
        // folding width keeps a window near it from flickering between both.
        if (room >= usableCentreWidth + ideal) {
            setInspectorFolded(false);
            m_split->setSizes({m_sidebar->width(), room - ideal, ideal});
        } else {
            placeInspectorOverlay();
        }
        return;
    }
    const int shown = m_inspector->width();
    if (room - shown >= usableCentreWidth && shown >= ideal)
        return;
    // Narrower than its ideal width only as far as the centre needs; wider
    // again as the window grows.
    const int fitting = std::min(room - usableCentreWidth, std::max(shown, ideal));
    if (fitting < AmbrelInspectorView::minimumColumnWidth) {
        setInspectorFolded(true);
        return;
    }
    if (fitting != shown)
        m_split->setSizes({m_sidebar->width(), room - fitting, fitting});
}

void AmbrelRootView::setInspectorFolded(bool folded) {
    if (folded == m_inspectorFolded)
        return;
    m_inspectorFolded = folded;
    if (folded) {
        m_inspectorOverlay->layout()->addWidget(m_inspector);
        m_inspector->show();
    } else {
        m_inspectorButton->setChecked(false);
        m_split->insertWidget(2, m_inspector);
        m_split->setStretchFactor(2, 0);
        m_inspector->show();
    }
    m_inspectorOverlay->setVisible(folded && m_inspectorButton->isChecked());
    placeInspectorOverlay();
    emit inspectorFoldedChanged(folded);
}

void AmbrelRootView::placeInspectorOverlay() {
    if (!m_inspectorFolded)
        return;
    const int width = std::clamp(this->width() - m_sidebar->width(), AmbrelInspectorView::minimumColumnWidth,
                                 AmbrelInspectorView::idealColumnWidth + 1);
    m_inspectorOverlay->setGeometry(this->width() - width, 0, width, height());
}

bool AmbrelRootView::searchIsIcon() const {
    return m_searchCollapsed && m_store && m_store->searchText().isEmpty();
}

QList<QWidget*> AmbrelRootView::focusRegions() const { return {m_sidebar, m_detailColumn, m_inspector}; }

bool AmbrelRootView::showsSearchResults() const { return m_detail->currentWidget() == m_results; }

void AmbrelRootView::focusOpenedLater() {
    QTimer::singleShot(0, this, [this, section = QPointer<AmbrelDetailView>(static_cast<AmbrelDetailView*>(m_section))] {
        if (section)
            section->focusSelection();
        // The hits let the focus go; an item with no row to take it
        // leaves it with the sections, not nowhere.
        if (!QApplication::focusWidget() && isActiveWindow())
            m_sidebar->setFocus(Qt::OtherFocusReason);
    });
}

void AmbrelRootView::openTask(const QUuid& taskID) {
    if (!m_store)
        return;
    const QList<AmbrelTask>& tasks = m_store->tasks();
    const auto task = std::find_if(tasks.cbegin(), tasks.cend(), [&](const AmbrelTask& t) { return t.id == taskID; });
    // Deleted since it reminded: the window alone.
    if (task == tasks.cend())
        return;
    m_store->openSearchResult(
        AmbrelSearchResult(AmbrelSearchResultKind::task, task->id, task->title, task->note, task->projectID));
    focusOpenedLater();
}

void AmbrelRootView::focusSearch() {
    m_searchCollapsed = false;
    showSearchChrome();
    requestFocusLater();
}

void AmbrelRootView::homeScrollStateChanged(bool scrolledDown) {
    if (!m_store || m_store->selectedSection() != AmbrelSection::ambrel)
        return;
    m_searchCollapsed = scrolledDown;
    qCDebug(ambrelScrolling, "Search chrome collapsed=%d", int(scrolledDown));
    showSearchChrome();
}

void AmbrelRootView::requestFocusLater() {
    QTimer::singleShot(0, this, [this] {
        ++m_focusRequest;
        m_searchField->setFocusRequest(m_focusRequest);
    });
}

void AmbrelRootView::showSearchChrome() {
    const bool icon = searchIsIcon();
    m_searchField->setSearchVisible(!icon);
    m_searchStack->setCurrentWidget(icon ? static_cast<QWidget*>(m_unfoldButton) : m_searchField);
}

void AmbrelRootView::showSectionOrSearch() {
    if (!m_store)
        return;
    if (SearchResultsPresenter::showsResults(m_store->searchText())) {
        m_detail->setCurrentWidget(m_results);
        return;
    }
    static_cast<AmbrelDetailView*>(m_section)->setSection(m_store->selectedSection());
    m_detail->setCurrentWidget(m_section);
}
