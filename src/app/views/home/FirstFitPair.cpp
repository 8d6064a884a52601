/*
 * Places two widgets in one row of equal shares when their preferred widths fit, and stacks them
 * otherwise. FirstFitPair hands both widgets to a FirstFitLayout, which stores no chosen
 * arrangement: the height query and the placement each run the sideBySide test on the width they
 * are given, and that test rests on rowFits. Both must keep using the same test and the same
 * shares, or the height reserved by a parent would not match what is laid out.
 */
#include "views/home/FirstFitPair.h"

#include <QLayout>

namespace {

// Wrapped text grows taller as it narrows, so such an item is asked for its height at the width it
// will really get; other items answer with their size hint.
int heightAt(QLayoutItem* item, int width) {
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

class FirstFitLayout final : public QLayout {
public:
    FirstFitLayout(int rowSpacing, int columnSpacing, QWidget* parent)
        : QLayout(parent), m_rowSpacing(rowSpacing), m_columnSpacing(columnSpacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    // A QLayout subclass has to delete its own items. takeAt returns null once the list is empty,
    // which ends the loop.
    ~FirstFitLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // An index out of range gives null, which is how Qt's walk over a layout's items finds the
    // end.
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }

    bool sideBySide(int width) const {
        if (m_items.size() < 2)
            return false;
        // Fitting is judged by the preferred widths, not by the equal shares. With hints of 300
        // and 200 and a spacing of 20 the row starts at 520, where each share is 250: the first
        // item is then narrower than its hint, so heights are taken at the share.
        return FirstFitPair::rowFits(width, m_items[0]->sizeHint().width(), m_items[1]->sizeHint().width(),
                                     m_rowSpacing);
    }

    QSize sizeHint() const override {
        if (m_items.size() < 2)
            return {};
        // This is the narrowest width that still passes rowFits, so the hint describes the row and
        // not the stack.
        const int width = m_items[0]->sizeHint().width() + m_rowSpacing + m_items[1]->sizeHint().width();
        return {width, heightForWidth(width)};
    }
    QSize minimumSize() const override {
        int width = 0;
        for (QLayoutItem* item : m_items)
            width = qMax(width, item->minimumSize().width());
        // Stacking needs no more than the wider of the two minimum widths. The height stays 0 here
        // because it depends on the width and is answered by heightForWidth.
        return {width, 0};
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (m_items.size() < 2)
            return 0;
        if (sideBySide(width)) {
            const int share = (width - m_rowSpacing) / 2;
            return qMax(heightAt(m_items[0], share), heightAt(m_items[1], share));
        }
        return heightAt(m_items[0], width) + m_columnSpacing + heightAt(m_items[1], width);
    }
    void setGeometry(const QRect& rect) override {
        // The base class records the rectangle that geometry() returns.
        QLayout::setGeometry(rect);
        if (m_items.size() < 2)
            return;
        if (sideBySide(rect.width())) {
            const int share = (rect.width() - m_rowSpacing) / 2;
            m_items[0]->setGeometry(QRect(rect.left(), rect.top(), share, heightAt(m_items[0], share)));
            // The second item takes what the rounded-down share leaves: for a width of 501 and a
            // spacing of 20, the first gets 240 and the second 241. Its height is still taken at
            // 240, as in heightForWidth.
            m_items[1]->setGeometry(QRect(rect.left() + share + m_rowSpacing, rect.top(), rect.width() - share - m_rowSpacing,
                                          heightAt(m_items[1], share)));
        } else {
            const int first = heightAt(m_items[0], rect.width());
            m_items[0]->setGeometry(QRect(rect.left(), rect.top(), rect.width(), first));
            m_items[1]->setGeometry(QRect(rect.left(), rect.top() + first + m_columnSpacing, rect.width(),
                                          heightAt(m_items[1], rect.width())));
        }
    }

private:
    QList<QLayoutItem*> m_items;
    int m_rowSpacing;
    int m_columnSpacing;
};

} // namespace

FirstFitPair::FirstFitPair(QWidget* leading, QWidget* trailing, int rowSpacing, int columnSpacing, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new FirstFitLayout(rowSpacing, columnSpacing, this);
    layout->addWidget(leading);
    layout->addWidget(trailing);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The cast holds because the constructor installs a FirstFitLayout; giving the pair another layout
// would break it.
bool FirstFitPair::sideBySideAt(int width) const { return static_cast<FirstFitLayout*>(layout())->sideBySide(width); }

// An exact fit counts as fitting.
bool FirstFitPair::rowFits(int width, int leadingWidth, int trailingWidth, int rowSpacing) {
    return leadingWidth + rowSpacing + trailingWidth <= width;
}
