#pragma once

#include "capture/AmbrelCapture.h"
#include "views/capture/CaptureCandidateDraft.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>
#include <optional>

// What one inbox row keeps of its own: the working copy of the candidates,
// the draft under edit, the expanded flag, which sheet is up and the typed
// clarification answers. Nothing here is stored until the user confirms.
struct CaptureReviewRowState {
    QList<CaptureRouteCandidate> editedCandidates;
    CaptureCandidateDraft candidateDraft;
    std::optional<QUuid> editingCandidateID;
    bool showsEditor = false;
    bool rawTextExpanded = false;
    bool showsClarification = false;
    QMap<QString, QString> clarificationAnswers;

    // The state a row starts with for this capture.
    static CaptureReviewRowState initial(const AmbrelCapture& capture,
                                         const QDateTime& now = QDateTime::currentDateTimeUtc());
};
