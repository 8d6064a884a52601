#pragma once

#include <QWidget>

class QLabel;

// The titled frame around a section's list: title, item count and a line of
// explanation above the content, which scrolls (or shows its empty state)
// below the fixed heading.
class CollectionDestination final : public QWidget {
    Q_OBJECT
public:
    CollectionDestination(const QString& title, qint64 count, const QString& subtitle, QWidget* content,
                          QWidget* parent = nullptr);

    void setHeading(const QString& title, qint64 count, const QString& subtitle);
    QString title() const;
    QString countText() const;
    QString subtitle() const;
    QWidget* content() const { return m_content; }

private:
    QLabel* m_title;
    QLabel* m_count;
    QLabel* m_subtitle;
    QWidget* m_content;
};
