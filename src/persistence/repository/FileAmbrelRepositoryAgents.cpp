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

void FileAmbrelRepository::append(QList<AgentProgressRecord> records, QList<QByteArray> bytes) {
    Q_ASSERT(records.size() == bytes.size());
    if (records.isEmpty())
        return;
    QList<AgentProgressRecord>& list = m_state.snapshot.agentProgressRecords;
    QList<QByteArray>& encoded = m_state.encoded[Snapshot::agentProgressRecordsSlot];
    const qsizetype before = list.size();
    // Grown by appending: reserve() would copy every stored record, while
    // growth moves their bytes (the records are relocatable). A growth that
    // fails takes back what it appended, so memory changes whole or not at all.
    recordUndo(
        [this, before] {
            QList<AgentProgressRecord>& records = m_state.snapshot.agentProgressRecords;
            QList<QByteArray>& encoded = m_state.encoded[Snapshot::agentProgressRecordsSlot];
            records.remove(before, records.size() - before);
            encoded.remove(before, encoded.size() - before);
            forgetAgentKeys();
        },
        [&] {
            try {
                for (AgentProgressRecord& record : records)
                    list.append(std::move(record));
                for (QByteArray& recordBytes : bytes)
                    encoded.append(std::move(recordBytes));
            } catch (...) {
                list.remove(before, list.size() - before);
                encoded.remove(before, encoded.size() - before);
                forgetAgentKeys();
                throw;
            }
        });
    persist();
}

void FileAmbrelRepository::reserveAgentProgressRecords(qsizetype count) {
    QList<AgentProgressRecord>& list = m_state.snapshot.agentProgressRecords;
    QList<QByteArray>& encoded = m_state.encoded[Snapshot::agentProgressRecordsSlot];
    // With room beyond the batch, as a loaded list has: the next report
    // would otherwise move every record to a new block in one slice.
    const qsizetype room = list.size() + count;
    list.reserve(room + room / 4 + 16);
    encoded.reserve(room + room / 4 + 16);
}

void FileAmbrelRepository::appendUnwritten(QList<AgentProgressRecord> records, QList<QByteArray> bytes) {
    Q_ASSERT(records.size() == bytes.size());
    // A rollback of a batch must never take records that outlive it.
    Q_ASSERT(m_undoScopes == 0 && m_batchDepth == 0);
    if (records.isEmpty())
        return;
    // Grown by appending, not reserve(): a reserve copies every stored
    // record, while growth moves their bytes (the records are relocatable).
    QList<AgentProgressRecord>& list = m_state.snapshot.agentProgressRecords;
    QList<QByteArray>& encoded = m_state.encoded[Snapshot::agentProgressRecordsSlot];
    const qsizetype before = list.size();
    for (AgentProgressRecord& record : records)
        list.append(std::move(record));
    for (QByteArray& recordBytes : bytes)
        encoded.append(std::move(recordBytes));
    if (!m_unwrittenFrom)
        m_unwrittenFrom = before;
}

void FileAmbrelRepository::discardUnwrittenRecords() {
    if (!m_unwrittenFrom)
        return;
    QList<AgentProgressRecord>& list = m_state.snapshot.agentProgressRecords;
    QList<QByteArray>& encoded = m_state.encoded[Snapshot::agentProgressRecordsSlot];
    list.remove(*m_unwrittenFrom, list.size() - *m_unwrittenFrom);
    encoded.remove(*m_unwrittenFrom, encoded.size() - *m_unwrittenFrom);
    m_unwrittenFrom.reset();
    forgetAgentKeys();
}

bool FileAmbrelRepository::containsAgentProgressReportKey(const QString& reportKey) const {
    const QList<AgentProgressRecord>& records = m_state.snapshot.agentProgressRecords;
    if (m_agentKeysIndexed > records.size())
        forgetAgentKeys();
    if (m_agentKeysIndexed == 0)
        m_agentKeys.reserve(records.size());
    for (; m_agentKeysIndexed < records.size(); ++m_agentKeysIndexed)
        m_agentKeys.insert(records.at(m_agentKeysIndexed).reportKey);
    return m_agentKeys.contains(reportKey);
}

void FileAmbrelRepository::forgetAgentKeys() const noexcept {
    m_agentKeys.clear();
    m_agentKeysIndexed = 0;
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
