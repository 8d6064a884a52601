#pragma once

#include <QWidget>

class QLabel;

// The "nothing here" placeholder: a symbol, a title and an optional description,
// centred in whatever space it is given.
class EmptyStateView final : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& title, const QString& symbolName, const QString& description = {},
                   QWidget* parent = nullptr);
    QString title() const;
    QString description() const;
    // One view serves lists that say different things when empty.
    void setContent(const QString& title, const QString& symbolName, const QString& description);

private:
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_description;
};
