/*
 * Copies a capture candidate into flat, editable fields, checks them against the rules of the
 * chosen type, and builds a candidate from them again. The constructor also fills fields for types
 * the candidate does not have, so that a later change of type has something to start from. Text is
 * kept as typed: validation measures it without changing the draft, and the conversion back hands
 * it on as it stands.
 */
#include "views/capture/CaptureCandidateDraft.h"

#include "language/Localization.h"
#include "support/Ids.h"
#include "support/Text.h"

CaptureCandidateDraft::CaptureCandidateDraft(const CaptureRouteCandidate& candidate, const QDateTime& now)
    : id(candidate.id), type(candidate.type), title(candidate.title), projectID(candidate.projectID),
      body(candidate.body), reason(candidate.reason), goalID(candidate.goalID), confidence(candidate.confidence),
      evidence(candidate.evidence) {
    const TaskSchedule schedule = candidate.taskFields ? candidate.taskFields->schedule : TaskSchedule();
    if (candidate.taskFields) {
        taskDomain = candidate.taskFields->domain;
        taskPriority = candidate.taskFields->priority;
    }
    scheduleChoice = ScheduleChoices::fromPrecision(schedule.precision);
    taskDate = ScheduleChoices::editedDate(schedule, now);
    originalTaskDate = taskDate;
    // A schedule without a label gets this one, so the period choice does not start out blank.
    timeLabel = schedule.timeLabel ? *schedule.timeLabel : L(QStringLiteral("当天"));
    // Without waiting fields the title is offered as what is awaited, so changing the type to
    // waiting need not start with an empty required field.
    waitingFor = candidate.waitingFields ? candidate.waitingFields->waitingFor : candidate.title;
    projectOutcome = candidate.projectFields ? candidate.projectFields->outcome : QString();
    openedSchedule = schedule;
    remindAt = schedule.remindAt;
    if (candidate.waitingFields)
        followUpAt = candidate.waitingFields->followUpAt;
}

const CaptureCandidateDraft& CaptureCandidateDraft::empty() {
    static const CaptureCandidateDraft blank(CaptureRouteCandidate(Ids::newId(), CaptureCandidateType::unknown,
                                                                   QString(), std::nullopt, std::nullopt,
                                                                   std::nullopt, std::nullopt, 0,
                                                                   QStringLiteral("placeholder")));
    return blank;
}

int CaptureCandidateDraft::titleLimit(CaptureCandidateType type) {
    // A title of 140 graphemes is within the limit for a note, but exceeds it when the type
    // changes to task.
    return type == CaptureCandidateType::project || type == CaptureCandidateType::task ? 120 : 160;
}

bool CaptureCandidateDraft::isValid() const {
    if (Text::isBlank(title) || Text::graphemeCount(title) > titleLimit(type))
        return false;
    switch (type) {
    case CaptureCandidateType::project: {
        // The outcome is measured after trimming, so 1000 graphemes plus a trailing space still
        // pass; the title, period label and waiting text are handed to the count untrimmed.
        const QString outcome = Text::trimmed(projectOutcome);
        return !outcome.isEmpty() && Text::graphemeCount(outcome) <= outcomeLimit;
    }
    case CaptureCandidateType::task:
        return scheduleChoice != ScheduleChoice::period ||
               (!Text::isBlank(timeLabel) && Text::graphemeCount(timeLabel) <= timeLabelLimit);
    case CaptureCandidateType::waiting:
        return !Text::isBlank(waitingFor) && Text::graphemeCount(waitingFor) <= waitingForLimit;
    case CaptureCandidateType::unknown:
        return false;
    case CaptureCandidateType::note:
    case CaptureCandidateType::idea:
    case CaptureCandidateType::reference:
    case CaptureCandidateType::decision:
    case CaptureCandidateType::projectUpdate:
        return true;
    }
    return false;
}

CaptureRouteCandidate CaptureCandidateDraft::candidate() const {
    // The draft keeps its reason for other types too, so switching back to decision brings it into
    // the result again.
    CaptureRouteCandidate result(id, type, title, body,
                                 type == CaptureCandidateType::decision ? reason : std::nullopt, goalID,
                                 projectID, confidence, evidence);
    if (type == CaptureCandidateType::project)
        result.projectFields = CaptureProjectFields(projectOutcome);
    if (type == CaptureCandidateType::waiting)
        result.waitingFields = CaptureWaitingFields(waitingFor, followUpAt);
    if (type == CaptureCandidateType::task) {
        // The reminder keeps its lead on the due time: a due time moved by
        // the user would otherwise leave it days early or past due.
        std::optional<QDateTime> reminder = remindAt;
        // With a due time of 10:00 and a reminder at 09:30 the lead is 30 minutes; moving the due
        // time to 14:00 puts the reminder at 13:30. An unmoved due time leaves the reminder
        // exactly as it was.
        if (reminder && taskDate != originalTaskDate)
            reminder = taskDate.addMSecs(-reminder->msecsTo(originalTaskDate));
        const TaskSchedule schedule =
            ScheduleChoices::schedule(scheduleChoice, openedSchedule, taskDate, timeLabel, reminder);
        result.taskFields = CaptureTaskFields(taskDomain, taskPriority, schedule);
    }
    return result;
}
