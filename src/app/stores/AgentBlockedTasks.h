#pragma once

#include "agent/AgentProgressRecord.h"

#include <QList>
#include <QSet>
#include <QUuid>

// The todos whose latest agent progress (the record applied last) says the
// work is blocked: they are not suggested as the next thing to do, and are
// counted among what is blocked or waiting.
namespace AgentBlockedTasks {

inline QSet<QUuid> of(const QList<AgentProgressRecord>& records) {
    QSet<QUuid> seen;
    QSet<QUuid> blocked;
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (!it->taskID || seen.contains(*it->taskID))
            continue;
        seen.insert(*it->taskID);
        if (it->status == AgentWorkStatus::blocked)
            blocked.insert(*it->taskID);
    }
    return blocked;
}

} // namespace AgentBlockedTasks
