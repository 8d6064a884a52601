#pragma once

#include "capture/CaptureRouteCandidate.h"

#include <QList>
#include <QString>
#include <QUuid>

// When a capture's items must belong to a project: its wording speaks of
// project work, or it yields two or more items that are not projects.
namespace CaptureProjectAssociationPolicy {

inline constexpr const char16_t* generalFallbackReference = u"fallback_project";
inline constexpr const char16_t* healthFallbackReference = u"fallback_health_project";

bool requiresProjectContext(const QString& rawText, qsizetype nonProjectCandidateCount = 0);

// True when the candidates may be confirmed as they stand: no project is
// needed, or every candidate is a project or has one.
bool canConfirm(const QString& rawText, const QList<CaptureRouteCandidate>& candidates);

// When a project is needed and some non-project candidates have none, appends
// one fallback project (a health one when their titles speak of health) and
// gives it to them, beyond the plan's limits of 5 projects and 20 objects
// (the model did not write it). Never throws.
void assignFallbackProjectsIfNeeded(QList<CaptureRouteCandidate>& candidates, const QUuid& captureID,
                                    const QString& rawText);

} // namespace CaptureProjectAssociationPolicy
