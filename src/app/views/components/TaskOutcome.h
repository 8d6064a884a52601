#pragma once

#include <QUuid>
#include <functional>

class AmbrelStore;
class QWidget;

// A change to a task that takes its row away (done, cancelled, restored) or
// only rewrites it leaves a screen reader nothing to say. These run the
// change and then say what the store now holds, only when it took the change:
// a refused or failed one has its own message and says nothing here.
namespace TaskOutcome {

// Runs `change` and speaks the task's title with its new state.
void runAndSpeakState(QWidget* near, AmbrelStore& store, const QUuid& taskID, const std::function<void()>& change);

// Runs `change` and speaks that the edit is kept ("saved", or in memory mode
// "recorded": nothing there reaches the disk). True when the store took it.
bool runAndSpeakSaved(QWidget* near, AmbrelStore& store, const QUuid& taskID, const std::function<void()>& change);

} // namespace TaskOutcome
