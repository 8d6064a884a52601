/*
 * Builds a row's starting state: a copy of the capture's candidate list and a draft made from the
 * first candidate.
 */
#include "views/capture/CaptureReviewRowState.h"

CaptureReviewRowState CaptureReviewRowState::initial(const AmbrelCapture& capture, const QDateTime& now) {
    CaptureReviewRowState state;
    state.editedCandidates = capture.routeCandidates;
    // QList::first() must not be called on an empty list.
    state.candidateDraft = capture.routeCandidates.isEmpty()
                               ? CaptureCandidateDraft::empty()
                               : CaptureCandidateDraft(capture.routeCandidates.first(), now);
    return state;
}
