/*
 * Shows a task's completion state as an icon button and hands each press to the caller's action.
 * If that action calls setTask with a new status before it returns, the new look fades in;
 * otherwise it appears at once.
 */
#include "views/components/TaskCompletionButton.h"
#include "support/AccessibleRole.h"

#include "platform/DesktopSettings.h"
#include "support/AmbrelIcons.h"
#include "support/PlainText.h"
#include "views/components/ComponentPresenters.h"

#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace {
constexpr int transitionMilliseconds = 200;
}

TaskCompletionButton::TaskCompletionButton(const AmbrelTask& task, std::function<void()> action, QWidget* parent)
    : QToolButton(parent), m_task(task), m_action(std::move(action)), m_reduceMotion(DesktopSettings::reduceMotion()) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(16, 16));
    // Reached with Tab, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QToolButton::clicked, this, &TaskCompletionButton::press);
    applyLook(false);
}

int TaskCompletionButton::transitionDuration() const { return m_reduceMotion ? 0 : transitionMilliseconds; }

bool TaskCompletionButton::isAnimating() const {
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void TaskCompletionButton::setTask(const AmbrelTask& task) {
    // Compared before m_task is overwritten, or the change could not be seen.
    const bool statusChanged = task.status != m_task.status;
    m_task = task;
    // Only the change this press caused is animated, never one from elsewhere.
    applyLook(statusChanged && m_pressing && transitionDuration() > 0);
}

void TaskCompletionButton::press() {
    if (!m_action)
        return;
    // The action may delete this button, for instance by rebuilding its list, so the member is
    // reset only if the button still exists.
    QPointer<TaskCompletionButton> self(this);
    m_pressing = true;
    m_action();
    if (self)
        m_pressing = false;
}

void TaskCompletionButton::applyLook(bool animated) {
    const TaskCompletionPresenter::Look look = TaskCompletionPresenter::look(m_task);
    m_symbol = look.symbol;
    setIcon(AmbrelIcons::icon(look.symbol, SystemColors::color(look.color)));
    PlainText::setToolTip(this, look.help);
    AccessibleRole::setName(this, look.accessibilityLabel);
    // The new icon and texts are already in place; the animation only raises their opacity from
    // 0.2 to 1.0.
    if (!animated)
        return;
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    // An earlier fade may still run on a quick second press. Its updates were tied to the old
    // effect, which setGraphicsEffect has just deleted.
    if (m_animation)
        m_animation->stop();
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.2);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(transitionDuration());
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toReal()); });
    // Dropping the effect at the end lets the button paint directly again.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    // The animation deletes itself, and the QPointer then turns null, which isAnimating() reads as
    // not running.
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}
