#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out in a row that wraps onto further lines when the row
// is narrower than they are, each at its preferred width: a button keeps
// its whole label however narrow the column. Widgets added as trailing keep
// to the right end of the line they fall on, as after a stretch in a row.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 8, int verticalSpacing = 8);
    ~FlowLayout() override;

    void addTrailingWidget(QWidget* widget);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false) and
    // returns the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    // Items from this index on keep to the right.
    qsizetype m_trailingFrom = -1;
    int m_horizontalSpacing;
    int m_verticalSpacing;
};
