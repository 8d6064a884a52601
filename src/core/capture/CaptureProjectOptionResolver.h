#pragma once

#include "capture/CaptureProjectOption.h"
#include "capture/CaptureRouteCandidate.h"
#include "domain/AmbrelProject.h"

#include <QList>

namespace CaptureProjectOptionResolver {

// Existing projects first, in their order, then the capture's project
// candidates whose identifiers are new. A candidate that shares an
// identifier with an earlier option takes that option's place.
QList<CaptureProjectOption> merged(const QList<AmbrelProject>& existing,
                                   const QList<CaptureRouteCandidate>& candidates);

} // namespace CaptureProjectOptionResolver
