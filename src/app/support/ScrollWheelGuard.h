#pragma once

#include <QObject>

// A wheel turned over a combo box or spin box in a scrolling page scrolls
// the page unless that box has the focus: passing over a box while
// scrolling must not change the value under the pointer. Boxes also stop
// taking the focus from the wheel.
class ScrollWheelGuard final : public QObject {
public:
    // Watches every widget of the application; once is enough.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
