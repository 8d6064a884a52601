#pragma once

#include <QWidget>
#include <functional>

// A row whose whole rectangle (gaps and padding included) takes a click.
// It is a tab stop too: Return, Enter or Space press it as a click does.
// It can show itself as selected; nothing else happens locally.
class PressableRow : public QWidget {
    Q_OBJECT
public:
    explicit PressableRow(QWidget* parent = nullptr);
    void setOnPress(std::function<void()> onPress) { m_onPress = std::move(onPress); }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onPress;
    bool m_selected = false;
    bool m_pressed = false;
};
