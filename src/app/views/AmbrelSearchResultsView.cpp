#include "views/AmbrelSearchResultsView.h"
#include "views/components/CoalescedRefresh.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "support/KeyboardAccess.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/FocusRing.h"
#include "support/EmptyStateView.h"
#include "support/PlainText.h"
#include "views/ShellPresenters.h"
#include "views/components/ComponentPresenters.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QKeyEvent>
#include <QListView>
#include <QTimer>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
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

    // A key that finds no hit past either end says so, as in every list.
    void keyPressEvent(QKeyEvent* event) override {
        const QModelIndex before = currentIndex();
        QListView::keyPressEvent(event);
        KeyboardAccess::sayEdgeIfStill(this, event, before);
    }

    // A heading is no row to stand on, and the list opens with one: Home
    // (or a page up to it) goes to the hit that follows it.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        QModelIndex to = QListView::moveCursor(action, modifiers);
        for (int row = to.row(); to.isValid() && !(to.flags() & Qt::ItemIsEnabled) && row + 1 < model()->rowCount();)
            to = model()->index(++row, 0);
        return to;
    }
};

constexpr int countPauseMs = 600;
// How many records a search reads between looks at the clock.
constexpr qsizetype recordsBetweenClockReads = 256;

constexpr int rowPadding = 6;
constexpr int iconWidth = 18;
constexpr int spacing = 10;
constexpr int arrowSize = 14;

} // namespace

// The grouped hits as flat rows: a header row before each kind's hits.
// Rows are made when asked for, so that a query that matches every record
// costs what the rows on screen cost, not a row object per hit. The search
// gives the hits kind by kind; they come a part at a time, and a hit that is
// already listed at its place stays, so that the list keeps its layout and
// paints nothing new where the answer did not change.
class SearchResultsModel final : public QAbstractListModel {
public:
    struct Row {
        bool header = false;
        AmbrelSearchResult hit;
        QString title;
        QString caption;
    };

    using QAbstractListModel::QAbstractListModel;

    qsizetype hitCount() const { return m_hits.size(); }

    // What a screen reader hears for a todo hit: its title and whether it is
    // done, asked afresh, as a todo ticked since the search stays listed.
    void setSpokenTask(std::function<std::optional<QString>(const QUuid&)> spoken) { m_spokenTask = std::move(spoken); }

    // Whether the hit at `place` shows `hit` as it is, its record's type
    // (which its caption names) included.
    bool shows(qsizetype place, const AmbrelSearchResult& hit, std::optional<ContextRecordType> type) const {
        if (place >= m_hits.size())
            return false;
        const AmbrelSearchResult& x = m_hits.at(place);
        // Exactly the same text, not merely equivalent: the rows show it as stored.
        if (x.kind != hit.kind || x.id != hit.id || x.projectID != hit.projectID || x.title != hit.title ||
            x.detail.has_value() != hit.detail.has_value() || (x.detail && *x.detail != *hit.detail))
            return false;
        if (hit.kind != AmbrelSearchResultKind::contextRecord)
            return true;
        const auto shown = m_recordTypes.constFind(hit.id);
        return (shown == m_recordTypes.cend() ? std::nullopt : std::optional<ContextRecordType>(*shown)) == type;
    }

    // Keeps the first `count` hits and drops the rest.
    void keep(qsizetype count) {
        if (count >= m_hits.size())
            return;
        if (count == 0) {
            beginResetModel();
            m_hits.clear();
            m_groups.clear();
            m_recordTypes.clear();
            endResetModel();
            return;
        }
        // A kind whose first hit goes loses its heading with it.
        while (!m_groups.empty() && m_groups.back().firstHit >= count)
            m_groups.pop_back();
        const int first = int(m_groups.back().headerRow + 1 + (count - m_groups.back().firstHit));
        beginRemoveRows({}, first, rowCount() - 1);
        m_hits.remove(count, m_hits.size() - count);
        endRemoveRows();
    }

    // Room for `most` hits, taken once: grown step by step, a list of tens of
    // thousands of hits is copied into fresh memory at each step, and the
    // first broad search of a run pays for its pages in one turn.
    void reserve(qsizetype most) {
        if (m_hits.capacity() < most)
            m_hits.reserve(most);
    }

    // Adds hits after the kept ones, in the search's order.
    void append(const QList<AmbrelSearchResult>& hits, const QHash<QUuid, ContextRecordType>& recordTypes) {
        if (hits.isEmpty())
            return;
        qsizetype headers = 0;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            const AmbrelSearchResult* before = i > 0 ? &hits.at(i - 1) : m_hits.isEmpty() ? nullptr : &m_hits.last();
            if (!before || before->kind != hits.at(i).kind)
                ++headers;
        }
        const int first = rowCount();
        beginInsertRows({}, first, first + int(hits.size() + headers) - 1);
        for (const AmbrelSearchResult& hit : hits) {
            if (m_hits.isEmpty() || m_hits.last().kind != hit.kind)
                m_groups.push_back(Group{m_hits.size() + qsizetype(m_groups.size()), m_hits.size()});
            m_hits.append(hit);
            if (hit.kind == AmbrelSearchResultKind::contextRecord) {
                const auto type = recordTypes.constFind(hit.id);
                if (type != recordTypes.cend())
                    m_recordTypes.insert(hit.id, *type);
                else
                    m_recordTypes.remove(hit.id);
            }
        }
        endInsertRows();
    }

    std::optional<Row> row(const QModelIndex& index) const {
        if (!index.isValid() || index.row() >= rowCount())
            return std::nullopt;
        const qsizetype at = index.row();
        const Group* group = &m_groups.front();
        for (const Group& g : m_groups)
            if (g.headerRow <= at)
                group = &g;
        if (at == group->headerRow) {
            const AmbrelSearchResult& first = m_hits.at(group->firstHit);
            return Row{true, first, SearchResultsPresenter::sectionTitle(first.kind), {}};
        }
        const AmbrelSearchResult& hit = m_hits.at(group->firstHit + (at - group->headerRow - 1));
        const auto type = m_recordTypes.constFind(hit.id);
        return Row{false, hit, hit.title,
                   SearchResultsPresenter::caption(
                       hit, type == m_recordTypes.cend() ? std::nullopt : std::optional<ContextRecordType>(*type))};
    }

    QModelIndex indexOf(AmbrelSearchResultKind kind, const QUuid& id) const {
        for (qsizetype i = 0, headers = 0; i < m_hits.size(); ++i) {
            if (i == 0 || m_hits.at(i).kind != m_hits.at(i - 1).kind)
                ++headers;
            if (m_hits.at(i).kind == kind && m_hits.at(i).id == id)
                return index(int(i + headers));
        }
        return {};
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_hits.size() + qsizetype(m_groups.size()));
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
        case Qt::AccessibleTextRole:
            if (!r->header && r->hit.kind == AmbrelSearchResultKind::task && m_spokenTask)
                if (const std::optional<QString> spoken = m_spokenTask(r->hit.id))
                    return *spoken;
            return r->title;
        case Qt::DisplayRole:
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
    // A kind's header row and the place of its first hit.
    struct Group {
        qsizetype headerRow;
        qsizetype firstHit;
    };

    QList<AmbrelSearchResult> m_hits;
    std::vector<Group> m_groups;
    // The types of the record hits, which their captions name.
    QHash<QUuid, ContextRecordType> m_recordTypes;
    std::function<std::optional<QString>(const QUuid&)> m_spokenTask;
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
        if (option.font != m_heightsBody || caption != m_heightsCaption || m_heights.size() > maxKeptHeights ||
            m_heights.capacity() == 0) {
            m_heights.clear();
            // Room for every height at once: a table that grows hashes each
            // of its keys again, tens of thousands of them in one turn.
            m_heights.reserve(maxKeptHeights);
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
    : QStackedWidget(parent), m_store(&store), m_search(std::make_unique<AmbrelSearchIndex::SlicedSearch>()) {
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
    m_model->setSpokenTask([this](const QUuid& id) -> std::optional<QString> {
        const std::optional<AmbrelTask> task = m_store ? m_store->liveTask(id) : std::nullopt;
        return task ? std::optional(TaskSpokenText::outcome(*task)) : std::nullopt;
    });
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
    m_nextSlice = new QTimer(this);
    m_nextSlice->setSingleShot(true);
    m_nextSlice->setInterval(0);
    connect(m_nextSlice, &QTimer::timeout, this, &AmbrelSearchResultsView::searchSlice);
    auto* refreshing = new CoalescedRefresh(store, this, [this] { refresh(); });
    connect(&store, &AmbrelStore::searchTextChanged, refreshing, &CoalescedRefresh::request);
    m_countPause = new QTimer(this);
    m_countPause->setSingleShot(true);
    m_countPause->setInterval(countPauseMs);
    connect(m_countPause, &QTimer::timeout, this, &AmbrelSearchResultsView::speakCount);
    // Each query typed has its count said, the same one typed again too; only
    // a refresh of the same query stays quiet.
    connect(&store, &AmbrelStore::searchTextChanged, this, [this] {
        if (m_store && m_store->searchText() != m_spokenSearch)
            m_spokenSearch.clear();
    });
    connect(&store, &AmbrelStore::searchTextChanged, m_countPause, qOverload<>(&QTimer::start));
    connect(&store, &AmbrelStore::recordsChanged, refreshing, &CoalescedRefresh::request);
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
    // A key typed meanwhile, or a change to the records, drops the search in flight.
    m_search->begin(m_store->searchText(), m_store->tasks(), m_store->projects(), m_store->contextRecords(),
                    QLocale::system());
    m_compared = 0;
    m_kept = true;
    m_mostHits = m_store->tasks().size() + m_store->projects().size() + m_store->contextRecords().size();
    m_recordTypes.reset();
    m_nextSlice->stop();
    // Most searches end within this turn, as the key's own answer.
    searchSlice();
}

void AmbrelSearchResultsView::searchSlice() {
    if (!m_store)
        return;
    QElapsedTimer slice;
    slice.start();
    QList<AmbrelSearchResult> found;
    do
        found.append(m_search->next(recordsBetweenClockReads));
    while (!m_search->finished() && slice.elapsed() < m_sliceMs);
    // Hits already listed at their places stay; from the first that differs on, the list is the new answer's.
    qsizetype i = 0;
    for (; m_kept && i < found.size(); ++i, ++m_compared) {
        if (!m_model->shows(m_compared, found.at(i), recordType(found.at(i))))
            break;
    }
    if (i < found.size() || (m_kept && m_search->finished())) {
        if (m_kept)
            m_model->keep(m_compared);
        m_kept = false;
    }
    if (i < found.size()) {
        QHash<QUuid, ContextRecordType> types;
        for (qsizetype n = i; n < found.size(); ++n)
            if (const auto type = recordType(found.at(n)))
                types.insert(found.at(n).id, *type);
        m_model->reserve(m_mostHits);
        m_model->append(i == 0 ? found : found.mid(i), types);
    }
    // The empty state only once the whole answer is known to be empty.
    if (m_model->hitCount() > 0)
        setCurrentIndex(1);
    else if (m_search->finished())
        setCurrentIndex(0);
    if (!m_search->finished()) {
        m_nextSlice->start();
        return;
    }
    m_recordTypes.reset();
    if (m_countWaitsFor == m_store->searchText())
        speakCount();
}

std::optional<ContextRecordType> AmbrelSearchResultsView::recordType(const AmbrelSearchResult& hit) {
    if (hit.kind != AmbrelSearchResultKind::contextRecord)
        return std::nullopt;
    // Looked up once a search finds a record, not at every key.
    if (!m_recordTypes) {
        m_recordTypes.emplace();
        for (const AmbrelContextRecord& record : m_store->contextRecords())
            m_recordTypes->insert(record.id, record.type);
    }
    const auto type = m_recordTypes->constFind(hit.id);
    return type == m_recordTypes->cend() ? std::nullopt : std::optional<ContextRecordType>(*type);
}

bool AmbrelSearchResultsView::searching() const { return !m_search->finished(); }

// Orca echoes each typed key; the count follows once the typing pauses and
// the search has found all it will.
void AmbrelSearchResultsView::speakCount() {
    m_countWaitsFor.reset();
    if (!m_store || !window()->isActiveWindow())
        return;
    const QString search = m_store->searchText();
    if (search.trimmed().isEmpty() || search == m_spokenSearch)
        return;
    if (searching()) {
        m_countWaitsFor = search;
        return;
    }
    m_spokenSearch = search;
    const qsizetype hits = m_model->hitCount();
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
