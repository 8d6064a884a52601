#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

// The title line of a block: title, optional count, optional text action at
// the trailing edge. Texts come already translated from the caller.
class AmbrelSectionHeader final : public QWidget {
    Q_OBJECT
public:
    AmbrelSectionHeader(const QString& title, std::optional<qint64> count = std::nullopt,
                        std::optional<QString> actionTitle = std::nullopt, std::function<void()> action = {},
                        QWidget* parent = nullptr);

    void setCount(std::optional<qint64> count);
    QString title() const;
    // Empty while no count is set.
    QString countText() const;
    // Null unless both an action title and an action were given.
    QPushButton* actionButton() const { return m_button; }

private:
    void refreshAccessibleName();

    QLabel* m_title;
    QLabel* m_count;
    QPushButton* m_button = nullptr;
};
