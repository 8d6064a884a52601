#pragma once

#include "planning/CodexMemoryExcerpt.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

// What an engine gets besides the capture: the existing projects and goals
// (identifier to title), memory excerpts (local Codex only), the instant
// relative times are read against, and the zone they are read in.
struct CaptureCandidateProviderContext {
    QMap<QUuid, QString> projects;
    QMap<QUuid, QString> goals;
    QList<CodexMemoryExcerpt> memoryExcerpts;
    QDateTime anchorDate;
    QString timezone = QStringLiteral("Asia/Shanghai");

    CaptureCandidateProviderContext(QMap<QUuid, QString> projects, QMap<QUuid, QString> goals,
                                    QList<CodexMemoryExcerpt> memoryExcerpts, QDateTime anchorDate,
                                    QString timezone = QStringLiteral("Asia/Shanghai"));
    CaptureCandidateProviderContext(QMap<QUuid, QString> projects, QMap<QUuid, QString> goals, QDateTime anchorDate);

    friend bool operator==(const CaptureCandidateProviderContext& a, const CaptureCandidateProviderContext& b);
};
