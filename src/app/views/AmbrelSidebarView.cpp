#include "views/AmbrelSidebarView.h"
#include "views/components/CoalescedRefresh.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/KeyboardAccess.h"
#include "views/ShellPresenters.h"
#include "views/components/ComponentPresenters.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <utility>

namespace {

// Paints the count right-aligned in the secondary colour with even digits.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString count = index.data(AmbrelSidebarView::countRole).toString();
        if (count.isEmpty())
            return;
        painter->save();
        QFont font = option.font;
        painter->setFont(font);
        // On the selected row the count takes the row's text colour, as the icon does.
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                              : AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
        painter->drawText(option.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, count);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 28));
        return size;
    }
};

} // namespace

AmbrelSidebarView::AmbrelSidebarView(AmbrelStore& store, QWidget* parent) : QListWidget(parent), m_store(&store) {
    setObjectName(QStringLiteral("sidebar"));
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setMinimumWidth(178);
    setMaximumWidth(230);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Section headings are not rows to pick: a screen reader hears them as headings.
    AccessibleRole::setHeadedList(this);
    AccessibleRole::setName(this, L(QStringLiteral("栏目")));
    // Home, End and the page keys scroll the page beside the list (KeyboardAccess).
    setProperty("pageKeysScrollPage", true);
    const QColor iconTint = AmbrelTheme::color(AmbrelTheme::Color::secondaryText);
    // On the selected row the icon takes the row's text colour.
    const QColor selectedIconTint = palette().color(QPalette::HighlightedText);
    for (const SidebarPresenter::Group& group : SidebarPresenter::groups(store)) {
        if (!group.header.isEmpty()) {
            auto* header = new QListWidgetItem(group.header, this);
            header->setFlags(Qt::NoItemFlags);
            header->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
            header->setForeground(AmbrelTheme::color(AmbrelTheme::Color::tertiaryText));
        }
        for (const SidebarPresenter::Row& row : group.rows) {
            auto* item =
                new QListWidgetItem(AmbrelIcons::icon(row.symbol, iconTint, selectedIconTint), row.title, this);
            item->setData(sectionRole, int(row.section.value()));
            item->setData(countRole, SidebarPresenter::countText(row.count));
            item->setData(Qt::AccessibleTextRole, spokenParts({row.title, SidebarPresenter::countText(row.count)}));
        }
    }
    m_choice = new QTimer(this);
    m_choice->setSingleShot(true);
    connect(m_choice, &QTimer::timeout, this, &AmbrelSidebarView::applyChoice);
    connect(this, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current) { selectionWritten(current); });
    connect(&store, &AmbrelStore::selectedSectionChanged, this, &AmbrelSidebarView::showSelection);
    connect(&store, &AmbrelStore::searchTextChanged, this, &AmbrelSidebarView::showSelection);
    auto* refreshing = new CoalescedRefresh(store, this, [this] { refresh(); });
    connect(&store, &AmbrelStore::recordsChanged, refreshing, &CoalescedRefresh::request);
    connect(&store, &AmbrelStore::dayChanged, refreshing, &CoalescedRefresh::request);
    showSelection();
}

QListWidgetItem* AmbrelSidebarView::itemFor(AmbrelSection section) const {
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* candidate = item(row);
        const QVariant value = candidate->data(sectionRole);
        if (value.isValid() && value.toInt() == int(section.value()))
            return candidate;
    }
    return nullptr;
}

void AmbrelSidebarView::refresh() {
    if (!m_store)
        return;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* candidate = item(row);
        const QVariant value = candidate->data(sectionRole);
        if (!value.isValid())
            continue;
        const AmbrelSection section(AmbrelSection::Value(value.toInt()));
        const QString count = SidebarPresenter::countText(SidebarPresenter::count(*m_store, section));
        candidate->setText(section.title());
        candidate->setData(countRole, count);
        // The count is read with the row, as it is seen beside it.
        candidate->setData(Qt::AccessibleTextRole, spokenParts({section.title(), count}));
    }
}

void AmbrelSidebarView::showSelection() {
    if (!m_store)
        return;
    // Sections without a row (goals, review) leave no row selected, and so
    // do search results, which stand in for every section while they show.
    m_showingSelection = true;
    QListWidgetItem* target = SearchResultsPresenter::showsResults(m_store->searchText())
                                  ? nullptr
                                  : itemFor(m_store->selectedSection());
    setCurrentItem(target);
    if (!target)
        clearSelection();
    m_showingSelection = false;
}

void AmbrelSidebarView::focusInEvent(QFocusEvent* event) {
    // Qt makes the first row current when the list is entered with none
    // (as while search results show): entering chooses no section and ends
    // no search; only a move does.
    m_showingSelection = true;
    QListWidget::focusInEvent(event);
    m_showingSelection = false;
}

void AmbrelSidebarView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QListWidget::keyPressEvent(event);
    const int key = event->key();
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && before.isValid() && currentIndex() == before &&
        !event->isAutoRepeat())
        KeyboardAccess::sayEdge(this, key == Qt::Key_Up);
}

void AmbrelSidebarView::selectionWritten(QListWidgetItem* item) {
    if (m_showingSelection || !m_store)
        return;
    const AmbrelSection target = item && item->data(sectionRole).isValid()
                                     ? AmbrelSection(AmbrelSection::Value(item->data(sectionRole).toInt()))
                                     : AmbrelSection(AmbrelSection::ambrel);
    // A section chosen while results show ends the search, even the one
    // that was shown before it.
    const bool searching = SearchResultsPresenter::showsResults(m_store->searchText());
    if (target == m_store->selectedSection() && !searching) {
        // Back on the page shown: a move still waiting is dropped.
        m_choice->stop();
        m_chosen.reset();
        return;
    }
    // Deferred, as a selection change may rebuild this list. With a screen
    // reader listening, the new page's work waits a moment more: the reader
    // asks this row's name and place right after the focus event, and a
    // page of fifty thousand todos built first would keep the answer, and
    // the speech, waiting. Moves in quick succession build only the last page.
    m_chosen = target;
    m_endsSearch = m_endsSearch || searching;
    m_choice->start(QAccessible::isActive() ? heardFirstMilliseconds : 0);
}

void AmbrelSidebarView::applyChoice() {
    if (!m_store || !m_chosen)
        return;
    const AmbrelSection target = *std::exchange(m_chosen, std::nullopt);
    if (std::exchange(m_endsSearch, false))
        m_store->setSearchText(QString());
    m_store->selectSection(target);
}
