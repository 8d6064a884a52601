#pragma once

#include "capture/AmbrelCapture.h"
#include "capture/CaptureTransitionError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

// The capture state machine. Every step checks the current status first,
// then its arguments, and changes nothing when it throws.
class CaptureWorkflow {
public:
    static constexpr qsizetype maximumInputLength = 4000;

    // Throws emptyInput (nothing left after trimming) or inputTooLong (more
    // than 4000 characters, blanks included). The status is not checked.
    explicit CaptureWorkflow(AmbrelCapture capture);

    const AmbrelCapture& capture() const { return m_capture; }

    void beginParsing(const QUuid& requestID, const QDateTime& at);
    void requestClarification(const QList<CaptureClarificationQuestion>& questions, qint64 round,
                              const QDateTime& at);
    void receiveDrafts(const QList<TaskDraft>& drafts, const QDateTime& at);
    void receiveRouteCandidates(const QList<CaptureRouteCandidate>& candidates, const QString& routerVersion,
                                const QDateTime& at);
    void fail(const QString& code, const QDateTime& at);
    void commit(const QDateTime& at);

    friend bool operator==(const CaptureWorkflow& a, const CaptureWorkflow& b) {
        return a.m_capture == b.m_capture;
    }

private:
    void require(std::initializer_list<CaptureStatus> allowed, CaptureStatus to) const;
    void enter(CaptureStatus status, CaptureRoutingStatus routing, const QDateTime& at);

    AmbrelCapture m_capture;
};
