/*
 * Wraps items onto lines, with one routine that serves both measuring and placing. Qt asks
 * heightForWidth() for the height at a width and later calls setGeometry() with the real
 * rectangle; both go through arrange(), so the height promised and the height used agree. The
 * items sit in one list, where a single index separates the leading ones from those kept to the
 * right.
 */
#include "support/FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // The layout owns its items, so they are deleted here. The widgets they wrap belong to their
    // parent widget and stay.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addTrailingWidget(QWidget* widget) {
    // Taken before addWidget() appends, so it is the index of the first trailing item. Items added
    // later by any route fall behind it and are trailing as well.
    if (m_trailingFrom < 0)
        m_trailingFrom = m_items.size();
    addWidget(widget);
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < m_items.size() ? m_items[index] : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Keeps the boundary on the same item: with the first trailing item at 2, taking item 0 moves
    // it to 1. If no trailing item would be left, the next check resets it to -1.
    if (m_trailingFrom > index)
        --m_trailingFrom;
    if (m_trailingFrom >= m_items.size() - 1)
        m_trailingFrom = -1;
    return m_items.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // The widest item alone on its line.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // Spacing goes only between items: widths 80, 60 and 100 with a spacing of 8 give 256.
        width += (width > 0 ? m_horizontalSpacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    qsizetype index = 0;
    const qsizetype count = m_items.size();
    while (index < count) {
        // One line: as many items as fit, at least one.
        qsizetype end = index;
        int used = 0;
        int height = 0;
        for (; end < count; ++end) {
            const QLayoutItem* item = m_items[end];
            if (item->isEmpty())
                continue;
            const int width = item->sizeHint().width();
            const int needed = used > 0 ? used + m_horizontalSpacing + width : width;
            // The first shown item is taken even when it is too wide, so every pass moves on and
            // the loop ends. In a width of 200, items of 80 and 60 use 148; one of 100 would need
            // 256 and starts the next line.
            if (used > 0 && needed > area.width())
                break;
            used = needed;
            height = std::max(height, item->sizeHint().height());
        }
        if (apply) {
            int left = area.x();
            int right = area.x() + area.width();
            // The trailing items on this line, from the right end inwards.
            for (qsizetype i = end - 1; i >= index && m_trailingFrom >= 0 && i >= m_trailingFrom; --i) {
                QLayoutItem* item = m_items[i];
                if (item->isEmpty())
                    continue;
                const QSize size = item->sizeHint();
                // Working backwards keeps the trailing items in their order: for widths 60 and 50
                // in an area of 200, the last starts at 150 and the one before it at 150 - 8 - 60
                // = 82.
                right -= size.width();
                item->setGeometry(QRect(right, y, size.width(), size.height()));
                right -= m_horizontalSpacing;
            }
            for (qsizetype i = index; i < end && (m_trailingFrom < 0 || i < m_trailingFrom); ++i) {
                QLayoutItem* item = m_items[i];
                if (item->isEmpty())
                    continue;
                const QSize size = item->sizeHint();
                item->setGeometry(QRect(left, y, size.width(), size.height()));
                left += size.width() + m_horizontalSpacing;
            }
        }
        // A line breaks only at an item that is shown, so the spacing is added only when another
        // line really follows.
        y += height + (end < count ? m_verticalSpacing : 0);
        index = end;
    }
    const QMargins margins = contentsMargins();
    return y - area.y() + margins.top() + margins.bottom();
}
