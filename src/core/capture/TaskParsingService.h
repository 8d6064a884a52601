#pragma once

#include "capture/AmbrelCapture.h"
#include "capture/ParseCancellationToken.h"
#include "capture/TaskDraft.h"

#include <QList>
#include <QString>
#include <QTimeZone>

// Turns a capture's text into task drafts. parse() runs on a worker thread;
// it throws ParseCancelledError when `cancellation` is cancelled and then
// hands back nothing.
class TaskParsingService {
public:
    virtual ~TaskParsingService() = default;

    // Where captures are parsed, for the user.
    virtual QString connectionLabel() const = 0;
    virtual QList<TaskDraft> parse(const AmbrelCapture& capture, const QTimeZone& timeZone,
                                   const ParseCancellationToken& cancellation) const = 0;
};
