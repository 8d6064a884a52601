#pragma once

#include "agent/AgentTaskCandidate.h"
#include "agent/AgentWorkStatus.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

// What an import candidate's row and status pill show.
namespace CandidateRowPresenter {

QString statusLabel(AgentWorkStatus status);
QColor statusColor(AgentWorkStatus status);

// The progress bar's value: only for running work that reports one (0-100).
std::optional<int> progress(const AgentTaskCandidate& candidate);
QString progressLabel(int progress);

// How long ago (or ahead) `date` is from `now`, in abbreviated units of the
// largest calendar unit that is not zero, worded by ICU for `locale`.
QString relativeTime(const QDateTime& date, const QDateTime& now, const QLocale& locale);
// The same from the current moment, in the interface's display locale.
QString relativeTime(const QDateTime& date);

} // namespace CandidateRowPresenter
