/*
 * Shows reviews as read-only rows in a KeyedListPage. setReviews() passes the records through
 * m_reviews, which yields the keys in order and the set of changed ones, and the page gets both.
 * The page's callbacks make an empty ReviewRow and fill it from m_reviews by key, so the records
 * must be stored before the page hears of their keys.
 */
#include "views/detail/ReviewList.h"
#include "support/AccessibleRole.h"

#include "support/AmbrelIcons.h"
#include "support/Ids.h"
#include "support/PlainText.h"
#include "views/components/AmbrelDayFormat.h"
#include "views/components/ComponentPresenters.h"
#include "views/components/ComponentStyle.h"
#include "views/detail/DetailPresenters.h"
#include "views/detail/KeyedListPage.h"
#include "views/detail/PressableRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// A row the arrow keys walk and a screen reader hears whole; pressing it
// does nothing, as the list has no selection.
class ReviewRow final : public PressableRow {
public:
    explicit ReviewRow(QWidget* parent) : PressableRow(parent) {
        setObjectName(QStringLiteral("reviewRow"));
        // The base constructor gave this role together with a press action; here it is set without
        // one, as no callback is installed.
        AccessibleRole::set(this, QAccessible::ListItem);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4 + 4, 8, 4 + 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        m_day = PlainText::label(QString(), this);
        m_day->setObjectName(QStringLiteral("reviewDay"));
        texts->addWidget(m_day);
        m_status = PlainText::label(QString(), this);
        m_status->setObjectName(QStringLiteral("reviewStatus"));
        m_status->setFont(AmbrelTheme::font(AmbrelTheme::TextStyle::caption));
        ComponentStyle::setTextColor(m_status, ComponentStyle::secondary());
        texts->addWidget(m_status);
        layout->addLayout(texts);
        layout->addStretch(1);
        m_mark = new QLabel(this);
        layout->addWidget(m_mark);
    }
    // Can run again on the same row, so it sets each part anew, the status mark included.
    void set(const AmbrelReview& review) {
        const ReviewPresenter::Look look = ReviewPresenter::look(review.status);
        PlainText::setText(m_day, ambrelDayTitle(review.periodStart));
        PlainText::setText(m_status, look.label);
        m_mark->setPixmap(
            AmbrelIcons::pixmap(look.symbol, SystemColors::color(look.color), 17, devicePixelRatioF()));
        // The mark is a picture without text, so it takes the status label as its name.
        AccessibleRole::setName(m_mark, look.label);
        AccessibleRole::setName(this, spokenParts({m_day->text(), look.label}));
        // Kept because the symbol's name cannot be read back from the pixmap.
        m_symbol = look.symbol;
    }
    QString m_symbol;

private:
    QLabel* m_day;
    QLabel* m_status;
    QLabel* m_mark;
};

} // namespace

ReviewList::ReviewList(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The fill callback looks its review up by key, so it must be given a key that the last take()
    // returned.
    m_page = new KeyedListPage(
        ReviewPresenter::emptyState(), [this](const QString&) { return new ReviewRow(this); },
        [this](QWidget* row, const QString& key, int) { static_cast<ReviewRow*>(row)->set(m_reviews.at(key)); },
        this);
    layout->addWidget(m_page);
}

void ReviewList::setReviews(const QList<AmbrelReview>& reviews) {
    QSet<QString> changed;
    // With one of three reviews edited in place, the same three keys come back and `changed` holds
    // one, so the page can leave the other two rows alone.
    const QStringList keys = m_reviews.take(reviews, changed);
    m_page->setKeys(keys, changed);
    m_page->setEmptyState(ReviewPresenter::emptyState());
}
