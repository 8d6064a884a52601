/*
 * Builds an answer through one factory per kind and compares two answers.
 */
#include "planning/CaptureCandidateProviderResult.h"

CaptureCandidateProviderResult
CaptureCandidateProviderResult::clarification(QList<CaptureClarificationQuestion> questions) {
    // The candidate list is left empty, which is what candidateList() promises for this kind.
    CaptureCandidateProviderResult result(Kind::clarification);
    result.m_questions = std::move(questions);
    return result;
}

CaptureCandidateProviderResult CaptureCandidateProviderResult::candidates(QList<CaptureRouteCandidate> candidates) {
    CaptureCandidateProviderResult result(Kind::candidates);
    result.m_candidates = std::move(candidates);
    return result;
}

bool operator==(const CaptureCandidateProviderResult& a, const CaptureCandidateProviderResult& b) {
    // The list that does not apply to a kind is empty on both sides, so comparing both lists needs
    // no branch.
    return a.m_kind == b.m_kind && a.m_questions == b.m_questions && a.m_candidates == b.m_candidates;
}
