#include "views/AmbrelSearchResultsView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/FocusRing.h"
#include "support/EmptyStateView.h"
#include "support/PlainText.h"
#include "views/ShellPresenters.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QListView>
#include <QTimer>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// QListView names its new current row to a screen reader by its number,
// which the windowed list's bridge would ask as a child: the row is named
// by itself instead.
class RowFocusListView final : public QListView {
public:
    using QListView::QListView;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (QAccessible::isActive() && current.isValid() && hasFocus())
            AccessibleRole::tellFocusedRow(this, current.row());
        QAbstractItemView::currentChanged(current, previous);
    }
};

constexpr int countPauseMs = 600;

constexpr int rowPadding = 6;
constexpr int iconWidth = 18;
constexpr int spacing = 10;
constexpr int arrowSize = 14;

} // namespace

// The grouped hits as flat rows: a header row before each kind's hits.
// Rows are made when asked for, so that a query that matches every record
// costs what the rows on screen cost, not a row object per hit.
class SearchResultsModel final : public QAbstractListModel {
public:
    struct Row {
        bool header = false;
        AmbrelSearchResult hit;
        QString title;
        QString caption;
    };

    using QAbstractListModel::QAbstractListModel;

    // Most keystrokes leave the hits as they were (a longer query that still
    // matches the same records): then the rows stay, so the list keeps its
    // layout and paints nothing new.
    void setHits(const QList<AmbrelSearchResult>& hits, const QHash<QUuid, ContextRecordType>& recordTypes) {
        if (m_shown && sameHits(hits, m_hits) && recordTypes == m_recordTypes)
            return;
        m_shown = true;
        m_hits = hits;
        m_recordTypes = recordTypes;
        beginResetModel();
        m_grouped.clear();
        m_groups.clear();
        // The search lists hits kind by kind already; anything else is put
        // in that order, each kind's hits as they came.
        const auto byKind = [](const AmbrelSearchResult& a, const AmbrelSearchResult& b) {
            return rank(a.kind) < rank(b.kind);
        };
        if (!std::is_sorted(m_hits.cbegin(), m_hits.cend(), byKind)) {
            m_grouped = m_hits;
            std::stable_sort(m_grouped.begin(), m_grouped.end(), byKind);
        }
        const QList<AmbrelSearchResult>& grouped = this->grouped();
        for (qsizetype i = 0; i < grouped.size(); ++i)
            if (i == 0 || grouped.at(i).kind != grouped.at(i - 1).kind)
                m_groups.push_back(Group{i + qsizetype(m_groups.size()), i});
        endResetModel();
    }

    std::optional<Row> row(const QModelIndex& index) const {
        if (!index.isValid() || index.row() >= rowCount())
            return std::nullopt;
        const qsizetype at = index.row();
        const Group* group = &m_groups.front();
        for (const Group& g : m_groups)
            if (g.headerRow <= at)
                group = &g;
        const QList<AmbrelSearchResult>& grouped = this->grouped();
        if (at == group->headerRow) {
            const AmbrelSearchResult& first = grouped.at(group->firstHit);
            return Row{true, first, SearchResultsPresenter::sectionTitle(first.kind), {}};
        }
        const AmbrelSearchResult& hit = grouped.at(group->firstHit + (at - group->headerRow - 1));
        const auto type = m_recordTypes.constFind(hit.id);
        return Row{false, hit, hit.title,
                   SearchResultsPresenter::caption(
                       hit, type == m_recordTypes.cend() ? std::nullopt : std::optional<ContextRecordType>(*type))};
    }

    QModelIndex indexOf(AmbrelSearchResultKind kind, const QUuid& id) const {
        const QList<AmbrelSearchResult>& grouped = this->grouped();
        for (qsizetype i = 0, headers = 0; i < grouped.size(); ++i) {
            if (i == 0 || grouped.at(i).kind != grouped.at(i - 1).kind)
                ++headers;
            if (grouped.at(i).kind == kind && grouped.at(i).id == id)
                return index(int(i + headers));
        }
        return {};
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(grouped().size() + qsizetype(m_groups.size()));
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const std::optional<Row> r = row(index);
        if (!r)
            return Qt::NoItemFlags;
        // A group's heading is no stop: Up and Down pass over it to the hits,
        // as a screen reader's user walks them, and a click on it opens nothing.
        return r->header ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const std::optional<Row> r = row(index);
        if (!r)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return r->title;
        case Qt::AccessibleDescriptionRole:
            return r->header ? QString() : r->caption;
        case Qt::ToolTipRole: {
            if (r->header)
                return {};
            const QString& detail = r->caption;
            return PlainText::toolTip(detail.isEmpty() ? r->title : r->title + QLatin1Char('\n') + detail);
        }
        case AmbrelSearchResultsView::kindRole:
            return int(r->hit.kind);
        case AmbrelSearchResultsView::isHeaderRole:
            return r->header;
        case AmbrelSearchResultsView::detailRole:
            return r->caption;
        default:
            return {};
        }
    }

private:
    // Exactly the same text, not merely equivalent: the rows show it as stored.
    static bool sameHits(const QList<AmbrelSearchResult>& a, const QList<AmbrelSearchResult>& b) {
        if (a.size() != b.size())
            return false;
        // The search hands back the list it gave last time when nothing changed.
        if (a.isSharedWith(b))
            return true;
        for (qsizetype i = 0; i < a.size(); ++i) {
            const AmbrelSearchResult& x = a.at(i);
            const AmbrelSearchResult& y = b.at(i);
            if (x.kind != y.kind || x.id != y.id || x.projectID != y.projectID || x.title != y.title ||
                x.detail.has_value() != y.detail.has_value() || (x.detail && *x.detail != *y.detail))
                return false;
        }
        return true;
    }

    // The kinds in the order the list shows their groups.
    static int rank(AmbrelSearchResultKind kind) {
        switch (kind) {
        case AmbrelSearchResultKind::task: return 0;
        case AmbrelSearchResultKind::project: return 1;
        case AmbrelSearchResultKind::contextRecord: return 2;
        }
        return 3;
    }

    const QList<AmbrelSearchResult>& grouped() const { return m_grouped.isEmpty() ? m_hits : m_grouped; }

    // A kind's header row and the place of its first hit in grouped().
    struct Group {
        qsizetype headerRow;
        qsizetype firstHit;
    };

    bool m_shown = false;
    QList<AmbrelSearchResult> m_hits;
    // The hits put in kind order, when they did not come so; else empty.
    QList<AmbrelSearchResult> m_grouped;
    std::vector<Group> m_groups;
    QHash<QUuid, ContextRecordType> m_recordTypes;
};

namespace {

// Paints at most two lines of `text` in `width`; the second is elided when
// more would follow. Returns the height used.
int twoLines(QPainter* painter, const QFont& font, const QString& text, int x, int y, int width) {
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const bool last = n == 1 && line.textStart() + line.textLength() < text.size();
        const QString part = last ? text.mid(line.textStart()) : text.mid(line.textStart(), line.textLength());
        lines.append(last ? metrics.elidedText(part, Qt::ElideRight, width) : part.trimmed());
    }
    layout.endLayout();
    for (int n = 0; n < lines.size(); ++n)
        painter->drawText(QRect(x, y + n * metrics.lineSpacing(), width, metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(n));
    return int(std::max<qsizetype>(1, lines.size())) * metrics.lineSpacing();
}

// Paints headers and hits as the row widgets would look, without making any.
class SearchResultDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        painter->setClipRect(option.rect);
        const QFont body = option.font;
        if (index.data(AmbrelSearchResultsView::isHeaderRole).toBool()) {
            painter->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
            painter->setPen(AmbrelTheme::color(AmbrelTheme::Color::primaryText));
            painter->drawText(option.rect.adjusted(4, 10, -4, -4), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                              index.data().toString());
            painter->restore();
            return;
        }
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_HasFocus)) {
            QColor hover = AmbrelTheme::color(AmbrelTheme::Color::quaternaryFill);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(option.rect.adjusted(0, 1, 0, -1), 6, 6);
        }
        // The keyboard's current hit, while the list has focus, has the focus ring's outline.
        if (option.state & QStyle::State_HasFocus) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(FocusRing::color(), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 2, -1, -2), 6, 6);
        }
        const QRect area = option.rect.adjusted(4, rowPadding, -4, -rowPadding);
        const auto kind = AmbrelSearchResultKind(index.data(AmbrelSearchResultsView::kindRole).toInt());
        const int iconSide = 16;
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(area.left() + (iconWidth - iconSide) / 2, area.center().y() - iconSide / 2,
                            icon(SearchResultsPresenter::systemImage(kind), AmbrelTheme::Color::secondaryText,
                                 iconSide, dpr));
        painter->drawPixmap(area.right() - arrowSize, area.center().y() - arrowSize / 2,
                            icon(QStringLiteral("arrow.right"), AmbrelTheme::Color::tertiaryText, arrowSize, dpr));
        const int textLeft = area.left() + iconWidth + spacing;
        const int textWidth = std::max(10, area.right() - arrowSize - spacing - textLeft);
        const QString detail = index.data(AmbrelSearchResultsView::detailRole).toString();
        const QFont caption = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
        const int textHeight = textBlockHeight(body, caption, index.data().toString(), detail, textWidth);
        int y = area.center().y() - textHeight / 2;
        painter->setFont(body);
        painter->setPen(AmbrelTheme::color(AmbrelTheme::Color::primaryText));
        y += twoLines(painter, body, index.data().toString(), textLeft, y, textWidth) + 2;
        if (!detail.isEmpty()) {
            painter->setFont(caption);
            painter->setPen(AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
            twoLines(painter, caption, detail, textLeft, y, textWidth);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = option.rect.width() > 0 ? option.rect.width() : 400;
        if (index.data(AmbrelSearchResultsView::isHeaderRole).toBool())
            return {width, QFontMetrics(AmbrelTheme::font(AmbrelTheme::TextStyle::headline)).lineSpacing() + 14};
        const int textWidth = std::max(10, width - 8 - iconWidth - 2 * spacing - arrowSize);
        // A query that matches everything lists every record, and typing
        // back to it lists them again: their heights are measured once.
        const QFont caption = AmbrelTheme::font(AmbrelTheme::TextStyle::caption);
        if (option.font != m_heightsBody || caption != m_heightsCaption || m_heights.size() > maxKeptHeights) {
            m_heights.clear();
            m_heightsBody = option.font;
            m_heightsCaption = caption;
        }
        const QString title = index.data().toString();
        const QString detail = index.data(AmbrelSearchResultsView::detailRole).toString();
        const QString key = QString::number(textWidth) + QChar(0x1f) + title + QChar(0x1f) + detail;
        auto found = m_heights.constFind(key);
        if (found == m_heights.cend())
            found = m_heights.insert(key, textBlockHeight(option.font, caption, title, detail, textWidth));
        return {width, *found + 2 * rowPadding};
    }

private:
    // Any text wider than the column takes a second line, and none takes a
    // third; measuring the width alone keeps long result lists cheap.
    static int lineCount(const QFont& font, const QString& text, int width) {
        return QFontMetrics(font).horizontalAdvance(text) <= width ? 1 : 2;
    }

    static int textBlockHeight(const QFont& body, const QFont& caption, const QString& title, const QString& detail,
                               int width) {
        int height = lineCount(body, title, width) * QFontMetrics(body).lineSpacing();
        if (!detail.isEmpty())
            height += 2 + lineCount(caption, detail, width) * QFontMetrics(caption).lineSpacing();
        return height;
    }

    // Every row shows the same few symbols: render each once.
    QPixmap icon(const QString& symbol, AmbrelTheme::Color tint, int size, qreal dpr) const {
        const QColor color = AmbrelTheme::color(tint);
        const QString key = QStringLiteral("%1/%2/%3/%4").arg(symbol, color.name(QColor::HexArgb)).arg(size).arg(dpr);
        auto found = m_icons.constFind(key);
        if (found == m_icons.cend())
            found = m_icons.insert(key, AmbrelIcons::pixmap(symbol, color, size, dpr));
        return *found;
    }

    mutable QHash<QString, QPixmap> m_icons;
    static constexpr qsizetype maxKeptHeights = 200000;
    mutable QHash<QString, int> m_heights; // by text width, title and detail
    mutable QFont m_heightsBody;
    mutable QFont m_heightsCaption;
};

} // namespace

AmbrelSearchResultsView::AmbrelSearchResultsView(AmbrelStore& store, QWidget* parent)
    : QStackedWidget(parent), m_store(&store) {
    AccessibleRole::set(this, QAccessible::Pane);
    m_empty = new EmptyStateView(L(QStringLiteral("没有找到相关内容")), QStringLiteral("magnifyingglass"),
                                 L(QStringLiteral("可以搜索待办、项目和记录的标题或内容。")), this);
    addWidget(m_empty);
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 0);
    QLabel* title = PlainText::label(L(QStringLiteral("搜索结果")), column);
    title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::title));
    layout->addWidget(title);
    m_model = new SearchResultsModel(this);
    m_list = new RowFocusListView(column);
    m_list->setObjectName(QStringLiteral("searchResultsList"));
    m_list->setModel(m_model);
    AccessibleRole::setHeadedList(m_list);
    // Heard on entering the list, before its count of items.
    AccessibleRole::setName(m_list, L(QStringLiteral("搜索结果")));
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setWordWrap(true);
    // Lays out what shows first and the rest in later turns, so a keystroke
    // that matches everything still answers at once.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(60);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_list, 1);
    addWidget(column);
    connect(m_list, &QListView::clicked, this, &AmbrelSearchResultsView::open);
    connect(m_list, &QListView::activated, this, &AmbrelSearchResultsView::open);
    // Space opens the current hit as Return does, as on every list of rows.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    space->setAutoRepeat(false);
    connect(space, &QShortcut::activated, this, [this] { open(m_list->currentIndex()); });
    connect(&store, &AmbrelStore::searchTextChanged, this, &AmbrelSearchResultsView::refresh);
    m_countPause = new QTimer(this);
    m_countPause->setSingleShot(true);
    m_countPause->setInterval(countPauseMs);
    connect(m_countPause, &QTimer::timeout, this, &AmbrelSearchResultsView::speakCount);
    connect(&store, &AmbrelStore::searchTextChanged, m_countPause, qOverload<>(&QTimer::start));
    connect(&store, &AmbrelStore::recordsChanged, this, &AmbrelSearchResultsView::refresh);
    refresh();
}

bool AmbrelSearchResultsView::focusFirstHit() {
    if (showsEmptyState())
        return false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        if (!index.data(isHeaderRole).toBool()) {
            m_list->setCurrentIndex(index);
            m_list->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

bool AmbrelSearchResultsView::showsEmptyState() const { return currentWidget() == m_empty; }

QModelIndex AmbrelSearchResultsView::indexOf(AmbrelSearchResultKind kind, const QUuid& id) const {
    return m_model->indexOf(kind, id);
}

void AmbrelSearchResultsView::refresh() {
    if (!m_store)
        return;
    const QList<AmbrelSearchResult> hits = m_store->searchResults();
    // The types of the records among the hits only: this runs at every keystroke.
    QSet<QUuid> recordHits;
    for (const AmbrelSearchResult& hit : hits)
        if (hit.kind == AmbrelSearchResultKind::contextRecord)
            recordHits.insert(hit.id);
    QHash<QUuid, ContextRecordType> recordTypes;
    if (!recordHits.isEmpty())
        for (const AmbrelContextRecord& record : m_store->contextRecords())
            if (recordHits.contains(record.id))
                recordTypes.insert(record.id, record.type);
    m_model->setHits(hits, recordTypes);
    setCurrentIndex(hits.isEmpty() ? 0 : 1);
}

// Orca echoes each typed key; the count follows once the typing pauses.
void AmbrelSearchResultsView::speakCount() {
    if (!m_store || !window()->isActiveWindow())
        return;
    const QString search = m_store->searchText();
    if (search.trimmed().isEmpty() || search == m_spokenSearch)
        return;
    m_spokenSearch = search;
    const qsizetype hits = m_store->searchResults().size();
    AccessibleRole::announce(this, hits == 0 ? m_empty->title()
                                             : L(QStringLiteral("找到 %@ 项"),
                                                 {AmbrelLocalization::displayLocale().toString(hits)}));
}

void AmbrelSearchResultsView::open(const QModelIndex& index) {
    const std::optional<SearchResultsModel::Row> row = m_model->row(index);
    if (!row || row->header || !m_store)
        return;
    // The store clears the search, which resets this model: work on a copy.
    const AmbrelSearchResult hit = row->hit;
    // Hidden with the search, a list holding the focus would pass it on down
    // the window (the sidebar, the capture field…), each stop spoken over the
    // last, before the opened item takes it.
    if (m_list->hasFocus())
        m_list->clearFocus();
    m_store->openSearchResult(hit);
    emit opened();
}
