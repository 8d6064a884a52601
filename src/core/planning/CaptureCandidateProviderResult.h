#pragma once

#include "capture/CaptureClarificationQuestion.h"
#include "capture/CaptureRouteCandidate.h"

#include <QList>

// An engine's answer: questions to ask first, or the candidates the capture
// was split into. Exactly one of the two lists is meaningful, per kind().
class CaptureCandidateProviderResult {
public:
    enum class Kind { clarification, candidates };

    static CaptureCandidateProviderResult clarification(QList<CaptureClarificationQuestion> questions);
    static CaptureCandidateProviderResult candidates(QList<CaptureRouteCandidate> candidates);

    Kind kind() const { return m_kind; }
    bool isClarification() const { return m_kind == Kind::clarification; }
    // Empty unless kind() is clarification.
    const QList<CaptureClarificationQuestion>& questions() const { return m_questions; }
    // Empty unless kind() is candidates.
    const QList<CaptureRouteCandidate>& candidateList() const { return m_candidates; }

    friend bool operator==(const CaptureCandidateProviderResult& a, const CaptureCandidateProviderResult& b);

private:
    explicit CaptureCandidateProviderResult(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QList<CaptureClarificationQuestion> m_questions;
    QList<CaptureRouteCandidate> m_candidates;
};
