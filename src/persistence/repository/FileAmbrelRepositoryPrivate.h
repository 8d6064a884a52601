#pragma once

// Shared by the repository's source files only.

#include "domain/DomainValidationError.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/PersistenceError.h"

#include <limits>

namespace RepositoryLookup {

using Snapshot = PersistenceSnapshot;

template <typename T> qsizetype indexOfId(const QList<T>& list, const QUuid& id) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

template <typename T> const T* findById(const QList<T>& list, const QUuid& id) {
    const qsizetype i = indexOfId(list, id);
    return i < 0 ? nullptr : &list.at(i);
}

template <typename T> QList<T> live(const QList<T>& list, bool includeDeleted) {
    if (includeDeleted)
        return list;
    QList<T> out;
    for (const T& record : list)
        if (!record.deletedAt)
            out.append(record);
    return out;
}

[[noreturn]] inline void fail(PersistenceError::Code code, AmbrelObjectType type, const QUuid& id) {
    throw PersistenceError::related(code, AmbrelObjectReference(type, id));
}

inline bool isResolved(OperationState state) {
    return state == OperationState::applied || state == OperationState::duplicate;
}

// The version after `version`; a record already at the largest one cannot
// change again.
inline qint64 raisedVersion(qint64 version) {
    if (version == std::numeric_limits<qint64>::max())
        throw DomainValidationError(DomainValidationError::invalidVersion);
    return version + 1;
}

} // namespace RepositoryLookup

// Each record is encoded before it enters memory: one that JSON cannot hold
// would otherwise make every later write fail.
template <typename T>
void FileAmbrelRepository::replaceOrAppend(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value) {
    const qsizetype index = RepositoryLookup::indexOfId(m_state.snapshot.*member, value.id);
    if (index >= 0)
        replaceAt(member, slot, index, value);
    else
        appendTo(member, slot, value);
}

template <typename T>
void FileAmbrelRepository::replaceAt(QList<T> PersistenceSnapshot::*member, Slot slot, qsizetype index,
                                     const T& value) {
    QByteArray bytes = PersistenceSnapshot::recordBytes(value);
    (m_state.snapshot.*member)[index] = value;
    m_state.encoded[slot][index] = std::move(bytes);
}

template <typename T>
void FileAmbrelRepository::appendTo(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value) {
    QByteArray bytes = PersistenceSnapshot::recordBytes(value);
    (m_state.snapshot.*member).append(value);
    m_state.encoded[slot].append(std::move(bytes));
}
