/*
 * Finds records by identifier and carries each replacement or append into the snapshot.
 * replaceOrAppend asks placeOf for the place and goes on to replaceAt or appendTo; these encode
 * the record, note it as unsaved, and hand recordUndo both the change and the step that reverses
 * it. Each list of records has a parallel list of encoded bytes, and both must change at the same
 * index. Every write also notes its place, and from those notes the indexes for tasks and captures
 * catch up without reading the whole list.
 */
#pragma once

// Shared by the repository's source files only.

#include "domain/DomainValidationError.h"
#include "repository/FileAmbrelRepository.h"
#include "repository/RecordAccess.h"
#include "repository/PersistenceError.h"

#include <algorithm>
#include <limits>
#include <type_traits>

namespace RepositoryLookup {

using Snapshot = PersistenceSnapshot;

// A pass from the front: an identifier held twice gives its first place, an unknown one -1.
template <typename T> qsizetype indexOfId(const QList<T>& list, const QUuid& id) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

// The pointer goes into the list itself, so it must not be used after the list changes. Null when
// nothing matches.
template <typename T> const T* findById(const QList<T>& list, const QUuid& id) {
    const qsizetype i = indexOfId(list, id);
    return i < 0 ? nullptr : &list.at(i);
}

// Shares the list itself when nothing in it is deleted (the common case),
// rather than copying every record.
template <typename T> QList<T> live(const QList<T>& list, bool includeDeleted) {
    if (includeDeleted)
        return list;
    const auto firstDeleted =
        std::find_if(list.cbegin(), list.cend(), [](const T& record) { return bool(record.deletedAt); });
    if (firstDeleted == list.cend())
        return list;
    QList<T> out;
    out.reserve(list.size());
    // Records before the first deleted one were already tested by the search, so they are taken
    // without a second look.
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        if (it < firstDeleted || !it->deletedAt)
            out.append(*it);
    return out;
}

[[noreturn]] inline void fail(PersistenceError::Code code, AmbrelObjectType type, const QUuid& id) {
    throw PersistenceError::related(code, AmbrelObjectReference(type, id));
}

// Every other state counts as unresolved, and such an operation keeps remote copies from replacing
// its record.
inline bool isResolved(OperationState state) {
    return state == OperationState::applied || state == OperationState::duplicate;
}

// The version after `version`; a record already at the largest one cannot
// change again.
inline qint64 raisedVersion(qint64 version) {
    // Tested before adding, because going past the largest qint64 is undefined behavior in C++.
    if (version == std::numeric_limits<qint64>::max())
        throw DomainValidationError(DomainValidationError::invalidVersion);
    return version + 1;
}

} // namespace RepositoryLookup

template <typename T>
qsizetype FileAmbrelRepository::indexedPlace(PlaceIndex& index, const QList<T>& list,
                                             const std::vector<qsizetype>& log, quint64 logBase, const QUuid& id) {
    // An index entry is only a hint until the list confirms it: the place may be gone or hold
    // another record by now.
    const auto holds = [&](qsizetype place, const QUuid& record) {
        return place < list.size() && list.at(place).id == record;
    };
    const auto readWhole = [&] {
        index.places.clear();
        index.places.reserve(list.size());
        // From the end, so that an identifier held twice keeps its first place.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            index.places.insert(list.at(i).id, i);
    };
    // Revisions count writes, and `log` holds the places written since `logBase`. With a base of
    // 100 and 5 places the revision is 105; an index read at 103 then has only the last two places
    // to take in.
    const quint64 revision = logBase + log.size();
    // Read whole when the index was never filled, when the log no longer reaches back to it, or
    // when it is ahead of the log.
    if (!index.at || *index.at < logBase || *index.at > revision) {
        readWhole();
    } else {
        for (auto place = log.cbegin() + std::ptrdiff_t(*index.at - logBase); place != log.cend(); ++place) {
            // An undone append notes the place it removed, which now lies past the end.
            if (*place >= list.size())
                continue;
            const QUuid& written = list.at(*place).id;
            const auto found = index.places.find(written);
            if (found == index.places.end())
                index.places.insert(written, *place);
            else if (*found > *place || !holds(*found, written))
                *found = *place;
        }
    }
    index.at = revision;
    auto found = index.places.constFind(id);
    // The entry went stale without a logged place replacing it, so the list is read once more
    // before the answer is given.
    if (found != index.places.cend() && !holds(*found, id)) {
        readWhole();
        found = index.places.constFind(id);
    }
    return found == index.places.cend() ? -1 : *found;
}

template <typename T>
qsizetype FileAmbrelRepository::placeOf(QList<T> PersistenceSnapshot::*member, const QUuid& id) const {
    const QList<T>& list = m_state.snapshot.*member;
    // Only tasks and captures have an index and a log of written places; other records are
    // searched from the front.
    if constexpr (std::is_same_v<T, AmbrelTask>)
        return indexedPlace(m_taskPlaces, list, m_taskLog, m_taskLogBase, id);
    else if constexpr (std::is_same_v<T, AmbrelCapture>)
        return indexedPlace(m_capturePlaces, list, m_captureLog, m_captureLogBase, id);
    else
        return RepositoryLookup::indexOfId(list, id);
}

// Each record is encoded before it enters memory: one that JSON cannot hold
// would otherwise make every later write fail.
template <typename T>
void FileAmbrelRepository::replaceOrAppend(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value) {
    const qsizetype index = placeOf(member, value.id);
    if (index >= 0)
        replaceAt(member, slot, index, value);
    else
        appendTo(member, slot, value);
}

// The step is made (and room kept for it) before memory changes, so the
// change and its step are recorded together or not at all.
template <typename Step> void FileAmbrelRepository::recordUndo(Step&& step, auto&& change) {
    // Outside a scope nothing is kept, so the change cannot be taken back.
    if (m_undoScopes == 0) {
        change();
        return;
    }
    std::function<void()> undo(std::forward<Step>(step));
    // Grown by doubling: one more each time would move every step so far
    // on every change, and a batch of thousands of changes would go square.
    if (m_undo.size() == m_undo.capacity())
        m_undo.reserve(std::max<std::size_t>(16, 2 * m_undo.capacity()));
    // Room was reserved above, so adding the step needs no new memory once the change is made. A
    // change that throws leaves no step behind.
    change();
    m_undo.push_back(std::move(undo));
}

template <typename T>
std::function<void()> FileAmbrelRepository::noteUnsaved(Slot slot, const T& value, const T* before) {
    // Records without an `id` are not tracked; the empty function tells the caller there is
    // nothing to reverse.
    if constexpr (!requires { value.id; }) {
        return {};
    } else {
        if (!notesUnsaved(slot))
            return {};
        const UnsavedKey key{int(slot), QUuid(value.id)};
        std::optional<UnsavedRecord> previous;
        if (const auto found = m_unsavedRecords.find(key); found != m_unsavedRecords.end())
            previous = found->second;
        // An earlier note is carried on, so it still describes the state before the first unsaved
        // change. A record appended and then replaced stays marked as new, although `before` is
        // given the second time.
        UnsavedRecord record = previous.value_or(UnsavedRecord{0, before == nullptr, std::nullopt});
        if constexpr (std::is_same_v<T, AmbrelTask>)
            if (!previous && before)
                record.todoBefore = *before;
        // The next write counts this change in.
        record.changeCount = m_changeCount + 1;
        m_unsavedRecords[key] = std::move(record);
        // Puts back the note as it was before this one change, or removes it if there was none.
        return [this, key, previous] {
            if (previous)
                m_unsavedRecords[key] = *previous;
            else
                m_unsavedRecords.erase(key);
        };
    }
}

template <typename T>
void FileAmbrelRepository::replaceAt(QList<T> PersistenceSnapshot::*member, Slot slot, qsizetype index,
                                     const T& value) {
    QByteArray bytes = PersistenceSnapshot::recordBytes(value);
    QList<T>& list = m_state.snapshot.*member;
    QList<QByteArray>& encoded = m_state.encoded[slot];
    std::function<void()> unnote = noteUnsaved(slot, value, &list.at(index));
    const QUuid id = RecordAccess::idOf(value);
    // Null bytes mean the stored record has not been encoded yet. The history needs the old bytes,
    // so they are made here, before the record is overwritten.
    const QByteArray before =
        encoded.at(index).isNull() ? PersistenceSnapshot::recordBytes(list.at(index)) : encoded.at(index);
    // The step moves its saved values out and can therefore run only once. The old bytes go back
    // as they were, null included.
    recordUndo(
        [this, member, slot, index, old = list.at(index), oldBytes = encoded.at(index), unnote,
         unhistory = historyRestorer(slot, id)]() mutable {
            (m_state.snapshot.*member)[index] = std::move(old);
            m_state.encoded[slot][index] = std::move(oldBytes);
            // An undo is a write too: the place is noted again so that the index looks at it
            // afresh.
            noteWritten(slot, index);
            if (unnote)
                unnote();
            if (unhistory)
                unhistory();
        },
        [&] {
            // Comes before the assignments because `bytes` is moved from below.
            noteHistory(slot, id, &before, &bytes);
            list[index] = value;
            encoded[index] = std::move(bytes);
            noteWritten(slot, index);
        });
}

template <typename T>
void FileAmbrelRepository::appendTo(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value) {
    appendTo(member, slot, value, PersistenceSnapshot::recordBytes(value));
}

// For a caller that has the encoded form already; `bytes` must be the encoding of `value`, as
// nothing here compares them.
template <typename T>
void FileAmbrelRepository::appendTo(QList<T> PersistenceSnapshot::*member, Slot slot, const T& value,
                                    QByteArray bytes) {
    // The null pointer marks the record as new, with no earlier state.
    std::function<void()> unnote = noteUnsaved(slot, value, static_cast<const T*>(nullptr));
    const QUuid id = RecordAccess::idOf(value);
    recordUndo(
        [this, member, slot, unnote, unhistory = historyRestorer(slot, id)] {
            (m_state.snapshot.*member).removeLast();
            m_state.encoded[slot].removeLast();
            // After the removal the size equals the place just vacated: with 8 records cut to 7,
            // place 7 is noted.
            noteWritten(slot, (m_state.snapshot.*member).size());
            if (unnote)
                unnote();
            if (unhistory)
                unhistory();
        },
        [&] {
            noteHistory(slot, id, nullptr, &bytes);
            (m_state.snapshot.*member).append(value);
            m_state.encoded[slot].append(std::move(bytes));
            noteWritten(slot, (m_state.snapshot.*member).size() - 1);
        });
}
