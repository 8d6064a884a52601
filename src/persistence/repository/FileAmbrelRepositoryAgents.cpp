#include "repository/FileAmbrelRepositoryPrivate.h"

#include <algorithm>

using namespace RepositoryLookup;

// MARK: Agent records

QList<AgentProgressRecord> FileAmbrelRepository::fetchAgentProgressRecords() const {
    return m_state.snapshot.agentProgressRecords;
}

void FileAmbrelRepository::append(const AgentProgressRecord& record) {
    appendTo(&Snapshot::agentProgressRecords, Snapshot::agentProgressRecordsSlot, record);
    persist();
}

void FileAmbrelRepository::append(const AgentProgressRecord& record, QByteArray bytes) {
    appendTo(&Snapshot::agentProgressRecords, Snapshot::agentProgressRecordsSlot, record, std::move(bytes));
    persist();
}

bool FileAmbrelRepository::containsAgentProgressReportKey(const QString& reportKey) const {
    const QList<AgentProgressRecord>& records = m_state.snapshot.agentProgressRecords;
    return std::any_of(records.cbegin(), records.cend(),
                       [&](const AgentProgressRecord& r) { return r.reportKey == reportKey; });
}

QList<AgentTaskLink> FileAmbrelRepository::fetchAgentTaskLinks() const {
    return m_state.snapshot.agentTaskLinks;
}

void FileAmbrelRepository::upsertAgentTaskLink(const AgentTaskLink& link) {
    replaceOrAppend(&Snapshot::agentTaskLinks, Snapshot::agentTaskLinksSlot, link);
    persist();
}

bool FileAmbrelRepository::containsAgentTaskLink(const QString& agent, const QString& externalID) const {
    const QList<AgentTaskLink>& links = m_state.snapshot.agentTaskLinks;
    return std::any_of(links.cbegin(), links.cend(), [&](const AgentTaskLink& l) {
        return l.agent == agent && l.externalID == externalID;
    });
}
