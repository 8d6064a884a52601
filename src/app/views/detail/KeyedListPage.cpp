/*
 * Stacks an empty-state view and a scroll area holding a `LazyRowColumn`, and shows one or the
 * other by whether there are keys. The caller's factory and updater go straight to the column,
 * which makes and fills rows through them. Keyboard paging may ask for a row not built yet, so
 * targets are found by key and built through `ensureRow`.
 */
#include "views/detail/KeyedListPage.h"

#include "support/EmptyStateView.h"
#include "support/KeyboardAccess.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

KeyedListPage::KeyedListPage(const ListEmptyState& empty, LazyRowColumn::Factory factory,
                             LazyRowColumn::Updater updater, QWidget* parent)
    : QWidget(parent) {
    m_stack = new QStackedLayout(this);
    m_empty = new EmptyStateView(empty.title, empty.symbol, empty.description, this);
    m_stack->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(8, 0, 8, 12);
    m_rows = new LazyRowColumn(std::move(factory), std::move(updater), holder);
    column->addWidget(m_rows);
    // Takes up spare height, so a few rows stay at the top.
    column->addStretch(1);
    m_scroll->setWidget(holder);
    m_stack->addWidget(m_scroll);
    // Rows are built near the screen only: the ends are built when asked for.
    KeyboardAccess::setEndKeys(
        m_rows, m_scroll,
        [this](bool last) -> QWidget* {
            const QStringList keys = m_rows->keys();
            return keys.isEmpty() ? nullptr : m_rows->ensureRow(last ? keys.last() : keys.first());
        },
        [this](QWidget* from, bool down) { return rowAPageFrom(from, down); });
}

QWidget* KeyedListPage::rowAPageFrom(QWidget* from, bool down) {
    QWidget* row = from;
    // Focus may sit on a child inside a row, so climb to the direct child of `m_rows`; a widget
    // outside it ends in null.
    while (row && row->parentWidget() != m_rows)
        row = row->parentWidget();
    const QStringList keys = m_rows->keys();
    qsizetype at = -1;
    for (qsizetype i = 0; row && i < keys.size() && at < 0; ++i)
        if (m_rows->rowFor(keys.at(i)) == row)
            at = i;
    if (at < 0)
        return nullptr;
    // A page is as many rows as show of the one the focus is on, less one.
    const qsizetype page = std::max(1, m_scroll->viewport()->height() / std::max(1, row->height()) - 1);
    // From row 3, a page of 9 up gives -6, clamped to 0.
    return m_rows->ensureRow(keys.at(std::clamp(at + (down ? page : -page), qsizetype(0), keys.size() - 1)));
}

void KeyedListPage::setKeys(const QStringList& keys, const QSet<QString>& changed) {
    m_rows->setKeys(keys, changed);
    m_stack->setCurrentWidget(keys.isEmpty() ? static_cast<QWidget*>(m_empty) : m_scroll);
}

void KeyedListPage::setEmptyState(const ListEmptyState& empty) {
    if (m_empty->title() == empty.title && m_empty->description() == empty.description)
        return;
    auto* replacement = new EmptyStateView(empty.title, empty.symbol, empty.description, this);
    // Read before the swap, since removing the old view and reassigning `m_empty` would change the
    // answer.
    const bool shown = showsEmptyState();
    m_stack->insertWidget(0, replacement);
    m_stack->removeWidget(m_empty);
    // The layout's `removeWidget` does not delete the view. Pointers from `emptyState()` must not
    // be kept across this call.
    m_empty->deleteLater();
    m_empty = replacement;
    if (shown)
        m_stack->setCurrentWidget(m_empty);
}

bool KeyedListPage::showsEmptyState() const { return m_stack->currentWidget() == m_empty; }
