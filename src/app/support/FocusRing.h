#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// The focus mark of every window: a ring drawn just outside the focused
// control, above everything else in its window, in a colour with at least
// 3:1 contrast against the window in both appearances. Controls that paint
// their own fill (the blue buttons, the cards, custom rows) show it the same
// way. It follows the control as it moves, scrolls or hides, and is clipped
// to the scroll area it sits in. After a mouse click it shows only on fields
// that take text, until the keyboard is used again.
class FocusRing final : public QObject {
    Q_OBJECT
public:
    enum class Cause { keyboard, mouse, window };

    explicit FocusRing(QObject* parent = nullptr);

    void follow(QWidget* widget, Cause cause);
    void keyboardUsed();

    QWidget* target() const { return m_target; }
    // Whether the ring shows, and where, in its window's coordinates.
    bool isShown() const;
    QRect ringRect() const { return m_ringRect; }
    static QColor color();
    static constexpr int gap = 3;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void watch(QWidget* widget, bool on);

    QPointer<QWidget> m_target;
    QPointer<QWidget> m_overlay;
    QRect m_ringRect;
    bool m_keyboardMode = false;
};
