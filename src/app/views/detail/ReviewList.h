#pragma once

#include "domain/AmbrelReview.h"
#include "views/detail/KeyedRecords.h"

#include <QWidget>

class KeyedListPage;

// The review section: each review's first day, its status in words and its
// status mark, read only.
class ReviewList final : public QWidget {
    Q_OBJECT
public:
    explicit ReviewList(QWidget* parent = nullptr);
    void setReviews(const QList<AmbrelReview>& reviews);
    KeyedListPage* page() const { return m_page; }

private:
    KeyedListPage* m_page;
    KeyedRecords<AmbrelReview> m_reviews;
};
