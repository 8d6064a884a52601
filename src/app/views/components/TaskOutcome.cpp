/*
 * Runs a change to the store and tells a screen reader what came of it. The task is copied before
 * and after the change, and only a difference between the copies leads to speech. The window is
 * looked up before the change and held in a QPointer, because the widget that started it may be
 * gone afterwards. Speech then goes through speakOnceActive, which speaks at once in an active
 * window and otherwise leaves a small helper object waiting for activation.
 */
#include "views/components/TaskOutcome.h"

#include "language/Localization.h"
#include "stores/AmbrelStore.h"
#include "support/AccessibleRole.h"
#include "views/components/ComponentPresenters.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <utility>
#include <algorithm>
#include <QWidget>
#include <optional>

namespace {

// Returns a copy, so the state taken before a change stays as it was while the store moves on.
std::optional<AmbrelTask> taskIn(const AmbrelStore& store, const QUuid& id) {
    for (const AmbrelTask& task : store.tasks())
        if (task.id == id)
            return task;
    return std::nullopt;
}

// The change may rebuild the view that holds `near`: speak from its window.
std::optional<AmbrelTask> run(QWidget* near, AmbrelStore& store, const QUuid& id, const std::function<void()>& change,
                              QPointer<QWidget>& window) {
    window = near ? near->window() : nullptr;
    const std::optional<AmbrelTask> before = taskIn(store, id);
    change();
    const std::optional<AmbrelTask> after = taskIn(store, id);
    // Nothing is returned when the task was missing before, is missing now, or is equal in both
    // copies, as after a refused change.
    if (!before || !after || *before == *after)
        return std::nullopt;
    return after;
}

// Waits for its window's activation, then speaks a turn later, after the
// focus the activation brings; a window never activated speaks anyway.
class SpeakOnceActive final : public QObject {
public:
    // The window is the parent, so the helper dies with it and m_window does not outlive its
    // target.
    SpeakOnceActive(QWidget* window, QString text) : QObject(window), m_window(window), m_text(std::move(text)) {
        window->installEventFilter(this);
        // The upper limit of the wait: after 3000 ms the text is spoken even without an
        // activation.
        QTimer::singleShot(waitMilliseconds, this, &SpeakOnceActive::speak);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, this, &SpeakOnceActive::speak);
        }
        // The event is only watched, so the window still handles it.
        return false;
    }

private:
    static constexpr int waitMilliseconds = 3000;

    void speak() {
        // The activation and the time limit can both get here before deleteLater takes effect; the
        // flag keeps the text from being spoken twice.
        if (m_spoken)
            return;
        m_spoken = true;
        AccessibleRole::announce(m_window, m_text);
        deleteLater();
    }

    QWidget* m_window;
    QString m_text;
    bool m_spoken = false;
};

} // namespace

namespace TaskOutcome {

void runAndSpeakState(QWidget* near, AmbrelStore& store, const QUuid& taskID, const std::function<void()>& change) {
    // Taken here as well because run() returns nothing for a deleted task, and the message needs
    // the title it had.
    const std::optional<AmbrelTask> before = taskIn(store, taskID);
    QPointer<QWidget> window;
    if (const auto task = run(near, store, taskID, change, window); task && window) {
        speakOnceActive(window, TaskSpokenText::outcome(*task));
        return;
    }
    // A deleted task leaves the live ones for the deleted ones.
    const auto deleted = [&] {
        // Being gone from the live tasks is not enough: the deletion is announced only if the task
        // is now among the deleted ones.
        return std::any_of(store.deletedTasks().cbegin(), store.deletedTasks().cend(),
                           [&](const AmbrelTask& task) { return task.id == taskID; });
    };
    if (before && window && !taskIn(store, taskID) && deleted())
        speakOnceActive(window, L(QStringLiteral("已删除“%@”"), {before->title}));
}

void runAndSpeak(QWidget* near, const std::function<void()>& change,
                 const std::function<std::optional<QString>()>& outcome) {
    const QPointer<QWidget> window = near ? near->window() : nullptr;
    change();
    // The outcome is asked for after the change even if the window is gone; only the speech
    // depends on the window.
    if (const std::optional<QString> said = outcome(); said && window)
        speakOnceActive(window, *said);
}

QString savedText(const AmbrelStore& store, const QString& title) {
    // Not "saved" while another program's version waits beside the file.
    return store.runsInMemory() || store.dataFileConflictCopy() ? L(QStringLiteral("已记录“%@”"), {title})
                                                                : L(QStringLiteral("已保存“%@”"), {title});
}

void speakOnceActive(QWidget* window, const QString& text) {
    if (!window)
        return;
    if (window->isActiveWindow()) {
        AccessibleRole::announce(window, text);
        return;
    }
    // Not leaked: the window owns the helper, which also deletes itself once it has spoken.
    new SpeakOnceActive(window, text);
}

bool runAndSpeakSaved(QWidget* near, AmbrelStore& store, const QUuid& taskID, const std::function<void()>& change) {
    QPointer<QWidget> window;
    const auto task = run(near, store, taskID, change, window);
    // Said once the file holds the change; a write that fails says so itself.
    if (task && window)
        store.whenSaved(window, [window, &store, title = task->title] {
            if (window)
                speakOnceActive(window, savedText(store, title));
        });
    // Tells that the task changed in the store, not that it has been written or that anything was
    // spoken.
    return task.has_value();
}

} // namespace TaskOutcome
