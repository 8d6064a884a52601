#pragma once

#include "capture/AmbrelCapture.h"
#include "domain/AmbrelProject.h"
#include "models/SaveState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the inbox shows, as plain functions: labels, keys, the candidate lines
// and the counters, so the widgets only render them.
namespace CaptureReviewPresenter {

// "UUID-remoteVersionOr0-status": a row keeps its working state exactly as
// long as this key stays. A capture waiting for its split keeps one key
// from captured to being split.
QString rowKey(const AmbrelCapture& capture);

// Captured, or being split: the row shows the same, status line aside.
bool waitsForSplit(CaptureStatus status);

// A received capture is "saved" only where the run writes its file.
// A received capture is "saved" only once its write has succeeded.
QString statusLabel(CaptureStatus status, bool runsInMemory = false, SaveState saved = SaveState::saved);
// The engine that split the capture; none for a fresh capture.
std::optional<QString> routingLabel(const std::optional<QString>& routerMode,
                                    const std::optional<QString>& routerVersion);

// A row as a screen reader hears it: the capture's text, then what it was
// split into, by count and its first titles («拆成 4 条：A、B、C等»); the
// text alone before the split.
QString spokenRow(const QString& rawText, const QStringList& titles);
inline constexpr int spokenTitles = 3;

inline constexpr int collapsedRawTextLimit = 120;
bool showsExpandToggle(const QString& rawText);

QString deleteMessage(const std::optional<qint64>& remoteVersion);

QString candidateTypeLabel(CaptureCandidateType type);
// The project a candidate is filed under: a project candidate of the same
// list first, then a stored project; "已关联项目" for an identifier neither knows.
std::optional<QString> candidateProjectLabel(const CaptureRouteCandidate& candidate,
                                             const QList<CaptureRouteCandidate>& editedCandidates,
                                             const QList<AmbrelProject>& projects);
// The line under a candidate's title. An identifier that names no project the
// commit would keep counts as no project, so the hint shows. A task's time
// reads as its filed row will read it at `now` (TaskTimeText), with «今天»
// before a time of today (which a filed row leaves out), marked «已过» when it
// has already gone by, so a wrong day shows before confirming; `timeNotes`
// follow it.
std::optional<QString> candidateDetail(const CaptureRouteCandidate& candidate,
                                       const QList<CaptureRouteCandidate>& editedCandidates,
                                       const QList<AmbrelProject>& projects, const QString& rawText,
                                       const QDateTime& now, const QStringList& timeNotes = {});
// What the time reading left open in a task candidate's wording
// («下周缺少具体日期»), so the user knows to pick a day; none once the
// candidate was edited, since the user has then chosen its time.
QStringList timeNotes(const CaptureRouteCandidate& candidate, const AmbrelCapture& capture);

// The restore button shows while the working copy differs from the stored candidates.
bool hasUnsavedEdits(const QList<CaptureRouteCandidate>& edited, const AmbrelCapture& capture);

// "count / limit" over the text as typed, and whether it is past the limit.
QString counterText(const QString& text, int limit);
bool isOverLimit(const QString& text, int limit);

} // namespace CaptureReviewPresenter
