#pragma once

#include "domain/AmbrelTask.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

class QVariantAnimation;

// A task's round check button. It changes nothing itself: the caller's action
// decides whether a press completes or reopens. A status change that follows
// its own press fades in over 0.2 s (ease-in-out), at once under reduced motion.
class TaskCompletionButton final : public QToolButton {
    Q_OBJECT
public:
    TaskCompletionButton(const AmbrelTask& task, std::function<void()> action, QWidget* parent = nullptr);

    void setTask(const AmbrelTask& task);
    const AmbrelTask& task() const { return m_task; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    QString symbol() const { return m_symbol; }

    // Starts from the desktop's setting; tests and the screenshots set it.
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool reduceMotion() const { return m_reduceMotion; }
    // 0 when the next change applies at once.
    int transitionDuration() const;
    bool isAnimating() const;

private:
    void press();
    void applyLook(bool animated);

    AmbrelTask m_task;
    std::function<void()> m_action;
    QString m_symbol;
    bool m_reduceMotion;
    bool m_pressing = false;
    QPointer<QVariantAnimation> m_animation;
};
