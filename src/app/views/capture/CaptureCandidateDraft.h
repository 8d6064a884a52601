#pragma once

#include "capture/CaptureRouteCandidate.h"
#include "views/editors/ScheduleChoice.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>

// The editable copy of one capture candidate. It holds the fields of every
// candidate type at once, so switching the type back and forth loses nothing;
// only candidate() leaves out what the chosen type does not use.
struct CaptureCandidateDraft {
    QUuid id;
    CaptureCandidateType type = CaptureCandidateType::unknown;
    QString title;
    std::optional<QUuid> projectID;
    TaskDomain taskDomain = TaskDomain::unclassified;
    TaskPriority taskPriority = TaskPriority::normal;
    ScheduleChoice scheduleChoice = ScheduleChoice::none;
    QDateTime taskDate;
    QString timeLabel;
    QString waitingFor;
    QString projectOutcome;
    std::optional<QString> body;
    std::optional<QString> reason;
    std::optional<QUuid> goalID;
    double confidence = 0;
    QString evidence;
    // The candidate's schedule when the draft was built (see ScheduleChoices::schedule).
    TaskSchedule openedSchedule;
    std::optional<QDateTime> remindAt;
    std::optional<QDateTime> followUpAt;
    // The taskDate the draft started with: a moved due time carries the
    // reminder along by the same amount.
    QDateTime originalTaskDate;

    CaptureCandidateDraft() = default;
    // `now` stands in for a missing due time.
    explicit CaptureCandidateDraft(const CaptureRouteCandidate& candidate,
                                   const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The draft of a blank candidate, built once on first use.
    static const CaptureCandidateDraft& empty();

    bool isValid() const;
    // Converts whatever the draft holds; never checks validity.
    CaptureRouteCandidate candidate() const;

    // The title limit of a type: 120 for projects and tasks, 160 otherwise.
    static int titleLimit(CaptureCandidateType type);
    static constexpr int outcomeLimit = 1000;
    static constexpr int waitingForLimit = 240;
    static constexpr int timeLabelLimit = 40;
};
