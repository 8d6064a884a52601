#pragma once

#include "agent/AgentProgressRecord.h"
#include "agent/AgentTaskLink.h"
#include "capture/AmbrelCapture.h"
#include "domain/AmbrelContextRecord.h"
#include "domain/AmbrelFocusSession.h"
#include "domain/AmbrelGoal.h"
#include "domain/AmbrelProject.h"
#include "domain/AmbrelRelation.h"
#include "domain/AmbrelReview.h"
#include "domain/AmbrelStage.h"
#include "domain/AmbrelTask.h"
#include "oplog/PendingOperation.h"
#include "repository/RecordHistory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <array>

// The whole content of the data file: its schema version and one array per
// record kind, each in the order its records were first stored.
struct DataFileLayout;

struct PersistenceSnapshot {
    // The twelve arrays, in field order; `Slot` indexes them where code
    // handles all arrays alike.
    enum Slot : int {
        stagesSlot,
        tasksSlot,
        capturesSlot,
        operationsSlot,
        goalsSlot,
        projectsSlot,
        contextRecordsSlot,
        focusSessionsSlot,
        reviewsSlot,
        relationsSlot,
        agentProgressRecordsSlot,
        agentTaskLinksSlot,
    };
    static constexpr int slotCount = 12;
    static QString key(Slot slot);

    qint64 schemaVersion = 1;
    QList<AmbrelStage> stages;
    QList<AmbrelTask> tasks;
    QList<AmbrelCapture> captures;
    QList<PendingOperation> operations;
    QList<AmbrelGoal> goals;
    QList<AmbrelProject> projects;
    QList<AmbrelContextRecord> contextRecords;
    QList<AmbrelFocusSession> focusSessions;
    QList<AmbrelReview> reviews;
    QList<AmbrelRelation> relations;
    QList<AgentProgressRecord> agentProgressRecords;
    QList<AgentTaskLink> agentTaskLinks;
    // Each record's history and the tombstones of removed ones, under the
    // file's "revisions" key (absent while empty).
    FileHistory history;
    static_assert(FileHistory::arrays == slotCount);
    static const std::array<QString, slotCount>& keys();

    // One array as JSON. Throws JsonEncodeError for a value JSON cannot hold.
    QJsonArray encodedArray(Slot slot) const;
    // The whole file: every key, sorted (QJsonObject keeps keys ordered).
    QJsonObject toJson() const;
    // Per array, whether each record writes back as the very object it was
    // read from.
    using Canonical = std::array<QList<bool>, slotCount>;
    // Every key is optional (absent or null: version 1, empty array); a
    // present key of the wrong type or an element that does not read fails
    // the whole snapshot with JsonDecodeError. Extra keys are ignored.
    static PersistenceSnapshot fromJson(const QJsonObject& object, Canonical* canonical = nullptr);
    // The same from a whole file's bytes, read by the SIMD parser straight
    // into the records where it reads them as Qt does, else by QJsonDocument;
    // the values and errors are those of fromJson(parseDocument(bytes)).
    // Faster when `bytes` has Json::FastDocument::padding spare capacity, and
    // faster still given the bytes' layout (DataFileLayout::scan(bytes)): each
    // record is then parsed on its own, in parallel.
    // A whole file read by Qt, refused (JsonDecodeError) when it is not UTF-8
    // or an object in it holds a key twice.
    static QJsonObject parseDocument(const QByteArray& bytes);
    static PersistenceSnapshot fromBytes(const QByteArray& bytes, Canonical* canonical = nullptr,
                                         const DataFileLayout* layout = nullptr);

    // One record as it stands in the file: compact UTF-8 JSON, keys sorted.
    // Throws JsonEncodeError for a value JSON cannot hold.
    template <typename T> static QByteArray recordBytes(const T& record) {
        return QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact);
    }
    // Fills in the bytes of the records of `slot` that have none yet (on
    // several threads when there are many).
    void encodeMissing(Slot slot, QList<QByteArray>& bytes) const;
    // The whole file from each record's bytes into `out`, whose memory is
    // reused: the same bytes as QJsonDocument(toJson()).toJson(Compact).
    // The history is written before the schema version, as the sorted keys
    // place it.
    static void document(qint64 schemaVersion, const QList<QByteArray> (&records)[slotCount],
                         QByteArray& out, const FileHistory& history = {});
    // The same bytes as pieces in order, pointing into `records`, into
    // `version` (filled here), into `history` and into constants: valid
    // while those stay as they are. `pieces` keeps its memory
    // between writes.
    static void documentPieces(qint64 schemaVersion, const QList<QByteArray> (&records)[slotCount],
                               QList<QByteArrayView>& pieces, QByteArray& version, const FileHistory& history = {});
    // `,"revisions":{…}` as the file holds it; empty while the history is.
    static QByteArray revisionsMember(const FileHistory& history);

    friend bool operator==(const PersistenceSnapshot& a, const PersistenceSnapshot& b);
};
