#pragma once

#include <QString>
#include <QUuid>
#include <optional>
#include <functional>

class AmbrelStore;
class QWidget;

// A change to a task that takes its row away (done, cancelled, restored,
// deleted) or only rewrites it leaves a screen reader nothing to say. These run the
// change and then say what the store now holds, only when it took the change:
// a refused or failed one has its own message and says nothing here.
namespace TaskOutcome {

// Runs `change` and speaks the task's title with its new state.
void runAndSpeakState(QWidget* near, AmbrelStore& store, const QUuid& taskID, const std::function<void()>& change);

// Runs `change` and speaks that the edit is kept, with the todo's title
// ("saved" once it is written, or in memory mode "recorded": nothing there
// reaches the disk). True when the store took it.
bool runAndSpeakSaved(QWidget* near, AmbrelStore& store, const QUuid& taskID, const std::function<void()>& change);

// Runs `change` (which may delete `near`) and speaks what `outcome` then
// says, if anything: for changes of other records, such as projects.
void runAndSpeak(QWidget* near, const std::function<void()>& change,
                 const std::function<std::optional<QString>()>& outcome);

// "Saved “title”", or in memory mode "Recorded “title”".
QString savedText(const AmbrelStore& store, const QString& title);

// Speaks `text` from `window` once it is the active window: an editor that
// just closed hands the activation back on the window manager's time, and
// the window heard again then would cut off what was said before it.
void speakOnceActive(QWidget* window, const QString& text);

} // namespace TaskOutcome
