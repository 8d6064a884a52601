#pragma once

#include <QWidget>

class QLabel;

// The row standing in a block with nothing to show: symbol, short title and
// one line of explanation that wraps as far as it needs.
class EmptyAmbrelSection final : public QWidget {
    Q_OBJECT
public:
    EmptyAmbrelSection(const QString& title, const QString& detail, const QString& systemImage,
                       QWidget* parent = nullptr);
    QString title() const;
    QString detail() const;
    QString systemImage() const { return m_systemImage; }

private:
    QLabel* m_title;
    QLabel* m_detail;
    QString m_systemImage;
};
