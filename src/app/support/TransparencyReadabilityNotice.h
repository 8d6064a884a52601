#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The warning strip shown while a window background is 75 % transparent or
// more; its button asks to go back to 30 %.
class TransparencyReadabilityNotice final : public QWidget {
    Q_OBJECT
public:
    static constexpr int threshold = 75;
    static constexpr int restoredPercent = 30;

    explicit TransparencyReadabilityNotice(bool compact = false, QWidget* parent = nullptr);
    // Shows or hides the strip; takes no space while hidden.
    void setTransparencyPercent(int percent);
    int transparencyPercent() const { return m_percent; }
    QPushButton* restoreButton() const { return m_button; }

signals:
    // Emitted with 30 when the user presses the button.
    void transparencyPercentRequested(int percent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_percent = 0;
    QPushButton* m_button;
};
