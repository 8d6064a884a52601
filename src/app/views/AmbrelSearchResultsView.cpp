#include "views/AmbrelSearchResultsView.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AmbrelIcons.h"
#include "support/AmbrelTheme.h"
#include "support/EmptyStateView.h"
#include "support/KeyedRowList.h"
#include "support/PlainText.h"
#include "views/ShellPresenters.h"
#include "views/ShellQueries.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString kindKey(AmbrelSearchResultKind kind) { return QString::number(int(kind)); }

// A whole-row click target.
class ResultRow final : public QFrame {
public:
    std::function<void()> onClick;
    explicit ResultRow(QWidget* parent) : QFrame(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

void limitToTwoLines(QLabel* label) {
    label->setWordWrap(true);
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
}

} // namespace

AmbrelSearchResultsView::AmbrelSearchResultsView(AmbrelStore& store, QWidget* parent)
    : QStackedWidget(parent), m_store(&store) {
    m_empty = new EmptyStateView(L(QStringLiteral("没有找到相关内容")), QStringLiteral("magnifyingglass"),
                                 L(QStringLiteral("可以搜索待办、项目和记录的标题或内容。")), this);
    addWidget(m_empty);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget(scroll);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 12, 16, 12);
    QLabel* title = PlainText::label(L(QStringLiteral("搜索结果")), column);
    title->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::title));
    layout->addWidget(title);
    m_rows = new KeyedRowList([this](const QString& key) { return makeRow(key); },
                              [this](QWidget* row, const QString& key, int) { updateRow(row, key); }, column);
    layout->addWidget(m_rows);
    layout->addStretch(1);
    scroll->setWidget(column);
    addWidget(scroll);
    connect(&store, &AmbrelStore::searchTextChanged, this, &AmbrelSearchResultsView::refresh);
    connect(&store, &AmbrelStore::recordsChanged, this, &AmbrelSearchResultsView::refresh);
    refresh();
}

bool AmbrelSearchResultsView::showsEmptyState() const { return currentWidget() == m_empty; }

void AmbrelSearchResultsView::refresh() {
    if (!m_store)
        return;
    const auto groups = SearchResultsPresenter::groups(ShellQueries::searchResults(*m_store));
    m_hits.clear();
    QStringList keys;
    for (const auto& group : groups) {
        keys.append(QStringLiteral("header:") + kindKey(group.kind));
        for (const AmbrelSearchResult& hit : group.hits) {
            const QString key = QStringLiteral("hit:%1:%2").arg(kindKey(hit.kind), hit.id.toString());
            m_hits.insert(key, hit);
            keys.append(key);
        }
    }
    m_rows->setKeys(keys);
    setCurrentIndex(groups.isEmpty() ? 0 : 1);
}

QWidget* AmbrelSearchResultsView::makeRow(const QString& key) {
    if (key.startsWith(QLatin1String("header:"))) {
        QLabel* header = PlainText::label(QString());
        header->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::headline));
        header->setContentsMargins(0, 10, 0, 4);
        return header;
    }
    auto* row = new ResultRow(nullptr);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(10);
    layout->setContentsMargins(4, 6, 4, 6);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFixedWidth(18);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = PlainText::label(QString(), row);
    title->setObjectName(QStringLiteral("title"));
    limitToTwoLines(title);
    texts->addWidget(title);
    QLabel* detail = PlainText::label(QString(), row);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
    QPalette palette = detail->palette();
    palette.setColor(QPalette::WindowText, AmbrelTheme::color(AmbrelTheme::Color::secondaryText));
    detail->setPalette(palette);
    limitToTwoLines(detail);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    auto* arrow = new QLabel(row);
    arrow->setPixmap(AmbrelIcons::pixmap(QStringLiteral("arrow.right"),
                                         AmbrelTheme::color(AmbrelTheme::Color::tertiaryText), 14));
    layout->addWidget(arrow);
    row->onClick = [this, key] {
        const auto hit = m_hits.constFind(key);
        if (m_store && hit != m_hits.constEnd())
            ShellQueries::openSearchResult(*m_store, *hit);
    };
    return row;
}

void AmbrelSearchResultsView::updateRow(QWidget* row, const QString& key) {
    if (key.startsWith(QLatin1String("header:"))) {
        const auto kind = AmbrelSearchResultKind(key.mid(7).toInt());
        PlainText::setText(static_cast<QLabel*>(row), SearchResultsPresenter::sectionTitle(kind));
        return;
    }
    const auto found = m_hits.constFind(key);
    if (found == m_hits.constEnd())
        return;
    const AmbrelSearchResult& hit = *found;
    row->findChild<QLabel*>(QStringLiteral("icon"))
        ->setPixmap(AmbrelIcons::pixmap(SearchResultsPresenter::systemImage(hit.kind),
                                        AmbrelTheme::color(AmbrelTheme::Color::secondaryText), 16));
    auto* title = row->findChild<QLabel*>(QStringLiteral("title"));
    PlainText::setText(title, hit.title);
    title->setToolTip(PlainText::toolTip(hit.title));
    auto* detail = row->findChild<QLabel*>(QStringLiteral("detail"));
    const QString detailText = hit.detail.value_or(QString());
    PlainText::setText(detail, detailText);
    detail->setToolTip(PlainText::toolTip(detailText));
    detail->setVisible(!detailText.isEmpty());
}
