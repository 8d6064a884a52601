#include "support/KeyedRowList.h"

#include <QAccessible>
#include <QSet>
#include <QVBoxLayout>

KeyedRowList::KeyedRowList(Factory factory, Updater updater, QWidget* parent)
    : QWidget(parent), m_factory(std::move(factory)), m_updater(std::move(updater)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void KeyedRowList::setSpacing(int spacing) { m_layout->setSpacing(spacing); }

void KeyedRowList::showEvent(QShowEvent* event) {
    m_everShown = true;
    QWidget::showEvent(event);
}

void KeyedRowList::setKeys(const QStringList& keys) {
    QStringList unique;
    QSet<QString> seen;
    for (const QString& key : keys)
        if (!seen.contains(key)) {
            seen.insert(key);
            unique.append(key);
        }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        m_layout->removeWidget(it.value());
        it.value()->deleteLater();
        it.value()->hide();
        it = m_rows.erase(it);
    }
    QList<QWidget*> made;
    for (int index = 0; index < unique.size(); ++index) {
        const QString& key = unique.at(index);
        QWidget* row = m_rows.value(key);
        if (!row) {
            row = m_factory(key);
            if (row->parentWidget() != this)
                row->setParent(this);
            m_rows.insert(key, row);
            m_layout->insertWidget(index, row);
            made.append(row);
        } else if (const QLayoutItem* item = m_layout->itemAt(index); !item || item->widget() != row) {
            // Only a row that moved goes through the layout again.
            m_layout->removeWidget(row);
            m_layout->insertWidget(index, row);
        }
        if (m_updater)
            m_updater(row, key, index);
        row->show();
    }
    // A screen reader reads the rows in their order as children: make it the
    // order on screen (a new row at the top was made last). Raising only
    // restacks rows that do not overlap.
    if (unique != m_keys)
        for (const QString& key : unique)
            m_rows.value(key)->raise();
    m_keys = unique;
    // Qt reports a new child only as shown: a screen reader that keeps the
    // children it has read would not find it until the page is read again.
    // A list never shown yet has no children a screen reader read: it reads
    // them all when the list appears.
    if (!m_everShown)
        return;
    for (QWidget* row : std::as_const(made)) {
        QAccessibleEvent created(row, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    }
}
