#pragma once

#include <QString>
#include <QStringList>

// The program's options, read the way a Linux user expects: --help and
// --version answer and end the process before anything starts, and an
// option the program does not know ends it with a message and status 2.
namespace AmbrelCommandLine {

enum class Action { run, help, version, refuse };

struct Request {
    Action action = Action::run;
    // What to print: the usage or the version on standard output, the
    // reason for a refusal on standard error.
    QString text;
    int exitCode = 0;
};

// Whether `arguments` (the program's name first) ask for the usage or the
// version; anything else runs. Reads no file but the language setting, so
// it can be asked before the application object exists.
Request answerFirst(const QStringList& arguments);

// After Qt has taken its own options out of `arguments`: a refusal for the
// first option or argument the program does not know, else run.
Request check(const QStringList& arguments);

} // namespace AmbrelCommandLine
