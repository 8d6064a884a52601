/*
 * Moves one capture through its statuses. Parsing starts from received, failed or
 * needsClarification and ends in a clarification request, a review or a failure; only a review can
 * be committed. Each step names its allowed starting statuses to require(), checks its arguments,
 * writes its results and leaves both statuses and the update time to enter().
 */
#include "capture/CaptureWorkflow.h"

#include "support/Text.h"

#include <algorithm>

// The checks read m_capture because the parameter has been moved from by then. Length is counted
// in graphemes, so an emoji of several code units counts once; 4000 pass, 4001 throw.
CaptureWorkflow::CaptureWorkflow(AmbrelCapture capture) : m_capture(std::move(capture)) {
    if (Text::isBlank(m_capture.rawText))
        throw CaptureTransitionError(CaptureTransitionError::emptyInput);
    // The untrimmed text counts: surrounding blanks are stored too.
    if (Text::graphemeCount(m_capture.rawText) > maximumInputLength)
        throw CaptureTransitionError(CaptureTransitionError::inputTooLong);
}

// The check looks at the current status alone; `to` only goes into the error. No step lists
// committed, so a committed capture accepts none.
void CaptureWorkflow::require(std::initializer_list<CaptureStatus> allowed, CaptureStatus to) const {
    if (std::find(allowed.begin(), allowed.end(), m_capture.status) == allowed.end())
        throw CaptureTransitionError::transition(m_capture.status, to);
}

void CaptureWorkflow::enter(CaptureStatus status, CaptureRoutingStatus routing, const QDateTime& at) {
    m_capture.status = status;
    m_capture.routingStatus = routing;
    m_capture.updatedAt = at;
}

void CaptureWorkflow::beginParsing(const QUuid& requestID, const QDateTime& at) {
    require({CaptureStatus::received, CaptureStatus::failed, CaptureStatus::needsClarification},
            CaptureStatus::parsing);
    m_capture.parseRequestID = requestID;
    // A retry starts without the last attempt's error, drafts and candidates. The clarification
    // questions, their round and the router version stay as they were.
    m_capture.errorCode.reset();
    m_capture.drafts.clear();
    m_capture.routeCandidates.clear();
    enter(CaptureStatus::parsing, CaptureRoutingStatus::unclassified, at);
}

void CaptureWorkflow::requestClarification(const QList<CaptureClarificationQuestion>& questions, qint64 round,
                                           const QDateTime& at) {
    require({CaptureStatus::parsing}, CaptureStatus::needsClarification);
    // One to three questions, in round 1 or 2: an empty list or round 3 throws. The round is the
    // caller's number and is not compared with the stored one.
    if (questions.size() < 1 || questions.size() > 3 || round < 1 || round > 2)
        throw CaptureTransitionError(CaptureTransitionError::invalidClarification);
    m_capture.clarificationQuestions = questions;
    m_capture.clarificationRound = round;
    m_capture.errorCode.reset();
    enter(CaptureStatus::needsClarification, CaptureRoutingStatus::needsClarification, at);
}

void CaptureWorkflow::receiveDrafts(const QList<TaskDraft>& drafts, const QDateTime& at) {
    require({CaptureStatus::parsing}, CaptureStatus::needsReview);
    if (drafts.isEmpty())
        throw CaptureTransitionError(CaptureTransitionError::emptyDrafts);
    m_capture.drafts = drafts;
    m_capture.errorCode.reset();
    enter(CaptureStatus::needsReview, CaptureRoutingStatus::needsReview, at);
}

void CaptureWorkflow::receiveRouteCandidates(const QList<CaptureRouteCandidate>& candidates,
                                             const QString& routerVersion, const QDateTime& at) {
    require({CaptureStatus::parsing}, CaptureStatus::needsReview);
    if (candidates.isEmpty())
        throw CaptureTransitionError(CaptureTransitionError::emptyRouteCandidates);
    m_capture.routeCandidates = candidates;
    m_capture.routerVersion = routerVersion;
    m_capture.errorCode.reset();
    // Matters for a capture that was handed to the constructor already in parsing and with drafts;
    // after beginParsing() the list is empty anyway.
    m_capture.drafts.clear();
    enter(CaptureStatus::needsReview, CaptureRoutingStatus::needsReview, at);
}

void CaptureWorkflow::fail(const QString& code, const QDateTime& at) {
    require({CaptureStatus::parsing}, CaptureStatus::failed);
    m_capture.errorCode = code;
    enter(CaptureStatus::failed, CaptureRoutingStatus::failed, at);
}

void CaptureWorkflow::commit(const QDateTime& at) {
    require({CaptureStatus::needsReview}, CaptureStatus::committed);
    enter(CaptureStatus::committed, CaptureRoutingStatus::committed, at);
}
